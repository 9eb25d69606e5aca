#include "ElidingLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace {

// The characters of the text an elided form keeps: all but the ellipsis the elision adds. Qt
// adds "…" where the font has it and three dots where it lacks it, which would count as two
// letters kept; the text may hold ellipses and dots of its own.
int keptCharacters(const QString &text, const QString &elided)
{
    if (elided == text)
        return int(elided.size());
    const QChar ellipsis(0x2026);
    const bool addedEllipsis = elided.count(ellipsis) > text.count(ellipsis);
    return int(elided.size() - (addedEllipsis ? 1 : 3));
}

} // namespace

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidingLabel::fitted(const QString &text, const QFontMetrics &metrics, Qt::TextElideMode mode, int width)
{
    if (text.isEmpty() || width <= 0)
        return QString();
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // A text no longer than the least is read whole or not at all.
    if (text.size() <= kLeastCharacters)
        return QString();
    const QString elided = metrics.elidedText(text, mode, width);
    return keptCharacters(text, elided) >= kLeastCharacters ? elided : QString();
}

int ElidingLabel::frameExtent() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

QString ElidingLabel::fittedAt(int width) const
{
    ensurePolished();
    return fitted(m_full, fontMetrics(), m_mode, width - frameExtent());
}

int ElidingLabel::fullWidth() const
{
    ensurePolished();
    return m_full.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_full) + frameExtent();
}

QSize ElidingLabel::sizeHint() const
{
    return QSize(fullWidth(), QLabel::sizeHint().height());
}

QSize ElidingLabel::minimumSizeHint() const
{
    // It gives way to nothing, so a row of them never widens its window.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidingLabel::setFullText(const QString &text, const QString &toolTip)
{
    const bool changed = text != m_full;
    m_full = text;
    m_toolTip = toolTip;
    fit();
    if (changed)
        updateGeometry();
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void ElidingLabel::fit()
{
    const QString shown = fittedAt(width());
    if (shown != text())
        setText(shown);
    setToolTip(!m_toolTip.isEmpty() ? m_toolTip : shown != m_full ? m_full : QString());
}
