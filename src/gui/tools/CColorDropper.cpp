/*
 * Shows a small lens window that follows the mouse, magnifies the pixels under it and reports the
 * one picked. Showing it installs an application-wide event filter and an override cursor; hiding
 * it takes both away. Each mouse move records the widget and position, paintEvent renders that
 * spot into the magnified image, and a button release reads the image's middle pixel, so the
 * colour comes from the last paint. finish ends a pick or a cancel alike, the latter with an
 * invalid colour.
 */
#include "CColorDropper.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "MarletMainWindow.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

// Degrees in one radian: multiplying turns radians into degrees, dividing turns them back.
constexpr double kDropperDegrees = 180.0 / 3.14159265358979323846;
// The most degrees the lens may swing around the cursor in one mouse move.
constexpr double kDropperMaxTurn = 3.0;
constexpr int kSourceSide = 7;
constexpr int kZoom = 5;

bool windowSpaceHeld()
{
    const MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    return window && window->spaceDown();
}

} // namespace

CColorDropper::CColorDropper(QWidget *parent) : QWidget(parent, Qt::SplashScreen)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

// Covers destruction while the lens is still showing. Override cursors form a stack, so the flag
// makes sure that the one set here is taken off exactly once.
CColorDropper::~CColorDropper()
{
    if (m_watching)
        qApp->removeEventFilter(this);
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

// A valid preset area wins over the real screens. Otherwise it is the screen under the cursor,
// then the primary one, then a one-pixel rectangle so that callers always get a valid area.
QRect CColorDropper::availableArea(const QPoint &cursor) const
{
    if (m_screenArea.isValid())
        return m_screenArea;
    QScreen *screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1, 1);
}

// Returns the top-left corner for the lens, which sits beside the cursor on the side facing the
// centre of the area. That keeps it on the screen when the cursor nears an edge. The angle and
// offset it leaves behind are the starting point of the next call.
QPoint CColorDropper::optimalDisplayPoint(const QPoint &cursor, bool smooth)
{
    const int w = width();
    const int h = height();
    const QRect a = availableArea(cursor);
    const QPoint centre(a.left() + a.width() / 2, a.top() + a.height() / 2);
    const double dx = centre.x() - cursor.x();
    const double dy = centre.y() - cursor.y();
    const double d = std::sqrt(dx * dx + dy * dy);

    // Inside this ellipse the lens has room on every side and keeps its last offset; it swings
    // round only nearer the edges. For a width of 40 the margin r0 is 60 and the distance r below
    // is 40, which leaves 20 pixels between the cursor and the lens when it is straight to one
    // side.
    const int r0 = w + 20;
    const QRect inner(a.x() + r0, a.y() + r0, a.width() - 2 * r0, a.height() - 2 * r0);
    if (m_offset && inner.isValid() && QRegion(inner, QRegion::Ellipse).contains(cursor))
        return cursor + *m_offset;

    const double r = r0 - 0.5 * w;
    QPoint p;
    double theta;
    if (d > 0) {
        p = QPoint(cursor.x() + int(std::lround(dx * r / d)), cursor.y() + int(std::lround(dy * r / d)));
        theta = std::atan2(double(p.y() - cursor.y()), double(p.x() - cursor.x())) * kDropperDegrees;
        if (theta < 0)
            theta += 360;
    } else {
        // At the very centre there is no direction towards it: the last one stands.
        theta = m_angle;
        p = QPoint(int(cursor.x() + r * std::cos(theta / kDropperDegrees)),
                   int(cursor.y() + r * std::sin(theta / kDropperDegrees)));
    }
    if (smooth) {
        // Adding or taking 360 makes the turn go the short way across zero. From 358 to 10 the
        // target becomes 370, the turn of 12 is cut to 3, and 361 is stored as 1.
        const double previous = m_angle;
        if (previous > 270 && theta < 90)
            theta += 360;
        else if (previous < 90 && theta > 270)
            theta -= 360;
        double turn = theta - previous;
        if (std::abs(turn) > kDropperMaxTurn)
            turn = std::copysign(kDropperMaxTurn, turn);
        double next = previous + turn;
        if (next > 360)
            next -= 360;
        else if (next < 0)
            next += 360;
        m_angle = next;
        p = QPoint(int(cursor.x() + r * std::cos(next / kDropperDegrees)),
                   int(cursor.y() + r * std::sin(next / kDropperDegrees)));
    } else {
        m_angle = theta;
    }
    const QPoint topLeft = p - QPoint(w / 2, h / 2);
    m_offset = topLeft - cursor;
    return topLeft;
}

// The colour is stored and the lens hidden before the signal goes out, so a slot on closed finds
// the filter and the cursor already removed.
void CColorDropper::finish(const QColor &colour)
{
    m_color = colour;
    hide();
    emit closed();
}

// Sees the events of every object in the application while the lens is shown; returning true keeps
// an event from its receiver. While space is held, clicks, releases and Escape go through to the
// widgets as usual.
bool CColorDropper::eventFilter(QObject *watched, QEvent *event)
{
    if (!isVisible())
        return false;
    // The space key is followed here too: the window only knows of keys that reach it, and a
    // focused control takes them first. A key event reaches the filter once for each widget it
    // is offered to, so only the state is kept, never a count.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
        m_spaceHeld = event->type() == QEvent::KeyPress;
    const auto spaceHeld = [this] { return m_spaceHeld || windowSpaceHeld(); };
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Qt sends mouse moves to window objects as well as to widgets; only a widget can be
        // mapped and rendered here.
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_lastPos = position;
        m_target = widget;
        move(optimalDisplayPoint(widget->mapToGlobal(position), true));
        update();
        return watched == this;
    }
    // Presses are swallowed so that the widget under the cursor does not react to the click; the
    // pick itself waits for the release.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return !spaceHeld();
    case QEvent::MouseButtonRelease:
        if (spaceHeld())
            return false;
        // The middle of the 35 x 35 image is pixel 17, inside the block 15 to 19 that enlarges
        // source pixel 3, the one at m_lastPos. The colour is invalid if the target has been
        // destroyed or nothing has been painted yet.
        finish(m_target.isNull() || m_magnified.isNull()
                       ? QColor()
                       : QColor(m_magnified.pixel(m_magnified.width() / 2, m_magnified.height() / 2)).toRgb());
        return true;
    case QEvent::KeyPress:
        if (spaceHeld() || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        finish(QColor());
        return true;
    case QEvent::ShortcutOverride:
        // Escape would otherwise be taken as a shortcut before it reaches the key press.
        return !spaceHeld() && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    default:
        return false;
    }
}

void CColorDropper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.eraseRect(0, 0, kSide, kSide);
    // Rendering the lens from its own paint event would recurse, so over itself it stays blank.
    if (m_target.isNull() || m_target == this)
        return;
    QImage source(kSourceSide, kSourceSide, QImage::Format_RGB32);
    source.fill(0);
    {
        // The block ends this painter before the image is read for scaling.
        QPainter into(&source);
        m_target->render(&into, QPoint(0, 0), QRegion(QRect(m_lastPos - QPoint(3, 3), QSize(kSourceSide, kSourceSide))),
                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // The fast transformation repeats pixels without blending, so the middle block keeps the exact
    // source colour.
    m_magnified = source.scaled(kSourceSide * kZoom, kSourceSide * kZoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    painter.drawImage(0, 0, m_magnified);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The cross is a faint wide white line under a thin black one, visible on dark and light
    // pixels alike. The lines stop at 14 and resume at 20, leaving the picked block uncovered.
    painter.setPen(QPen(QColor(255, 255, 255, 30), 3, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(0, 17, 13, 17);
    painter.drawLine(17, 0, 17, 13);
    painter.drawLine(21, 17, 35, 17);
    painter.drawLine(17, 21, 17, 35);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(0, 17, 14, 17);
    painter.drawLine(17, 0, 17, 14);
    painter.drawLine(20, 17, 35, 17);
    painter.drawLine(17, 20, 17, 35);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0xA4, 0xA4, 0xA4), 2));
    painter.setBrush(Qt::NoBrush);
    if (m_round)
        painter.drawEllipse(QRect(0, 0, kSide, kSide));
    else
        painter.drawRect(QRect(0, 0, kSide, kSide));
}

QRegion CColorDropper::createMask(const QSize &size) const
{
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(Qt::color1);
    painter.setBrush(Qt::color1);
    // The outline adds a pixel to the right and bottom, so the ellipse is drawn one smaller to
    // stay within the bitmap.
    if (m_round)
        painter.drawEllipse(QRect(QPoint(0, 0), size - QSize(1, 1)));
    else
        painter.drawRoundedRect(QRect(QPoint(0, 0), size), 3, 3, Qt::AbsoluteSize);
    painter.end();
    return QRegion(bitmap);
}

void CColorDropper::resizeEvent(QResizeEvent *event)
{
    setMask(createMask(size()));
    QWidget::resizeEvent(event);
}

// A show event can arrive again without a hide in between; the flags keep the filter and the
// cursor from being set twice.
void CColorDropper::showEvent(QShowEvent *event)
{
    if (!m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(m_pickCursor ? *m_pickCursor : QCursor(Qt::PointingHandCursor));
        m_cursorSet = true;
    }
    // Without smoothing the lens takes its angle at once instead of creeping there by small turns.
    move(optimalDisplayPoint(QCursor::pos(), false));
    QWidget::showEvent(event);
}

void CColorDropper::hideEvent(QHideEvent *event)
{
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
    // Once the filter is gone the release of the space key goes unseen; a flag left set would let
    // the clicks of the next pick pass through.
    m_spaceHeld = false;
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    QWidget::hideEvent(event);
}
