#pragma once

#include <QAbstractItemModel>

class CIptcData;
class CIptcDataSet;
class CIptcDataSetController;

// The metadata sets as a two-level, one-column item model headed "Metadata Sets": the sets at the
// top level, their entries below, a set showing its name and an entry its field's label. Each
// index carries its set or entry (as a QObject). A set's name is edited in place, through the
// controller's rename command. Drags carry entries under "application/marlet-iptcdata-list" (the
// field list's type, so fields are dragged from the field list into a set) and sets under
// "application/marlet-iptcdataset-list", both as property-scribe documents; drops become the
// controller's commands. The controller announces every structural change through the notices.
class CIptcDataSetModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CIptcDataSetModel(CIptcDataSetController *controller);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A move drop has reordered the sets already: the view's removal after it removes nothing.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    static CIptcDataSet *setOf(const QModelIndex &index);
    static CIptcData *fieldOf(const QModelIndex &index);

    // --- Notices of the controller ---
    // The entry's index when there is one, else the set's, else none.
    QModelIndex createModelIndex(CIptcDataSet *set, CIptcData *field) const;
    // The rows from the first set to the last (the first alone without it).
    void dataChanged(CIptcDataSet *first, CIptcDataSet *last);
    void dataChanged(CIptcData *field);
    void beginRemove(CIptcDataSet *set);
    void beginRemove(CIptcData *field);
    void endRemove();
    // Rows under the set, or at the top level without one.
    void beginInsert(CIptcDataSet *set, int first, int last);
    void endInsert();

    using QAbstractItemModel::dataChanged;

private:
    bool dropFields(const QByteArray &bytes, Qt::DropAction action, int row, const QModelIndex &parent);
    bool dropSets(const QByteArray &bytes, Qt::DropAction action, int row, const QModelIndex &parent);

    CIptcDataSetController *m_controller;
};
