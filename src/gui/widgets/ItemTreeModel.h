#pragma once

#include <QAbstractItemModel>

// The tree lookups of an item model whose index pointers are the items of a tree (an Item has
// parent(), child(row), row() and childCount()): the invalid index stands for the root, which is
// never shown, and only column 0 has children. The model says which root it shows now.
template <class Item>
class ItemTreeModel : public QAbstractItemModel
{
public:
    using QAbstractItemModel::QAbstractItemModel;

    // The item of an index; the root for the invalid one.
    Item *itemAt(const QModelIndex &index) const
    {
        if (index.isValid())
            return static_cast<Item *>(index.internalPointer());
        return treeRoot();
    }

    // The index of an item in column 0; the invalid index for the root and for none.
    QModelIndex createModelIndex(Item *item) const
    {
        if (!item || !item->parent())
            return QModelIndex();
        return createIndex(item->row(), 0, item);
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        if (!hasIndex(row, column, parent))
            return QModelIndex();
        Item *parentItem = itemAt(parent);
        Item *child = parentItem ? parentItem->child(row) : nullptr;
        return child ? createIndex(row, column, child) : QModelIndex();
    }

    QModelIndex parent(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return QModelIndex();
        Item *parentItem = itemAt(index)->parent();
        if (!parentItem || parentItem == treeRoot())
            return QModelIndex();
        return createIndex(parentItem->row(), 0, parentItem);
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.column() > 0)
            return 0;
        const Item *item = itemAt(parent);
        return item ? item->childCount() : 0;
    }

protected:
    // The root shown now (null when there is none).
    virtual Item *treeRoot() const = 0;
};
