#pragma once

#include "UberWindow.h"

#include <functional>

// What the command stack, the thumbnail view, the batch queues' dialog and the application object
// ask of the browser window: its thumbnail selection, the tool box's catalogue tree and folder
// tree, the sending of its selected versions and of folders to a batch queue, and whether it has
// shown (files handed to the program wait for that show).
void installBrowserWindowHooks();

// Sending the selection to print once the print settings dialog exists (its part installs it,
// the dialog answering false when cancelled): the dialog first, then the print queueing of the
// visible selected versions. With it the thumbnail menu's print entries and File > Print... work;
// until then they stay not available.
void installPrintSelection(std::function<bool(PrintQueue &queue)> settingsDialog);

// What sending the selection to print shows: the queue's own settings dialog, made on first use
// and brought forward, where the user sees the items arrive and prints them; false when no
// dialog can be made.
bool showPrintQueueDialog(PrintQueue &queue);

// Installs that sending with the queue's dialog once the dialog's maker is installed (it must
// come first); without a maker nothing is installed and the print entries stay not available.
void installPrintSelectionWithQueueDialog();
