/*
 * Interpolates a thumbnail's position and opacity linearly between two ends.
 */
#include "ThumbAnimationTweener.h"

#include "ThumbItem.h"

ThumbAnimationTweener::ThumbAnimationTweener(ThumbItem *item, QPointF start, QPointF end, double startOpacity,
                                             double endOpacity)
    : m_item(item), m_start(start), m_end(end), m_startOpacity(startOpacity), m_endOpacity(endOpacity)
{
}

void ThumbAnimationTweener::setStep(double step)
{
    // Moving from x 100 to 200, step 0.25 gives 125; a step above 1 overshoots the end.
    m_item->setPos(m_start + (m_end - m_start) * step);
    m_item->setAlpha(m_startOpacity + (m_endOpacity - m_startOpacity) * step);
    m_item->update();
}
