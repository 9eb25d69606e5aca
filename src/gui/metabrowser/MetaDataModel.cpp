/*
 * Turns the results of a counting pass into rows, signals and index lookups for a tree view. A
 * pass arrives in assetComplete, updateTree stores a copy of the results and walks the keys
 * through the root item, and the items note their changes on the way. Those notes are sent out as
 * a few merged signals before outdated items are removed, an order the raw pointers in m_changed
 * depend on. The view steers what is counted by activating and deactivating branches, which adds
 * their paths to the counting asset or takes them out.
 */
#include "MetaDataModel.h"

#include "BrowseItem.h"
#include "NContainerAsset.h"
#include "RefinementStrings.h"
#include "TMWaitList.h"

// With Counting::Scripted both asset pointers stay null, which is why the other methods test them
// before use.
MetaDataModel::MetaDataModel(QObject *parent, Counting counting) : QAbstractItemModel(parent)
{
    if (counting == Counting::Live) {
        m_counting = AssetPtr<MetaCountingAsset>(new MetaCountingAsset);
        addAsset(m_counting, 0);
        m_container = AssetPtr<NContainerAsset>(new NContainerAsset);
        addAsset(m_container, 0);
        // Every version of every mounted catalog, until the panel says otherwise.
        m_container->initialize(RefinementStrings(), QList<quint64>());
        // The container is initialized first, so the counting asset never gets one without a range
        // of versions.
        m_counting->setContainer(m_container);
    }
    createRootItem();
}

MetaDataModel::~MetaDataModel()
{
    // The items hold a pointer to this model, so they go while its other members still exist; left
    // to the member destruction they would outlive the results and the change list.
    m_root.reset();
    if (!m_counting.isNull())
        removeAsset(m_counting);
    if (!m_container.isNull())
        removeAsset(m_container);
}

void MetaDataModel::createRootItem()
{
    m_root = std::make_unique<BrowseItem>(QString(), nullptr, this);
    if (m_counting.isNull())
        return;
    // The top-level branches are counted from the start.
    m_counting->addPath(QString());
    m_counting->waitRedispatch()->lock()->unlock();
}

BrowseItem *MetaDataModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<BrowseItem *>(index.internalPointer()) : nullptr;
}

QModelIndex MetaDataModel::index(int row, int column, const QModelIndex &parent) const
{
    const BrowseItem *above = parent.isValid() ? itemOf(parent) : m_root.get();
    if (column != 0 || !above)
        return QModelIndex();
    BrowseItem *child = above->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

// For ";Rating;3" the walk starts at the root, whose path is empty, goes to ";Rating" (7
// characters, shorter than 9) and then to ";Rating;3", where the lengths are equal and the loop
// ends.
QModelIndex MetaDataModel::index(const QString &fullPath) const
{
    // The names are those the tree was built with: below an IPTC field a value keeps its ";".
    const BrowseItem *item = m_root.get();
    QModelIndex found;
    while (item && fullPath.size() > item->fullPath().size()) {
        // The character after an item's path must be ";", so that ";Rating" is not taken for an
        // ancestor of ";Ratings;3". The root is exempt, its empty path having no separator to
        // check. The loop condition keeps at() within the string.
        if (!fullPath.startsWith(item->fullPath()) || (item != m_root.get() && fullPath.at(item->fullPath().size()) != u';'))
            return QModelIndex();
        const QString name = item->nextName(fullPath);
        BrowseItem *child = item->childNamed(name);
        if (!child)
            return QModelIndex();
        found = createIndex(item->rowOf(child), 0, child);
        item = child;
    }
    // For an empty path the loop does not run: the root matches, and found is still the invalid
    // index that stands for it.
    return item && item->fullPath() == fullPath ? found : QModelIndex();
}

QModelIndex MetaDataModel::parent(const QModelIndex &index) const
{
    const BrowseItem *item = itemOf(index);
    BrowseItem *above = item ? item->parent() : nullptr;
    // The root item is never handed out as an index; its children report an invalid parent, as Qt
    // expects of top-level rows.
    if (!above || above == m_root.get())
        return QModelIndex();
    return createIndex(above->row(), 0, above);
}

int MetaDataModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children. An invalid index has column -1 and so passes on to the root.
    if (parent.column() > 0)
        return 0;
    const BrowseItem *item = parent.isValid() ? itemOf(parent) : m_root.get();
    return item ? item->childCount() : 0;
}

int MetaDataModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool MetaDataModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return true;
    if (parent.column() > 0)
        return false;
    const BrowseItem *item = itemOf(parent);
    return item && (item->childCount() > 0 || item->countedChildren());
}

QVariant MetaDataModel::data(const QModelIndex &index, int role) const
{
    const BrowseItem *item = itemOf(index);
    if (!item)
        return QVariant();
    if (role == Qt::DisplayRole)
        return item->displayName();
    if (role == Qt::UserRole)
        return item->type();
    return QVariant();
}

QVariant MetaDataModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Name");
    return QVariant();
}

Qt::ItemFlags MetaDataModel::flags(const QModelIndex &index) const
{
    // The root takes nothing: Qt's views expect no flags of an invalid index.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void MetaDataModel::assetComplete(const BaseAssetPtr &asset, int)
{
    // The container is registered with this model as well, so the asset is compared and only the
    // counting asset's completion updates the tree.
    if (!m_counting.isNull() && asset == m_counting.get())
        updateTree();
}

void MetaDataModel::updateTree()
{
    if (!m_counting.isNull())
        updateTree(m_counting->results());
}

void MetaDataModel::updateTree(const MetaCountingAsset::Results &results)
{
    // Stored before the walk, because typeOf answers from m_results and must already speak of this
    // pass while the items are updated. The same holds for the number update() returns.
    m_results = results;
    ++m_update;
    for (const auto &[key, count] : m_results.counts.asKeyValueRange()) {
        // Every key but the root's begins with ";"; a catalog's odd path must not derail the walk.
        if (!key.isEmpty() && !key.startsWith(u';'))
            continue;
        // A key missing from hasChildren gives false, so the item shows no expander unless it
        // holds rows.
        m_root->updateItem(key, count, m_results.hasChildren.value(key));
    }
    // Must precede clearOldItems: m_changed holds plain pointers, and an item removed first would
    // be dereferenced afterwards. Removal would also shift the rows being reported.
    reportChanges();
    m_root->clearOldItems();
}

void MetaDataModel::noteChanged(BrowseItem *item, bool layout)
{
    m_changed << item;
    m_layoutChanged = m_layoutChanged || layout;
}

void MetaDataModel::reportChanges()
{
    // One signal per parent: a view answers each single row's change by measuring every row of a
    // column that fits its contents, so ten thousand of them took minutes.
    QMap<BrowseItem *, std::pair<int, int>> rows;
    // Changed rows 4, 2 and 7 of one parent grow from {4, 4} to {2, 4} to {2, 7}: one signal
    // covers rows 2 to 7, unchanged ones included. The rows are read here, after the walk's
    // insertions, so they are the final positions.
    for (BrowseItem *item : std::as_const(m_changed)) {
        const int row = item->row();
        auto found = rows.find(item->parent());
        if (found == rows.end())
            rows.insert(item->parent(), {row, row});
        else
            *found = {std::min(found->first, row), std::max(found->second, row)};
    }
    // Taken and cleared before anything is emitted, so a change noted by a receiver of these
    // signals is kept for the next report instead of being wiped.
    const bool layout = m_layoutChanged;
    m_changed.clear();
    m_layoutChanged = false;
    for (const auto &[parent, range] : rows.asKeyValueRange()) {
        BrowseItem *first = parent->child(range.first);
        BrowseItem *last = parent->child(range.second);
        emit dataChanged(createIndex(range.first, 0, first), createIndex(range.second, 0, last));
    }
    // No row moves here; the pair makes views lay out again and ask hasChildren anew, which
    // dataChanged alone does not promise.
    if (layout) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

void MetaDataModel::activateIndex(const QModelIndex &index)
{
    // An invalid index is ignored rather than taken for the root, whose path createRootItem
    // already added.
    if (const BrowseItem *item = itemOf(index); item && !m_counting.isNull())
        m_counting->addPath(item->fullPath());
}

void MetaDataModel::deactivateIndex(const QModelIndex &index)
{
    if (const BrowseItem *item = itemOf(index); item && !m_counting.isNull())
        m_counting->removePath(item->fullPath());
}
