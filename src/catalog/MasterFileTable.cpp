/*
 * Stores and looks up MasterFile rows, which hold a file's name, folder, dates and uuid, and works
 * out from recorded dates whether its XMP sidecars have changed. Lookups by name share findByName
 * and may answer a removed row, while getItem by id and liveNamesIn see only rows with remove = 0.
 * Sidecar dates travel as one text, "own|outside": readSidecarDates builds it from disk,
 * changedSidecars compares it with the stored text, and withWrittenSidecar gives the text to store
 * after one sidecar was written. The upgrade steps bring the table of an older catalog forward.
 */
#include "MasterFileTable.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MAssert.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "MUuid.h"
#include "MasterFileTableItem.h"
#include "StoredUuid.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace {

void assertFileAndFolder(const MasterFileTableItem &item)
{
    M_ASSERT(!item.filename().isEmpty() && item.pathID().isValid(), "Masterfile: file and path not set");
}

// The first of the sidecar names that exists.
QString sidecarOf(const QString &path)
{
    // The order of sidecarNames decides: for photo.jpg, an existing photo.jpg.xmp wins over
    // photo.xmp.
    for (const QString &candidate : MasterFileTable::sidecarNames(path)) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// The date text of the first of the names that exists; empty when none does.
QString firstDate(const QStringList &names)
{
    for (const QString &candidate : names) {
        const QFileInfo info(candidate);
        if (info.exists())
            return MModulator::toSQLDate(info.lastModified().toUTC()).qstring();
    }
    return QString();
}

} // namespace

QStringList MasterFileTable::sidecarNames(const QString &path)
{
    // Only the file name's own extension is cut: a dot in a folder name is not one.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // For "/2024.05/scan" the last dot is at 5 and the last slash at 8, so the base stays the
    // whole path and the last two names repeat the first two.
    const QString base = dot > path.lastIndexOf(QLatin1Char('/')) ? path.left(dot) : path;
    // The positions matter: readSidecarDates takes the first two names as the own sidecar and the
    // last two as the outside one, which replaces the image's extension.
    return {path + QLatin1String(".xmp"), path + QLatin1String(".XMP"), base + QLatin1String(".xmp"),
            base + QLatin1String(".XMP")};
}

MasterFileTableItem MasterFileTable::getItem(DbID id)
{
    if (id.isNull())
        return MasterFileTableItem();
    MasterFileTableItem item;
    {
        // The inner block ends the query, and so releases the connection, before setPathID is
        // called with true below.
        MSqlQuery query(id.database(), false);
        if (!query.run(QStringLiteral("SELECT filename, pathID, fileDate, xmpDate, uuid FROM MasterFile "
                                      "WHERE id = ? AND remove = 0 LIMIT 1"),
                       {rowValue(id)})
            || !query.next())
            return MasterFileTableItem();
        item.setId(id);
        item.setFilename(query.value(0).toString());
        item.setPathID(DbID(id.database(), query.value(1).toULongLong()));
        item.setFileDate(MString(query.value(2).toString()));
        item.setXmpDate(MString(query.value(3).toString()));
        item.setUUID(StoredUuid::fromStored(query.value(4)));
    }
    // A row whose folder setPathID turns down is answered like a missing one, with an empty item.
    return item.setPathID(item.pathID(), true) ? item : MasterFileTableItem();
}

// Finds the row of a file name in a folder, whether live or removed. Sorting by remove puts a live
// row (0) before removed ones, so a removed row is answered only when no live one has that name.
std::optional<MasterFileTable::NamedRow> MasterFileTable::findByName(const MasterFileTableItem &item)
{
    if (item.filename().isEmpty() || item.pathID().isNull())
        return std::nullopt;
    const DbID folder = item.pathID();
    MSqlQuery query(folder.database(), false);
    if (!query.run(QStringLiteral("SELECT id, uuid, remove, fileDate, xmpDate FROM MasterFile WHERE filename = ? "
                                  "AND pathID = ? ORDER BY remove LIMIT 1"),
                   {textValue(item.filename()), rowValue(folder)})
        || !query.next())
        return std::nullopt;
    return NamedRow{DbID(folder.database(), query.value(0).toULongLong()), StoredUuid::fromStored(query.value(1)),
                    query.value(2).toLongLong() != 0, query.value(3).toString(), query.value(4).toString()};
}

// An empty list can also mean a null folder or a failed statement.
QStringList MasterFileTable::liveNamesIn(const DbID &folder)
{
    QStringList names;
    if (folder.isNull())
        return names;
    MSqlQuery query(folder.database(), false);
    if (!query.run(QStringLiteral("SELECT filename FROM MasterFile WHERE pathID = ? AND remove = 0"), {rowValue(folder)}))
        return names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// Fills the item from the row with its name and folder, even when that row is marked removed;
// getFileExist tells the two apart. The item is left untouched when nothing is found.
bool MasterFileTable::getItem(MasterFileTableItem &item)
{
    const std::optional<NamedRow> row = findByName(item);
    if (!row)
        return false;
    item.setId(row->id);
    item.setUUID(row->uuid);
    item.setFileDate(row->fileDate);
    item.setXmpDate(row->xmpDate);
    return true;
}

int MasterFileTable::getFileExist(MasterFileTableItem &item)
{
    const std::optional<NamedRow> row = findByName(item);
    if (!row)
        return FileUnknown;
    // Set for a removed row too, so that the caller can bring that row back with updateItem
    // instead of adding a second one.
    item.setId(row->id);
    item.setUUID(row->uuid);
    return row->removed ? FileOnlyRemoved : FileLive;
}

bool MasterFileTable::addItem(MasterFileTableItem &item, DbIndex db)
{
    assertFileAndFolder(item);
    // The row is inserted from within addWithRow, under the id it hands to the function; the item
    // gets that id only once it has come back non-null.
    const DbID id = CatalogTables::instance().idTable()->addWithRow(
        IDTable::MasterType, db, [&item](MSqlQuery &query, DbID id) {
            return query.run(QStringLiteral("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, "
                                            "uuid) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                             {rowValue(id), textValue(item.filename()), rowValue(item.pathID()),
                              textValue(item.fileDate()), textValue(item.xmpDate()), StoredUuid::toStored(item.UUID().qstring())});
        });
    if (id.isNull())
        return false;
    item.setId(id);
    return true;
}

// Rewrites the row with the item's id and clears its remove mark, so updating a removed file
// revives it. The catalog is taken from the folder's id, not from the item's own. True means that
// the statement ran, not that a row had this id.
bool MasterFileTable::updateItem(const MasterFileTableItem &item)
{
    assertFileAndFolder(item);
    MSqlQuery query(item.pathID().database(), true);
    return query.run(QStringLiteral("UPDATE MasterFile SET filename = ?, pathID = ?, fileDate = ?, xmpDate = ?, "
                                    "remove = 0, uuid = ? WHERE id = ?"),
                     {textValue(item.filename()), rowValue(item.pathID()), textValue(item.fileDate()),
                      textValue(item.xmpDate()), StoredUuid::toStored(item.UUID().qstring()), rowValue(item.id())});
}

// Marks the row without deleting it: any value other than 0 hides it from getItem by id and from
// liveNamesIn, but findByName still finds it.
bool MasterFileTable::setRemoveItem(const MasterFileTableItem &item, int value)
{
    assertFileAndFolder(item);
    MSqlQuery query(item.pathID().database(), true);
    return query.run(QStringLiteral("UPDATE MasterFile SET remove = ? WHERE id = ?"), {value, rowValue(item.id())});
}

bool MasterFileTable::deleteID(DbID id)
{
    return deleteRows(id);
}

bool MasterFileTable::isIDValid(DbID id)
{
    return hasRow(id, Rows::Live);
}

QDateTime MasterFileTable::readFileDate(const MString &path)
{
    const QFileInfo file(path.qstring());
    return file.exists() ? file.lastModified().toUTC() : QDateTime();
}

// Answers for one sidecar only, the first that exists, and a null date when there is none;
// readSidecarDates covers both.
QDateTime MasterFileTable::readXmpDate(const MString &path)
{
    const QString sidecar = sidecarOf(path.qstring());
    return sidecar.isEmpty() ? QDateTime() : QFileInfo(sidecar).lastModified().toUTC();
}

// "A|B" splits into own A and outside B with both set. A text without a bar holds a single date,
// put in own with both false, and the comparing methods treat that form separately.
MasterFileTable::SidecarDates MasterFileTable::splitSidecarDates(const MString &stored)
{
    const QString text = stored.qstring();
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0)
        return SidecarDates{text, QString(), false};
    return SidecarDates{text.left(bar), text.mid(bar + 1), true};
}

// The bar is written even when a date is empty, so that splitSidecarDates recognises the two-date
// form and reads an empty side as "no such sidecar".
MString MasterFileTable::joinSidecarDates(const QString &own, const QString &outside)
{
    return MString(own + u'|' + outside);
}

MString MasterFileTable::readSidecarDates(const MString &path)
{
    const QStringList names = sidecarNames(path.qstring());
    // A file without an extension has one sidecar name only, which is its own.
    const bool separate = names.at(2) != names.at(0);
    return joinSidecarDates(firstDate(names.mid(0, 2)), separate ? firstDate(names.mid(2, 2)) : QString());
}

int MasterFileTable::changedSidecars(const MString &stored, const MString &now)
{
    const SidecarDates before = splitSidecarDates(stored);
    const SidecarDates current = splitSidecarDates(now);
    if (!before.both) {
        // The single date is compared with the own sidecar's, or the outside one's when no own
        // exists. With 5 recorded and own 5, outside 7 on disk, first is 5, so the own flag stays
        // clear and only the outside flag is set below.
        const QString first = current.own.isEmpty() ? current.outside : current.own;
        int changed = before.own == first ? NoSidecarChange : OwnSidecarChanged;
        // The one date recorded was the own sidecar's: an outside one written after it (date
        // texts sort as times) is an edit the catalog has not seen.
        if (!current.own.isEmpty() && current.outside > before.own)
            changed |= OutsideSidecarChanged;
        return changed;
    }
    // Dates are compared for any difference, not for being newer, so a sidecar that appeared,
    // vanished or went back to an older date counts as changed as well.
    return (before.own != current.own ? OwnSidecarChanged : NoSidecarChange)
           | (before.outside != current.outside ? OutsideSidecarChanged : NoSidecarChange);
}

// Gives the text to store after the program wrote one sidecar at the given time, so that
// changedSidecars does not report that write.
MString MasterFileTable::withWrittenSidecar(const MString &stored, const MString &imagePath, bool own,
                                            const QDateTime &written)
{
    const SidecarDates before = splitSidecarDates(stored);
    const SidecarDates current = splitSidecarDates(readSidecarDates(imagePath));
    const QString date = MModulator::toSQLDate(written).qstring();
    if (!before.both) {
        // An outside sidecar newer than the date recorded is not yet seen: recorded as absent, it
        // still counts as changed.
        const QString outsideSeen = current.outside > before.own ? QString() : current.outside;
        return own ? joinSidecarDates(date, outsideSeen) : joinSidecarDates(current.own, date);
    }
    // The other side keeps its stored date, not the one on disk. With "A1|B1" stored and the
    // outside file now at B2, writing the own sidecar at A2 gives "A2|B1", and the edit B2 is
    // still reported as a change.
    return own ? joinSidecarDates(date, before.outside) : joinSidecarDates(before.own, date);
}

// Gathers from disk what a row needs without touching a database. The uuid is new on each call, so
// two calls for the same file differ.
MasterFileFacts MasterFileTable::readFileFacts(const MString &path)
{
    return MasterFileFacts{readFileDate(path), readSidecarDates(path), MString(MUuid::createUuid().toString(QUuid::WithBraces))};
}

qint64 MasterFileTable::upgradeWork(unsigned step, DbIndex db, MSqlQuery &query)
{
    const qint64 work = AssetDB::upgradeWork(step, db, query);
    // Must name the same step as the packing case in upgrade, or the announced work and the work
    // done drift apart.
    return step == 23 ? work + StoredUuid::packWork(query, "MasterFile") : work;
}

bool MasterFileTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    const QStringList current = CatalogSchema::statements("MasterFile");
    bool ok = true;
    switch (step) {
    case 6:
        // The old table is renamed first to free its name for the new one, and dropped only after
        // its rows are copied. Both date columns start out blank in the copied rows.
        ok = runStatements(query, {QStringLiteral("ALTER TABLE MasterFile RENAME TO MasterFile_old"), current.first(),
                                   QStringLiteral("INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, "
                                                  "remove, uuid) SELECT id, filename, pathID, '', '', remove, uuid "
                                                  "FROM MasterFile_old"),
                                   QStringLiteral("DROP TABLE MasterFile_old")});
        break;
    case 10:
        ok = runStatements(query, {current.at(1)});
        break;
    case 23: {
        qint64 rows = 0;
        ok = StoredUuid::packColumn(query, "MasterFile", rows);
        if (ok && rows > 0)
            qDebug() << "Schema step 23 packed the uuid of" << rows << "master files";
        break;
    }
    default:
        // Steps that do not concern this table succeed without being logged.
        return true;
    }
    logUpgrade(step, db, ok);
    return ok;
}
