#pragma once

class MarletMainWindow;
class QWidget;

// The command stack's settings selection: the tree that Copy Settings takes the hot version's
// settings through, and the dialog of Copy Selective Settings and of saving default settings.
// Installed by the start-up before the menus are made.
void installSettingsSelection();

// The floating "History" window over the main window, holding the hot version's settings
// history; hidden until View > History shows it.
QWidget *makeHistoryHud(MarletMainWindow &window);
