#pragma once

// The command stack's two on-image message labels: installs the neighbours that make them (the
// program's fading message box) and that name their host, the browser window's image view or,
// without one, the main window. Before the command stack is first made, since it makes its
// labels then.
void installMessageWidgets();
