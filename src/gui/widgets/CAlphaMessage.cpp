/*
 * Shows one message at a time: m_hideTimer holds it, then m_fadeTimeLine fades it and finally
 * hides the widget. Both showMessage overloads only emit a signal, and doShowMessage does the work
 * on the widget's own thread. A new message cuts short the one before it, even in the middle of
 * its fade. The box takes its size from the text, and each resize cuts a new rounded mask.
 */
#include "CAlphaMessage.h"

#include "LumoraStyle.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace {

constexpr double kOpacity = 0.75;
constexpr int kMessageMargin = 20;
constexpr Qt::WindowFlags kWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;

} // namespace

CAlphaMessage::CAlphaMessage(QWidget *parent, QFont font, msgPosition position)
    : QWidget(parent, kWindowFlags), m_message(QStringLiteral("Alpha Message")), m_font(std::move(font)),
      m_position(position), m_fadeTimeLine(kFadeMilliseconds)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setWindowOpacity(kOpacity);
    m_hideTimer.stop();
    m_fadeTimeLine.stop();
    connect(&m_hideTimer, &QTimer::timeout, this, &CAlphaMessage::beginHide);
    connect(&m_fadeTimeLine, &QTimeLine::valueChanged, this, &CAlphaMessage::fadeOut);
    connect(&m_fadeTimeLine, &QTimeLine::finished, this, &QWidget::hide);
    m_hideTimer.setSingleShot(true);
    m_fadeTimeLine.setDuration(kFadeMilliseconds);
    m_fadeTimeLine.setUpdateInterval(20);
    // Automatic: a request made on another thread is queued to this widget's, the GUI thread.
    connect(this, qOverload<const QString &, double>(&CAlphaMessage::signalShowMessage), this,
            qOverload<const QString &, double>(&CAlphaMessage::doShowMessage), Qt::AutoConnection);
    connect(this, qOverload<const QString &>(&CAlphaMessage::signalShowMessage), this,
            qOverload<const QString &>(&CAlphaMessage::doShowMessage), Qt::AutoConnection);
}

void CAlphaMessage::showMessage(const QString &text, double seconds)
{
    // On the GUI thread the signal calls doShowMessage at once, which takes the lock itself.
    if (QThread::currentThread() == thread()) {
        emit signalShowMessage(text, seconds);
        return;
    }
    const std::lock_guard<std::mutex> lock(m_handOver);
    emit signalShowMessage(text, seconds);
}

void CAlphaMessage::showMessage(const QString &sMsg)
{
    // As in the other overload, the direct call must not hold m_handOver: std::mutex is not
    // recursive, and doShowMessage would wait for it forever.
    if (QThread::currentThread() == thread()) {
        emit signalShowMessage(sMsg);
        return;
    }
    const std::lock_guard<std::mutex> lock(m_handOver);
    emit signalShowMessage(sMsg);
}

void CAlphaMessage::placeOver(QObject *host)
{
    // A null host, or one that is not a widget, leaves the box where it was.
    auto *widget = qobject_cast<QWidget *>(host);
    if (!widget)
        return;
    // The flags are given again because setParent without them would turn the box into an ordinary
    // child widget. The call also hides the box until the next message.
    setParent(widget, kWindowFlags);
    // A widget emits destroyed() before it deletes its children: the box leaves it in time.
    connect(widget, &QObject::destroyed, this, [this] {
        hide();
        setParent(nullptr, kWindowFlags);
    });
}

void CAlphaMessage::doShowMessage(const QString &sMsg, double dDuration)
{
    QString text;
    {
        // Taken after the sender let go: what it wrote before the request is seen here.
        const std::lock_guard<std::mutex> lock(m_handOver);
        text = sMsg;
    }
    // stop() does not emit finished(), so an interrupted fade cannot hide the new message. The
    // opacity it had reached is reset below.
    m_fadeTimeLine.stop();
    m_message = text;
    setWindowOpacity(kOpacity);
    // Comes before positionInParent, which reads the widget's size to place it.
    resize(viewSize());
    positionInParent();
    show();
    // Restarts a timer that is already running, so the new message gets its full time: 2.5 seconds
    // become 2500 ms.
    m_hideTimer.start(int(dDuration * 1000.0));
    update();
}

void CAlphaMessage::doShowMessage(const QString &sMsg)
{
    doShowMessage(sMsg, 1.0);
}

void CAlphaMessage::beginHide()
{
    m_fadeTimeLine.stop();
    m_fadeTimeLine.setCurrentTime(0);
    m_fadeTimeLine.start();
}

void CAlphaMessage::fadeOut(qreal d)
{
    // Scaled from kOpacity, so the fade starts without a jump: a value of 0.5 gives 0.375.
    setWindowOpacity((1.0 - d) * kOpacity);
}

QSize CAlphaMessage::messageSize()
{
    // Measures the text as a single line, which is also how paintEvent draws it.
    return QFontMetrics(m_font, this).boundingRect(m_message).size();
}

QSize CAlphaMessage::viewSize()
{
    // The margin is the total for both sides: a text of 200 x 30 gives a box of 220 x 50, with 10
    // pixels around it.
    return messageSize() + QSize(kMessageMargin, kMessageMargin);
}

QRegion CAlphaMessage::createMask(QSize size)
{
    QImage image(size, QImage::Format_Mono);
    // Index 1 is white in a mono image. The bitmap takes black pixels as set and the region
    // collects those, so the box drawn in black is what stays visible.
    image.fill(1);
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), 10, 10);
    painter.end();
    return QRegion(QBitmap::fromImage(image));
}

void CAlphaMessage::positionInParent()
{
    QWidget *parent = parentWidget();
    QSize base;
    if (parent)
        base = parent->size();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        base = screen->geometry().size();
    const int W = base.width();
    const int H = base.height();
    const QSize frame = frameGeometry().size();
    const int w = frame.width();
    const int h = frame.height();
    QPoint point;
    switch (m_position) {
    case MsgBottomCenter:
        // A box of 220 x 50 over a parent of 800 x 600 goes to (290, 550).
        point = QPoint(W / 2 - w / 2, H - h);
        break;
    case MsgBottomLeft:
        point = QPoint(0, H - h);
        break;
    case MsgBottomRight:
        point = QPoint(W - w, H - h);
        break;
    case MsgTopCenter:
        point = QPoint(W / 2 - w / 2, h);
        break;
    case MsgTopLeft:
        point = QPoint(0, h);
        break;
    case MsgTopRight:
        point = QPoint(W - w, h);
        break;
    case MsgCenter:
    default:
        point = QPoint(W / 2 - w / 2, H / 2 - h / 2);
        break;
    }
    // The box is a window of its own and moves in screen coordinates, so a point within the parent
    // has to be mapped.
    move(parent ? parent->mapToGlobal(point) : point);
}

void CAlphaMessage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(60, 60, 60, 255));
    // One pixel larger on every side, so that the outline falls outside and only the fill shows.
    painter.drawRect(QRect(-1, -1, width() + 2, height() + 2));
    const QFontMetrics metrics(m_font, this);
    // drawText takes the baseline: with a height of 50 and an ascent of 24, y is 13 + 24 - 2 = 35.
    const QPoint origin((width() - messageSize().width()) / 2, (height() - metrics.ascent()) / 2 + metrics.ascent() - 2);
    painter.setFont(m_font);
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(origin + QPoint(1, 1), m_message);
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(origin, m_message);
}

void CAlphaMessage::resizeEvent(QResizeEvent *)
{
    // Without a new mask, a box that grows would stay cut to its earlier shape.
    setMask(createMask(size()));
}
