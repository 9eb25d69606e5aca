#pragma once

// Installs what the menu bar's commands ask of the windows above the main window: the import
// dialog of "Import Photos from Folder...". Called once by the start-up on the GUI thread.
void installMenuCommandHooks();
