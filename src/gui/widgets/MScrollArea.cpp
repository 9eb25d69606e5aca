/*
 * Each resize runs QScrollArea's handler twice, first with the real event and then with the
 * made-up one from fixBars.
 */
#include "MScrollArea.h"

#include "LumoraStyle.h"

#include <QResizeEvent>

MScrollArea::MScrollArea(QWidget *parent, Qt::Orientations alwaysShown) : QScrollArea(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    if (alwaysShown & Qt::Horizontal)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (alwaysShown & Qt::Vertical)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QSize MScrollArea::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

void MScrollArea::valueChanged(int)
{
}

void MScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fixBars();
}

void MScrollArea::fixBars()
{
    // Handed straight to the base handler rather than sent as an event, so this call does not
    // re-enter resizeEvent.
    QResizeEvent again(QSize(-1, -1), QSize(-1, -1));
    QScrollArea::resizeEvent(&again);
}
