#include "BulkSettingsChangedCmd.h"

#include "CatalogTables.h"
#include "HistoryTable.h"
#include "MAssert.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "RevisionTable.h"
#include "Settings.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <QDateTime>
#include <QDebug>

BulkSettingsChangedCmd::BulkSettingsChangedCmd() = default;

BulkSettingsChangedCmd::~BulkSettingsChangedCmd() = default;

bool BulkSettingsChangedCmd::mergeWith(const MUndoCommand *newer)
{
    const auto *other = dynamic_cast<const BulkSettingsChangedCmd *>(newer);
    if (!other || !other->m_merge)
        return false;
    m_text = other->m_text;
    setText(other->text());
    m_merge = false;
    return true;
}

void BulkSettingsChangedCmd::init(const QList<DbID> &targets, Settings *change, const QString &text)
{
    if (change != m_settings.get())
        m_settings = change ? std::make_unique<Settings>(*change) : nullptr;
    setText(text);
    m_text = text;
    M_ASSERT(!targets.isEmpty(), "Don't send settings commands with empty who lists");
    m_who = targets;
    m_undoData.SetDatabase(targets.first().database());
}

namespace {

// The version's settings id, or a null id when its row cannot be read.
DbID settingsOf(const DbID &version)
{
    VersionTableItem row;
    row.setID(version);
    if (!CatalogTables::instance().versionTable()->getItem(row))
        return DbID();
    return row.getSettingsID();
}

// One target's settings rows, history step and settings row, inside the caller's transaction.
bool writeTarget(const DbID &settingsID, Settings *change, const QString &text, qint64 revision, Settings *before)
{
    CatalogTables &tables = CatalogTables::instance();
    const DbIndex db = settingsID.database();
    Settings after(before);
    after.update(change, true);
    QMultiMap<int, NewSettingsItem> rows;
    after.toSettingsItems(rows, settingsID, true, nullptr);
    if (!tables.newSettingsTable()->deleteListRows(settingsID) || !tables.newSettingsTable()->addOrUpdate(rows, db, false))
        return false;
    if (revision == -2) {
        revision = tables.revisionTable()->newRevision(db, text);
        if (revision < 0)
            return false;
        QMultiMap<int, NewSettingsItem> step;
        change->toSettingsItems(step, settingsID, false, before);
        for (NewSettingsItem &item : step)
            item.setRevision(revision);
        if (!tables.historyTable()->addHistory(step, settingsID))
            return false;
    }
    SettingsTableItem row;
    row.setID(settingsID);
    if (!tables.settingsTable()->getItem(row))
        return false;
    row.setCurrenthistory(revision);
    row.setModifiedDate(MModulator::toSQLDate(QDateTime::currentDateTimeUtc()));
    return tables.settingsTable()->updateSettings(row);
}

} // namespace

bool BulkSettingsChangedCmd::doSetttingsWork(const QList<DbID> &targets, Settings *change, const QString &text,
                                             const QString &secondText, qint64 revision, Settings *before)
{
    Q_UNUSED(secondText)
    if (targets.isEmpty() || !change || !before)
        return false;
    MSqlQuery query(targets.first().database(), true);
    query.transaction();
    for (const DbID &target : targets) {
        const DbID settingsID = settingsOf(target);
        // A version that is gone has no settings to change.
        if (settingsID.isNull())
            continue;
        if (!writeTarget(settingsID, change, text, revision, before)) {
            qDebug().noquote() << "BulkSettingsChangedCmd: the settings of" << target.id() << "could not be written";
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

bool BulkSettingsChangedCmd::addRemoveRevisions(const QMap<DbID, QList<qint64>> &revisions, bool active)
{
    bool ok = true;
    for (const auto &[version, numbers] : revisions.asKeyValueRange()) {
        const DbID settingsID = settingsOf(version);
        if (settingsID.isNull() || numbers.isEmpty())
            continue;
        MSqlQuery query(version.database(), true);
        query.transaction();
        bool written = true;
        for (qint64 revision : numbers) {
            written = written
                      && query.run(QStringLiteral("UPDATE History SET remove = ? WHERE settingsID = ? AND revision = ?"),
                                   {active ? 0 : 1, qint64(settingsID.id()), revision})
                      && query.run(QStringLiteral("UPDATE Revision SET remove = ? WHERE revision = ?"),
                                   {active ? 0 : 1, revision});
        }
        if (!written) {
            query.rollback();
            ok = false;
            continue;
        }
        ok = query.commit() && ok;
    }
    return ok;
}
