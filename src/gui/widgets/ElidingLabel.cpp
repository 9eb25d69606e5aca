#include "ElidingLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRawFont>

namespace {

// What Qt puts in place of the cut: "…" where the font's own face has it, three dots where only a
// fallback would draw it (so that a fallback's metrics never shift the text), the rule
// QFontMetrics::elidedText follows. QRawFont::fromFont answers for that same face.
QString elisionMark(const QFont &font)
{
    const char16_t ellipsis = 0x2026;
    return QRawFont::fromFont(font).supportsCharacter(ellipsis) ? QString(QChar(ellipsis)) : QStringLiteral("...");
}

} // namespace

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidingLabel::fitted(const QString &text, const QFont &font, Qt::TextElideMode mode, int width)
{
    const QFontMetrics metrics(font);
    if (text.isEmpty() || width <= 0)
        return QString();
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // A text no longer than the least is read whole or not at all.
    if (text.size() <= kLeastCharacters)
        return QString();
    // The characters kept are all but the mark: counting marks instead would miss one the text
    // had of its own where the cut took it away.
    const QString elided = metrics.elidedText(text, mode, width);
    return elided.size() - elisionMark(font).size() >= kLeastCharacters ? elided : QString();
}

int ElidingLabel::frameExtent() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

QString ElidingLabel::fittedAt(int width) const
{
    ensurePolished();
    return fitted(m_full, font(), m_mode, width - frameExtent());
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
