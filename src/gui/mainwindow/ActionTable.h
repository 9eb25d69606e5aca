#pragma once

#include <QKeySequence>

// One built-in entry of the main window's action table, in the order the window creates them.
struct ActionTableEntry
{
    enum class Data { None, Int, Float, Double };

    int id;      // the action number (mainaction::Id); eSeparator for separators
    int group;   // the group number (mainaction::Group), eNoGroup for none
    const char *name;     // untranslated; null for a separator
    const char *key;      // portable key text, untranslated; null for none
    QKeySequence::StandardKey standardKey; // used when key is null
    const char *menuText; // untranslated; null for none
    const char *icon;     // file name under the system home's "images"; null for none
    const char *toolTip;  // untranslated; null for none
    Data dataKind;
    double data;
    bool checkable;

    bool separator() const { return name == nullptr; }
};

// The entries, in creation order.
const ActionTableEntry *actionTable();
int actionTableSize();
