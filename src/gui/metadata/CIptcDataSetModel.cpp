/*
 * Answers the views' questions about sets and entries in one column, and passes an edited name on
 * to the controller instead of storing it.
 */
#include "CIptcDataSetModel.h"

#include "CIptcData.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"

template class EntrySetModel<MetadataSetFamily>;

CIptcDataSetModel::CIptcDataSetModel(CIptcDataSetController *controller)
    : EntrySetModel(controller)
{
}

int CIptcDataSetModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CIptcDataSetModel::data(const QModelIndex &index, int role) const
{
    if (index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // An index carries either a set or an entry, so the two lookups are tried in turn.
    if (const CIptcDataSet *set = setOf(index))
        return set->name();
    if (const CIptcData *field = fieldOf(index))
        return field->displayName();
    return QVariant();
}

bool CIptcDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    CIptcDataSet *set = setOf(index);
    if (!set || index.column() != 0 || role != Qt::EditRole)
        return false;
    // No dataChanged is emitted here: the controller's setItemName tells the model once the new
    // name is in the set.
    m_controller->setName(set, value.toString());
    return true;
}

QVariant CIptcDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return tr("Metadata Sets");
    return QVariant();
}
