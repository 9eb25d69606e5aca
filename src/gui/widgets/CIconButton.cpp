#include "CIconButton.h"

#include "LumoraStyle.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>

CIconButton::CIconButton(QWidget *parent) : QAbstractButton(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CIconButton::setIconFile(const QString &path, const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QSize drawn = size;
    if (!drawn.isValid()) {
        // An SVG file reports its declared size, a bitmap its pixel size.
        QImageReader reader(path);
        drawn = reader.size();
    }
    QIcon icon;
    icon.addFile(path, drawn, mode, state);
    setIcon(icon);
    if (drawn.isValid())
        setIconSize(drawn);
    // Its size is known: the icon need not be asked.
    m_probedIcon = this->icon().cacheKey();
    m_drawnAtIconSize = true;
    updateGeometry();
}

QSize CIconButton::naturalSize(const QSize &bound) const
{
    const QIcon shown = icon();
    if (shown.isNull())
        return QSize();
    // A scalable icon fills whatever it is offered (an SVG answers 1000 x 1000 to 1000 x 1000, in
    // its aspect, after rendering that picture): it is asked once, and its size is the one it is
    // drawn at.
    if (shown.cacheKey() != m_probedIcon) {
        const QSize probe(1000, 1000);
        const QSize actual = shown.actualSize(probe, QIcon::Normal, QIcon::Off);
        m_probedIcon = shown.cacheKey();
        m_drawnAtIconSize = actual.width() >= probe.width() || actual.height() >= probe.height();
    }
    if (m_drawnAtIconSize)
        return iconSize().boundedTo(bound);
    return shown.actualSize(bound, QIcon::Normal, QIcon::Off);
}

QSize CIconButton::sizeHint() const
{
    return naturalSize(QSize(1000, 1000));
}

QSize CIconButton::maximumSize() const
{
    return naturalSize(QWidget::maximumSize());
}

QSizePolicy CIconButton::sizePolicy() const
{
    return QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool CIconButton::highlightOnHover() const
{
    return m_highlightOnHover;
}

void CIconButton::setHighlightOnHover(bool highlight)
{
    m_highlightOnHover = highlight;
    setMouseTracking(highlight);
    update();
}

void CIconButton::mouseMoveEvent(QMouseEvent *)
{
    // Not passed on: a pressed button keeps its pressed look while the pointer leaves it (a
    // release outside still does not click).
    update();
}

void CIconButton::leaveEvent(QEvent *)
{
    update();
}

bool CIconButton::event(QEvent *event)
{
    // An icon says nothing to a screen reader: its tooltip does.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void CIconButton::paintEvent(QPaintEvent *)
{
    QIcon::Mode mode = QIcon::Normal;
    if (isDown() || isChecked())
        mode = QIcon::Selected;
    if (!isEnabled())
        mode = QIcon::Disabled;
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;

    const QRect whole = rect();
    const int side = qMin(whole.width(), whole.height());
    QRect square(0, 0, side, side);
    square.moveCenter(whole.center());
    if (m_highlightOnHover && !isDown() && square.contains(mapFromGlobal(QCursor::pos())))
        mode = QIcon::Disabled;

    QPainter painter(this);
    icon().paint(&painter, whole, Qt::AlignCenter, mode, state);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(whole.adjusted(0, 0, -1, -1));
    }
}
