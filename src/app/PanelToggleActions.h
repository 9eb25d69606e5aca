#pragma once

// Gives the tool boxes' disclose buttons the main window's "Toggle Left Panel" and "Toggle Right
// Panel" actions, so that their keys open and close the side panels. Installed by the start-up
// once the main window exists and before any tool box is made; the look-up asks the window of
// the moment.
void installPanelToggleActions();
