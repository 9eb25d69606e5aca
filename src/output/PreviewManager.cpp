#include "PreviewManager.h"

#include "MError.h"

#include "CatalogTables.h"
#include "ImportPreviewTable.h"
#include "ThreadDatabases.h"
#include "WorkieHub.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

namespace {

// How long the shut-down waits for the manager's thread to finish what it does.
constexpr int kStopWaitMs = 10000;
// The waiting rows are counted at most this often.
constexpr qint64 kRecountMs = 1000;

} // namespace

// The manager's side on its own thread: the target of its wake-ups and the owner of the remove
// timer, which must live on the thread that starts it.
class PreviewManagerWork : public QObject
{
public:
    explicit PreviewManagerWork(PreviewManager *manager) : m_manager(manager), m_removeTimer(this), m_recountTimer(this)
    {
        m_recountTimer.setSingleShot(true);
        connect(&m_recountTimer, &QTimer::timeout, this, [this] { m_manager->ask(true); });
        m_removeTimer.setSingleShot(true);
        connect(&m_removeTimer, &QTimer::timeout, this, [this] {
            {
                const std::lock_guard<std::mutex> lock(m_manager->m_lock);
                m_deleteDue = true;
            }
            m_manager->ask(false);
        });
    }

    PreviewManager *m_manager;
    QTimer m_removeTimer;
    // A count asked for too soon after the last is made when this fires.
    QTimer m_recountTimer;
    QElapsedTimer m_sinceCount;
    // The remove delay has passed since the first row now waiting finished; under the manager's
    // lock.
    bool m_deleteDue = false;
};

PreviewManager *PreviewManager::instance()
{
    static PreviewManager manager;
    return &manager;
}

PreviewManager::PreviewManager() : BatchQueue(MString(QStringLiteral("Preview")))
{
    m_publishesQueueing = false;
    auto *output = new FileOutputFormat;
    output->m_enabled = true;
    output->m_rename = MString(QStringLiteral("preview"));
    output->m_subDir = MString();
    output->m_fileFormat = OutputFormat::Preview;
    output->m_outputSharpOn = false;
    output->m_outputSharpenAmt = 100;
    output->m_outputSharpThresh = 0;
    output->m_outputSharpRad = 0.5f;
    outputs() << output;

    m_thread.setObjectName(QStringLiteral("Previews"));
    m_work = new PreviewManagerWork(this);
    m_work->moveToThread(&m_thread);
    // The work object goes with its thread; its connection and its catalog connections too, the
    // latter on the thread before it is seen finished: a manager let go among the statics waits
    // for its thread, and the thread's own end closed them after that wait, while Qt SQL's
    // statics went (a crash at the end of the process).
    QObject::connect(&m_thread, &QThread::finished, m_work, [] { ThreadDatabases::closeAll(); }, Qt::DirectConnection);
    QObject::connect(&m_thread, &QThread::finished, m_work, &QObject::deleteLater);
    m_thread.start();
}

PreviewManager::~PreviewManager()
{
    shutDown();
}

QString PreviewManager::name() const
{
    return QCoreApplication::translate("PreviewManager", "Previews");
}

QString PreviewManager::description() const
{
    return QCoreApplication::translate("PreviewManager", "Creating previews");
}

void PreviewManager::init()
{
    ask(true);
}

void PreviewManager::doPreviewAdded()
{
    ask(true);
}

void PreviewManager::ask(bool recount)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopped)
            return;
        m_recount = m_recount || recount;
        wake = !m_asked && !m_working;
        m_asked = true;
    }
    if (wake)
        QMetaObject::invokeMethod(m_work, [this] { work(); }, Qt::QueuedConnection);
}

PreviewManager::QueueingHold::QueueingHold(PreviewManager *manager) : m_manager(manager)
{
    if (!m_manager)
        return;
    const std::lock_guard<std::mutex> lock(m_manager->m_lock);
    ++m_manager->m_queueingHolds;
}

PreviewManager::QueueingHold::~QueueingHold()
{
    if (!m_manager)
        return;
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(m_manager->m_lock);
        last = --m_manager->m_queueingHolds == 0 && !m_manager->m_kept.isEmpty();
    }
    if (last)
        m_manager->ask(false);
}

int PreviewManager::keptForHolds()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return int(m_kept.size());
}

void PreviewManager::work()
{
    m_passes.fetch_add(1, std::memory_order_relaxed);
    ImportPreviewTable &table = *CatalogTables::instance().importPreviewTable();
    // A statement that throws (a catalog write refused after a disk error, which the user is
    // told of) ends this pass, not the thread; the manager is idle again, so the end does not
    // wait for it, and the rows it had taken stay in flight for the next start.
    try {
        for (;;) {
            bool recount = false;
            bool stopping = false;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                if (!m_asked) {
                    m_working = false;
                    lock.unlock();
                    m_idle.notify_all();
                    return;
                }
                m_asked = false;
                m_working = true;
                recount = std::exchange(m_recount, false);
                stopping = m_stopping;
            }
            // A folder import adds rows with every batch it commits; the count, a pass over the index
            // of every waiting row, is made at most once a second (20 ms at 100,000 rows, on the
            // root database the import waits for).
            if (recount && m_work->m_sinceCount.isValid() && m_work->m_sinceCount.elapsed() < kRecountMs) {
                if (!m_work->m_recountTimer.isActive())
                    m_work->m_recountTimer.start(int(kRecountMs - m_work->m_sinceCount.elapsed()));
                recount = false;
            }
            if (recount) {
                m_waiting = table.countWaiting();
                m_work->m_sinceCount.start();
            }
            QList<DbID> again;
            {
                const std::lock_guard<std::mutex> lock(m_lock);
                again.swap(m_again);
                m_deferredCount = int(m_deferred.size() + m_kept.size());
            }
            for (const DbID &version : std::as_const(again))
                queueVersion(version);
            QList<DbID> taken;
            bool kept = false;
            {
                const std::lock_guard<std::mutex> lock(m_lock);
                kept = !m_kept.isEmpty();
                if (kept && m_queueingHolds == 0 && !stopping) {
                    taken.swap(m_kept);
                    kept = false;
                }
            }
            if (!kept && taken.isEmpty() && !stopping && !isPaused() && totalCount() < kRefillBelow) {
                taken = table.grabNextVersions(kRefillCount);
                // A short grab means the count was behind (rows went meanwhile): count afresh.
                if (taken.size() < kRefillCount) {
                    m_waiting = table.countWaiting();
                    m_work->m_sinceCount.start();
                } else {
                    m_waiting = qMax(0, m_waiting.load() - int(taken.size()));
                }
            }
            if (!taken.isEmpty()) {
                QList<DbID> fresh;
                {
                    const std::lock_guard<std::mutex> lock(m_lock);
                    // Looked at after the grab: an import that added rows the grab saw took its
                    // hold before that, and has let it go only once the catalog committed them.
                    if (m_queueingHolds > 0) {
                        m_kept += taken;
                        taken.clear();
                    }
                    for (const DbID &version : std::as_const(taken)) {
                        // Its row is in flight for this build now, whose end takes it off.
                        m_finishedVersions.removeAll(version);
                        if (m_inHand.count(version) != 0) {
                            m_deferred.insert(version);
                        } else {
                            m_inHand.insert(version);
                            fresh << version;
                        }
                    }
                    m_deferredCount = int(m_deferred.size() + m_again.size() + m_kept.size());
                }
                for (const DbID &version : std::as_const(fresh))
                    queueVersion(version);
            }
            deleteFinished(stopping);
            publish();
        }
    } catch (const MError &error) {
        qDebug().noquote() << "PreviewManager: the queue stopped:" << error.errorMessage();
        {
            // What was asked meanwhile is dropped with the pass: asked again, it would fail alike.
            const std::lock_guard<std::mutex> lock(m_lock);
            m_working = false;
            m_asked = false;
        }
        m_idle.notify_all();
    }
}

void PreviewManager::deleteFinished(bool now)
{
    QList<DbID> finished;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_finishedVersions.isEmpty())
            return;
        if (!now && !m_work->m_deleteDue) {
            if (!m_work->m_removeTimer.isActive())
                m_work->m_removeTimer.start(m_removeDelay.load());
            return;
        }
        m_work->m_deleteDue = false;
        finished.swap(m_finishedVersions);
    }
    m_work->m_removeTimer.stop();
    if (!CatalogTables::instance().importPreviewTable()->finishVersions(finished))
        qDebug() << "PreviewManager: the finished previews' rows could not be deleted; the next start builds them again";
}

void PreviewManager::queueVersion(const DbID &version)
{
    auto *item = new BatchItem;
    item->m_versionId = version;
    item->m_hid = HID();
    item->m_queue = this;
    queueItem(item);
}

void PreviewManager::publish()
{
    const int remaining = m_waiting.load() + m_deferredCount.load() + totalCount() + activeCount();
    m_remaining = remaining;
    if (remaining == 0)
        m_finished = true;
    const int completed = m_completed.load();
    if (m_reportedRemaining.exchange(remaining) != remaining || m_reportedCompleted.exchange(completed) != completed)
        WorkieHub::jobChanged(this);
}

void PreviewManager::queueItem(BatchItem *item)
{
    if (m_finished.load()) {
        m_completed = 0;
        m_remaining = 1;
        m_finished = false;
    }
    BatchQueue::queueItem(item);
}

void PreviewManager::removeItem(BatchItem *item)
{
    bool firstFinished = false;
    bool stopping = false;
    bool again = false;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_inHand.erase(item->m_versionId);
        if (m_deferred.erase(item->m_versionId) != 0) {
            // Taken again while this build ran: its row stays in flight for the next build.
            m_inHand.insert(item->m_versionId);
            m_again << item->m_versionId;
            m_deferredCount = int(m_deferred.size() + m_again.size());
            again = true;
        } else if (!item->m_failed) {
            // A failed item's row stays in flight, for the next start.
            firstFinished = m_finishedVersions.isEmpty();
            m_finishedVersions << item->m_versionId;
        }
        stopping = m_stopping;
    }
    BatchQueue::removeItem(item);
    ++m_completed;
    const int queued = totalCount();
    m_remaining = m_waiting.load() + m_deferredCount.load() + queued + activeCount();
    // The refill and the deletion's timer are the manager's thread's, which is woken only when
    // there is something for it: a refill due, a version to build again, the first finished row
    // since the last deletion (which sets the deletion's timer) or the end. Woken for every item,
    // it took a thread switch and a progress notice to the GUI thread per preview; the progress
    // is published with each refill instead, every few items.
    if (stopping || firstFinished || again || queued < kRefillBelow)
        ask(false);
}

bool PreviewManager::waitForWork(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_stopped || (!m_asked && !m_working); });
}

void PreviewManager::shutDown()
{
    // Once the application object went, queued calls no longer reach the manager's thread (a
    // process that never shut the queue down lets it go among its statics): the thread is only
    // let finish what it is doing, and what was asked of it stays undone, the finished rows in
    // flight for the next start.
    const bool reachable = QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown();
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopped)
            return;
        m_stopping = true;
    }
    if (reachable)
        ask(false);
    const bool finished = reachable ? waitForWork(kStopWaitMs) : [this] {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_idle.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return !m_working; });
    }();
    if (!finished)
        qWarning("PreviewManager: its thread did not finish its work in time");
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stopped = true;
    }
    m_idle.notify_all();
    m_thread.quit();
    if (!m_thread.wait(kStopWaitMs))
        qWarning("PreviewManager: its thread did not end");
}
