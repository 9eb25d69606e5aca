/*
 * Forwards start, stop and the state queries to a QTimer child, and re-emits that timer's timeout
 * as its own signal.
 */
#include "SlideshowTimer.h"

#include <QTimer>

SlideshowTimer::SlideshowTimer() : m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &SlideshowTimer::timeout);
}

void SlideshowTimer::start(int milliseconds)
{
    m_timer->start(milliseconds);
}

void SlideshowTimer::stop()
{
    m_timer->stop();
}

bool SlideshowTimer::isActive() const
{
    return m_timer->isActive();
}

int SlideshowTimer::interval() const
{
    return m_timer->interval();
}
