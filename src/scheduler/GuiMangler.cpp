#include "GuiMangler.h"

#include "MAssert.h"
#include "TMMangler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QThread>

GuiMangler::GuiMangler(TimeOfDay clock, QObject *parent)
    : QObject(parent),
      m_resource(new TMResource(1, 0, this)),
      m_clock(clock ? std::move(clock) : TimeOfDay(utcTimeOfDay))
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    M_ASSERT(dispatcher != nullptr, "No dispatcher yet");
    M_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
             "The GUI-thread runner belongs to the GUI thread");
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &GuiMangler::handleBlock, Qt::DirectConnection);
    // Only this thread runs the resource: when it waits for work that needs one of its tasks,
    // it runs that task itself.
    TMMangler::instance().serveOnThisThread(m_resource);
}

GuiMangler::~GuiMangler()
{
    TMMangler::instance().stopServingOnThisThread(m_resource);
    delete m_resource;
}

int GuiMangler::utcTimeOfDay()
{
    return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay();
}

int GuiMangler::elapsedSince(int start) const
{
    // Times of day: a slice that runs over midnight still counts its true length.
    return (m_clock() - start + kMillisecondsPerDay) % kMillisecondsPerDay;
}

void GuiMangler::aboutToDispatch(TMResource *)
{
    m_wakeUps.fetch_add(1, std::memory_order_relaxed);
    QCoreApplication::postEvent(this, new QEvent(QEvent::None));
}

void GuiMangler::handleBlock()
{
    poll(true);
}

void GuiMangler::handleAwake()
{
    poll(false);
}

void GuiMangler::poll(bool blocking)
{
    const int now = m_clock();
    if (m_nextReset < 0 || now > m_nextReset) {
        m_used = 0;
        m_nextReset = (now + static_cast<int>(s_runTime + s_waitTime)) % kMillisecondsPerDay;
    }
    // Also when the budget is spent exactly: otherwise a loop that is about to sleep would run
    // nothing, and nothing would bring it back to the tasks.
    if (blocking && m_used >= s_runTime)
        m_used = s_runTime - s_bonusTime;
    if (m_used < s_runTime)
        TMMangler::instance().processTasks(m_resource, s_runTime - m_used, [this] { return static_cast<qint64>(m_clock()); });
    m_used += static_cast<quint32>(elapsedSince(now));

    // Come back for more once the loop has handled what is pending, when there is more.
    if (blocking && m_used >= s_runTime && m_resource->queuedCount() > 0)
        aboutToDispatch(m_resource);
}
