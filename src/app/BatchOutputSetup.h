#pragma once

// What batch output's later parts ask of the windows: the external editor's questions and the
// browser's selection, the round-trip queue in the queue list, the gallery writer.
void installBatchOutputHooks();

class MarletMainWindow;
// The external editor's command is the main window's as well as the thumbnail menu's: its key
// (Ctrl+E) works wherever the window has the focus, not only while that menu is open.
void installExternalEditorKey(MarletMainWindow &window);
