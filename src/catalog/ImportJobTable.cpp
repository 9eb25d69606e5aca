#include "ImportJobTable.h"

#include "DbManager.h"
#include "Globals.h"
#include "ListWriteBacklog.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "WorkQueueCatalogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QSet>
#include <QThread>

#include <mutex>

namespace {

std::mutex &jobHookLock()
{
    static std::mutex s_lock;
    return s_lock;
}

std::function<void()> &jobAddedHook()
{
    static std::function<void()> s_hook;
    return s_hook;
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithBraces);
}

void tellJobAdded()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(jobHookLock());
        hook = jobAddedHook();
    }
    if (hook)
        hook();
}

// The jobs the GUI thread made while another program held the list, whose rows wait in the
// list's backlog, by uid. job() answers them, so that a caller watching its job (the file
// opener) does not take it for ended; jobs() does not, so that the import manager starts a job,
// and its worker reads the row, only once the row is there. Any thread reads them.
//
// A job cancelled while its row waited is in cancelled until the removal of its row, kept behind
// it, landed: job() and jobs() know nothing of it meanwhile, so that it never starts, and a
// removal the list refuses leaves it out for the rest of the run.
struct PendingJobs
{
    std::mutex lock;
    QMap<QUuid, ImportJobTable::ImportJob> jobs;
    QSet<QUuid> cancelled;
};

PendingJobs &pendingJobs()
{
    static PendingJobs s_pending;
    return s_pending;
}

// Whether the job was still pending (not cancelled meanwhile).
bool forgetPending(const QUuid &uid)
{
    PendingJobs &pending = pendingJobs();
    std::lock_guard<std::mutex> lock(pending.lock);
    return pending.jobs.remove(uid) > 0;
}

bool isCancelled(const QUuid &uid)
{
    PendingJobs &pending = pendingJobs();
    std::lock_guard<std::mutex> lock(pending.lock);
    return pending.cancelled.contains(uid);
}

} // namespace

void ImportJobTable::setJobAddedHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(jobHookLock());
    jobAddedHook() = std::move(hook);
}

void ImportJobTable::installJobStateLookup(Globals &globals)
{
    globals.setImportJobStateLookup([this](const QUuid &uid) { return job(uid).state(); });
}

ImportJobTable::ImportJob ImportJobTable::job(const QUuid &uid)
{
    {
        PendingJobs &pending = pendingJobs();
        std::lock_guard<std::mutex> lock(pending.lock);
        if (const auto found = pending.jobs.constFind(uid); found != pending.jobs.constEnd())
            return *found;
        if (pending.cancelled.contains(uid))
            return ImportJob();
    }
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(QStringLiteral("SELECT db, state, tmp, data FROM ImportJob WHERE uid = ?"), {uuidText(uid)})
        || !query.next())
        return ImportJob();
    return ImportJob(uid, QUuid(query.value(0).toString()), query.value(1).toInt(), query.value(2).toLongLong() != 0,
                     MString(query.value(3).toString()));
}

ImportJobTable::ImportJob ImportJobTable::createJob(const ImportJob &job, const QUuid &uid)
{
    const QVariant data = textValue(job.data().qstring());
    if (ListWriteBacklog::serves()) {
        // The window's thread does not wait out a list another program holds: the row is kept
        // for later, and the import manager hears of the job once it landed (at once, or when
        // the list is free), never before: its worker reads the row as it starts.
        ListWrite write(ListWrite::Statement::CreateImportJob,
                        {{uuidText(uid), uuidText(job.db()), job.state(), job.tmp() ? 1 : 0, data, uuidText(uid)}});
        write.landed = [uid] {
            // A job cancelled meanwhile is not told of: the removal of its row comes next.
            if (forgetPending(uid))
                tellJobAdded();
        };
        write.refused = [uid] { forgetPending(uid); };
        {
            PendingJobs &pending = pendingJobs();
            std::lock_guard<std::mutex> lock(pending.lock);
            pending.jobs.insert(uid, ImportJob(uid, job.db(), job.state(), job.tmp(), MString(data.toString())));
        }
        bool stored = false;
        try {
            stored = ListWriteBacklog::write(std::move(write));
        } catch (const MError &error) {
            // Nothing unwinds into the command's event handler: the job is not made.
            qDebug().noquote() << "The import job could not be stored:" << error.message();
        }
        if (!stored) {
            forgetPending(uid);
            return ImportJob();
        }
        // Landed, read back as stored; kept, the record as it will be.
        return this->job(uid);
    }
    bool stored = false;
    {
        MSqlQuery query(DbManager::rootDb(), true);
        stored = query.run(QStringLiteral("INSERT INTO ImportJob (uid, db, state, tmp, data) VALUES (?, ?, ?, ?, ?)"),
                           {uuidText(uid), uuidText(job.db()), job.state(), job.tmp() ? 1 : 0, data});
    }
    if (stored)
        tellJobAdded();
    return this->job(uid);
}

namespace {

// The kept rows are the GUI thread's, and so is the backlog that holds them.
bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// A cancelled job's row removed through the backlog: behind its row when that is still kept, at
// once when the list is free; the job is listed again by nobody meanwhile.
void removeCancelledRow(const QUuid &uid)
{
    ListWrite removal(ListWrite::Statement::RemoveImportJob, {{uuidText(uid)}});
    removal.landed = [uid] {
        PendingJobs &pending = pendingJobs();
        std::lock_guard<std::mutex> lock(pending.lock);
        pending.cancelled.remove(uid);
    };
    try {
        ListWriteBacklog::instance().run(std::move(removal));
    } catch (const MError &error) {
        // Not reached while the row is kept (the removal is kept behind it). The job stays out of
        // this run all the same; a landed row left is the next start's job, as a failed one's is.
        qDebug().noquote() << "The cancelled import job's row could not be removed:" << error.message();
    }
}

} // namespace

bool ImportJobTable::cancelKept(const QUuid &uid)
{
    if (!onGuiThread())
        return false;
    {
        PendingJobs &pending = pendingJobs();
        std::lock_guard<std::mutex> lock(pending.lock);
        if (!pending.jobs.remove(uid))
            return false;
        pending.cancelled.insert(uid);
    }
    // Behind the kept row (the backlog keeps every write after one it keeps, and a lasting job's
    // removal goes in the kept file after its row): the row lands, then goes, as a cancelled
    // job's row goes when its worker ends. A job that never ran has no file entries.
    removeCancelledRow(uid);
    return true;
}

bool ImportJobTable::cancelUnstarted(const QUuid &uid)
{
    if (!onGuiThread())
        return false;
    // The window's thread does not wait out a list another program holds: a job it cannot look
    // up then is cancelled all the same (the removal of a row that is not there removes nothing).
    bool recorded = true;
    ListWriteBacklog::tryOnList([&] { recorded = !job(uid).uid().isNull(); });
    if (!recorded)
        return false;
    {
        PendingJobs &pending = pendingJobs();
        std::lock_guard<std::mutex> lock(pending.lock);
        pending.cancelled.insert(uid);
    }
    removeCancelledRow(uid);
    return true;
}

bool ImportJobTable::updateJobState(const ImportJob &job, int state)
{
    MSqlQuery query(DbManager::rootDb(), true);
    return query.run(QStringLiteral("UPDATE ImportJob SET state = ? WHERE uid = ?"), {state, uuidText(job.uid())});
}

bool ImportJobTable::releaseJob(const ImportJob &job)
{
    if (!updateJobState(job, Created))
        return false;
    tellJobAdded();
    return true;
}

bool ImportJobTable::updateJobData(const ImportJob &job, const MString &data)
{
    MSqlQuery query(DbManager::rootDb(), true);
    return query.run(QStringLiteral("UPDATE ImportJob SET data = ? WHERE uid = ?"),
                     {textValue(data.qstring()), uuidText(job.uid())});
}

bool ImportJobTable::removeJob(const ImportJob &job)
{
    MSqlQuery query(DbManager::rootDb(), true);
    return query.run(QStringLiteral("DELETE FROM ImportJob WHERE uid = ?"), {uuidText(job.uid())});
}

QList<ImportJobTable::ImportJob> ImportJobTable::jobs(int state)
{
    QList<ImportJob> found;
    const bool read = ListWriteBacklog::tryOnList([&] {
        // The listing does not depend on it: a failure is logged and the jobs are listed.
        workqueue::dropRowsOfGoneCatalogs(tableName().qstring());
        MSqlQuery query(DbManager::rootDb(), false);
        const bool ran = state == -1
                             ? query.run(QStringLiteral("SELECT uid, db, state, tmp, data FROM ImportJob"))
                             : query.run(QStringLiteral("SELECT uid, db, state, tmp, data FROM ImportJob WHERE state = ?"),
                                         {state});
        if (!ran)
            return;
        while (query.next()) {
            const QUuid db(query.value(1).toString());
            if (DbManager::indexOf(db) == 0 || isCancelled(QUuid(query.value(0).toString())))
                continue;
            found << ImportJob(QUuid(query.value(0).toString()), db, query.value(2).toInt(),
                               query.value(3).toLongLong() != 0, MString(query.value(4).toString()));
        }
    });
    if (!read) {
        // On the window's thread, with the list held: no job now; the backlog's listeners (the
        // import manager) hear once the list is free, and ask again.
        found.clear();
        ListWriteBacklog::instance().noteBusy();
    }
    return found;
}
