#pragma once

class MarletMainWindow;

// The Help menu's update check, help and system information, the tool panels' help pages and
// noise profile question, all over the main window.
void installHelpAndUpdates(MarletMainWindow &window);

// The silent update check of the start, when the preference asks for it; after the window shows.
void startUpdateCheck();
