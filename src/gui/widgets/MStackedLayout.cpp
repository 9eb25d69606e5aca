/*
 * Sizes follow the current widget alone, so switching pages can change what the layout asks for.
 */
#include "MStackedLayout.h"

#include "MToolBoxStackedWidget.h"

QSize MStackedLayout::sizeHint() const
{
    const QWidget *shown = currentWidget();
    // QSize() is -1 by -1, not 0 by 0.
    return shown ? shown->sizeHint() : QSize();
}

QSize MStackedLayout::minimumSize() const
{
    const QWidget *shown = currentWidget();
    return shown ? leastLayoutSize(shown) : QSize();
}

QSize MStackedLayout::minimumSizeHint() const
{
    const QWidget *shown = currentWidget();
    return shown ? shown->minimumSizeHint() : QSize();
}
