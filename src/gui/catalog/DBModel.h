#pragma once

#include "DbID.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QItemSelectionModel>

class DBItem;
class DBView;
class QSortFilterProxyModel;
class RootDBItem;

// The item model of the catalogue tree: one column over the node tree (DBItem), each valid index
// carrying its node. It answers texts, icons, the bold font of folders holding images, tooltips
// and flags; an edited folder name becomes one undoable rename on the command stack. A drag of
// rows carries their catalogue ids (ContainerDbIDMime) and offers Move only; drops are the tree
// view's, which checks them. The view always sees it through a sort proxy on the display role.
// GUI thread only; asking for rows may wait for container assets.
class DBModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit DBModel(QObject *parent = nullptr);
    ~DBModel() override;

    void setFont(const QFont &font);
    RootDBItem *rootItem() const { return m_root; }
    static DBItem *itemOf(const QModelIndex &index) { return static_cast<DBItem *>(index.internalPointer()); }
    // The node's own index; invalid for the root and for none.
    QModelIndex indexOfItem(DBItem *item) const;
    QModelIndex parentFromItem(DBItem *item) const;
    // Depth first from the parent, reading children on the way.
    QModelIndex findID(const DbID &id, const QModelIndex &parent = QModelIndex());
    // The same among the rows read so far; reads nothing.
    DBItem *loadedItem(const DbID &id) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void emitBeginReOpen(const QModelIndex &index) { emit beginReOpen(index); }
    void emitEndReOpen() { emit endReOpen(); }
    // For the nodes, which tell the model of their row changes.
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;

signals:
    void beginReOpen(const QModelIndex &index);
    void endReOpen();

public slots:
    void itemChanged(DBItem *item);

private:
    QFont m_normalFont;
    QFont m_boldFont;
    RootDBItem *m_root = nullptr;
};

// The selection model of the catalogue tree: it swallows requests that would leave the selection
// as it is, and tells the container selection controller before and after every real change, so
// that choosing the selected folders again does not start a new browse of them.
class DBSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    DBSelectionModel(QSortFilterProxyModel *proxy, DBView *view);

    using QItemSelectionModel::select;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;
    // The catalogue ids of the selected rows, in the order of the selection's indexes.
    QList<DbID> getSelectedDbIDs() const;

private:
    DBView *m_view;
};
