#include "ThumbDataAsset.h"

#include "MError.h"
#include "MSqlQuery.h"
#include "NewSettingsTable.h"
#include "ThumbItem.h"
#include "VersionAllocator.h"

#include <QDebug>
#include <QMultiMap>
#include <QSqlError>

#include <map>
#include <mutex>

namespace {

std::mutex s_hookLock;
ThumbDataAsset::StatementHook s_hook;

bool hookAllows(DbIndex database, const QString &statement)
{
    std::lock_guard<std::mutex> guard(s_hookLock);
    return !s_hook || s_hook(database, statement);
}

// The four statements of one catalog; %1 is the catalog's "where C.hid in (...)" clause. The
// marks come first (NewSettingsTable::marksStatement): a set holds only those that differ from
// the defaults it was stored against.
const char *const kStatements[] = {
    nullptr,
    "select C.hid, 'metaDirty', M.dirty from Container C INNER JOIN version V ON C.childID=V.id INNER JOIN Master M "
    "ON V.masterID=M.id %1",
    "select C.hid, V.name from Container C INNER JOIN version V ON C.childID=V.id %1",
    "select C.hid, M.masterVersionHID ,M.reference from Container C INNER JOIN master M ON C.master=M.id %1",
};

void readCatalog(DbIndex database, const QList<HID> &hids, ThumbItemData &data)
{
    // The ids are numbers of the program's own HIDs, never outside text.
    QString clause = QStringLiteral("where C.hid in (");
    for (const HID &hid : hids)
        clause += QString::number(hid.id()) + QLatin1Char(',');
    clause.chop(1);
    clause += QLatin1Char(')');
    try {
        MSqlQuery query(database, false);
        for (int s = 0; s < 4; ++s) {
            const QString statement = s == 0 ? NewSettingsTable::marksStatement(clause)
                                             : QString::fromLatin1(kStatements[s]).arg(clause, 0, QLatin1Char(' '));
            if (!hookAllows(database, statement) || !query.exec(statement)) {
                qDebug().noquote() << "ThumbDataAsset::run(): a statement failed on catalog" << database << ":"
                                   << query.lastError().text();
                continue;
            }
            while (query.next()) {
                const HID hid(database, query.value(0).toULongLong());
                if (s < 2)
                    data.settings.insert(hid, {query.value(1).toString(), query.value(2).toInt()});
                else if (s == 2)
                    data.names.insert(hid, query.value(1).toString());
                else
                    data.masters.insert(hid, {HID(database, query.value(1).toULongLong()), query.value(2).toBool()});
            }
        }
    } catch (const MError &error) {
        // The catalog could not be reached: its items keep no data and the next run tries again.
        qDebug().noquote() << "ThumbDataAsset::run(): catalog" << database << "not read:" << error.message();
    }
}

} // namespace

void ThumbDataAsset::setStatementHook(StatementHook hook)
{
    std::lock_guard<std::mutex> guard(s_hookLock);
    s_hook = std::move(hook);
}

ThumbDataAsset::ThumbDataAsset(ThumbBulkView *view) : ThumbBulkAsset(view) {}

void ThumbDataAsset::runPass(ThumbBulkView &view)
{
    std::map<DbIndex, QList<HID>> visible;
    std::map<DbIndex, QList<HID>> hidden;
    QMap<HID, DbID> wanted;
    {
        std::lock_guard<std::mutex> guard(view.lock());
        wanted = view.takeWantedVersions();
        const QMap<HID, ThumbItem *> &items = view.bulkItems();
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            if (it.value()->hasSettings() || view.dataPending(it.key()))
                continue;
            (view.hidVisible(it.key()) ? visible : hidden)[it.key().database()].append(it.key());
        }
    }
    // The versions first, so that the items' pictures can start: finding one that is not in
    // memory reads its rows, which must not keep the GUI thread from its frames. No query is
    // held here, so the look-ups may wait for a version another thread is making.
    if (!wanted.isEmpty()) {
        ThumbItemData found;
        VersionAllocator *allocator = VersionAllocator::instance();
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            found.versions.insert(it.key(), allocator ? allocator->findAsset(*it) : BaseAssetPtr());
        view.takeData(found);
    }
    // Items on screen first; the others wait for the next restart.
    const std::map<DbIndex, QList<HID>> &chosen = visible.empty() ? hidden : visible;
    if (chosen.empty())
        return;
    // The items are written on the GUI thread, which paints them: the view takes the rows.
    ThumbItemData data;
    for (const auto &[database, hids] : chosen)
        readCatalog(database, hids, data);
    view.takeData(data);
}
