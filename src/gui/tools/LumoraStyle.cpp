/*
 * Hands out one shared style object, made on first use; applyTo() reads the palette at each call.
 */
#include "LumoraStyle.h"

#include <QApplication>
#include <QWidget>

namespace LumoraStyle {

Style *Style::instance()
{
    static Style style;
    return &style;
}

QPalette Style::palette() const
{
    return QApplication::palette();
}

void Style::applyTo(QWidget *widget) const
{
    if (widget)
        widget->setPalette(palette());
}

} // namespace LumoraStyle
