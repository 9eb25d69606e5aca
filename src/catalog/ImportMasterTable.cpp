/*
 * Keeps an import job's per-file progress in the catalog the job imports into, while the job's own
 * row sits in the root database. Calls that are given a job first turn it into a catalog index
 * through a cache shared by threads, and stop when that index is 0. The list writes share one
 * transactional routine, which takes a statement and a function that binds one entry's values.
 * Removing a whole job is different: files already placed in the library are handed back before
 * their rows may go. Schema upgrades of the catalog that concern these rows or stored picture
 * sizes run here too.
 */
#include "ImportMasterTable.h"

#include "CatalogHooks.h"
#include "CatalogSchema.h"
#include "DbManager.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "SyncedCommit.h"

#include <QDebug>

#include <optional>

namespace {

// Uids are compared as text in SQL, so each statement must bind this braced form, the same one the
// ImportJob rows are written with; another format would match no row.
QString jobText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithBraces);
}

// A new row starts with master id 0 and state 0 (Listed). OR IGNORE leaves a row that is already
// there untouched, so listing a path again does not reset its state, id or place.
const QString kInsertImportMaster =
    QStringLiteral("INSERT OR IGNORE INTO ImportMaster (id, jobUid, path, state) VALUES (0, ?, ?, 0)");

// Camera models whose stored pixel size older readers got wrong, by the model text the EXIF
// field holds (Olympus pads its models with blanks to 16 characters).
struct ReaderSizeCorrection
{
    // Compared with Master.camera, so a correction touches only masters read by this reader.
    const char *reader;
    // Spliced into the UPDATE as the text of its SET clause rather than bound, so it must stay
    // constant SQL.
    const char *size;
    QList<const char *> models;
};

const QList<ReaderSizeCorrection> &sizeCorrections()
{
    static const QList<ReaderSizeCorrection> s_corrections = {
        {"NefReader", "fileWidth = 4290", {"NIKON D90", "Nikon D5000"}},
        {"OrfReader", "fileWidth = 3328, fileHeight = 2496", {"E-300           ", "E-500           "}},
        {"OrfReader", "fileWidth = 3244, fileHeight = 2433", {"E-330           "}},
    };
    return s_corrections;
}

} // namespace

DbIndex ImportMasterTable::jobToDbIndex(const QUuid &job)
{
    {
        // Held only for the lookup, not during the query below. Two threads may therefore both
        // miss and query the same job, and the later insert simply replaces the earlier one.
        std::lock_guard<std::mutex> lock(m_cacheLock);
        const auto known = m_jobDbs.constFind(job);
        if (known != m_jobDbs.constEnd())
            return *known;
    }
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(QStringLiteral("SELECT db FROM ImportJob WHERE uid = ?"), {jobText(job)}))
        return 0;
    if (!query.next()) {
        qDebug().noquote() << "Import job is MIA:" << jobText(job);
        // Leaves before the insert, so a job without a row is not remembered and a later call
        // queries again.
        return 0;
    }
    const DbIndex db = DbManager::indexOf(QUuid(query.value(0).toString()));
    std::lock_guard<std::mutex> lock(m_cacheLock);
    m_jobDbs.insert(job, db);
    return db;
}

DbIndex ImportMasterTable::catalogOf(const QList<ImportMaster> &masters)
{
    // Needs a non-empty list; runForEntries answers empty lists before it calls this.
    const QUuid job = masters.first().jobUid();
    for (const ImportMaster &master : masters) {
        if (master.jobUid() != job)
            lumoraAssertFailed("entries of one job", __FILE__, __LINE__);
    }
    return jobToDbIndex(job);
}

bool ImportMasterTable::addMaster(const ImportMaster &master, DbIndex db)
{
    M_ASSERT(master.id() == 0, "You can't add a master to import that already has a masterID");
    if (db == 0)
        db = jobToDbIndex(master.jobUid());
    if (db == 0)
        return false;
    MSqlQuery query(db, true);
    return query.run(kInsertImportMaster, {jobText(master.jobUid()), textValue(master.path().qstring())});
}

// The values must come in the order of the statement's placeholders, since each entry's list is
// bound by position. The statement runs once per entry, and the first failure rolls back the
// entries before it.
bool ImportMasterTable::runForEntries(const QList<ImportMaster> &masters, const QString &statement,
                                      const std::function<QVariantList(const ImportMaster &)> &values, bool synced)
{
    if (masters.isEmpty())
        return true;
    const DbIndex db = catalogOf(masters);
    if (db == 0)
        return false;
    MSqlQuery query(db, true);
    std::optional<SyncedCommit> sync;
    if (synced) {
        // Set up before the transaction begins and restored after it has ended, so it encloses the
        // whole commit.
        sync.emplace(query);
        if (!sync->ok())
            return false;
    }
    query.transaction(true);
    bool ok = true;
    for (const ImportMaster &master : masters) {
        if (!query.run(statement, values(master))) {
            query.rollback();
            ok = false;
            break;
        }
    }
    ok = ok && query.commit();
    // Reached after a rollback as well as after a commit, so the connection gets its setting back
    // either way.
    if (sync && !sync->restore())
        ok = false;
    return ok;
}

bool ImportMasterTable::addMasters(const QList<ImportMaster> &masters)
{
    return runForEntries(masters, kInsertImportMaster, [](const ImportMaster &master) {
        M_ASSERT(master.id() == 0, "You can't add a master to import that already has a masterID");
        return QVariantList{jobText(master.jobUid()), textValue(master.path().qstring())};
    });
}

bool ImportMasterTable::removeMaster(const ImportMaster &master)
{
    return removeMasters(QList<ImportMaster>{master});
}

// Goes by path and job alone, whatever the state or recorded place, and hands no placed file back;
// the overload for a whole job does that.
bool ImportMasterTable::removeMasters(const QList<ImportMaster> &masters)
{
    return runForEntries(masters, QStringLiteral("DELETE FROM ImportMaster WHERE path = ? AND jobUid = ?"),
                         [](const ImportMaster &master) {
                             return QVariantList{textValue(master.path().qstring()), jobText(master.jobUid())};
                         });
}

bool ImportMasterTable::removeMasters(const QUuid &job)
{
    const DbIndex db = jobToDbIndex(job);
    if (db == 0)
        return false;
    return dropJobRows(db, jobText(job));
}

// IS, unlike =, also matches a null job. Take four rows: A is Listed without a place, B and C are
// Listed with one, D is MasterCreated. If B's files go back and C's do not, the first DELETE takes
// A and D, the second takes B, C stays and the answer is false, although the deletions were
// committed.
bool ImportMasterTable::dropJobRows(DbIndex db, const QVariant &job)
{
    // A listed file with a recorded place may be in the library already, under no master: its
    // files go back before its row goes.
    QVariantList returned;
    bool allReturned = true;
    {
        MSqlQuery query(db, false);
        if (!query.run(QStringLiteral("SELECT path, placed FROM ImportMaster WHERE jobUid IS ? AND state = ? AND "
                                      "placed IS NOT NULL AND placed != ''"),
                       {job, int(Listed)}))
            return false;
        QList<std::pair<QString, QString>> placed;
        while (query.next())
            placed.append({query.value(0).toString(), query.value(1).toString()});
        // The rows are copied out and the read is ended first, so no cursor stays open on the
        // catalog while files are moved.
        query.finish();
        for (const auto &[source, place] : std::as_const(placed)) {
            const QString real = DbManager::instance()->expandFilesystemPath(db, MString(place)).qstring();
            if (CatalogHooks::returnPlacedFiles(source, real)) {
                returned << source;
            } else {
                allReturned = false;
                qDebug().noquote() << "ImportMasterTable: the files placed at" << real << "for" << source
                                   << "could not be put back; the entry stays for the next start";
            }
        }
    }
    MSqlQuery query(db, true);
    query.transaction();
    // The exact complement of the SELECT above: it spares each Listed row with a place, and those
    // go one by one below, only if their files were returned.
    bool ok = query.run(QStringLiteral("DELETE FROM ImportMaster WHERE jobUid IS ? AND (state != ? OR placed IS NULL "
                                       "OR placed = '')"),
                        {job, int(Listed)});
    for (qsizetype i = 0; ok && i < returned.size(); ++i)
        ok = query.run(QStringLiteral("DELETE FROM ImportMaster WHERE jobUid IS ? AND path = ?"), {job, returned.at(i)});
    if (!ok) {
        query.rollback();
        return false;
    }
    return query.commit() && allReturned;
}

bool ImportMasterTable::updateMaster(const ImportMaster &master)
{
    return updateMaster(QList<ImportMaster>{master});
}

bool ImportMasterTable::updateMaster(const QList<ImportMaster> &masters)
{
    return runForEntries(masters,
                         QStringLiteral("UPDATE ImportMaster SET id = ?, state = ? WHERE path = ? AND jobUid = ?"),
                         [](const ImportMaster &master) {
                             return QVariantList{qint64(master.id()), int(master.state()),
                                                 textValue(master.path().qstring()), jobText(master.jobUid())};
                         });
}

// An empty place is stored as null, which dropJobRows treats as nothing to put back.
bool ImportMasterTable::recordPlaced(const QList<ImportMaster> &masters)
{
    return runForEntries(
        masters, QStringLiteral("UPDATE ImportMaster SET placed = ? WHERE path = ? AND jobUid = ?"),
        [](const ImportMaster &master) {
            return QVariantList{master.placed().isEmpty() ? QVariant() : textValue(master.placed()),
                                textValue(master.path().qstring()), jobText(master.jobUid())};
        },
        true);
}

QList<ImportMasterTable::ImportMaster> ImportMasterTable::getMasters(const QUuid &job, State state, int limit)
{
    QList<ImportMaster> found;
    const DbIndex db = jobToDbIndex(job);
    if (db == 0)
        return found;
    MSqlQuery query(db, false);
    // Ordering by path makes a limited call repeatable: it gives the same first entries until
    // their state changes.
    const QString statement = QStringLiteral("SELECT path, id, placed FROM ImportMaster WHERE jobUid = ? AND state = ? "
                                             "ORDER BY path")
                              + (limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString());
    if (!query.run(statement, {jobText(job), int(state)}))
        return found;
    while (query.next()) {
        found << ImportMaster(job, MString(query.value(0).toString()), query.value(1).toULongLong(), state);
        found.last().setPlaced(query.value(2).toString());
    }
    return found;
}

QList<MString> ImportMasterTable::getActiveJobs(DbIndex db)
{
    QList<MString> jobs;
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT DISTINCT jobUid FROM ImportMaster")))
        return jobs;
    while (query.next())
        jobs << MString(query.value(0).toString());
    return jobs;
}

// Only Finished rows count as done. With 5 rows Listed, 1 MasterCreated and 2 Finished, the groups
// add up to {2, 8}; a job without rows gives {0, 0}.
std::pair<int, int> ImportMasterTable::getProgress(const QUuid &job)
{
    const DbIndex db = jobToDbIndex(job);
    if (db == 0)
        return {0, 0};
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT state, count(state) FROM ImportMaster WHERE jobUid = ? GROUP BY state"),
                   {jobText(job)}))
        return {0, 0};
    int done = 0;
    int total = 0;
    while (query.next()) {
        const int count = query.value(1).toInt();
        total += count;
        if (query.value(0).toInt() == Finished)
            done += count;
    }
    return {done, total};
}

bool ImportMasterTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    bool ok = true;
    if (step == 1) {
        // SQLite keeps an index with its table through a rename, under the same name, so it is
        // dropped first to free that name for the rebuilt table. The copy carries four columns
        // over, and the old table goes last, once its rows are in the new one.
        ok = runStatements(query, QStringList{QStringLiteral("DROP INDEX IF EXISTS ImportMaster_Path_Idx"),
                                              QStringLiteral("ALTER TABLE ImportMaster RENAME TO ImportMaster_old")}
                                      + CatalogSchema::statements("ImportMaster")
                                      + QStringList{QStringLiteral("INSERT INTO ImportMaster (id, jobUid, path, state) "
                                                                   "SELECT id, jobUid, path, state FROM ImportMaster_old"),
                                                    QStringLiteral("DROP TABLE ImportMaster_old")});
    } else if (step == 3) {
        for (const ReaderSizeCorrection &correction : sizeCorrections()) {
            // One placeholder per model: the NefReader entry gives "?,?" and binds the reader
            // followed by its two models, matching the order of the marks in the statement.
            const QStringList models(correction.models.size(), QStringLiteral("?"));
            QVariantList values{QLatin1String(correction.reader)};
            for (const char *model : correction.models)
                values << QLatin1String(model);
            // The run stands before "&& ok", so the remaining corrections are still tried after
            // one fails, while the failure is kept in the result.
            ok = query.run(QStringLiteral("UPDATE Master SET %1 WHERE camera = ? AND id IN (SELECT DISTINCT masterID "
                                          "FROM Version LEFT JOIN Browse ON Version.id = Browse.childID WHERE "
                                          "Browse.value IN (%2))")
                               .arg(QLatin1String(correction.size), models.join(QLatin1Char(','))),
                           values)
                 && ok;
        }
    } else {
        // Steps with no work here succeed without being logged.
        return true;
    }
    logUpgrade(step, db, ok);
    return ok;
}
