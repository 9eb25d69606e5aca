#pragma once

#include <functional>

class QWidget;

// Runs the work on the GUI thread once the window has painted for the first time (on the event-loop
// turn after its first repaint), or after two seconds should it not paint by then (a window that
// starts hidden, a platform that does not expose it): work that the first window does not show
// waits behind that paint instead of holding it back. Once only; nothing runs if the window goes
// before. GUI thread.
void runAfterFirstPaint(QWidget &window, std::function<void()> work);
