#include "MSplashScreen.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

const char *const MSplashScreen::kVersion = "1.2.0.7";

struct MSplashScreen::Private
{
    QPixmap pixmap;
    // The picture with the lines painted over it; what the window shows.
    QPixmap painted;
    QString text;
    QColor colour;
    int alignment = 0;
};

MSplashScreen::MSplashScreen(const QPixmap &pixmap, Qt::WindowFlags flags)
    : QWidget(nullptr, Qt::SplashScreen | flags), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("MSplashScreen"));
    setPixmap(pixmap);
}

MSplashScreen::~MSplashScreen() = default;

void MSplashScreen::setPixmap(const QPixmap &pixmap)
{
    d->pixmap = pixmap;
    // The picture's size in logical pixels, so that a picture made for a dense screen keeps its
    // layout.
    const QSize size = pixmap.isNull() ? QSize(0, 0) : (pixmap.deviceIndependentSize().toSize());
    resize(size);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size);
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    repaint();
}

QPixmap MSplashScreen::pixmap() const
{
    return d->pixmap;
}

QPixmap MSplashScreen::paintedPixmap() const
{
    return d->painted;
}

QString MSplashScreen::messageText() const
{
    return d->text;
}

QColor MSplashScreen::messageColour() const
{
    return d->colour;
}

int MSplashScreen::messageAlignment() const
{
    return d->alignment;
}

void MSplashScreen::message(const QString &text, int alignment, const QColor &colour)
{
    d->text = text;
    d->alignment = alignment;
    d->colour = colour;
    emit messageChanged(text);
    repaint();
}

void MSplashScreen::clear()
{
    d->text = QString();
    emit messageChanged(d->text);
    repaint();
}

void MSplashScreen::repaint()
{
    drawContents();
    QWidget::repaint();
    // The start-up keeps the event loop busy; the message must show now.
    QCoreApplication::sendPostedEvents();
}

void MSplashScreen::finish(QWidget *)
{
    close();
}

void MSplashScreen::showAbout()
{
    clear();
    setWindowFlags(Qt::Popup);
    show();
}

void MSplashScreen::mousePressEvent(QMouseEvent *)
{
    hide();
}

void MSplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, d->painted);
}

void MSplashScreen::drawContents()
{
    QPixmap copy = d->pixmap;
    if (!copy.isNull()) {
        QPainter painter(&copy);
        drawContents(&painter);
    }
    d->painted = copy;
}

void MSplashScreen::drawContents(QPainter *painter)
{
    painter->setPen(d->colour);
    QFont font(QStringLiteral("Lucida Grande"), 11);
    font.setPointSize(11);
    painter->setFont(font);
    // Rectangles in the picture's logical pixels; the picture keeps its lower area free for them.
    // A line may reach below its 15-pixel box (descenders at 11 points) rather than be cut.
    painter->drawText(QRect(207, 248, 500, 15), d->alignment | Qt::TextDontClip,
                      tr("Version: %1").arg(QString::fromLatin1(kVersion), 0, u' '));
    painter->drawText(QRect(207, 283, 500, 15), d->alignment | Qt::TextDontClip, d->text);
}
