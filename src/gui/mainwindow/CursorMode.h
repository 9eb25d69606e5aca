#pragma once

#include <functional>

// The cursor mode of the cursor-mode tool bar, for the views, tools and filters that act on it or
// ask for a mode. The tool bar (MarletToolBar) installs itself as the source and the sink when it
// is made; until then the mode is the pan tool, which is also what the bar starts in, and requests
// go nowhere. GUI thread.
namespace CursorMode {

enum Mode { ePan = 1, eClickWhite = 2, eCrop = 3, eStraighten = 5 };

// The tool bar's mode, or ePan while no source is installed.
int current();
// Installs the tool bar's answer; an empty function removes it.
void setSource(std::function<int()> source);

// Asks the active tool bar for a mode. A lasting mode replaces the mode in force (a tool's own
// button does this); a temporary one stacks on it until restore() ends it (a picker used once,
// a held key).
void request(int mode, bool temporary = false);
// Ends the latest temporary mode.
void restore();
// Installs where requests go; empty functions remove it.
void setSink(std::function<void(int mode, bool temporary)> request, std::function<void()> restore);

} // namespace CursorMode
