#pragma once

class MarletMainWindow;

// The colour status panel (pixel read-out and view switches) at the right of the main window's
// status bar, answered by the window's colorStatus(). Its soft-proofing menu is the one that
// carries out "Toggle Soft Proofing", so the window's own menus and tool bars need it first.
void installColorStatus(MarletMainWindow &window);
