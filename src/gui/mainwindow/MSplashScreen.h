#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

class QMouseEvent;
class QPainter;

// The picture shown while the program starts, and later as the About box: the program's version
// and one progress message painted over the picture. The start-up makes it, registers it with
// Globals::setSplashScreen and shows it; the custom-event handler sends it the start-up's
// messages until the main window is visible. Each message is painted and flushed at once, since
// the start-up keeps the event loop busy. A click hides it. GUI thread.
class MSplashScreen : public QWidget
{
    Q_OBJECT

public:
    // The program's version as the picture shows it.
    static const char *const kVersion;

    explicit MSplashScreen(const QPixmap &pixmap, Qt::WindowFlags flags = {});
    ~MSplashScreen() override;

    // Stores the picture, takes its size and centres the window on the primary screen.
    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const;
    // The picture with the version and message as they are painted now.
    QPixmap paintedPixmap() const;
    QString messageText() const;
    QColor messageColour() const;
    int messageAlignment() const;

    // Closes the window; the widget is not used.
    void finish(QWidget *window);
    void repaint();

signals:
    void messageChanged(const QString &text);

public slots:
    // Every line takes the alignment and the colour.
    void message(const QString &text, int alignment = Qt::AlignLeft, const QColor &colour = QColor(0xcc, 0xcc, 0xcc));
    void clear();
    // The same widget as a pop-up without a message.
    void showAbout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Paints the version and message lines; a subclass may paint otherwise.
    virtual void drawContents(QPainter *painter);

private:
    void drawContents();

    struct Private;
    std::unique_ptr<Private> d;
};
