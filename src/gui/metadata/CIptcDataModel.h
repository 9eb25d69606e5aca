#pragma once

#include "NodeTreeModel.h"

#include <QSortFilterProxyModel>

class CIptcData;
class CIptcDataController;

// The metadata field tree as a one-column item model headed "Metadata": the root's children at
// the top level, each row showing the field's label. Each index carries its node. Nothing is
// edited here and nothing is dropped here; fields are dragged from here into metadata sets as a
// property-scribe document under "application/marlet-iptcdata-list". The controller announces
// insertions through the notices below.
class CIptcDataModel : public NodeTreeModel<CIptcData, CIptcDataController>
{
    Q_OBJECT

public:
    explicit CIptcDataModel(CIptcDataController *controller);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    // A move drag into a set leaves the field in the list.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

extern template class NodeTreeModel<CIptcData, CIptcDataController>;

// Sorts the field list by label, by plain character codes: case-sensitive and without the
// locale, so labels of a group stand together and lower case follows upper case.
class CIptcDataProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
