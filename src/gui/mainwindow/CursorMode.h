#pragma once

#include <functional>

// The cursor mode of the cursor-mode tool bar, for the views and filters that act on it. The tool
// bar stands above them, so it installs itself as the source when it is made; until then the
// mode is the pan tool, which is also what the bar starts in. GUI thread.
namespace CursorMode {

enum Mode { ePan = 1, eClickWhite = 2, eCrop = 3, eStraighten = 5 };

// The tool bar's mode, or ePan while no source is installed.
int current();
// Installs the tool bar's answer; an empty function removes it.
void setSource(std::function<int()> source);

} // namespace CursorMode
