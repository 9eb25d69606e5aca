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
