/*
 * Applies the shared style on construction and passes double clicks to QLabel before emitting
 * doubleClicked.
 */
#include "MLabel.h"

#include "LumoraStyle.h"

MLabel::MLabel(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
    LumoraStyle::Style::instance()->applyTo(this);
}

void MLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
