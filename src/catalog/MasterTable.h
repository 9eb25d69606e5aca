#pragma once

#include "AssetDB.h"

#include <functional>
#include <vector>

struct MasterFileFacts;
class MasterFileTableItem;
class MasterTableItem;

// The image masters of a catalog, one row per image file under the id its MasterFile row has:
// EXIF and thumbnail rows, size, camera reader, master version, reference and dirty flags. Reads
// see only live rows. A master enters the catalog through getItemOrAdd, which makes both of its
// rows together.
class MasterTable : public AssetDB
{
public:
    MasterTable() : AssetDB("Master") {}

    // The live row of the id; the default item (null id) when there is none or the read fails.
    MasterTableItem getItem(DbID id);
    // Inserts the item's row under its id (live); false for a null id.
    bool addItem(const MasterTableItem &item);
    // Rewrites the item's row, whether removed or not, leaving its remove flag; false for a null
    // id. The sidecar mark is only ever raised here (an item marked dirty marks an unmarked row):
    // the item's flag is what the row said when it was read, and a change made since (a rating)
    // must keep its count.
    bool updateItem(const MasterTableItem &item);
    // Deletes the row at once; false for a null id.
    bool deleteID(DbID id);
    bool isIDValid(DbID id);
    // Whether some master of the catalog (of the id given), removed ones included, has the
    // hierarchy id's row as its master version. False for a null hierarchy id.
    bool isMasterHID(DbID catalog, HID hid);

    // --- the sidecar mark (Master.dirty) ---
    // Not 0 while the master's own sidecar lacks a change. Each change raises it by one, so the
    // value is a count of changes: the sidecar writer reads it before it reads the settings it
    // writes, and takes the mark off only when it still holds that count. A catalog of an older
    // program holds 1 for a mark, which counts on from there.
    // The statement that marks the masters of the id list ("1,2,3") changed, run by a command on
    // its own query inside the transaction of its change.
    static QString markSidecarsOutdatedSql(const QString &masterIds);
    // The master's mark now: 0 when unmarked, -1 when the row cannot be read.
    qint64 sidecarMark(DbID master);
    // Takes the mark off when it still holds the count read (a count of 0 or less does nothing);
    // false when the write failed. A change counted since leaves the mark as it is.
    bool clearSidecarMark(DbID master, qint64 mark);

    // Whether the master's quick thumbnail (its row's thumbID) serves nobody: the master has a
    // live version and every live version names a live thumbnail of its own. False when a read
    // fails, so that the thumbnail stays.
    bool quickThumbSuperseded(DbID master);
    // Lets the master's row stop naming the thumbnail, when it still names it; false when the
    // write failed (a row naming another thumbnail or none is no failure).
    bool clearThumbID(DbID master, DbID thumb);
    // The same for every master of the catalog whose quick thumbnail is superseded, in one
    // transaction; released, when given, gets the thumbnails' ids let go of, whose rows nobody
    // names then (the caller deletes them in the thumbnails' file). Only at the catalog's open: a
    // master in memory would write its old name back. False when it failed.
    bool releaseSupersededThumbs(DbIndex db, std::vector<qint64> *released = nullptr);

    // The master of the file in the folder (inPathID, the folder's last Paths node, must be
    // valid; folderPath is its path, stored or real). A file known by a live MasterFile row
    // answers its live master, or the default item when that is missing or removed. A file the
    // catalog does not know, or knows only by removed rows, gets new MasterFile and Master rows
    // under one new id, with the given uuid (a new one when empty), the file's dates, and the
    // hierarchy id as its master version; the item answered is fresh. The rows and the id are
    // written in one transaction (the caller's, when it holds one): a failure leaves nothing and
    // answers the default item, as does an empty file name.
    MasterTableItem getItemOrAdd(const MString &fileName, const MString &folderPath, const MString &uuid,
                                 DbID inPathID, HID masterVersion);
    // The same with the new rows' dates and uuid (a new one when empty) read already, by a caller
    // that made sure the file has not changed since.
    MasterTableItem getItemOrAdd(const MString &fileName, const MString &folderPath,
                                 const MasterFileFacts &facts, DbID inPathID, HID masterVersion);

    // Step 2 rebuilds the table without its camera-properties column and sets each master's
    // size from what that column held, 10 makes the remove index, 13 corrects the sizes stored
    // for two camera readers whose delivered size changed.
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;

private:
    // getItemOrAdd, describe filling a new MasterFile row's uuid and dates.
    MasterTableItem getItemOrAdd(const MString &fileName, const MString &folderPath, DbID inPathID, HID masterVersion,
                                 const std::function<void(MasterFileTableItem &file)> &describe);
    static bool upgradeSizesFromProperties(MSqlQuery &query);
    static bool correctReaderSizes(MSqlQuery &query);
};
