#pragma once

class MarletMainWindow;

// The main window's HUD windows and status bar: the magnifier's HUD with its view (its action
// and the four sizing and zoom actions reach it), the "History" HUD with the settings history,
// the metadata HUD (the EXIF viewer), the file status panel in the status bar and the browser's
// counts for its image count.
void installHudWindows(MarletMainWindow &window);
