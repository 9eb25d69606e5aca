/*
 * Paints a colour swatch button and changes its colour through the prompter's question. A click
 * reaches clickAction by the clicked connection, and an accepted answer goes on to setColor, which
 * stores the colour, asks for a repaint and then emits colorChanged. The maker registered during
 * static initialisation lets the widget factory build the well by name.
 */
#include "CColorWell.h"

#include "CustomWidgetFactory.h"
#include "LumoraStyle.h"
#include "Prompter.h"

#include <QPainter>

namespace {

// The tool forms name the colour well "ColorButton".
const bool kColorWellRegistered = [] {
    CustomWidgetFactory::registerMaker(QStringLiteral("ColorButton"), [](QWidget *parent) { return new CColorWell(parent); });
    return true;
}();

} // namespace

CColorWell::CColorWell(QWidget *parent) : QAbstractButton(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(tr("Colour"));
    setAccessibleName(tr("Colour"));
    connect(this, &QAbstractButton::clicked, this, &CColorWell::clickAction);
}

QSize CColorWell::sizeHint() const
{
    return QSize(20, 20);
}

QSize CColorWell::maximumSize() const
{
    return QSize(20, 20);
}

QSizePolicy CColorWell::sizePolicy() const
{
    return QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor CColorWell::color() const
{
    return m_color;
}

void CColorWell::setColor(const QColor &color)
{
    // This also ends the echo when a receiver of colorChanged sets the same colour back.
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

void CColorWell::setDisplayOnly(bool displayOnly)
{
    m_displayOnly = displayOnly;
    update();
}

bool CColorWell::isDisplayOnly() const
{
    return m_displayOnly;
}

void CColorWell::clickAction()
{
    // A checkable well only toggles its checked state.
    if (isCheckable() || m_displayOnly)
        return;
    const std::optional<QColor> chosen = Prompter::current()->askColor(m_color, nullptr);
    // No answer, or an invalid colour, leaves the well as it was.
    if (chosen && chosen->isValid())
        setColor(*chosen);
}

void CColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area(rect());
    QColor outline(Qt::black);
    QColor fill = m_color;
    if ((isDown() || isChecked()) && !m_displayOnly) {
        outline = QColor(QStringLiteral("#4E4E4E"));
        // A factor of 200 halves the colour's HSV value while the button is held.
        if (isDown())
            fill = m_color.darker(200);
    }
    // Painted before the swatch, which then covers all but the border left by the inset below.
    if (isChecked() && !m_displayOnly) {
        QLinearGradient frame(0.0, 0.0, 0.0, 1.0);
        frame.setCoordinateMode(QGradient::ObjectBoundingMode);
        frame.setColorAt(0.0, QColor(QStringLiteral("#5C5C5C")));
        frame.setColorAt(1.0, QColor(QStringLiteral("#747474")));
        painter.setPen(QPen(QColor(QStringLiteral("#181818")), 1.0));
        painter.setBrush(frame);
        painter.drawRoundedRect(area, 40.0, 40.0, Qt::RelativeSize);
    }
    // At 20 by 20 this leaves a 14 by 14 swatch.
    if (!m_displayOnly)
        area.adjust(3, 3, -3, -3);
    // Relative radii are percentages of half the side: 100 gives an ellipse, 0 square corners.
    const double radius = isWindowModified() ? 100.0 : 0.0;
    painter.setPen(QPen(outline, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius, Qt::RelativeSize);
    if (hasFocus() && !m_displayOnly) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
        painter.setBrush(Qt::NoBrush);
        // One less each way, because a 1 px outline is drawn one pixel beyond the rectangle's
        // size.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
