#include "AfterFirstPaint.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kLatestMs = 2000;

// Watches the window's update requests (the repaint of a top-level window goes through one) and
// runs the work once, on the turn after the first, or when the latest moment comes first.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget &window, std::function<void()> work) : QObject(&window), m_work(std::move(work))
    {
        window.installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { run(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && !m_painted) {
            m_painted = true;
            watched->removeEventFilter(this);
            // Queued behind the paint this request makes.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run()
    {
        if (m_done)
            return;
        m_done = true;
        const std::function<void()> work = std::move(m_work);
        deleteLater();
        work();
    }

    std::function<void()> m_work;
    bool m_painted = false;
    bool m_done = false;
};

} // namespace

void runAfterFirstPaint(QWidget &window, std::function<void()> work)
{
    new FirstPaintWatch(window, std::move(work));
}
