#pragma once

// What batch output's later parts ask of the windows: the external editor's questions and the
// browser's selection, the round-trip queue in the queue list, the gallery writer.
void installBatchOutputHooks();
