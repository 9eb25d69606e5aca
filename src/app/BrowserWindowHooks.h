#pragma once

// What the command stack, the thumbnail view, the batch queues' dialog and the application object
// ask of the browser window: its thumbnail selection, its folder tree, the sending of its
// selected versions to a batch queue, and whether it has shown (files handed to the program wait
// for that show). Sending a folder's images waits for the browser window to send folders.
void installBrowserWindowHooks();
