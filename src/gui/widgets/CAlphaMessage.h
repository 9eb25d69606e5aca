#pragma once

#include "CommanderNeighbours.h"

#include <QFont>
#include <QRegion>
#include <QString>
#include <QTimeLine>
#include <QTimer>
#include <QWidget>

#include <mutex>

// A short text shown over its parent for a moment, then faded away: a translucent dark rounded
// box with the text in large letters and a one-pixel shadow, in a frameless tool window of its
// own that is sized to the text and placed at one of seven spots of its parent (of the primary
// screen without one). The command stack shows its notices in two of them, over the image view.
// showMessage may be called from any thread: the request reaches the GUI thread through the
// widget's signal; everything else runs on the GUI thread.
class CAlphaMessage : public QWidget, public TransientMessageWidget
{
    Q_OBJECT

public:
    enum msgPosition {
        MsgBottomCenter = 0,
        MsgBottomLeft = 1,
        MsgBottomRight = 2,
        // The top spots sit one message height below the parent's top edge.
        MsgTopCenter = 3,
        MsgTopLeft = 4,
        MsgTopRight = 5,
        MsgCenter = 6,
    };
    Q_ENUM(msgPosition)

    CAlphaMessage(QWidget *parent, QFont font, msgPosition position);

    // --- TransientMessageWidget: the command stack's message labels ---
    void showMessage(const QString &text, double seconds) override;
    // Floats the box over the host widget; when the host goes, the box stays, hidden and without
    // a parent, so the command stack's hold on it stays good.
    void placeOver(QObject *host) override;

    QString message() const { return m_message; }
    // The display time of the message shown, before its fade, and whether it is fading.
    int displayTime() const { return m_hideTimer.interval(); }
    bool isFading() const { return m_fadeTimeLine.state() == QTimeLine::Running; }
    static constexpr int kFadeMilliseconds = 750;

signals:
    void signalShowMessage(const QString &sMsg, double dDuration);
    void signalShowMessage(const QString &sMsg);

public slots:
    // Durations are seconds; without one a message stays a second.
    void showMessage(const QString &sMsg);
    virtual void doShowMessage(const QString &sMsg, double dDuration);
    void doShowMessage(const QString &sMsg);
    virtual void beginHide();
    virtual void fadeOut(qreal d);

protected:
    virtual QSize messageSize();
    virtual QSize viewSize();
    virtual QRegion createMask(QSize size);
    virtual void positionInParent();
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_message;
    QFont m_font;
    msgPosition m_position;
    QTimer m_hideTimer;
    QTimeLine m_fadeTimeLine;
    // Held while a worker hands a request over and while the GUI thread takes it: the order the
    // race checker can see (Qt's own hand-over is invisible to it).
    std::mutex m_handOver;
};
