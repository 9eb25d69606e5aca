#pragma once

// The thumbnail view's Stack, Unstack and Roll Stack actions and its stack markers push the
// catalogue's stack commands; its Rename Version the rename dialog and the rename command.
void installVersionEditCommands();
