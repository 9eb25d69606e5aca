#pragma once

// Every print queue's settings and progress dialog: the queue makes it on first use, over the
// main window.
void installPrintDialog();
