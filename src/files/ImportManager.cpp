#include "ImportManager.h"

#include "CatalogTables.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "ListWriteBacklog.h"
#include "ResourceManager.h"

#include <QDebug>
#include <QPointer>

#include <utility>
#include <vector>

namespace {

ImportManager::JobMaker &jobMaker()
{
    static ImportManager::JobMaker maker;
    return maker;
}

} // namespace

ImportJobCancel::~ImportJobCancel() = default;

ImportManager *ImportManager::instance()
{
    static ImportManager manager;
    return &manager;
}

ImportManager::ImportManager()
{
    connect(this, &ImportManager::fireJob, this, &ImportManager::doJobAdded, Qt::QueuedConnection);
}

ImportManager::~ImportManager()
{
    QMap<QUuid, BaseAssetPtr> jobs;
    {
        QMutexLocker locker(&m_lock);
        jobs.swap(m_jobs);
    }
    for (const BaseAssetPtr &job : std::as_const(jobs))
        removeAsset(job);
}

void ImportManager::setJobMaker(JobMaker maker)
{
    jobMaker() = std::move(maker);
}

void ImportManager::init()
{
    setBasePriority(kBasePriority);
    // The hook outlives a manager that goes (the process-wide one goes at exit, perhaps after
    // the hook's own storage): it asks a guard instead of being taken back.
    ImportJobTable::setJobAddedHook([manager = QPointer<ImportManager>(this)] {
        if (manager)
            manager->jobAdded();
    });
    // The window's thread reads no jobs while another program holds the list: they are looked
    // for again once it is free.
    ListWriteBacklog::instance().onWritten([manager = QPointer<ImportManager>(this)] {
        if (manager)
            manager->jobAdded();
    });
    jobAdded();
}

void ImportManager::jobAdded()
{
    emit fireJob();
}

void ImportManager::doJobAdded()
{
    // The jobs are registered and started once the lock is let go: the scheduler takes the job's
    // requestor lock, and a completion notice holds that lock while it takes this one.
    std::vector<std::pair<BaseAssetPtr, int>> started;
    QMutexLocker locker(&m_lock);
    const JobMaker &make = jobMaker();
    for (const ImportJobTable::ImportJob &job : CatalogTables::instance().importJobTable()->jobs(-1)) {
        const QUuid uid = job.uid();
        // A copy run's job waits until the run has copied its last picture.
        if (m_jobs.contains(uid) || m_failed.contains(uid) || job.state() == ImportJobTable::Gathering)
            continue;
        if (job.tmp() && (m_temporaryEnded || m_temporary.size() >= kMaxTemporaryJobs))
            continue;
        if (!make) {
            qDebug() << "ImportManager: no maker of import jobs installed";
            break;
        }
        const BaseAssetPtr asset(make(uid));
        if (asset.isNull())
            continue;
        if (job.tmp())
            m_temporary.insert(uid);
        m_jobs.insert(uid, asset);
        m_uids.insert(asset.asset(), uid);
        started.emplace_back(asset, uid == m_topJob ? kTopOffset : 0);
    }
    locker.unlock();
    for (const auto &[asset, offset] : started) {
        // Until the job completes its pass keeps the IO lane to itself.
        ResourceManager::importBegan();
        addAsset(asset, offset);
        startAsset(asset);
    }
}

void ImportManager::setTopJob(const QUuid &uid)
{
    // The priorities are set outside the lock, as the jobs are started (doJobAdded).
    BaseAssetPtr before;
    BaseAssetPtr top;
    {
        QMutexLocker locker(&m_lock);
        if (!m_topJob.isNull())
            before = m_jobs.value(m_topJob);
        m_topJob = uid;
        top = m_jobs.value(uid);
    }
    if (!before.isNull())
        setPriority(before, 0);
    if (!top.isNull())
        setPriority(top, kTopOffset);
}

void ImportManager::cancelJob(const QUuid &uid)
{
    bool failed = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_jobs.contains(uid)) {
            cancelLocked(uid);
            return;
        }
        failed = m_failed.contains(uid);
    }
    // Not running: a job made on the window's thread while another program held the list, whose
    // row the list's backlog still keeps, would start once the row landed; one whose row landed
    // would start on this thread's next pass of events. Its row goes instead. Outside the lock:
    // those jobs are started only from this thread's event loop (doJobAdded). A failed job keeps
    // its row for the next start, as when it ended.
    ImportJobTable *jobs = CatalogTables::instance().importJobTable();
    if (!jobs->cancelKept(uid) && !failed)
        jobs->cancelUnstarted(uid);
}

void ImportManager::cancelLocked(const QUuid &uid)
{
    auto *cancel = dynamic_cast<ImportJobCancel *>(m_jobs.value(uid).asset());
    if (!cancel)
        return;
    m_cancelled.insert(uid);
    cancel->setCancel(true);
}

void ImportManager::endTemporaryJobs()
{
    QMutexLocker locker(&m_lock);
    m_temporaryEnded = true;
    for (const QUuid &uid : std::as_const(m_temporary))
        cancelLocked(uid);
}

void ImportManager::assetComplete(const BaseAssetPtr &asset, int error)
{
    QUuid uid;
    bool temporary = false;
    bool drop = false;
    {
        QMutexLocker locker(&m_lock);
        if (!m_uids.contains(asset.asset()))
            return;
        uid = m_uids.take(asset.asset());
        m_jobs.remove(uid);
        temporary = m_temporary.remove(uid);
        // A failed job keeps its records for the next start; a cancelled one goes.
        const bool cancelled = m_cancelled.remove(uid);
        drop = error == 0 || cancelled;
        if (!drop)
            m_failed.insert(uid);
    }
    ResourceManager::importEnded();
    if (drop) {
        CatalogTables &tables = CatalogTables::instance();
        // The file entries are found through the job's row: they go first.
        tables.importMasterTable()->removeMasters(uid);
        tables.importJobTable()->removeJob(tables.importJobTable()->job(uid));
    } else {
        qDebug() << "Import job failed; it is tried again at the next start:" << uid;
    }
    removeAsset(asset);
    if (temporary)
        jobAdded();
}

BaseAssetPtr ImportManager::runningJob(const QUuid &uid) const
{
    QMutexLocker locker(&m_lock);
    return m_jobs.value(uid);
}

int ImportManager::runningTemporaryJobs() const
{
    QMutexLocker locker(&m_lock);
    return int(m_temporary.size());
}
