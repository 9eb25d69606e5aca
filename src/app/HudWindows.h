#pragma once

class MarletMainWindow;

// The main window's HUD windows and status bar: the magnifier's HUD with its view (its action
// and the four sizing and zoom actions reach it), the file status panel in the status bar and the
// browser's counts for its image count. The history and metadata HUDs stay unset until they are
// built.
void installHudWindows(MarletMainWindow &window);
