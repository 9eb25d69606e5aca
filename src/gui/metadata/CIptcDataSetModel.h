#pragma once

#include "EntrySetModel.h"
#include "MetadataSetFamily.h"

class CIptcData;
class CIptcDataSet;
class CIptcDataSetController;

// The metadata sets as a two-level, one-column item model headed "Metadata Sets": the sets at the
// top level, their entries below, a set showing its name and an entry its field's label. Each
// index carries its set or entry (as a QObject). A set's name is edited in place, through the
// controller's rename command. Drags carry entries under "application/marlet-iptcdata-list" (the
// field list's type, so fields are dragged from the field list into a set) and sets under
// "application/marlet-iptcdataset-list", both as property-scribe documents; drops become the
// controller's commands. The controller announces every structural change through the notices of
// the shared set model.
class CIptcDataSetModel : public EntrySetModel<MetadataSetFamily>
{
    Q_OBJECT

public:
    explicit CIptcDataSetModel(CIptcDataSetController *controller);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static CIptcData *fieldOf(const QModelIndex &index) { return entryOf(index); }
};

extern template class EntrySetModel<MetadataSetFamily>;
