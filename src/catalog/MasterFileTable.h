#pragma once

#include "AssetDB.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

class MasterFileTableItem;

// What a new row of an image file records of it besides its name and folder: the file's date and
// its two sidecars' dates as MasterFileTable::readFileDate and readSidecarDates read them, and the
// uuid of its master.
struct MasterFileFacts
{
    QDateTime fileDate;
    MString xmpDate;
    MString uuid;
};

// The image files of a catalog, one row per master under the master's id (its Master row has
// the same id): the file's name, its folder's Paths node, the file's and its sidecar's
// modification times as last seen, and its uuid. Reads by id see only live rows, and a file
// whose folder node is gone reads as nothing; the look-ups by name see removed rows too, since
// they decide whether a file comes back.
class MasterFileTable : public AssetDB
{
public:
    // What the catalog knows of a file name in a folder.
    enum FileExist { FileUnknown = 0, FileLive = 1, FileOnlyRemoved = 2 };

    MasterFileTable() : AssetDB("MasterFile") {}

    // The live row of the id with its folder node loaded; the default item when there is none,
    // the folder node is missing or removed, or the read fails.
    MasterFileTableItem getItem(DbID id);
    // Finds the item's file name in its folder, a live row before a removed one, and fills its
    // id, uuid and dates. False, the item unchanged, for an empty name, a null folder, no row or
    // a failed read.
    bool getItem(MasterFileTableItem &item);
    // Whether the item's file name is known in its folder (a live row counts before a removed
    // one); for a known one the item gets the row's id and uuid.
    int getFileExist(MasterFileTableItem &item);
    // Inserts the item under a new master id of catalog db, in one transaction with the id (the
    // caller's, when it holds one): on success the item holds the id, on a failure it keeps its
    // own and nothing is stored. The item needs a file name and a folder.
    bool addItem(MasterFileTableItem &item, DbIndex db);
    // The file names of the folder node's live rows (the catalogued files of a folder); empty for
    // a null folder or a failed read.
    QStringList liveNamesIn(const DbID &folder);
    // Rewrites every column of the item's row and makes it live. The item needs a file name and
    // a folder.
    bool updateItem(const MasterFileTableItem &item);
    // Sets the row's remove flag to the value (1 removed, 0 live).
    bool setRemoveItem(const MasterFileTableItem &item, int value);
    // Deletes the row at once; false for a null id.
    bool deleteID(DbID id);
    bool isIDValid(DbID id);

    // The file's modification time in UTC; invalid when there is no such file.
    static QDateTime readFileDate(const MString &path);
    // The names the image file's sidecar may have, in the order they are looked for: the path
    // with ".xmp", with ".XMP", and the path without its extension with ".xmp" and with ".XMP".
    static QStringList sidecarNames(const QString &path);
    // The modification time in UTC of the first of sidecarNames that exists; invalid when there
    // is none.
    static QDateTime readXmpDate(const MString &path);

    // The xmpDate column holds the dates of both sidecars, since each holds the user's data: the
    // program's own (path + ".xmp") and other software's (the path without its extension +
    // ".xmp"), as "<own>|<outside>", each a date text or empty when that sidecar is not there.
    // A text without "|" is of a catalog written before: the date of the first of sidecarNames
    // that existed, with the outside sidecar's date unknown.
    struct SidecarDates
    {
        QString own;
        QString outside;
        // False for a text of the earlier form: own then holds that one date.
        bool both = true;
    };
    static SidecarDates splitSidecarDates(const MString &stored);
    static MString joinSidecarDates(const QString &own, const QString &outside);
    // Both sidecars' dates as they are now, in the column's form.
    static MString readSidecarDates(const MString &path);
    // Which of the two sidecars changed between the stored text and the one read now (both in
    // the column's form): OwnSidecarChanged and OutsideSidecarChanged. A stored text of the
    // earlier form is compared as it was written, with the date of the first sidecar there now:
    // a difference counts as the own sidecar's change (the file is read again); the outside
    // sidecar's date was never recorded, and beside an own sidecar it counts as changed when it
    // is later than the one date recorded.
    enum SidecarChange { NoSidecarChange = 0, OwnSidecarChanged = 1, OutsideSidecarChanged = 2 };
    static int changedSidecars(const MString &stored, const MString &now);
    // The stored text with one sidecar's date replaced by the date the program's own write gave it
    // (the other's date stays as last seen, so that an outside change not yet taken in is still
    // seen); a stored text of the earlier form takes the other date as it is now, or none when
    // the outside one is later than the date recorded (still an edit to take in).
    static MString withWrittenSidecar(const MString &stored, const MString &imagePath, bool own, const QDateTime &written);

    // The facts of the image file (its real path) as they are now, with a new uuid: on any
    // thread, for a caller that records them later, while the file stays as it was.
    static MasterFileFacts readFileFacts(const MString &path);

    // Step 6 rebuilds the table with the two date columns (empty for the rows it copies), 10
    // makes the remove index, 23 stores each uuid of the program's form as its 16 bytes (see
    // StoredUuid).
    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
    qint64 upgradeWork(unsigned step, DbIndex db, MSqlQuery &query) override;

private:
    // The row of a file name in a folder, a live one before a removed one.
    struct NamedRow
    {
        DbID id;
        MString uuid;
        bool removed;
        MString fileDate;
        MString xmpDate;
    };
    static std::optional<NamedRow> findByName(const MasterFileTableItem &item);
};
