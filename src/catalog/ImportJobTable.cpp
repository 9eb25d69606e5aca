#include "ImportJobTable.h"

#include "DbManager.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "WorkQueueCatalogs.h"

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
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(QStringLiteral("SELECT db, state, tmp, data FROM ImportJob WHERE uid = ?"), {uuidText(uid)})
        || !query.next())
        return ImportJob();
    return ImportJob(uid, QUuid(query.value(0).toString()), query.value(1).toInt(), query.value(2).toLongLong() != 0,
                     MString(query.value(3).toString()));
}

ImportJobTable::ImportJob ImportJobTable::createJob(const ImportJob &job, const QUuid &uid)
{
    bool stored = false;
    {
        MSqlQuery query(DbManager::rootDb(), true);
        stored = query.run(QStringLiteral("INSERT INTO ImportJob (uid, db, state, tmp, data) VALUES (?, ?, ?, ?, ?)"),
                           {uuidText(uid), uuidText(job.db()), job.state(), job.tmp() ? 1 : 0,
                            textValue(job.data().qstring())});
    }
    if (stored) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(jobHookLock());
            hook = jobAddedHook();
        }
        if (hook)
            hook();
    }
    return this->job(uid);
}

bool ImportJobTable::updateJobState(const ImportJob &job, int state)
{
    MSqlQuery query(DbManager::rootDb(), true);
    return query.run(QStringLiteral("UPDATE ImportJob SET state = ? WHERE uid = ?"), {state, uuidText(job.uid())});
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
    // The listing does not depend on it: a failure is logged and the jobs are listed.
    workqueue::dropRowsOfGoneCatalogs(tableName().qstring());
    QList<ImportJob> found;
    MSqlQuery query(DbManager::rootDb(), false);
    const bool ran = state == -1
                         ? query.run(QStringLiteral("SELECT uid, db, state, tmp, data FROM ImportJob"))
                         : query.run(QStringLiteral("SELECT uid, db, state, tmp, data FROM ImportJob WHERE state = ?"),
                                     {state});
    if (!ran)
        return found;
    while (query.next()) {
        const QUuid db(query.value(1).toString());
        if (DbManager::indexOf(db) == 0)
            continue;
        found << ImportJob(QUuid(query.value(0).toString()), db, query.value(2).toInt(),
                           query.value(3).toLongLong() != 0, MString(query.value(4).toString()));
    }
    return found;
}
