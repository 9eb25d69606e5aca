/*
 * Puts the node tree behind Qt's model calls: an index stores a raw node pointer, and each query
 * casts it back and asks the node. Row requests go through the nodes' child() and childCount(), so
 * a view that expands or searches drives the reading of folders. hasChildren also leaves the image
 * flag on the node, and the font role later reads it to choose bold. The selection model works one
 * layer up, on proxy indexes, and must map them to source indexes before it can reach a node.
 */
#include "DBModel.h"

#include "CatalogueFolderCommands.h"
#include "Commander.h"
#include "ContainerDbIDMime.h"
#include "DBItem.h"
#include "DBView.h"
#include "DbManager.h"
#include "Globals.h"
#include "PathAsset.h"

#include <QDataStream>
#include <QIcon>
#include <QSortFilterProxyModel>

namespace {

// The three row icons, read once for every tree of the run.
struct RowIcons
{
    QIcon catalog;
    QIcon reference;
    QIcon folder;
};

// Built on the first call and kept for the process, so the home directory is the one known at that
// moment. With no globals the paths start at "/images".
const RowIcons &rowIcons()
{
    static const RowIcons icons = [] {
        const QString home = globals ? globals->getSystemHome().qstring() : QString();
        return RowIcons{QIcon(home + QStringLiteral("/images/database.svg")),
                        QIcon(home + QStringLiteral("/images/folder-managed.svg")),
                        QIcon(home + QStringLiteral("/images/folder.svg"))};
    }();
    return icons;
}

// Whether two selections hold the same indexes, however their ranges are cut and ordered.
bool sameIndexes(const QItemSelection &a, const QItemSelection &b)
{
    // indexes() expands the ranges into single cells. Once sorted, rows 1-3 in one range equal
    // rows 3 and 1-2 in two.
    QModelIndexList first = a.indexes();
    QModelIndexList second = b.indexes();
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    return first == second;
}

} // namespace

DBModel::DBModel(QObject *parent) : QAbstractItemModel(parent)
{
    // m_root is still null while the root node is being constructed, so rootItem() gives null to
    // anything called from there.
    m_root = new RootDBItem(this);
}

DBModel::~DBModel()
{
    // The nodes keep a pointer to this model, so they are deleted in the body, while the base
    // class still works.
    delete m_root;
}

void DBModel::setFont(const QFont &font)
{
    // The bold font is always derived from the normal one. No change signal is emitted here.
    m_normalFont = font;
    m_boldFont = font;
    m_boldFont.setBold(true);
}

QModelIndex DBModel::indexOfItem(DBItem *item) const
{
    if (!item || !item->parent())
        return QModelIndex();
    const int row = item->parent()->childIndex(item);
    // childIndex is negative when the parent no longer lists the node, and such a node gets an
    // invalid index.
    return row < 0 ? QModelIndex() : createIndex(row, 0, item);
}

QModelIndex DBModel::parentFromItem(DBItem *item) const
{
    // Top rows must report an invalid parent, since the root has no index in Qt's terms.
    if (!item || !item->parent() || item->parent() == m_root)
        return QModelIndex();
    return indexOfItem(item->parent());
}

QModelIndex DBModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0)
        return QModelIndex();
    DBItem *node = parent.isValid() ? itemOf(parent) : m_root;
    DBItem *child = node->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DBModel::parent(const QModelIndex &index) const
{
    return index.isValid() ? parentFromItem(itemOf(index)) : QModelIndex();
}

int DBModel::rowCount(const QModelIndex &parent) const
{
    // Qt's convention is that only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return (parent.isValid() ? itemOf(parent) : m_root)->childCount();
}

int DBModel::columnCount(const QModelIndex &) const
{
    // One column always: a row whose container is still being read shows no text until it comes.
    return 1;
}

// Answers from the container's child map without making child nodes, so drawing an expand arrow
// does not read the level below.
bool DBModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_root->childCount() > 0;
    if (parent.column() > 0)
        return false;
    DBItem *node = itemOf(parent);
    const AssetPtr<ContainerAsset> &container = node->containerAsset();
    if (!container)
        return false;
    bool folderSeen = false;
    bool imageSeen = false;
    {
        QMutexLocker<AssetMutex> locker(container->assetMutex());
        for (const ContainerChildItem &entry : std::as_const(container->childItemMap())) {
            // A stack is a container entry but not a row, so it counts as an image. A folder with
            // two stacks and no sub-folder gives false here and sets the image flag.
            if (entry.type() == DBItem::kContainerType && !entry.isStack())
                folderSeen = true;
            else if (entry.type() == DBItem::kContainerType || entry.type() == DBItem::kVersionType)
                imageSeen = true;
            // Stopping earlier, at the first folder, would leave the image flag wrong for a mixed
            // folder.
            if (folderSeen && imageSeen)
                break;
        }
    }
    node->setHasImages(imageSeen);
    return folderSeen;
}

QVariant DBModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    DBItem *node = itemOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->data(index.column());
    case Qt::DecorationRole: {
        const RowIcons &icons = rowIcons();
        // An index without a parent is a catalogue's top row, whatever its container.
        if (!index.parent().isValid())
            return icons.catalog;
        return node->isReference() ? icons.reference : icons.folder;
    }
    case Qt::ToolTipRole:
        if (node->isCatalogRoot())
            return DbManager::instance()->spec(node->getID().database()).url().qstring();
        return QString();
    case Qt::FontRole:
        return node->hasImages() && !node->isEmpty() ? m_boldFont : m_normalFont;
    default:
        return QVariant();
    }
}

bool DBModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return true;
    if (!index.isValid())
        return false;
    DBItem *node = itemOf(index);
    const MString name(value.toString());
    DBRenameFolderCommand *command = nullptr;
    try {
        // The constructor can throw an int, and then nothing has been pushed and the edit is
        // refused.
        command = new DBRenameFolderCommand(node->getID(), name);
    } catch (int) {
        return false;
    }
    if (!Commander::the()->push(command))
        return false;
    // The row shows the new name whether or not a tree is installed for the command to tell.
    PathReadLocker lock(PathAsset::rwLock());
    // setItemData requires the caller to hold the path lock for reading, hence the lock above.
    node->setItemData(BaseAssetPtr(node->containerAsset()), 0);
    return true;
}

QVariant DBModel::headerData(int, Qt::Orientation, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QStringLiteral("Name");
    return QVariant();
}

Qt::ItemFlags DBModel::flags(const QModelIndex &index) const
{
    // The root is no row: Qt's item models give it no flags but the drop flag, and nothing may be
    // dropped on the empty area below the rows.
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags movable = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    DBItem *node = itemOf(index);
    // Reference folders and catalogue top rows can be selected, dragged and dropped on, but not
    // renamed.
    if (node->isReference() || !index.parent().isValid())
        return movable;
    return movable | Qt::ItemIsEditable;
}

QMimeData *DBModel::mimeData(const QModelIndexList &indexes) const
{
    QList<DbID> ids;
    for (const QModelIndex &index : indexes)
        if (index.isValid())
            ids << itemOf(index)->getID();
    // The payload carries two formats: the catalogue ids, and Qt's own item list, which has to be
    // written by hand because this override replaces the base version that would add it.
    auto *mime = new ContainerDbIDMime(ids);
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    encodeData(indexes, stream);
    mime->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), encoded);
    return mime;
}

bool DBModel::dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &)
{
    // The tree's own drop handler takes both payloads, with its checks; a drop that reaches the
    // model past them (another view's) would run a move nobody checked, so none is done.
    return false;
}

void DBModel::itemChanged(DBItem *item)
{
    if (!item)
        return;
    // dataChanged needs the node's index, rebuilt from its parent and current row. A node its
    // parent does not list is ignored.
    const QModelIndex parent = parentFromItem(item);
    const int row = item->parent() ? item->parent()->childIndex(item) : 0;
    if (row < 0)
        return;
    const QModelIndex changed = index(row, 0, parent);
    if (changed.isValid())
        emit dataChanged(changed, changed);
}

QModelIndex DBModel::findID(const DbID &id, const QModelIndex &parent)
{
    // The start node itself is tested first. A miss walks the whole subtree, and rowCount reads
    // every folder on the way, so loadedItem is the cheap choice when unread rows do not matter.
    if (parent.isValid() && itemOf(parent)->getID() == id)
        return parent;
    const int rows = rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex found = findID(id, index(row, 0, parent));
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

DBItem *DBModel::loadedItem(const DbID &id) const
{
    // Breadth first: children join the end of the queue, so upper levels are tested before deeper
    // ones. The root itself is never a result.
    QList<DBItem *> pending = m_root->loadedChildren();
    while (!pending.isEmpty()) {
        DBItem *node = pending.takeFirst();
        if (node->getID() == id)
            return node;
        pending << node->loadedChildren();
    }
    return nullptr;
}

DBSelectionModel::DBSelectionModel(QSortFilterProxyModel *proxy, DBView *view)
    : QItemSelectionModel(proxy), m_view(view)
{
}

void DBSelectionModel::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    // A drag's running selection (Current) is passed on as it is: its extent may shrink back.
    if (!(command & QItemSelectionModel::Current)) {
        // Works out the result in advance. With Clear the merge starts from nothing, so
        // clear-and-select of A while only A is selected predicts {A}, equals the present
        // selection and stops here.
        QItemSelection predicted = (command & QItemSelectionModel::Clear) ? QItemSelection() : this->selection();
        predicted.merge(selection, command);
        if (sameIndexes(predicted, this->selection()))
            return;
    }
    // While the tree puts back what a rebuild took (its signals blocked) nobody is told: the
    // selection ends as it was.
    ContainerSelectionListener *controller = m_view && !signalsBlocked() ? m_view->selectionController() : nullptr;
    // A non-null controller implies a non-null m_view, which the calls below rely on.
    if (controller)
        controller->containerSelectionAboutToChange(m_view);
    QItemSelectionModel::select(selection, command);
    if (controller) {
        controller->containerSelectionChanged(m_view, m_view->isAddingSelection());
        // The adding flag serves one reported change, so it is reset only after the controller has
        // been given it.
        m_view->setAddingSelection(false);
    }
}

QList<DbID> DBSelectionModel::getSelectedDbIDs() const
{
    QList<DbID> ids;
    const QSortFilterProxyModel *proxy = m_view ? m_view->proxyModel() : nullptr;
    for (const QModelIndex &index : selection().indexes()) {
        // The selection holds proxy indexes, whose internal pointer is not a node. An index that
        // maps to nothing yields a null node and is skipped.
        const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
        if (DBItem *node = DBModel::itemOf(source))
            ids << node->getID();
    }
    return ids;
}
