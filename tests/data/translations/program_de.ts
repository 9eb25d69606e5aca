<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Fixture</name>
    <message>
        <source>Hello</source>
        <translation>Hallo (Programm)</translation>
    </message>
    <message>
        <source>Only in the program</source>
        <translation>Nur im Programm</translation>
    </message>
</context>
</TS>
