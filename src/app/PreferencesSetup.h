#pragma once

// The preferences of the program: File > Preferences... runs the preferences dialog over the main
// window, and the shortcut tables reach the main window's hot-key judge, its queue keys and its
// two tables. Installed before the main window is made, since the window's tables are asked for
// only through it. Logs "Preferences seams: " with the seams installed.
void installPreferences();
// The copy-set store of the run, made once the browser window has filled the keys in force (a
// copy set whose key a menu action has is left without it): it reads the user home's copy sets,
// registers their keys and becomes the main window's judge of copy-set keys. stopCopySets lets it
// go before the main window.
void startCopySets();
void stopCopySets();
