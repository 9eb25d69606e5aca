#pragma once

#include "AssetDB.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

class BrowseTableItem;
class MetaNodeStore;
class MetaTableItem;
class MetaVersionList;

// Which values each version carries under each node of the metadata tree (meta file). A row
// lists one version with one value under one node: the keyword Animals;Dog gives the value Dog
// under "Root of All Meta;Keywords;Animals". Reads see live rows only (remove = 0); removing flags
// rows, which stay for undo until the purge.
//
// The version also holds, implied, the value Animals under "Root of All Meta;Keywords": under
// every node above a row's node down to the one right below the root, the name of the next level
// of the row's node path, so that a value's count takes in every version with a value below it.
// Those rows are not stored (they were more than half the table): the readers that need them
// derive them from the stored rows and the node paths (impliedRowsSql, withDerivedRowsSql), and
// the writes leave out every row flagged implied. One stored by an older writer reads as the
// derived row it duplicates.
//
// Writes of several rows run in one transaction, joining the caller's: all of them or none.
//
// A version's rows keep together: their hids run from the version's id times kRowsPerVersion on
// (the first free one after the version's largest), so the table itself, in hid order, is the
// lookup by version, and no index by version is kept (a third of the meta file). A trigger
// places every row written without such a hid (an INSERT ... SELECT, sqlite3), so no writer can
// put a row where its version's look-ups would miss it; a version holds at most kRowsPerVersion
// rows. Statements that look up rows by version say so with versionRowsSql.
class BrowseTable : public AssetDB
{
public:
    BrowseTable() : AssetDB("Browse") {}

    static constexpr qint64 kRowsPerVersion = qint64(1) << 16;
    // The versions whose rows are placed: ids from 0 below this (larger ones would overflow a hid).
    static constexpr qint64 kPlacedVersions = qint64(1) << 47;
    // The condition on the rows (alias row) of the version given by an SQL expression: by the
    // range of its hids, then by the version itself.
    static QString versionRowsSql(const QString &row, const QString &version);
    // The first free hid of the version given by an SQL expression (a placed one, named three
    // times: "?" binds it three times): one past its largest row's, or its range's first; the
    // hid the placing trigger would give. NULL when the range is full: SQLite then gives the row a
    // hid past every row's, which the trigger refuses with the range's message, where one past the
    // range, the next version's first, failed on the table's key when that version had rows.
    static QString nextHidSql(const QString &version);
    // The hid given by an SQL expression when it lies in the range of the version given by
    // another (each named twice), else NULL: for the rows of a statement that go on from
    // nextHidSql, the same refusal for those past the range's end.
    static QString hidInRangeSql(const QString &hid, const QString &version);

    // The rating, the colour label and the flag keep no row of value 0: a version filed in the
    // metadata browser (it has its live mark in BrowseFiled, which every filed version keeps
    // whatever its marks) without a live row under one of those nodes holds 0 there. A row stored
    // under the rating files its version; one of 0 is stored as the mark alone (fileVersions).
    // Rows of 0 stored by older catalogs or another writer read as before, and a version never
    // has both.
    static constexpr char kRatingPath[] = "Root of All Meta;Rating";
    static const QStringList &zeroUnstoredPaths();
    // Whether a row of the value under the node path is one that is not stored (a non-implied 0).
    static bool isUnstoredZero(const QString &nodePath, const QString &value, bool implied);
    // The condition that the version given by an SQL expression is filed (its live mark).
    static QString filedSql(const QString &version);
    // Files the versions (of one catalog): each gets its live mark, a flagged one made live again,
    // in one statement joining the caller's transaction. True for none.
    static bool fileVersions(MSqlQuery &query, const QList<qint64> &versions);
    // The statement that files the versions the selection gives in its column (NULLs skipped), a
    // flagged mark made live again.
    static QString fileSelectedSql(const QString &selection, const QString &column);
    bool fileVersions(DbIndex db, const QList<DbID> &versions);
    // Flags the versions' marks removed or live again (with their rows), joining the caller's
    // transaction; a version without a mark is left without one.
    bool setFiledRemoved(const QList<DbID> &versions, bool removed);
    // The live rows a filed version holds of 0 under the nodes that do not store them, which are
    // not in the table: a compound selection of Browse's columns (hid NULL, remove 0, the version
    // in childID), for a compound with the table's own rows.
    static QString unstoredZeroRowsSql();

    // The node path's name right below the node above it, given as SQL expressions of their paths
    // (the implied row's value).
    static QString impliedValueSql(const QString &belowPath, const QString &abovePath);
    // The condition that the node path (an SQL expression) lies below the other (a range of the
    // paths' unique index: ';' cannot occur in a name, and '<' is the character after it).
    static QString pathBelowSql(const QString &belowPath, const QString &abovePath);
    // The condition that the node (alias, of MetaData) may hold implied rows: live, below the root.
    static QString impliedNodeSql(const QString &node);
    // The implied rows, as a compound selection of Browse's columns (hid NULL, implied 1, remove
    // 0), each once per node, value and version: for each live row, one under each live node above
    // its node below the root. A condition naming the node and the value reaches the rows by the
    // node, its descendants by the paths' index and their rows by the node index, never by all rows.
    static QString impliedRowsSql();
    // Browse's rows with the implied ones and the unstored rows of 0, as the text of a derived
    // table over the same columns, for the readers that select versions by their rows' conditions.
    static QString withDerivedRowsSql();

    // Whether a live row has the hid; false for a null hid without a statement.
    bool isIDValid(const HID &hid);
    // Loads a live row: by the item's hid, or without one by its node (parentID) and version
    // (id), which must be in one catalog; the first row found. False, the item unchanged, when
    // there is none. The master flag is not read.
    bool getChildItem(BrowseTableItem &item);
    // Stores the item (which has no hid yet) under the node in catalog db; the node must be
    // stored unless allowNullID. On success the item holds its hid and the node's id; an implied
    // item is not stored (true, its hid null).
    bool addChildItem(const MetaTableItem &node, BrowseTableItem &item, DbIndex db, bool allowNullID);
    // Stores the items (without hids) under the node. All or none: on success each holds its
    // hid; on failure nothing is stored, the items keep null hids, and false. False for none.
    // Implied items are not stored: they leave the list (true when they were all it held).
    bool addVersions(DbID metadataID, QList<BrowseTableItem> &items);
    // The same for the items of many nodes (all of one catalog), in the order given: the rows and
    // hids are those the nodes' items would get stored one after another.
    using NodeRows = std::pair<DbID, QList<BrowseTableItem> *>;
    bool addVersions(const QList<NodeRows> &nodes);
    // Flags the list's rows removed or live again, all or none; false for a list without rows.
    // Items without a hid (implied ones, never stored) are passed over.
    bool setVersionsRemoved(const MetaVersionList &list, bool removed);
    // Flags the live rows of the node removed, in one transaction joining the caller's: a row by
    // its hid when it has one (and lies under the node), else the first live row of its version
    // with its value under the node. Rows not found live under the node are left out. On success
    // flagged holds the rows flagged, in order, each with its hid and the node as its parent; when
    // a statement fails nothing is flagged, flagged is left empty and the answer is false.
    bool removeRowsUnder(DbID node, const QList<BrowseTableItem> &rows, QList<BrowseTableItem> &flagged);
    // Appends the hids of the version's live rows (the list is not emptied), read on the writer
    // connection so that the caller's open transaction is seen.
    bool getVersionData(DbID version, QList<HID> &rows);
    // Flags the rows (all of one catalog) removed or live again in one statement; false for none.
    bool setDataRemoved(const QList<HID> &rows, bool removed);
    bool setRemoved(const HID &hid, bool removed);
    // Moves the item's live row to the target node with the new value; false (logged) when the
    // row is not there.
    bool moveItem(BrowseTableItem item, DbID target, const MString &value);
    // Gives the new version the live rows of the source (of one catalog) under the same nodes,
    // through the nodes' objects, in one transaction: all or none. Rows whose node has no path or
    // cannot be loaded are skipped (logged), and so are implied rows an older writer stored.
    bool copyToNewVersion(DbID source, DbID target, MetaNodeStore &nodes);
    // Gives the target version (of the source's catalog) a copy of each live row of the source
    // under the same node, in one statement on the writer connection, joining the caller's
    // transaction (implied rows an older writer stored aside). The nodes' objects in memory are
    // not told; the counts follow a recount.
    bool copyRowsToVersion(DbID source, DbID target);
    // Flags every row of each version removed or live again, one statement a version, joining
    // the caller's transaction; false at the first that fails.
    bool setVersionRowsRemoved(const QList<DbID> &versions, bool removed);
    // Adds, for each value of the multi-valued setting (keywords) of the versions, how many of
    // them carry it, summed over their catalogs; one statement per catalog. Counts already in the
    // map stay; a failed statement ends it (false), the earlier catalogs' counts added.
    bool getKeywordsForVersions(QMap<QString, int> &counts, const QList<DbID> &versions, const MString &name);
    // The version's values of the setting, blanks collapsed, each followed by ",". On failure
    // the text is left as it was.
    bool getKeywordsForVersion(MString &out, DbID version, const MString &name) const;

    // Runs a search statement on the catalog's read connection. A statement that yields rows
    // empties both lists and sorts each row's "dbid" by its "dbtype": versions (2) and masters
    // (1); other kinds are logged and skipped. Only statements that read run: one that would
    // write is refused (false, logged) before it runs. The answer is the statement's success.
    bool runQuery(const MString &statement, QList<DbID> &versions, QList<DbID> &masters, DbIndex db);

    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;
    qint64 upgradeWork(unsigned step, DbIndex db, MSqlQuery &query) override;

    // Brings back among its version's rows every row another writer left outside its version's
    // range while the meta file's update trigger did not yet guard against it: each is updated
    // in place, so that the placing trigger moves it. False, logged, when a statement fails.
    static bool placeStrayRows(MSqlQuery &query);

private:
    // Step 24: the rows rebuilt with their versions' hids, the index by version gone; nothing
    // when the meta file has them already (an upgrade a crash cut short, run again).
    static bool placeRows(MSqlQuery &query);
    // Step 26: the rows of 0 the colour label and the flag no longer store go.
    static bool dropUnstoredZeros(MSqlQuery &query);
    // Step 28: every version with a rating row gets its mark (live when one of those rows is),
    // then the rating's rows of 0 go.
    static bool fileRatedVersions(MSqlQuery &query);
    // Step 27: the implied rows go, live and flagged alike (a flagged one comes back by derivation
    // when the row it derives from is made live again).
    static bool dropImpliedRows(MSqlQuery &query);
    static bool insertRow(MSqlQuery &query, quint64 node, const BrowseTableItem &item);
};
