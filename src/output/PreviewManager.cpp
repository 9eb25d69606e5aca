#include "PreviewManager.h"

#include "CatalogTables.h"
#include "ImportPreviewTable.h"
#include "WorkieHub.h"

#include <QCoreApplication>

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

    m_removeTimer.setSingleShot(true);
    m_removeTimer.setInterval(kRemoveDelayMs);
    connect(&m_removeTimer, &QTimer::timeout, this, &PreviewManager::doRemoveCompleted);
    connect(this, &PreviewManager::startRemoveTimer, this, &PreviewManager::doStartRemoveTimer);
    connect(this, &PreviewManager::retryPreviewAdded, this, &PreviewManager::doRetryLater, Qt::QueuedConnection);
}

PreviewManager::~PreviewManager() = default;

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
    doPreviewAdded();
}

void PreviewManager::doRetryLater()
{
    QTimer::singleShot(kRetryMs, this, &PreviewManager::doPreviewAdded);
}

void PreviewManager::doPreviewAdded()
{
    // Never block a worker: a busy lock means a refill is under way; look again shortly, from a
    // timer on this object's thread (a worker has no event loop to run one).
    if (!m_lock.tryLock()) {
        emit retryPreviewAdded();
        return;
    }
    ImportPreviewTable &table = *CatalogTables::instance().importPreviewTable();
    if (totalCount() < kRefillBelow) {
        for (const DbID &version : table.grabNextVersions(kRefillCount)) {
            auto *item = new BatchItem;
            item->m_versionId = version;
            item->m_hid = HID();
            item->m_queue = this;
            queueItem(item);
        }
    }
    const int remaining = table.countWaiting() + totalCount() + activeCount();
    if (remaining != m_remaining.load() || m_completed.load() != m_reportedCompleted) {
        m_remaining = remaining;
        if (remaining == 0)
            m_finished = true;
        m_reportedCompleted = m_completed.load();
        WorkieHub::jobChanged(this);
    }
    m_lock.unlock();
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
    {
        QMutexLocker locker(&m_lock);
        // A failed item's row stays in flight, for the next start.
        if (!item->m_failed) {
            m_finishedVersions << item->m_versionId;
            if (!m_removeArmed) {
                m_removeArmed = true;
                emit startRemoveTimer();
            }
        }
    }
    BatchQueue::removeItem(item);
    ++m_completed;
    doPreviewAdded();
}

void PreviewManager::doStartRemoveTimer()
{
    if (!m_removeTimer.isActive())
        m_removeTimer.start();
}

void PreviewManager::doRemoveCompleted()
{
    QList<DbID> finished;
    {
        QMutexLocker locker(&m_lock);
        finished.swap(m_finishedVersions);
        m_removeArmed = false;
    }
    CatalogTables::instance().importPreviewTable()->removeVersions(finished);
    QMutexLocker locker(&m_lock);
    if (!m_finishedVersions.isEmpty() && !m_removeArmed) {
        m_removeArmed = true;
        emit startRemoveTimer();
    }
}
