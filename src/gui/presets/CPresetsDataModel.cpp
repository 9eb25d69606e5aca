/*
 * Presents the controller's preset tree to Qt views in two columns, the name and the menu check
 * box. Reads go straight to the items, while edits and drops are passed to the controller, which
 * changes the disk and the tree. Each begin and end pair must enclose the matching change of the
 * tree, because the indexes refer to its items directly. The model owns the controller and deletes
 * it.
 */
#include "CPresetsDataModel.h"

#include "CPresetsController.h"
#include "CPresetsItem.h"
#include "Globals.h"

#include <QMimeData>
#include <QUrl>

CPresetsDataModel::CPresetsDataModel(CPresetsController *controller, QObject *parent)
    : ItemTreeModel<CPresetsItem>(parent), m_controller(controller)
{
    if (globals)
        m_folderIcon = QIcon(globals->getSystemHome().qstring() + QStringLiteral("/images/folder.svg"));
}

CPresetsDataModel::~CPresetsDataModel()
{
    delete m_controller;
}

CPresetsItem *CPresetsDataModel::treeRoot() const
{
    // The first call may read the presets folder from disk. A reload replaces the root, so it is
    // asked for each time and not kept here.
    return m_controller->getPresetsRoot();
}

int CPresetsDataModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant CPresetsDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const CPresetsItem *item = itemAt(index);
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return item->displayName();
        if (role == Qt::DecorationRole && item->isFolder())
            return m_folderIcon;
    } else if (index.column() == 1 && role == Qt::CheckStateRole && !item->isFolder()) {
        return item->showsInMenu() ? Qt::Checked : Qt::Unchecked;
    }
    return QVariant();
}

bool CPresetsDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    CPresetsItem *item = itemAt(index);
    if (role == Qt::EditRole && index.column() == 0) {
        m_controller->setItemName(item, value.toString());
        // The class name is needed because this class's own dataChanged, which takes items, hides
        // the inherited signal.
        emit QAbstractItemModel::dataChanged(index, index);
        return true;
    }
    if (role == Qt::CheckStateRole && index.column() == 1 && !item->isFolder()) {
        // Only a full check turns the menu entry on; a partial one counts as off.
        m_controller->setItemShowsInMenu(item, value.toInt() == Qt::Checked);
        emit QAbstractItemModel::dataChanged(index, index);
        return true;
    }
    return false;
}

Qt::ItemFlags CPresetsDataModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const CPresetsItem *item = itemAt(index);
    const bool manage = m_controller->inManageMode();
    // The check box works in and out of manage mode, which governs only the name column.
    if (index.column() == 1)
        return item->isFolder() ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    if (item->isFolder()) {
        // Folders take drops in either mode but can be selected and renamed only in manage mode.
        // Presets never get the drop flag.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
        if (manage)
            flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
        return flags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (manage)
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return flags;
}

QVariant CPresetsDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (section == 0)
            return tr("Name");
        if (section == 1)
            return tr("Show");
    }
    if (role == Qt::ToolTipRole && section == 1)
        return tr("Show in My Favorites presets Menu");
    return QVariant();
}

QStringList CPresetsDataModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions CPresetsDataModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QMimeData *CPresetsDataModel::mimeData(const QModelIndexList &indexes) const
{
    QList<const CPresetsItem *> items;
    for (const QModelIndex &index : indexes) {
        const CPresetsItem *item = index.isValid() ? itemAt(index) : nullptr;
        // A selected row supplies one index per column, so the same item can turn up twice; its
        // file must be listed once.
        if (item && !items.contains(item))
            items.append(item);
    }
    QList<QUrl> urls;
    for (const CPresetsItem *item : std::as_const(items))
        urls.append(QUrl::fromLocalFile(item->filePath()));
    // With null data Qt starts no drag.
    if (urls.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

bool CPresetsDataModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                     const QModelIndex &parent)
{
    if (!(action & Qt::MoveAction) || !data || !data->hasUrls())
        return false;
    // The move ends in a reload that resets the model, so indexes and items obtained before it
    // must not be used afterwards.
    return m_controller->movePresets(itemAt(parent), data->urls(), row);
}

void CPresetsDataModel::dataChanged(CPresetsItem *first, CPresetsItem *last)
{
    // Without a definite range everything is announced as changed; reloadPresets passes two nulls
    // to the view in this sense.
    if (!first || !last) {
        beginResetModel();
        endResetModel();
        return;
    }
    const QModelIndex from = createModelIndex(first);
    const QModelIndex to = createModelIndex(last);
    // The root has no row of its own to announce.
    if (!from.isValid() || !to.isValid())
        return;
    emit QAbstractItemModel::dataChanged(from, to);
    // The check box column is announced separately, as the first signal spans only the column of
    // the two indexes.
    emit QAbstractItemModel::dataChanged(from.siblingAtColumn(1), to.siblingAtColumn(1));
}

void CPresetsDataModel::beginRemove(CPresetsItem *item)
{
    // This has to be called while the item is still in its parent's list, since both its parent
    // and its row are read here.
    beginRemoveRows(createModelIndex(item->parent()), item->row(), item->row());
}

void CPresetsDataModel::endRemove()
{
    endRemoveRows();
}

void CPresetsDataModel::beginInsert(CPresetsItem *parent, int first, int last)
{
    // The rows are the positions the new items will have, with last included: one item added to a
    // folder of three is announced as 3 to 3.
    beginInsertRows(createModelIndex(parent), first, last);
}

void CPresetsDataModel::endInsert()
{
    endInsertRows();
}

void CPresetsDataModel::beginReset()
{
    // Between this call and endReset the old items may already be deleted, so no index may be
    // resolved in that time.
    beginResetModel();
}

void CPresetsDataModel::endReset()
{
    endResetModel();
}
