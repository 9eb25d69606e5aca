/*
 * Loads or creates one node of a metadata tree as an asset on a worker, then keeps its in-memory
 * row in step with the versions and children under it. A run moves m_load from Row to Parent to
 * Done; one that must wait for the parent node returns early and, when run again, resumes at the
 * step it had reached. Type and version changes go to the tables first, then to m_row under the
 * asset's mutex, and notices are sent once that mutex is released. The functions at the end reach
 * nodes by path for the rest of the program and fall back to the tables alone.
 */
#include "MetaDataAsset.h"

#include "AssetManager.h"
#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "CatalogTables.h"
#include "HeldQueries.h"
#include "MAssert.h"
#include "MetaDataNotices.h"
#include "MetaDataTable.h"
#include "MSqlQuery.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

namespace {

// Entries for versions and entries for child nodes both carry this type in the notices.
constexpr int kVersionType = 2;

MetaDataTable &metaTable()
{
    return *CatalogTables::instance().metaDataTable();
}

// The parent id is taken from each row as it stands, so addVersions sets it on the rows before it
// calls this.
QList<ContainerChildItem> versionEntries(const QList<BrowseTableItem> &rows)
{
    QList<ContainerChildItem> entries;
    entries.reserve(rows.size());
    for (const BrowseTableItem &row : rows) {
        ContainerChildItem entry;
        entry.setHid(row.hid());
        entry.setID(row.id());
        entry.setParentID(row.parentID());
        entry.setType(kVersionType);
        entries.append(entry);
    }
    return entries;
}

// The path of the node above; empty for the root and for a path of one name.
QString parentPathOf(const QString &path)
{
    // "A;B;C" is cut at 3 and gives "A;B". ";A" has its separator at 0 and "A" has none (-1), so
    // both give the empty path.
    const qsizetype cut = path.lastIndexOf(QLatin1Char(';'));
    return cut > 0 ? path.left(cut) : QString();
}

AssetPtr<MetaDataAsset> nodeByPath(const QString &path, DbIndex db)
{
    // The parent of a topmost node thus comes back as null, and the callers go on without one or
    // look for it by id.
    if (path.isEmpty())
        return AssetPtr<MetaDataAsset>();
    return AssetPtr<MetaDataAsset>(AssetManager::instance().getAsset(MString(path), "metadata", DbID(db, 0)));
}

} // namespace

// The run looks its row up by path and database, so both are in place before it can start.
MetaDataAsset::MetaDataAsset(const MString &path, DbIndex db) : IoAsset(BaseAssetPtr(), Asset::s_allocator), m_path(path)
{
    setDatabase(db);
    m_row.setPath(path);
}

MetaDataAsset::~MetaDataAsset() = default;

MString MetaDataAsset::pathFromID(const DbID &id)
{
    MetaTableItem row;
    row.setID(id);
    // Asks the table directly, so no asset has to be loaded for it; an id without a row gives an
    // empty path.
    if (!metaTable().getItem(row, id.database())) {
        qDebug() << "Couldn't get meta data path from ID: " << id;
        return MString();
    }
    return row.getPath();
}

// --- the run ------------------------------------------------------------------------------------

TMReturnStatus MetaDataAsset::run()
{
    assertWorker();
    // An empty optional means "go on to the next step"; a status ends this run, either finished or
    // waiting. After a wait the run starts here again, and m_load lets it pass the steps already
    // done.
    if (std::optional<TMReturnStatus> ended = loadOrCreateRow())
        return *ended;
    if (std::optional<TMReturnStatus> ended = linkToParent())
        return *ended;
    touch();
    return complete(0);
}

// True tells the caller to return status at once: it holds either the wait for the parent or, when
// the parent failed to load, this node's own completion with error 1. False means the parent has
// loaded without error.
bool MetaDataAsset::mustEndForParent(const AssetPtr<MetaDataAsset> &parent, TMReturnStatus &status)
{
    int error = 0;
    if (mustWaitFor(BaseAssetPtr(parent), status, error))
        return true;
    if (error == 0)
        return false;
    qDebug().noquote() << "MetaDataAsset: the parent node of" << m_path.qstring() << "did not load, error" << error;
    status = complete(1);
    return true;
}

std::optional<TMReturnStatus> MetaDataAsset::loadOrCreateRow()
{
    bool create = false;
    MetaTableItem wanted;
    AssetPtr<MetaDataAsset> parent;
    {
        // What the step needs is copied under the mutex, and the table work below runs without it,
        // so readers of this node are not held up by the database.
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (m_load != Load::Row)
            return std::nullopt;
        create = m_create;
        wanted = m_row;
        parent = m_parentNode;
    }
    M_ASSERT(database() != 0, "Need a database in metadataasset::run");
    if (m_path.isEmpty())
        return complete(1);

    // The row is looked up even when creation was asked for: a node stored meanwhile is loaded
    // instead of being added a second time, and m_created stays false for it.
    MetaTableItem row;
    row.setPath(m_path);
    if (metaTable().getItem(row, database())) {
        // Their failures leave no children or no count; the node itself is there.
        metaTable().getChildren(row);
        metaTable().getPopulatedChildren(row);
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_row = row;
        setID(row.getID());
        m_load = Load::Parent;
        m_created = false;
        return std::nullopt;
    }
    // A missing row that was not to be created ends with 3, which sets it apart from the 1 of the
    // other failures.
    if (!create)
        return complete(3);

    if (parent.isNull())
        parent = nodeByPath(parentPathOf(m_path.qstring()), database());
    // The parent's ID() is null until that node is valid, so the wait has to come before
    // setParent. If the run ends here, m_load is still Row and the next run repeats the look-up
    // above.
    if (!parent.isNull()) {
        TMReturnStatus status(TmTask::Complete, nullptr);
        if (mustEndForParent(parent, status))
            return status;
        row.setParent(parent->ID());
    }
    row.setType(wanted.getType());
    row.setPrivate(wanted.getPrivate());
    if (!metaTable().addItem(row, database())) {
        qDebug().noquote() << "MetaDataAsset: the node" << m_path.qstring() << "could not be stored";
        return complete(1);
    }
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_row = row;
    setID(row.getID());
    m_parentNode = parent;
    m_load = Load::Parent;
    // Tells linkToParent, in this run or a later one, that the parent has yet to hear of its new
    // child.
    m_created = true;
    return std::nullopt;
}

std::optional<TMReturnStatus> MetaDataAsset::linkToParent()
{
    MetaTableItem row;
    AssetPtr<MetaDataAsset> parent;
    bool created = false;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (m_load == Load::Done)
            return std::nullopt;
        row = m_row;
        parent = m_parentNode;
        created = m_created;
    }
    // A row without a valid parent id has nothing to link and goes straight to Done.
    if (row.getParent().isValid()) {
        if (parent.isNull()) {
            // By path first; the parent id in the row serves when the path has no name above it or
            // that look-up finds nothing.
            parent = nodeByPath(parentPathOf(m_path.qstring()), database());
            if (parent.isNull())
                parent = AssetPtr<MetaDataAsset>(AssetManager::instance().getAsset(row.getParent(), ""));
            if (parent.isNull()) {
                qDebug() << "MetaDataAsset couldn't find its parent " << row.getParent();
                qDebug().noquote() << "MetaTableItem" << row.getID().id() << row.getPath().qstring()
                                   << row.getValue().qstring() << row.getType().qstring();
                return complete(1);
            }
            QMutexLocker<AssetMutex> locker(assetMutex());
            m_parentNode = parent;
        }
        // A loaded node needs just the pointer to its parent, so it does not wait. A created one
        // must enter the parent's child list, and the parent's own load replaces its whole m_row,
        // so the child is added after that load is over.
        if (created) {
            TMReturnStatus status(TmTask::Complete, nullptr);
            if (mustEndForParent(parent, status))
                return status;
            MetaChildItem child;
            child.setID(row.getID());
            child.setName(row.getLastNameInPath());
            child.setType(row.getType());
            child.setVersionCount(row.getVersionCount());
            parent->addChild(child, true);
        }
    }
    {
        // Validity comes last, together with Done: until here ID() and type() give empty values,
        // so a node whose parent link failed is not taken for a usable one. m_created survives a
        // wait for the parent because it is cleared no earlier than this.
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_load = Load::Done;
        m_created = false;
        m_valid = true;
    }
    AssetManager::instance().addToIDList(this);
    return std::nullopt;
}

bool MetaDataAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

// --- identity -----------------------------------------------------------------------------------

DbID MetaDataAsset::ID()
{
    // m_row may hold the id before the node is linked; it is held back until then.
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid ? m_row.getID() : DbID();
}

MString MetaDataAsset::name() const
{
    // "A;B;C" gives "C"; a path without a separator is its own name.
    return MString(m_path.qstring().section(QLatin1Char(';'), -1));
}

MString MetaDataAsset::type()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid ? m_row.getType() : MString();
}

int MetaDataAsset::versionCount()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_row.getVersionCount();
}

AssetPtr<MetaDataAsset> MetaDataAsset::parentNode()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_parentNode;
}

void MetaDataAsset::setParentNode(const AssetPtr<MetaDataAsset> &parent)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_parentNode = parent;
}

void MetaDataAsset::setCreate(const MString &type, bool isPrivate)
{
    // Setting m_load back to Row makes the next run go through the look-up again after an earlier
    // one ended without a row. The type and privacy set here are copied into the new row if it has
    // to be stored.
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_create = true;
    m_load = Load::Row;
    m_row.setType(type);
    m_row.setPrivate(isPrivate);
}

// --- changes ------------------------------------------------------------------------------------

bool MetaDataAsset::setType(const MString &type)
{
    M_ASSERT(valid(), "Validate your assets before using them noob!");
    MetaTableItem row;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (m_row.getType() == type)
            return true;
        row = m_row;
    }
    row.setType(type);
    if (!metaTable().updateItem(row))
        return false;
    // The mutex was free during the table update, so just the type is set: writing the whole copy
    // back would undo a count or child changed meanwhile. A failed update leaves the old type in
    // place.
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_row.setType(type);
    return true;
}

// The list is both input and result: on success it holds the rows without the implied ones, each
// with this node as parent and with what the table filled in.
bool MetaDataAsset::addVersions(QList<BrowseTableItem> &rows, bool notify, QList<BrowseTableItem> *added)
{
    DbID node;
    QString path;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_valid)
            return false;
        node = m_row.getID();
        path = m_row.getPath().qstring();
    }
    // Implied rows are derived where they are read, never stored (BrowseTable::impliedRowsSql);
    // the counts above this node hear of the others through the notices up the chain.
    rows.removeIf([](const BrowseTableItem &row) { return row.isImplied() && row.hid().isNull(); });
    if (rows.isEmpty())
        return true;
    // Rows that have a hid are filed already; the others are stored together. A rating of 0 is
    // its version's mark alone (BrowseTable::fileVersions): it stays in the list without a hid,
    // heard of and counted as the row it was.
    QList<BrowseTableItem> filed = rows;
    QList<BrowseTableItem> toStore;
    QList<qsizetype> places;
    QList<DbID> marked;
    // The places remember where each row to store came from. With a filed row at 0 and new ones at
    // 1 and 2, toStore holds two rows and places is 1, 2, so the stored copies go back to 1 and 2
    // below and the order is kept.
    for (qsizetype i = 0; i < filed.size(); ++i) {
        if (!filed.at(i).hid().isNull())
            continue;
        if (!filed.at(i).id().isNull() && BrowseTable::isUnstoredZero(path, filed.at(i).value().qstring(), false)
            && path == QLatin1String(BrowseTable::kRatingPath)) {
            marked << filed.at(i).id();
            continue;
        }
        toStore << filed.at(i);
        places << i;
    }
    {
        BrowseTable &table = *CatalogTables::instance().browseTable();
        MSqlQuery query(node.database(), true);
        // Marks and rows are stored under one transaction, and a failure of either rolls it back.
        // The count and the notices follow the commit, so a failed store changes neither.
        query.transaction();
        if ((!marked.isEmpty() && !table.fileVersions(node.database(), marked))
            || (!toStore.isEmpty() && !table.addVersions(node, toStore))) {
            query.rollback();
            return false;
        }
        if (!query.commit())
            return false;
    }
    for (qsizetype k = 0; k < places.size(); ++k)
        filed[places.at(k)] = toStore.at(k);
    for (BrowseTableItem &row : filed)
        row.setParentID(node);
    rows = filed;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // Each row left in the list counts, stored now or not: one filed, one marked and two new
        // rows take a count of 10 to 14.
        m_row.setVersionCount(m_row.getVersionCount() + int(rows.size()));
    }
    if (added)
        *added += rows;
    if (notify)
        NotifyMetaVersionsAdded{this, versionEntries(rows)};
    return true;
}

bool MetaDataAsset::removeVersions(const QList<BrowseTableItem> &rows, bool notify, QList<BrowseTableItem> *removed)
{
    DbID node;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_valid)
            return false;
        node = m_row.getID();
    }
    // The table reports which rows it removed, and the count, the result list and the notice
    // follow that report, not the rows asked for. When none were removed, nothing is sent and the
    // call still succeeds.
    QList<BrowseTableItem> flagged;
    if (!CatalogTables::instance().browseTable()->removeRowsUnder(node, rows, flagged))
        return false;
    if (flagged.isEmpty())
        return true;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // Held at 0: a count of 2 with three rows removed gives 0, not -1.
        m_row.setVersionCount(std::max(0, m_row.getVersionCount() - int(flagged.size())));
    }
    if (removed)
        *removed += flagged;
    if (notify)
        NotifyMetaVersionsRemoved{this, versionEntries(flagged)};
    return true;
}

// Changes the child list in memory and returns the entry for the notice. The mutex is released on
// return, so the callers send the notice without holding it.
ContainerChildItem MetaDataAsset::changeChild(const MetaChildItem &child, bool added)
{
    ContainerChildItem entry;
    entry.setID(child.getID());
    entry.setName(child.getName());
    entry.setType(kVersionType);
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (added)
        m_row.addChild(child);
    else
        m_row.removeChild(child.getID());
    entry.setParentID(m_row.getID());
    return entry;
}

void MetaDataAsset::addChild(const MetaChildItem &child, bool notify)
{
    const ContainerChildItem entry = changeChild(child, true);
    if (notify)
        NotifyMetaChildrenAdded{this, {entry}};
}

void MetaDataAsset::removeChild(const MetaChildItem &child, bool notify)
{
    const ContainerChildItem entry = changeChild(child, false);
    if (notify)
        NotifyMetaChildrenRemoved{this, {entry}};
}

QList<MetaChildItem> MetaDataAsset::childEntries()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_row.children().values();
}

bool MetaDataAsset::notifyVersionsAdded(const QList<BrowseTableItem> &rows)
{
    return notifyVersions(rows, true);
}

bool MetaDataAsset::notifyVersionsRemoved(const QList<BrowseTableItem> &rows)
{
    return notifyVersions(rows, false);
}

bool MetaDataAsset::notifyVersions(const QList<BrowseTableItem> &rows, bool added)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        const int step = int(rows.size());
        // Only this node's own count moves here; the ancestors below get the notice without a
        // change to their counts. Removing three from a count of 2 gives 0.
        m_row.setVersionCount(std::max(0, m_row.getVersionCount() + (added ? step : -step)));
    }
    const QList<ContainerChildItem> entries = versionEntries(rows);
    const auto post = [&](MetaDataAsset *node) {
        if (added)
            NotifyMetaVersionsAdded{node, entries};
        else
            NotifyMetaVersionsRemoved{node, entries};
    };
    post(this);
    // Iteratively up the chain: each ancestor is valid before its own parent is asked for.
    for (AssetPtr<MetaDataAsset> up = parentNode(); !up.isNull(); up = up->parentNode()) {
        if (!up->valid()) {
            AutoUser user;
            if (up->waitBlock(user) != 0)
                return false;
        }
        post(up.get());
    }
    return true;
}

// --- the program's node store -------------------------------------------------------------------

bool MetaDataNodes::load(const QString &path, DbIndex db, MetaTableItem &node)
{
    MetaTableItem found;
    // A separate item is filled so that the caller's node stays untouched when there is no row.
    found.setPath(MString(path));
    if (!metaTable().getItem(found, db))
        return false;
    node = found;
    return true;
}

bool MetaDataNodes::create(const MetaTableItem &parent, MetaTableItem &node)
{
    node.setParent(parent.getID());
    const DbIndex db = parent.getID().database();
    // While queries are held, the row is written directly instead of waiting for the node's run.
    if (HeldQueries::count() != 0)
        return metaTable().addItem(node, db);
    const AssetPtr<MetaDataAsset> asset = nodeByPath(node.getPath().qstring(), db);
    const AssetPtr<MetaDataAsset> parentAsset = nodeByPath(parent.getPath().qstring(), db);
    if (asset.isNull() || parentAsset.isNull())
        return metaTable().addItem(node, db);
    {
        // This first wait runs without a create request, so an error is the expected outcome for a
        // new node and leads on to the creation below.
        AutoUser user;
        // A node that is there (made meanwhile) is taken when its row is live.
        if (asset->waitBlock(user) == 0)
            return load(node.getPath().qstring(), db, node);
    }
    // Parent and create request are both set before the second wait, since the run that it waits
    // for reads them.
    asset->setParentNode(parentAsset);
    asset->setCreate(node.getType(), node.getPrivate());
    AutoUser user;
    if (asset->waitBlock(user) != 0)
        return false;
    // The id is readable now because a wait without error leaves the asset valid.
    node.setID(asset->ID());
    node.setValue(asset->name());
    return true;
}

bool MetaDataNodes::addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows)
{
    const AssetPtr<MetaDataAsset> asset = nodeByPath(node.getPath().qstring(), node.getID().database());
    // A valid node takes the rows through its asset, so that its count and its notices follow.
    // Otherwise the rows go to the table alone, and no count or notice is touched from here.
    if (!asset.isNull() && asset->valid())
        return asset->addVersions(rows, true, nullptr);
    return CatalogTables::instance().browseTable()->addVersions(node.getID(), rows);
}
