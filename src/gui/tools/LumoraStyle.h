#pragma once

#include <QPalette>

class QWidget;

namespace LumoraStyle {

// The application style as the tool panels use it: its palette, handed to the panels they style.
// The style sheet and the custom QStyle come with the window layout; until then the palette is
// the application's own.
class Style
{
public:
    virtual ~Style() = default;
    static Style *instance();
    virtual QPalette palette() const;
    void applyTo(QWidget *widget) const;
};

} // namespace LumoraStyle
