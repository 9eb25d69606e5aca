#pragma once

#include "UberWindow.h"

// What the command stack, the thumbnail view, the batch queues' dialog and the application object
// ask of the browser window: its thumbnail selection, the tool box's catalogue tree and folder
// tree, the sending of its selected versions and of folders to a batch queue, and whether it has
// shown (files handed to the program wait for that show).
void installBrowserWindowHooks();

// The print layers' part of sending the selection to print: the print settings dialog and the
// queueing. With both, the thumbnail menu's print entries and File > Print... send the visible
// selected versions; until then they stay not available.
void installPrintSelection(UberWindow::PrintSending sending);
