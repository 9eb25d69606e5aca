#pragma once

#include <QMap>
#include <QObject>
#include <QRect>

#include <functional>

class QTimer;
class QWidget;

// Moves and resizes widgets to a target geometry in 14 eased steps, one per 20 ms tick; a tick
// that comes late advances by the ticks that passed, so an animation lasts about 280 ms and its
// last step lands on the target. Several widgets glide at once, each with at most one animation.
// The floating tool windows keep one each to glide back to their place. A widget deleted while it
// glides is let go. GUI thread.
class QWidgetAnimator : public QObject
{
    Q_OBJECT

public:
    struct AnimationItem
    {
        QWidget *widget = nullptr;
        QRect startRect;
        QRect endRect;
        int step = 0;
    };

    // Milliseconds on a monotonic clock; tests put their own in.
    using Clock = std::function<qint64()>;

    static constexpr int kSteps = 14;
    static constexpr int kInterval = 20;

    explicit QWidgetAnimator(QObject *parent = nullptr);
    ~QWidgetAnimator() override;

    // Starts, replaces or cancels the widget's animation. Without animating, the widget is placed
    // at once; a child given an invalid target is parked out of sight at (-500 - width,
    // -500 - height), at its size.
    void animate(QWidget *widget, const QRect &target, bool animate);
    void setClock(Clock clock);
    bool isAnimating(QWidget *widget) const { return m_items.contains(widget); }
    bool timerRunning() const;

signals:
    void finished(QWidget *widget);
    void animated(QWidget *widget);
    void finishedAll();

private slots:
    void animationStep();

private:
    void restartClock() { m_lastRestart = m_clock(); }
    void forget(QObject *widget);

    QMap<QWidget *, AnimationItem> m_items;
    QTimer *m_timer = nullptr;
    Clock m_clock;
    qint64 m_lastRestart = 0;
};
