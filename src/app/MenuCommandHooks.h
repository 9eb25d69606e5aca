#pragma once

class MarletMainWindow;

// Installs what the menu bar's commands ask of the windows above the main window: the import
// dialog of "Import Photos from Folder...". Called once by the start-up on the GUI thread.
void installMenuCommandHooks();

// The Help menu's update check, help and system information, the tool panels' help pages and
// noise profile question, all over the main window.
void installHelpAndUpdates(MarletMainWindow &window);

// The silent update check of the start, when the preference asks for it; after the window shows.
void startUpdateCheck();
