// The bulk apply of a settings change: every catalogue's targets in one transaction, worked out
// set-wise in temporary tables. The change's rows are crossed with the targets inside SQLite, the
// rows that change nothing leave the work list in one statement, and the settings rows, the
// History rows and the Settings, Master and Version rows are written with a fixed number of
// statements per catalogue, whatever the number of versions.

#include "BulkSettingsChangedCmd.h"

#include "BulkSettingsSteps.h"
#include "CatalogTables.h"
#include "CommandProgress.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "MasterTable.h"
#include "MetaCountingAsset.h"
#include "MetaDataPathCache.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "RevisionTable.h"
#include "Settings.h"
#include "SnooperHub.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <limits>
#include <tuple>
#include <mutex>
#include <shared_mutex>

namespace {

QString applyText(const char *text)
{
    return QCoreApplication::translate("BulkSettingsChangedCmd", text);
}

const char *const kTempTables[] = {"temp1", "temp2", "temp3", "metaValues", "metaAdds", "kwValues", "kwAdds"};

const char *const kCreateTempTables[] = {
    "CREATE TEMPORARY TABLE IF NOT EXISTS temp1 (settingsID INTEGER, revision INTEGER, version INTEGER, "
    "oldSettingsID INTEGER)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS temp2  (name TEXT,  value TEXT,layer TEXT)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS temp3 (settingsID INTEGER, revision INTEGER, name TEXT, value TEXT, old "
    "TEXT, layer TEXT, version INTEGER, UNIQUE (settingsID,name,layer))",
    "CREATE TEMPORARY TABLE IF NOT EXISTS metaValues (id INTEGER, value TEXT, implied INTEGER, name TEXT, "
    "pathLessValue TEXT, nuke INTEGER)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS metaAdds (id INTEGER, child INTEGER, value TEXT, implied INTEGER, oldValue "
    "TEXT, name TEXT, pathLessValue TEXT, nuke INTEGER)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS kwValues (id INTEGER , value TEXT, implied INTEGER, private INTEGER, nuke "
    "INTEGER, pathLessValue TEXT,layer integer,name TEXT)",
    "CREATE TEMPORARY TABLE IF NOT EXISTS kwAdds (settingsID INTEGER, revision INTEGER, id INTEGER , child INTEGER, "
    "value TEXT, implied INTEGER, private INTEGER, nuke INTEGER, pathLessValue TEXT, layer INTEGER, name TEXT)",
};

// Drops what a pass left, so that no table is reused with another pass's rows.
bool dropTempTables(MSqlQuery &query)
{
    bool dropped = true;
    for (const char *table : kTempTables)
        dropped = query.run(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QLatin1String(table))) && dropped;
    return dropped;
}

bool makeTempTables(MSqlQuery &query)
{
    if (!dropTempTables(query))
        return false;
    for (const char *statement : kCreateTempTables) {
        if (!query.run(QString::fromLatin1(statement)))
            return false;
    }
    return true;
}

const QLatin1String kWholeList("-listValue-");

bool isKeywordName(const QString &name)
{
    return name == QLatin1String("keywordlist") || name == QLatin1String("SupplementalCategory")
           || name == QLatin1String("Category");
}

// A row of the change as the apply writes it: a null value takes the row away.
struct AppliedRow
{
    QString name;
    QVariant value;
    int layer = 0;
};

// The change's row as one applied row, or false for a row that says nothing a version's rows
// hold: the marks of what a change adds (a new layer, a new option) and of a whole list value
// (its elements come as rows of their own), the settings version and the respects-transform
// flag (the version's own, which a change leaves as they are), and a name or position that the
// change leaves to the version (an empty name, no position, no current layer). A deleted
// option, a deleted region (its text empty) and every row of a deleted layer take rows away.
bool appliedRow(const NewSettingsItem &row, bool layerDeleted, AppliedRow &out)
{
    const QString &name = row.name();
    out.name = name;
    out.layer = row.isMeta() ? 0 : row.layer();
    out.value = layerDeleted ? QVariant() : QVariant(row.value().isNull() ? QStringLiteral("") : row.value());
    if (!name.startsWith(u'-'))
        return true;
    static const QLatin1String kDelOption("-delOption-");
    if (name == QLatin1String("-newLayer") || name == QLatin1String("-delLayer") || name.startsWith(QLatin1String("-newOption-"))
        || name.startsWith(QLatin1String("-listValue-")) || name == QLatin1String("-settingsVersion")
        || name == QLatin1String("-respectsTransform"))
        return false;
    if (name.startsWith(kDelOption)) {
        out.name = name.mid(kDelOption.size());
        out.value = QVariant();
        return true;
    }
    if (layerDeleted)
        return true;
    if (name == QLatin1String("-name") && row.value().isEmpty())
        return false;
    if ((name == QLatin1String("-layerPos") || name == QLatin1String("-curLayer")) && row.value().toInt() < 0)
        return false;
    if (name.startsWith(QLatin1String("-region-")) && row.value().isEmpty())
        out.value = QVariant();
    return true;
}

// A Version column that the change sets from one of its rows.
struct VersionColumn
{
    const char *option;
    const char *column;
    const char *logText;
    QString value;
    bool set = false;
};

} // namespace

namespace bulksettings {

// What one call of the apply works out once, before any catalogue.
struct ApplyCall
{
    Settings *settings = nullptr;
    QString text;
    QStringList purgeNames;
    qint64 revision = -1;
    bool reset = false;
    bool layers = false;
    bool heal = false;
    QList<AppliedRow> rows;
    QList<NewSettingsItem> metadataRows;
    QList<NewSettingsItem> keywordRows;
    // The list options the change sets whole, with the list after it.
    QMap<QString, QString> wholeLists;
    VersionColumn columns[4] = {{"rating", "rating", " Rating,", {}},
                                {"label", "label", " Label,", {}},
                                {"tag", "tag", " Tag,", {}},
                                {"Date", "sortdate", " Date,", {}}};
};

// What one catalogue's pass did, for the work after its commit.
struct CatalogueChange
{
    qint64 revision = -1;
    QList<DbID> changed;
    QList<QPair<quint64, qint64>> previous;
    QList<DbID> masters;
    QList<DbID> mastersVersions;
    QMap<DbID, QList<qint64>> pruned;
    // The metadata nodes the pass made.
    QStringList nodesMade;
};

} // namespace bulksettings

using bulksettings::ApplyCall;
using bulksettings::CatalogueChange;

namespace {

void classify(ApplyCall &call, Settings *base)
{
    QMultiMap<int, NewSettingsItem> items;
    call.settings->toSettingsItems(items, DbID(), false, base);
    QSet<int> deletedLayers;
    for (const NewSettingsItem &row : std::as_const(items))
        if (row.name() == QLatin1String("-delLayer"))
            deletedLayers.insert(row.layer());
    for (int layer : items.uniqueKeys()) {
        // A key's rows come out most recent first; they are applied in the order they were made.
        QList<NewSettingsItem> rows = items.values(layer);
        std::reverse(rows.begin(), rows.end());
        for (const NewSettingsItem &row : std::as_const(rows)) {
            // A list given whole (against base settings) says which elements go as well.
            if (row.name().startsWith(kWholeList) && isKeywordName(row.name().mid(kWholeList.size()))) {
                call.wholeLists.insert(row.name().mid(kWholeList.size()), row.value());
                continue;
            }
            AppliedRow applied;
            if (!appliedRow(row, deletedLayers.contains(layer), applied))
                continue;
            call.rows << applied;
            if (isKeywordName(applied.name)) {
                if (applied.value.isNull())
                    call.wholeLists.insert(applied.name, QString());
                NewSettingsItem keyword = row;
                keyword.setName(applied.name);
                keyword.setValue(applied.value.toString());
                call.keywordRows << keyword;
                continue;
            }
            if (!applied.value.isNull()) {
                for (VersionColumn &column : call.columns) {
                    if (applied.name == QLatin1String(column.option)) {
                        column.value = applied.value.toString();
                        column.set = true;
                    }
                }
            }
            if (row.isMeta())
                call.metadataRows << row;
        }
    }
    for (const SettingsLayer *layer : call.settings->layersByPos()) {
        if (layer->layerID() > 0 && layer->layerID() != Settings::kCloneLayerID && layer->numRegions() > 0)
            call.layers = true;
    }
    const SettingsLayer *clone = call.settings->layerByID(Settings::kCloneLayerID);
    call.heal = clone && call.settings->layerByPos(clone->layerPos()) == clone && clone->numRegions() > 0;
}

void logApply(const ApplyCall &call, bool newRevision, qsizetype targets)
{
    QString line = QStringLiteral("Applying");
    for (const VersionColumn &column : call.columns) {
        if (column.set)
            line += QLatin1String(column.logText);
    }
    if (call.heal)
        line += QStringLiteral(" Heal & Clone,");
    if (call.layers)
        line += QStringLiteral(" Layers,");
    if (!call.keywordRows.isEmpty())
        line += QStringLiteral(" %1 keyword changes").arg(call.keywordRows.size());
    if (!newRevision)
        line += QStringLiteral(" as a history step");
    if (call.reset)
        line += QStringLiteral(" as Set to Default");
    if (call.settings)
        line += QStringLiteral(" with settings on %1 layers").arg(call.settings->numLayers());
    line += QStringLiteral(" to %1 items, named: %2").arg(targets).arg(call.text);
    qDebug().noquote() << line;
}

} // namespace

bool BulkSettingsChangedCmd::doSetttingsWork(const QList<DbID> &versions, Settings *settings, const QString &text,
                                             const QStringList &purgeNames, qint64 revision, Settings *baseSettings)
{
    m_newRevision = revision == -2;
    ApplyCall call;
    call.settings = settings;
    call.text = text;
    call.purgeNames = purgeNames;
    call.revision = revision;
    call.reset = text.startsWith(applyText("Apply default:")) || text.startsWith(applyText("Apply initial settings"));
    const std::unique_ptr<CommandProgress> progress = CommandProgress::showFor(int(versions.size()), applyText("Applying settings"));
    MetaCountingAsset::uncount(versions);
    if (settings)
        classify(call, baseSettings);
    logApply(call, m_newRevision, versions.size());

    m_versionsByDb.clear();
    for (const DbID &version : versions)
        m_versionsByDb.insert(version.database(), version);
    bool written = true;
    for (quint64 db : m_versionsByDb.uniqueKeys()) {
        if (!applyCatalogue(call, db)) {
            written = false;
            break;
        }
    }
    // Also after a failure: the counts were taken out for every target.
    MetaCountingAsset::recount(versions);
    if (written && !m_newRevision)
        refreshHotVersion();
    return written;
}

bool BulkSettingsChangedCmd::applyCatalogue(ApplyCall &call, quint64 db)
{
    CatalogueChange change;
    {
        std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
        MSqlQuery query(db, true);
        if (!makeTempTables(query)) {
            qDebug().noquote() << QStringLiteral("BulkSettingsChangedCmd: the work tables of catalogue %1 could not be made")
                                      .arg(db);
            dropTempTables(query);
            return false;
        }
        query.transaction();
        bool committed = false;
        bool closed = false;
        try {
            applySteps(call, query, db, change);
            invalidateLiveSettings(change.changed);
            closed = true;
            committed = query.commit();
        } catch (...) {
        }
        if (!committed) {
            if (!closed)
                query.rollback();
            dropTempTables(query);
            qDebug().noquote() << QStringLiteral("BulkSettingsChangedCmd: \"%1\" was not applied to catalogue %2")
                                      .arg(call.text)
                                      .arg(db);
            return false;
        }
        dropTempTables(query);
    }
    bulksettings::tellCommitted(db);

    // The record of what committed: the replay and the history bookkeeping read it.
    if (m_newRevision)
        m_revisions << DbID(db, change.revision);
    if (!change.previous.isEmpty())
        m_previousHistory.insert(db, change.previous);
    for (auto it = change.pruned.cbegin(); it != change.pruned.cend(); ++it)
        m_prunedRevisions.insert(it.key(), it.value());

    for (const QString &path : std::as_const(change.nodesMade))
        MetaDataPathCache::metaIdAdded(path, DbIndex(db));
    bulksettings::queueOwnSidecars(db, change.masters);
    SnooperHub::the()->postVersionsMastersDirty(change.mastersVersions);
    if (call.settings && !change.changed.isEmpty())
        SnooperHub::the()->postSettingsChanged(change.changed, call.settings);
    refreshLiveVersions(change.changed);
    if (!m_skipPreviews)
        queuePreviews(change.changed);
    return true;
}

void BulkSettingsChangedCmd::applySteps(ApplyCall &call, MSqlQuery &query, quint64 db, CatalogueChange &change)
{
    const auto run = [&query](const QString &statement, const QVariantList &values = {}) {
        if (!query.run(statement, values))
            throw bulksettings::StepFailed();
    };
    // Runs a statement and answers the first column of every row.
    const auto column = [&](const QString &statement, const QVariantList &values = {}) {
        run(statement, values);
        QList<QVariant> found;
        while (query.next())
            found << query.value(0);
        return found;
    };
    QList<DbID> targets = m_versionsByDb.values(db);
    std::reverse(targets.begin(), targets.end());

    qint64 revision = call.revision;
    if (m_newRevision) {
        revision = CatalogTables::instance().revisionTable()->newRevision(db, call.text);
        if (revision < 0)
            throw bulksettings::StepFailed();
    }
    change.revision = revision;
    const QString number = QString::number(revision);

    // The targets, a version that is gone giving no row.
    if (!query.prepare(QStringLiteral("INSERT INTO temp1 SELECT settingID, %1, id, importSettingID FROM Version WHERE id = ?")
                           .arg(number)))
        throw bulksettings::StepFailed();
    for (const DbID &target : std::as_const(targets)) {
        query.addBindValue(qint64(target.id()));
        if (!query.exec()) {
            query.logFailure();
            throw bulksettings::StepFailed();
        }
    }

    // The statements below read and rewrite the targets' rows one by one (and their import
    // settings' for a reset): sets stored against their defaults are made whole first.
    if (!NewSettingsTable::expandSets(query, call.reset ? QStringLiteral("SELECT settingsID FROM temp1 UNION SELECT "
                                                                         "oldSettingsID FROM temp1")
                                                        : QStringLiteral("SELECT settingsID FROM temp1")))
        throw bulksettings::StepFailed();

    // The work list: every applied row for every target, with the target's value before.
    if (call.settings) {
        if (!query.prepare(QStringLiteral("INSERT INTO temp2 VALUES (?, ?, ?)")))
            throw bulksettings::StepFailed();
        for (const AppliedRow &row : std::as_const(call.rows)) {
            query.addBindValue(row.name);
            query.addBindValue(row.value);
            query.addBindValue(row.layer);
            if (!query.exec()) {
                query.logFailure();
                throw bulksettings::StepFailed();
            }
        }
        run(QStringLiteral("INSERT OR IGNORE INTO temp3 SELECT temp1.settingsID, temp1.revision, temp2.name, "
                           "temp2.value, ns.value, temp2.layer, temp1.version FROM temp1 CROSS JOIN temp2 LEFT JOIN "
                           "NewSettings ns ON temp2.name = ns.name AND temp2.layer = ns.layer AND temp1.settingsID = "
                           "ns.settingsID"));
    }
    // The rows a reload replaces go unless the reload sets them; as rows of the work list their
    // deletion is recorded, and undone, with the rest.
    if (!call.purgeNames.isEmpty())
        run(QStringLiteral("INSERT OR IGNORE INTO temp3 SELECT temp1.settingsID, temp1.revision, ns.name, NULL, ns.value, "
                           "ns.layer, temp1.version FROM temp1 JOIN NewSettings ns ON ns.settingsID = temp1.settingsID "
                           "WHERE ns.name IN (%1)")
                .arg(bulksettings::placeholders(call.purgeNames.size())),
            bulksettings::variants(call.purgeNames));

    if (!call.settings && call.reset) {
        // The reset to the initial settings: every row the initial settings share with the
        // current ones takes the initial value.
        run(QStringLiteral("INSERT OR IGNORE INTO temp3 SELECT temp1.settingsID, temp1.revision, cur.name, old.value, "
                           "cur.value, cur.layer, temp1.version FROM temp1 JOIN NewSettings cur ON cur.settingsID = "
                           "temp1.settingsID JOIN NewSettings old ON old.settingsID = temp1.oldSettingsID AND old.name = "
                           "cur.name AND old.layer = cur.layer"));
    }
    if (call.reset) {
        // Every reset takes away the layers above the main one.
        run(QStringLiteral("INSERT OR IGNORE INTO temp3 SELECT temp1.settingsID, temp1.revision, ns.name, NULL, ns.value, "
                           "ns.layer, temp1.version FROM temp1 JOIN NewSettings ns ON ns.settingsID = temp1.settingsID "
                           "WHERE ns.layer > 0 ORDER BY ns.layer, ns.name"));
        run(QStringLiteral("UPDATE temp3 SET value = '' WHERE layer > 0"));
        // The white balance goes back to the camera's as-shot one, which itself stays. A version
        // without an as-shot value (or with one no control takes) keeps what the reset gave it:
        // its absent row read as 0, and a kelvin of 0 is no temperature.
        for (const auto &[source, targetNames, least] :
             {std::tuple{"okelvin", "'kelvin','ckelvin','lkelvin'", qint64(1)},
              std::tuple{"otint", "'tint'", std::numeric_limits<qint64>::min()}}) {
            run(QStringLiteral("SELECT settingsID, old FROM temp3 WHERE layer = 0 AND name = '%1'").arg(QLatin1String(source)));
            QList<QPair<qint64, qint64>> balances;
            while (query.next()) {
                bool number = false;
                const qint64 value = query.value(1).isNull() ? 0 : query.value(1).toString().toLongLong(&number);
                if (number && value >= least)
                    balances << qMakePair(query.value(0).toLongLong(), value);
            }
            for (const auto &[settingsID, value] : std::as_const(balances))
                run(QStringLiteral("UPDATE temp3 SET value = %1 WHERE settingsID = %2 AND layer = 0 AND name IN (%3)")
                        .arg(value)
                        .arg(settingsID)
                        .arg(QLatin1String(targetNames)));
        }
        run(QStringLiteral("DELETE FROM temp3 WHERE name = 'okelvin' OR name = 'otint'"));
    }

    const QString clone = QString::number(Settings::kCloneLayerID);
    if (m_newRevision && (call.layers || call.heal)) {
        // Applied layers with regions replace the versions' layers: each existing row of a layer
        // the change does not set is emptied, and so taken away.
        const QString emptyExisting = QStringLiteral(
            "INSERT OR IGNORE INTO temp3 SELECT ns.settingsID, %1, ns.name, '', ns.value, ns.layer, temp1.version FROM "
            "NewSettings ns JOIN temp1 ON temp1.settingsID = ns.settingsID WHERE %2 AND ns.settingsID IN (SELECT "
            "settingsID FROM temp3)");
        if (call.layers && call.heal) {
            run(emptyExisting.arg(number, QStringLiteral("ns.layer > 0")));
        } else if (call.layers) {
            // The versions' heal and clone layer stays, below the applied layers.
            run(emptyExisting.arg(number, QStringLiteral("ns.layer > 0 AND ns.layer != ") + clone));
            run(QStringLiteral("UPDATE temp3 SET value = value + 1 WHERE name = '-layerPos' AND layer > 0 AND value != '' "
                               "AND settingsID IN (SELECT settingsID FROM NewSettings WHERE settingsID IN (SELECT "
                               "settingsID FROM temp3) AND layer = %1)")
                    .arg(clone));
        } else {
            // An applied heal and clone layer replaces the versions' one; where there was none,
            // the other layers move up to make room.
            run(emptyExisting.arg(number, QStringLiteral("ns.layer = ") + clone));
            run(QStringLiteral("INSERT OR IGNORE INTO temp3 SELECT ns.settingsID, %1, ns.name, ns.value + 1, ns.value, "
                               "ns.layer, temp1.version FROM NewSettings ns JOIN temp1 ON temp1.settingsID = ns.settingsID "
                               "WHERE ns.name = '-layerPos' AND ns.layer > 0 AND ns.layer < %2 AND ns.settingsID IN "
                               "(SELECT settingsID FROM temp3) AND NOT EXISTS (SELECT 1 FROM NewSettings h WHERE "
                               "h.settingsID = ns.settingsID AND h.layer = %2)")
                    .arg(number, clone));
        }
    }
    if (!m_newRevision && (call.layers || call.heal))
        // A history step whose layer id row is empty takes that version's layers away.
        run(QStringLiteral("UPDATE temp3 SET value = NULL WHERE layer > 0 AND settingsID IN (SELECT settingsID FROM temp3 "
                           "WHERE name = '-layerID' AND (value IS NULL OR value = ''))"));

    // The list elements each target really gains or loses; its list options count as changed
    // only then.
    BulkApplyPass pass{query,           db,      revision,       m_newRevision,    call.metadataRows, call.keywordRows,
                       call.wholeLists, call.purgeNames, targets, change.changed, change.nodesMade};
    if (!bulksteps::prepareKeywords(pass))
        throw bulksettings::StepFailed();

    // Rows that change nothing leave the work list.
    run(QStringLiteral("DELETE FROM temp3 WHERE old = value OR (value IS NULL AND old IS NULL)"));

    if (!column(QStringLiteral("SELECT 1 FROM temp3 LIMIT 1")).isEmpty()) {
        for (const QVariant &version : column(QStringLiteral("SELECT DISTINCT version FROM temp3")))
            change.changed << DbID(db, version.toULongLong());
        const QString ids = bulksettings::idList(change.changed);

        if (m_newRevision) {
            // The history after each changed version's current step is cut off.
            if (!pruneHistory(query, change.changed, change.pruned))
                throw bulksettings::StepFailed();
        }
        run(QStringLiteral("SELECT Version.id, Settings.currentHistory FROM Version JOIN Settings ON Settings.id = "
                           "Version.settingID WHERE Version.id IN (%1) ORDER BY Version.id")
                .arg(ids));
        while (query.next())
            change.previous << qMakePair(query.value(0).toULongLong(), query.value(1).toLongLong());

        run(QStringLiteral("UPDATE Settings SET currentHistory = %1, modifiedDate = ? WHERE id IN (SELECT DISTINCT "
                           "settingsID FROM temp3)")
                .arg(number),
            {MModulator::toSQLDate(QDateTime::currentDateTimeUtc()).qstring()});

        for (const QVariant &master : column(QStringLiteral("SELECT DISTINCT masterID FROM Version WHERE id IN (%1) AND "
                                                            "masterID IS NOT NULL")
                                                 .arg(ids)))
            change.masters << DbID(db, master.toULongLong());
        if (!change.masters.isEmpty()) {
            const QString masters = bulksettings::idList(change.masters);
            run(MasterTable::markSidecarsOutdatedSql(masters));
            for (const QVariant &version :
                 column(QStringLiteral("SELECT id FROM Version WHERE masterID IN (%1)").arg(masters)))
                change.mastersVersions << DbID(db, version.toULongLong());
        }

        // Keyword rows never reach the single-valued rows: the keyword step writes their History
        // and list rows.
        run(QStringLiteral("DELETE FROM temp3 WHERE name IN (%1)").arg(bulksettings::keywordNamesSql()));
        if (m_newRevision)
            run(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) SELECT "
                               "settingsID, revision, name, value, old, layer, 0 FROM temp3"));

        run(QStringLiteral("INSERT OR IGNORE INTO NewSettings (settingsID, layer, name, value, remove) SELECT settingsID, "
                           "layer, name, value, 0 FROM temp3 WHERE old IS NULL AND value IS NOT NULL"));

        if (call.settings) {
            for (const VersionColumn &versionColumn : call.columns) {
                if (versionColumn.set)
                    run(QStringLiteral("UPDATE Version SET %1 = ? WHERE id IN (%2)").arg(QLatin1String(versionColumn.column), ids),
                        {versionColumn.value});
            }
        } else {
            // A reset sets each column from the value its versions' rows take.
            run(QStringLiteral("SELECT name, value FROM temp3 WHERE name IN ('rating', 'label', 'tag') AND value IS NOT "
                               "NULL GROUP BY name, value"));
            QList<QPair<QString, QString>> values;
            while (query.next())
                values << qMakePair(query.value(0).toString(), query.value(1).toString());
            for (const auto &[name, value] : std::as_const(values)) {
                // The column's name is the option's, one of the three the statement above selects.
                const QString statement = QStringLiteral("UPDATE Version SET %1 = ? WHERE id IN (SELECT version FROM temp3 "
                                                         "WHERE name = ? AND value = ?)")
                                              .arg(name == QLatin1String("rating")  ? QLatin1String("rating")
                                                   : name == QLatin1String("label") ? QLatin1String("label")
                                                                                    : QLatin1String("tag"));
                qDebug().noquote() << statement << name << value;
                run(statement, {value, name, value});
            }
        }

        // Rows to take away: no value, or an empty one on a layer above the main one; the rest
        // take their new value.
        // By the key's columns, the sets and the names also as lists of their own, so that SQLite
        // looks each key up whole rather than reading every row of each set.
        const QString gone = QStringLiteral("temp3.old IS NOT NULL AND (temp3.value IS NULL OR (temp3.layer > 0 AND "
                                            "temp3.value = ''))");
        run(QStringLiteral("DELETE FROM NewSettings WHERE settingsID IN (SELECT temp3.settingsID FROM temp3 WHERE %1) AND "
                           "name IN (SELECT temp3.name FROM temp3 WHERE %1) AND (settingsID, name, layer) IN (SELECT "
                           "temp3.settingsID, temp3.name, temp3.layer FROM temp3 WHERE %1)")
                .arg(gone));
        run(QStringLiteral("UPDATE NewSettings SET value = temp3.value FROM temp3 WHERE temp3.settingsID = "
                           "NewSettings.settingsID AND temp3.name = NewSettings.name AND temp3.layer = NewSettings.layer "
                           "AND temp3.old IS NOT NULL AND temp3.value IS NOT NULL AND NOT (temp3.layer > 0 AND "
                           "temp3.value = '')"));
    }

    if (!bulksteps::applyMetadataValues(pass) || !bulksteps::applyKeywords(pass))
        throw bulksettings::StepFailed();
}
