#pragma once

// The batch dialogs the menus and queues open: the queue settings dialog, the batch conversion
// and the automatic correction's settings.
void installBatchDialogs();
