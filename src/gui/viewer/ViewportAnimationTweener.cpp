/*
 * Moves each edge of the rectangle linearly on its own, so that at step 0.5 a left edge going from
 * 0 to 100 stands at 50; the viewport gets its position first, then its size.
 */
#include "ViewportAnimationTweener.h"

#include "ViewportItem.h"

ViewportAnimationTweener::ViewportAnimationTweener(ViewportItem *viewport, const QRectF &from, const QRectF &to)
    : m_viewport(viewport), m_from(from), m_to(to)
{
}

void ViewportAnimationTweener::setStep(qreal step)
{
    const QRectF placed = m_from.adjusted((m_to.left() - m_from.left()) * step, (m_to.top() - m_from.top()) * step,
                                          (m_to.right() - m_from.right()) * step,
                                          (m_to.bottom() - m_from.bottom()) * step);
    m_viewport->setPos(placed.topLeft());
    m_viewport->setSize(placed.size());
}
