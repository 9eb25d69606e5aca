#pragma once

// The program's whole life: brings the system up, runs the event loop and takes everything down
// in a fixed order. Answers the process's exit code: 0 when it stops early (a refused processor,
// a hand-over to the running copy, a cancelled first run, a restart given up), -1 when the XMP
// toolkit cannot start, otherwise the event loop's result. GUI thread.
int ourmain(int argc, char **argv);
