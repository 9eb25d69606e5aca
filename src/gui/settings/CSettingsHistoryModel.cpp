/*
 * Presents the controller's rows to a view, with each index carrying its CHistoryItem as internal
 * pointer. Those pointers die whenever the controller rebuilds its rows, so dataChanged must
 * follow each rebuild to make the view drop its old indexes.
 */
#include "CSettingsHistoryModel.h"

#include "CHistoryItem.h"
#include "CSettingsHistoryController.h"

CSettingsHistoryModel::CSettingsHistoryModel(CSettingsHistoryController *controller) : m_controller(controller) {}

QModelIndex CSettingsHistoryModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks row and column against rowCount and columnCount, so out-of-range requests
    // stop here.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CHistoryItem *item = parent.isValid() ? static_cast<CHistoryItem *>(parent.internalPointer())
                                          : m_controller->getRootItem();
    CHistoryItem *child = item ? item->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CSettingsHistoryModel::parent(const QModelIndex &) const
{
    // Every row is at the top level, because the invisible root has no index.
    return QModelIndex();
}

int CSettingsHistoryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    // A flat list: the rows have no children of their own.
    if (parent.isValid())
        return static_cast<CHistoryItem *>(parent.internalPointer())->childCount();
    const CHistoryItem *root = m_controller->getRootItem();
    return root ? root->childCount() : 0;
}

int CSettingsHistoryModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CSettingsHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0 || role != Qt::DisplayRole)
        return QVariant();
    return static_cast<CHistoryItem *>(index.internalPointer())->text();
}

Qt::ItemFlags CSettingsHistoryModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant CSettingsHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("History");
    return QVariant();
}

QModelIndex CSettingsHistoryModel::createModelIndex(CHistoryItem *item) const
{
    // Null and the root both map to the invalid index, which is how a model denotes its root.
    if (!item || !item->parent())
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

// Hides the base class signal of the same name. The reset also clears the view's selection and
// current row, so the widget has to set them again afterwards.
void CSettingsHistoryModel::dataChanged(CHistoryItem *, CHistoryItem *)
{
    beginResetModel();
    endResetModel();
}
