#pragma once

#include "AssetDB.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class MetaChildItem;
class MetaNodeStore;
class MetaTableItem;
class QTextStream;

// The metadata tree of a catalog (meta file): keywords, ratings, labels, tags, EXIF and IPTC
// values as nodes addressed by their paths, the names from the root "Root of All Meta" down
// joined by ";". Paths are matched exactly, letter case and "%" and "_" included, as the unique
// path column compares them.
class MetaDataTable : public AssetDB
{
public:
    // The path of the tree's root.
    static const char *const kRootPath;

    MetaDataTable() : AssetDB("MetaData") {}

    // Told of each node added, with its path and catalog (the metadata browser's path cache
    // installs it); called after the node is written, on the adding thread, outside any lock of
    // this table. An empty hook removes it.
    using NodeAddedHook = std::function<void(const QString &path, DbIndex db)>;
    static void setNodeAddedHook(NodeAddedHook hook);

    // Loads a live node: by the item's id when it has one (in the id's catalog), else by its path
    // in catalog db. False without an id and a path (logged), without a live row, or when the
    // read fails; the item's children and version count are not touched.
    bool getItem(MetaTableItem &item, DbIndex db);
    // Stores the item (which has no id yet) as a new node under a new metadata id of catalog db,
    // its value the last name of its path, in one transaction; on success the item holds the id.
    bool addItem(MetaTableItem &item, DbIndex db);
    // The id of the live node with exactly that path, or a null id.
    DbID getIDForPath(const MString &path, DbIndex db);
    // The ids of the live nodes with exactly those paths (each as getIDForPath gives it), a few
    // statements for them all: a path without a live node is not in the answer. False when a
    // read failed.
    bool getIDsForPaths(const QStringList &paths, DbIndex db, QHash<QString, DbID> &ids);
    // Whether a node has the id, removed or not.
    bool isIDValid(DbID id);
    // Fills the item with the tree's root, making it when it is missing.
    bool getMetaRoot(MetaTableItem &item, DbIndex db);
    // Adds the children (names and types) as new nodes under the parent, which must be stored,
    // in one transaction (the caller's, when it holds one); each takes the parent's private flag.
    // All or none: false, with nothing added, when an insert fails. The list is not changed. The
    // node-added hook hears of every child, once the batch is stored.
    bool addChildren(const MetaTableItem &parent, const QList<MetaChildItem> &children);

    // Writes the stored node's parent, path, type and private flag, its value from the path, and
    // makes it live.
    bool updateItem(const MetaTableItem &item);
    // Flags the node, its direct children and its Browse rows removed, or live again, all or
    // none (deeper nodes keep their flags).
    bool setRemoved(DbID node, bool removed);
    // setRemoved on the live node of the path; false for an empty path or one without a node.
    bool setPathRemoved(const MString &path, bool removed, DbIndex db);
    // The root's id, making the root when it is missing; a null id (logged) when neither works.
    DbID getMetaRootID(DbIndex db);
    // Fills the item's children with the ids of every node under it, removed ones included.
    bool getChildren(MetaTableItem &item);
    // Sets the item's version count to the number of its live Browse rows.
    bool getPopulatedChildren(MetaTableItem &item);

    // The most levels a metadata path may have (the root and the category included); deeper ones
    // are refused.
    static constexpr qsizetype kMaxPathLevels = 256;

    // Makes sure the node of the item's path exists, making it and every missing ancestor with
    // the item's type through the nodes given; the ids of the nodes made are appended to added
    // (the undo record, which flags them removed on undo and live again on redo), when given.
    // True when the node's parent exists at the end; the node's own creation does not change it.
    // A path of more than kMaxPathLevels levels is refused (false, nothing made).
    bool addPath(const MetaTableItem &item, DbIndex db, MetaNodeStore &nodes, QList<DbID> *added);

    // The paths a keyword list makes under the base path, one per non-blank line, in order: each
    // line's depth is its count of tabs; a deeper line is one level below the one before however
    // much deeper, a shallower one goes up by the difference. Names are simplified. A line whose
    // path would pass kMaxPathLevels levels refuses the whole list: none is returned, and tooDeep
    // (when given) gets the levels that line would have below the base path (0 otherwise).
    static QStringList keywordImportPaths(QTextStream &stream, const QString &basePath, qsizetype *tooDeep = nullptr);
    // The statement selecting the versions (Browse.childID) whose live Browse rows lie under a
    // node whose path holds the keywords (comma-separated; all of them with matchAll, else any),
    // letter case aside. "%" and "_" are matched as themselves. The keywords are bound: values
    // gets one LIKE pattern per "?" of the statement, in order. False, out and values unchanged,
    // without a keyword.
    static bool buildQueryForKeywords(const QString &keywords, bool matchAll, QString &out, QVariantList &values);

    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;

private:
    // Stores a node under a new metadata id (null when it failed).
    static DbID addNode(DbIndex db, DbID parent, const QString &path, const QString &type, bool isPrivate);
    static void tellNodeAdded(const QString &path, DbIndex db);
    static bool mergeSpacedKeywords(MSqlQuery &query);
};
