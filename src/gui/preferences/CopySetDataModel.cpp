/*
 * Presents the page's list of records as a flat table of two columns. Each index carries its
 * record's pointer, while its row is the record's position in the list. The model does not change
 * the list itself: the page does so between the begin and end calls. Only the key can be edited in
 * place, and setData settles a conflict with another holder before it writes the key to the
 * record.
 */
#include "CopySetDataModel.h"

#include "CopySetData.h"
#include "CopySetDataController.h"
#include "ShortcutSettingsModel.h"

#include <QKeySequence>

CopySetDataModel::CopySetDataModel(CopySetDataController *store) : m_store(store) {}

// The pointer is valid only as long as the record lives, so a record must leave the model before
// it is deleted.
CopySetData *CopySetDataModel::recordOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<CopySetData *>(index.internalPointer()) : nullptr;
}

QModelIndex CopySetDataModel::index(int row, int column, const QModelIndex &parent) const
{
    // A valid parent gives no index, since rows have no children in this flat table.
    if (parent.isValid() || !m_list || row < 0 || row >= m_list->size() || column < 0 || column >= 2)
        return QModelIndex();
    CopySetData *data = m_list->at(row);
    return data ? createIndex(row, column, data) : QModelIndex();
}

QModelIndex CopySetDataModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int CopySetDataModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return int(m_list->size());
}

int CopySetDataModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant CopySetDataModel::data(const QModelIndex &index, int role) const
{
    const CopySetData *data = recordOf(index);
    if (!data || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole))
        return QVariant();
    if (index.column() == 0)
        return data->displayName();
    // The key goes out as a QKeySequence, whereas setData expects its portable text back.
    if (index.column() == 1)
        return data->hotkey();
    return QVariant();
}

QVariant CopySetDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Name");
    if (section == 1)
        return tr("Shortcut");
    return QVariant();
}

Qt::ItemFlags CopySetDataModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 1)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
    // A name can be neither selected nor edited in place; the page changes it through its dialog.
    return Qt::ItemIsEnabled;
}

bool CopySetDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    CopySetData *data = recordOf(index);
    if (!data || role != Qt::EditRole || index.column() != 1)
        return false;
    const QKeySequence key(value.toString(), QKeySequence::PortableText);
    const ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    QString holder;
    const bool taken = !key.isEmpty() && window.hotkeyInUse && window.hotkeyInUse(key, holder, nullptr);
    if (taken) {
        // If the user declines, neither the holder nor this record has been changed yet.
        if (!askToTakeKeyFrom(holder))
            return false;
        ShortcutSettingsModel *live = window.liveShortcuts ? window.liveShortcuts() : nullptr;
        // The bar tells copy-set names from action names: "CopySet|Web" is not passed to the
        // shortcuts model, a name without a bar is.
        if (!holder.contains(u'|') && live)
            live->setKeyforAction(holder, QKeySequence());
    }
    if (m_store)
        m_store->setItemHotkey(data, key);
    else
        data->hotkey(key);
    // The signal needs its class name because this class's own dataChanged(first, last) hides it.
    emit QAbstractItemModel::dataChanged(index, index);
    return true;
}

int CopySetDataModel::row(const CopySetData *data) const
{
    // A record that is not in the list gives -1, as does a missing list.
    return m_list ? int(m_list->indexOf(const_cast<CopySetData *>(data))) : -1;
}

QModelIndex CopySetDataModel::createModelIndex(CopySetData *data) const
{
    const int at = data ? row(data) : -1;
    return at < 0 ? QModelIndex() : createIndex(at, 0, data);
}

void CopySetDataModel::dataChanged(CopySetData *first, CopySetData *last)
{
    const int from = first ? row(first) : -1;
    const int to = last ? row(last) : -1;
    // A record that is null or not in the list has no row to report, so everything is read anew;
    // views lose their selection then.
    if (from < 0 || to < 0) {
        beginResetModel();
        endResetModel();
        return;
    }
    emit QAbstractItemModel::dataChanged(index(from, 0), index(to, 0));
    emit QAbstractItemModel::dataChanged(index(from, 1), index(to, 1));
}

// Call it while the record is still in the list, since its row is looked up there.
void CopySetDataModel::beginRemove(CopySetData *data)
{
    const int at = row(data);
    beginRemoveRows(QModelIndex(), at, at);
}

// A null parent gives an invalid index, which stands for the top level where all the rows are.
void CopySetDataModel::beginInsert(CopySetData *parent, int first, int last)
{
    beginInsertRows(createModelIndex(parent), first, last);
}
