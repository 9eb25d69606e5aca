/*
 * Glides widgets to target rectangles with one shared timer and a table of eased fractions. A call
 * to animate() either places the widget at once or records an entry from its present geometry;
 * each timeout then moves all entries on by the ticks that passed. An entry goes when its widget
 * arrives or is destroyed, and the timer runs only while entries are left.
 */
#include "QWidgetAnimator.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// The way from start to stop in thousandths, at 31 evenly spaced points: slow at both ends.
constexpr int g_animate_function[31] = {0,   1,   5,   12,  23,  38,  58,  84,  116, 155, 199,
                                        251, 307, 368, 433, 500, 566, 631, 692, 748, 799, 844,
                                        883, 915, 941, 961, 976, 987, 994, 998, 1000};

int animate(int start, int stop, int step, int steps)
{
    if (start == stop)
        return stop;
    if (step == 0)
        return start;
    if (step == steps)
        return stop;
    // Dividing by steps + 1 keeps the index inside the table. With 14 steps, step 7 gives 217 / 15
    // = 14 and so 433 thousandths: from 0 to 200 that is 86. Step 13 reaches only entry 26, so the
    // exact arrival rests on the test for the last step above.
    const int x = step * 31 / (steps + 1);
    return start + (stop - start) * g_animate_function[x] / 1000;
}

} // namespace

QWidgetAnimator::QWidgetAnimator(QObject *parent) : QObject(parent)
{
    // Shared, so that copies of the clock function read the same timer.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
    m_timer = new QTimer(this);
    m_timer->setInterval(kInterval);
    connect(m_timer, &QTimer::timeout, this, &QWidgetAnimator::animationStep);
}

QWidgetAnimator::~QWidgetAnimator() = default;

void QWidgetAnimator::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Readings of two clocks can't be compared, so the last reading is taken anew; the new clock
    // must be callable already.
    restartClock();
}

bool QWidgetAnimator::timerRunning() const
{
    return m_timer->isActive();
}

// Neither finished nor finishedAll is emitted for a widget that goes this way.
void QWidgetAnimator::forget(QObject *widget)
{
    // Only its QObject part is left, at the widget's address (QObject is QWidget's first base).
    for (auto item = m_items.begin(); item != m_items.end();) {
        if (static_cast<const void *>(item.key()) == static_cast<const void *>(widget))
            item = m_items.erase(item);
        else
            ++item;
    }
    if (m_items.isEmpty())
        m_timer->stop();
}

void QWidgetAnimator::animate(QWidget *widget, const QRect &target, bool animate)
{
    QRect current = widget->geometry();
    // Out of sight to the left or above: nothing to glide from.
    if (current.right() < 0 || current.bottom() < 0)
        current = QRect();
    if (current.isNull() || target.isNull())
        animate = false;

    const auto running = m_items.constFind(widget);
    if (running == m_items.constEnd() && current == target) {
        emit finished(widget);
        return;
    }
    // A repeated request for the same target lets the glide run on instead of starting it over.
    if (running != m_items.constEnd() && running->endRect == target)
        return;

    if (animate) {
        if (running == m_items.constEnd())
            connect(widget, &QObject::destroyed, this, &QWidgetAnimator::forget, Qt::UniqueConnection);
        // Replaces a running entry: the new glide starts at step 0 from where the widget is now.
        m_items.insert(widget, AnimationItem{widget, current, target, 0});
        if (!m_timer->isActive()) {
            m_timer->start();
            // Without this the idle time would count as ticks, and a second of it (50 ticks) would
            // end the glide at its first step.
            restartClock();
        }
        return;
    }

    m_items.remove(widget);
    if (m_items.isEmpty())
        m_timer->stop();
    QRect placed = target;
    // A child of 200 by 100 goes to (-700, -600). Its right edge is then -501, so the next call
    // finds it out of sight and places it without a glide.
    if (!placed.isValid() && !widget->isWindow())
        placed = QRect(QPoint(-500 - widget->width(), -500 - widget->height()), widget->size());
    widget->setGeometry(placed);
    emit finished(widget);
    if (m_items.isEmpty())
        emit finishedAll();
}

void QWidgetAnimator::animationStep()
{
    const qint64 now = m_clock();
    // The added 1 lets a timeout after 19 ms count as a full tick; 45 ms count as two.
    const int ticks = int((now - m_lastRestart + 1) / kInterval);
    m_lastRestart = now;
    // A handler of a signal below may animate again; the list is walked as it was.
    const QList<QWidget *> widgets = m_items.keys();
    for (QWidget *widget : widgets) {
        // Looked up again for each widget, since a handler may have removed it or deleted the
        // widget.
        auto item = m_items.find(widget);
        if (item == m_items.end())
            continue;
        item->step = qMin(item->step + ticks, kSteps);
        const QRect &from = item->startRect;
        const QRect &to = item->endRect;
        const int step = item->step;
        widget->setGeometry(::animate(from.left(), to.left(), step, kSteps), ::animate(from.top(), to.top(), step, kSteps),
                            ::animate(from.width(), to.width(), step, kSteps),
                            ::animate(from.height(), to.height(), step, kSteps));
        if (step == kSteps) {
            // Removed before the signal, so that a handler finds the widget at rest and may start
            // it again.
            m_items.erase(item);
            emit finished(widget);
        } else {
            emit animated(widget);
        }
    }
    if (m_items.isEmpty()) {
        m_timer->stop();
        emit finishedAll();
    }
}
