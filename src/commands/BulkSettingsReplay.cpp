// The bulk undo and redo: the History rows of the change's revision in each catalogue are written
// back, old values for undo and new ones for redo, through one sequence of set-wise statements
// over temporary tables, with the history bookkeeping, in one transaction per catalogue.

#include "BulkSettingsChangedCmd.h"

#include "BulkSettingsSteps.h"
#include "CommandProgress.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "MasterTable.h"
#include "MetaCountingAsset.h"
#include "MetaDataPathCache.h"
#include "NewSettingsTable.h"
#include "VersionAllocator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace {

const char *const kCreateReplayTables[] = {
    "CREATE TEMPORARY TABLE IF NOT EXISTS btemp1 (  settingsID INTEGER,       name TEXT,     newValue TEXT,      "
    "oldValue TEXT,      layer INTEGER,      pathID INTEGER,     versionID INTEGER)",
    "CREATE INDEX IF NOT EXISTS btemp1_name on btemp1(name)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS btemp2 (  settingsID INTEGER,       name TEXT,     newValue TEXT,      "
    "oldValue TEXT,      layer INTEGER,      pathID INTEGER,     versionID INTEGER)",
    "CREATE INDEX IF NOT EXISTS btemp2_name on btemp2(name)",
};

// The replay's tables, and those the browse rows' step makes, with their indexes.
bool dropReplayTables(MSqlQuery &query)
{
    bool dropped = true;
    for (const char *table : {"btemp1", "btemp2", "bkwAdds", "bkwValues"})
        dropped = query.run(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QLatin1String(table))) && dropped;
    return dropped;
}

// The Version columns that follow options: a number column reads 0 where the option has no value.
struct FollowedColumn
{
    const char *option;
    const char *column;
    const char *missing;
};

const FollowedColumn kFollowedColumns[] = {
    {"rating", "rating", "0"}, {"label", "label", "0"}, {"tag", "tag", "0"}, {"Date", "sortdate", "Version.sortdate"}};

} // namespace

bool BulkSettingsChangedCmd::doUndoRedo(bool undo)
{
    const std::unique_ptr<CommandProgress> progress =
        CommandProgress::showFor(int(m_who.size()), QCoreApplication::translate("BulkSettingsChangedCmd", "Applying settings"));
    if (VersionAllocator *allocator = VersionAllocator::instance()) {
        std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
        allocator->writeSettings(true, m_who);
    }
    MetaCountingAsset::uncount(m_who);
    bool replayed = true;
    for (const DbID &revision : std::as_const(m_revisions)) {
        if (!replayCatalogue(undo, revision.database(), qint64(revision.id()))) {
            replayed = false;
            break;
        }
    }
    // Also after a failure: the counts were taken out for every target.
    MetaCountingAsset::recount(m_who);
    return replayed;
}

bool BulkSettingsChangedCmd::replayCatalogue(bool undo, quint64 db, qint64 revision)
{
    QList<DbID> versions = m_versionsByDb.values(db);
    std::reverse(versions.begin(), versions.end());
    QList<DbID> masters;
    QMap<DbID, QList<qint64>> pruned;
    QMap<DbID, QList<qint64>> undone;
    QList<DbID> restored;
    QStringList nodesMade;
    {
        std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
        MSqlQuery query(db, true);
        const auto run = [&query](const QString &statement, const QVariantList &values = {}) {
            if (!query.run(statement, values))
                throw bulksettings::StepFailed();
        };
        query.transaction();
        bool committed = false;
        bool closed = false;
        try {
            if (!dropReplayTables(query))
                throw bulksettings::StepFailed();
            for (const char *statement : kCreateReplayTables)
                run(QString::fromLatin1(statement));

            if (!undo && m_newRevision) {
                // The revisions the undo set aside come back after the steps the undo put back
                // are cut off again.
                QList<DbID> setAside;
                for (const DbID &version : std::as_const(versions))
                    if (m_undoneRevisions.contains(version))
                        setAside << version;
                if (!pruneHistory(query, setAside, pruned))
                    throw bulksettings::StepFailed();
                QMap<DbID, QList<qint64>> back;
                for (const DbID &version : std::as_const(setAside))
                    back.insert(version, m_undoneRevisions.value(version));
                if (!bulksettings::markRevisions(query, back, true))
                    throw bulksettings::StepFailed();
                restored = setAside;
            }

            // The current history of each version the change touched.
            const QString date = MModulator::toSQLDate(QDateTime::currentDateTimeUtc()).qstring();
            for (const auto &[version, previous] : m_previousHistory.value(db))
                run(QStringLiteral("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id = (SELECT settingID "
                                   "FROM Version WHERE id = ?)"),
                    {undo ? previous : revision, date, qint64(version)});

            // Every History row of the revision, whatever its remove flag, with the version of its
            // settings row.
            run(QStringLiteral("INSERT INTO btemp1 (settingsID, name, newValue, oldValue, layer, versionID) SELECT "
                               "h.settingsID, h.name, %1, h.layer, (SELECT Version.id FROM Version WHERE Version.settingID "
                               "= h.settingsID) FROM History h WHERE h.revision = ?")
                    .arg(undo ? QStringLiteral("h.oldValue, h.newValue") : QStringLiteral("h.newValue, h.oldValue")),
                {revision});
            // The statements below read and rewrite the sets' rows one by one: sets stored against
            // their defaults are made whole first.
            if (!NewSettingsTable::expandSets(query, QStringLiteral("SELECT settingsID FROM btemp1")))
                throw bulksettings::StepFailed();
            run(QStringLiteral("SELECT DISTINCT masterID FROM Version WHERE id IN (SELECT versionID FROM btemp1) AND "
                               "masterID IS NOT NULL"));
            while (query.next())
                masters << DbID(db, query.value(0).toULongLong());
            // Marked in this transaction, as the change itself marks them: the sidecar writes are
            // queued in the catalog list only after the commit, and a start queues what a run
            // ended in between left marked.
            if (!masters.isEmpty())
                run(MasterTable::markSidecarsOutdatedSql(bulksettings::idList(masters)));

            run(QStringLiteral("SELECT DISTINCT name FROM btemp1"));
            QStringList names;
            while (query.next())
                names << query.value(0).toString();
            for (const FollowedColumn &followed : kFollowedColumns) {
                if (!names.contains(QLatin1String(followed.option)))
                    continue;
                run(QStringLiteral("UPDATE Version SET %1 = COALESCE(NULLIF(b.newValue, ''), %2) FROM btemp1 b WHERE "
                                   "b.versionID = Version.id AND b.name = ?")
                        .arg(QLatin1String(followed.column), QLatin1String(followed.missing)),
                    {QLatin1String(followed.option)});
            }

            BulkReplayPass pass{query, db, revision, undo, names, {}, nodesMade};
            if (!bulksteps::replayMetadataNodes(pass) || !bulksteps::replayKeywordRows(pass))
                throw bulksettings::StepFailed();
            // Keyword values are list rows, never single-valued ones.
            run(QStringLiteral("DELETE FROM btemp1 WHERE name IN (%1)").arg(bulksettings::keywordNamesSql()));
            if (!bulksteps::replayMetadataBrowseRows(pass) || !bulksteps::replayBrowseValues(pass))
                throw bulksettings::StepFailed();

            // A row without a value before the change goes, as does an emptied row of a layer
            // above the main one; the others take their value.
            // By the key's columns: SQLite looks a list of keys up by its first column alone, and
            // would read every row of each set; with the sets and the names as lists of their own
            // it looks each key up whole.
            const QString gone = QStringLiteral("b.newValue IS NULL OR (b.newValue = '' AND b.layer != 0)");
            run(QStringLiteral("DELETE FROM NewSettings WHERE settingsID IN (SELECT b.settingsID FROM btemp1 b WHERE %1) AND "
                               "name IN (SELECT b.name FROM btemp1 b WHERE %1) AND (settingsID, name, layer) IN (SELECT "
                               "b.settingsID, b.name, b.layer FROM btemp1 b WHERE %1)")
                    .arg(gone));
            run(QStringLiteral("DELETE FROM btemp1 AS b WHERE %1").arg(gone));
            run(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT settingsID, layer, "
                               "name, newValue, 0 FROM btemp1 WHERE true ON CONFLICT (settingsID, name, layer) DO UPDATE "
                               "SET value = excluded.value, remove = 0"));

            if (undo && m_newRevision && !restoreHistory(query, versions, undone))
                throw bulksettings::StepFailed();
            invalidateLiveSettings(versions);
            closed = true;
            committed = query.commit();
        } catch (...) {
        }
        if (!committed && !closed)
            query.rollback();
        dropReplayTables(query);
        if (!committed) {
            qDebug().noquote() << QStringLiteral("BulkSettingsChangedCmd: \"%1\" was not %2 in catalogue %3")
                                      .arg(m_text, undo ? QStringLiteral("undone") : QStringLiteral("redone"))
                                      .arg(db);
            return false;
        }
    }
    bulksettings::tellCommitted(db);

    if (undo) {
        for (auto it = undone.cbegin(); it != undone.cend(); ++it) {
            m_undoneRevisions.insert(it.key(), it.value());
            m_prunedRevisions.remove(it.key());
        }
    } else {
        for (const DbID &version : std::as_const(restored))
            m_undoneRevisions.remove(version);
        for (auto it = pruned.cbegin(); it != pruned.cend(); ++it)
            m_prunedRevisions.insert(it.key(), it.value());
    }
    for (const QString &path : std::as_const(nodesMade))
        MetaDataPathCache::metaIdAdded(path, DbIndex(db));
    refreshLiveVersions(versions);
    if (!m_skipPreviews)
        queuePreviews(versions);
    bulksettings::queueOwnSidecars(db, masters);
    return true;
}
