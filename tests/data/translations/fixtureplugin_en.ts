<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FixturePlugin</name>
    <message>
        <source>Fixture</source>
        <translation>Fixture plug-in</translation>
    </message>
</context>
</TS>
