#include "MasterTable.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "MUuid.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MasterTableItem.h"

#include <QDateTime>
#include <QDebug>

MasterTableItem MasterTable::getItem(DbID id)
{
    MasterTableItem item;
    if (id.isNull())
        return item;
    MSqlQuery query(id.database(), false);
    if (!query.run(QStringLiteral("SELECT exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                                  "masterVersionHID, dirty, date, reference FROM Master WHERE id = ? AND remove = 0 "
                                  "LIMIT 1"),
                   {rowValue(id)})
        || !query.next())
        return item;
    const quint64 db = id.database();
    item.setExifID(DbID(db, query.value(0).toULongLong()));
    item.setThumbID(DbID(db, query.value(1).toULongLong()));
    item.setIptcID(DbID(db, query.value(2).toULongLong()));
    item.setPreviewID(DbID(db, query.value(3).toULongLong()));
    item.setFileWidth(query.value(4).toUInt());
    item.setFileHeight(query.value(5).toUInt());
    item.setCamera(query.value(6).toString());
    item.setMasterVersionHID(HID(db, query.value(7).toULongLong()));
    item.setDirty(query.value(8).toLongLong() != 0);
    item.setDate(query.value(9).toString());
    item.setIsRef(query.value(10).toLongLong() != 0);
    item.setID(id);
    return item;
}

bool MasterTable::addItem(const MasterTableItem &item)
{
    if (item.getID().isNull())
        return false;
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("INSERT INTO Master (id, exifID, thumbID, iptcID, previewID, fileWidth, "
                                    "fileHeight, camera, masterVersionHID, reference, dirty, date, remove) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                     {rowValue(item.getID()), rowValue(item.getExifID()), rowValue(item.getThumbID()),
                      rowValue(item.getIptcID()), rowValue(item.getPreviewID()), item.getFileWidth(),
                      item.getFileHeight(), textValue(item.getCamera()), rowValue(item.getMasterVersionHID()),
                      item.isRef() ? 1 : 0, item.isDirty() ? 1 : 0, textValue(item.date())});
}

bool MasterTable::updateItem(const MasterTableItem &item)
{
    if (item.getID().isNull())
        return false;
    MSqlQuery query(item.getID().database(), true);
    return query.run(QStringLiteral("UPDATE Master SET exifID = ?, thumbID = ?, iptcID = ?, previewID = ?, "
                                    "fileWidth = ?, fileHeight = ?, camera = ?, masterVersionHID = ?, "
                                    "dirty = CASE WHEN ? <> 0 AND ifnull(dirty, 0) = 0 THEN 1 ELSE dirty END, "
                                    "date = ?, reference = ? WHERE id = ?"),
                     {rowValue(item.getExifID()), rowValue(item.getThumbID()), rowValue(item.getIptcID()),
                      rowValue(item.getPreviewID()), item.getFileWidth(), item.getFileHeight(),
                      textValue(item.getCamera()), rowValue(item.getMasterVersionHID()), item.isDirty() ? 1 : 0,
                      textValue(item.date()), item.isRef() ? 1 : 0, rowValue(item.getID())});
}

QString MasterTable::markSidecarsOutdatedSql(const QString &masterIds)
{
    // max() keeps a stray negative value from counting down to "no mark".
    return QStringLiteral("UPDATE Master SET dirty = max(ifnull(dirty, 0), 0) + 1 WHERE id IN (%1)").arg(masterIds);
}

qint64 MasterTable::sidecarMark(DbID master)
{
    if (master.isNull())
        return -1;
    MSqlQuery query(master.database(), false);
    if (!query.run(QStringLiteral("SELECT ifnull(dirty, 0) FROM Master WHERE id = ?"), {rowValue(master)}) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool MasterTable::clearSidecarMark(DbID master, qint64 mark)
{
    if (master.isNull())
        return false;
    if (mark <= 0)
        return true;
    MSqlQuery query(master.database(), true);
    return query.run(QStringLiteral("UPDATE Master SET dirty = 0 WHERE id = ? AND dirty = ?"), {rowValue(master), mark});
}

bool MasterTable::deleteID(DbID id)
{
    return deleteRows(id);
}

bool MasterTable::isIDValid(DbID id)
{
    return hasRow(id, Rows::Live);
}

bool MasterTable::isMasterHID(DbID catalog, HID hid)
{
    if (hid.isNull())
        return false;
    MSqlQuery query(catalog.database(), false);
    return query.run(QStringLiteral("SELECT masterVersionHID FROM Master WHERE masterVersionHID = ? LIMIT 1"),
                     {rowValue(hid)})
        && query.next();
}

namespace {

// The live versions of the master (%1: a bound value or the outer row's id) that show no
// thumbnail of their own: the quick thumbnail is theirs. A flagged version is left to its
// restore, which finds the master's file.
const char *const kVersionsWithoutThumbnail =
    "SELECT 1 FROM Version v WHERE v.masterID = %1 AND ifnull(v.remove, 0) = 0 AND NOT EXISTS "
    "(SELECT 1 FROM Thumb t WHERE t.id = v.thumbID AND t.remove = 0)";

} // namespace

bool MasterTable::quickThumbSuperseded(DbID master)
{
    if (master.isNull())
        return false;
    MSqlQuery query(master.database(), false);
    const QString statement = QStringLiteral("SELECT EXISTS (SELECT 1 FROM Version WHERE masterID = ? AND ifnull(remove, 0) = 0) "
                                             "AND NOT EXISTS (%1)")
                                  .arg(QString::fromLatin1(kVersionsWithoutThumbnail).arg(QLatin1Char('?')));
    if (!query.run(statement, {rowValue(master), rowValue(master)}) || !query.next())
        return false;
    return query.value(0).toBool();
}

bool MasterTable::clearThumbID(DbID master, DbID thumb)
{
    if (master.isNull() || thumb.isNull())
        return false;
    MSqlQuery query(master.database(), true);
    return query.run(QStringLiteral("UPDATE Master SET thumbID = 0 WHERE id = ? AND thumbID = ?"),
                     {rowValue(master), rowValue(thumb)});
}

bool MasterTable::releaseSupersededThumbs(DbIndex db, std::vector<qint64> *released)
{
    // Only a master with a live version that names a thumbnail can let go of its own (thumbnail
    // ids start at 1, 0 names none): those are read from the versions alone first. Each master's
    // own test looks its versions' thumbnails up in the thumbnails' file, 0.15 s at every start for
    // 100,000 masters after an import, whose versions have none yet.
    const QString condition =
        QStringLiteral("id IN (SELECT masterID FROM Version WHERE ifnull(thumbID, "
                       "0) <> 0 AND ifnull(remove, 0) = 0) AND ifnull(thumbID, 0) <> 0 AND ifnull(remove, 0) = 0 AND "
                       "EXISTS (SELECT 1 FROM Version WHERE masterID = Master.id AND ifnull(remove, 0) = 0) AND NOT "
                       "EXISTS (%1)")
            .arg(QString::fromLatin1(kVersionsWithoutThumbnail).arg(QStringLiteral("Master.id")));
    MSqlQuery query(db, true);
    query.transaction(true);
    // Once every master has let go (a catalog whose thumbnails are all made, opened again), the
    // update would still build its list of every version that names a thumbnail and look each
    // master up: 0.06-0.10 s at every start for 100,000 versions. No master naming a thumbnail
    // is a scan of the masters alone, a few milliseconds, and leaves nothing to update.
    bool holding = true;
    if (!query.countsAny(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM Master WHERE ifnull(thumbID, 0) <> 0 "
                                        "AND ifnull(remove, 0) = 0 LIMIT 1)"),
                         holding)) {
        query.rollback();
        return false;
    }
    if (!holding)
        return query.commit();
    // The ids let go of are read in the same transaction, so that the caller can delete those rows
    // rather than sweep every row of the catalog for them.
    std::vector<qint64> ids;
    if (released && query.run(QStringLiteral("SELECT thumbID FROM Master WHERE ") + condition)) {
        while (query.next())
            ids.push_back(query.value(0).toLongLong());
        query.finish();
    } else if (released) {
        query.rollback();
        return false;
    }
    if (!query.run(QStringLiteral("UPDATE Master SET thumbID = 0 WHERE ") + condition)) {
        query.rollback();
        return false;
    }
    const int count = query.numRowsAffected();
    if (!query.commit())
        return false;
    if (released)
        *released = std::move(ids);
    if (count > 0)
        qDebug().noquote() << count << "images let go of quick thumbnails their versions replaced";
    return true;
}

MasterTableItem MasterTable::getItemOrAdd(const MString &fileName, const MString &folderPath, const MString &uuid,
                                          DbID inPathID, HID masterVersion)
{
    return getItemOrAdd(fileName, folderPath, inPathID, masterVersion, [&](MasterFileTableItem &file) {
        file.setUUID(uuid.isEmpty() ? MString(MUuid::createUuid().toString(QUuid::WithBraces)) : uuid);
        const MString path = DbManager::instance()->expandFilesystemPath(
            inPathID.database(), MString(folderPath.qstring() + QLatin1Char('/') + file.filename().qstring()));
        file.setFileDate(MasterFileTable::readFileDate(path));
        file.setXmpDate(MasterFileTable::readSidecarDates(path));
    });
}

MasterTableItem MasterTable::getItemOrAdd(const MString &fileName, const MString &folderPath,
                                          const MasterFileFacts &facts, DbID inPathID, HID masterVersion)
{
    return getItemOrAdd(fileName, folderPath, inPathID, masterVersion, [&](MasterFileTableItem &file) {
        file.setUUID(facts.uuid.isEmpty() ? MString(MUuid::createUuid().toString(QUuid::WithBraces)) : facts.uuid);
        file.setFileDate(facts.fileDate);
        file.setXmpDate(facts.xmpDate);
    });
}

MasterTableItem MasterTable::getItemOrAdd(const MString &fileName, const MString &folderPath, DbID inPathID,
                                          HID masterVersion, const std::function<void(MasterFileTableItem &file)> &describe)
{
    M_ASSERT(inPathID.isValid(), "Null pathid in mt::gioa");
    if (fileName.isEmpty())
        return MasterTableItem();
    MasterFileTable &files = *CatalogTables::instance().masterFileTable();
    MasterFileTableItem file(fileName, inPathID, folderPath);
    // A file that only removed rows remember comes back as a new master: the removed rows stay
    // for an undo of their own, or for the purge.
    if (files.getFileExist(file) == MasterFileTable::FileLive)
        return getItem(file.id());

    const DbIndex db = inPathID.database();
    describe(file);

    MasterTableItem master;
    MSqlQuery writer(db, true);
    writer.transaction();
    if (!files.addItem(file, db)) {
        writer.rollback();
        return MasterTableItem();
    }
    master.setID(file.id());
    master.setMasterVersionHID(masterVersion);
    if (!addItem(master)) {
        writer.rollback();
        return MasterTableItem();
    }
    if (!writer.commit())
        return MasterTableItem();
    master.setFresh(true);
    return master;
}
