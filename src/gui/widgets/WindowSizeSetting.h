#pragma once

#include <QString>

class QWidget;

// The size of a tool window kept in the application settings under "<group>/size", written as the
// window hides and applied when the next one is made. A stored size with a width or height of 0
// or less leaves the window as it is; without globals nothing is read or written.
namespace windowsizesetting {

void restore(QWidget &window, const QString &group);
void store(const QWidget &window, const QString &group);

} // namespace windowsizesetting
