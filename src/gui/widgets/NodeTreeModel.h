#pragma once

#include "ItemTreeModel.h"

// A tree of nodes that a controller owns under an invisible root (the keyword tree, the metadata
// field tree) as an item model: the tree lookups are ItemTreeModel's over the controller's root,
// and the families' models derive from it and add their columns, texts, edits and drags. The
// node answers child(row), childCount(), parent() and row(); the controller answers getRoot(). A
// family's model base is an instantiation made in the family's model source, where the node is
// complete.
template <typename Node, typename Controller> class NodeTreeModel : public ItemTreeModel<Node>
{
public:
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override { return this->rowCount(parent) > 0; }

    // --- Notices of the controller ---
    // createModelIndex(node), ItemTreeModel's, gives the node's index: none for the root.
    void beginInsert(Node *parent, int first, int last)
    {
        this->beginInsertRows(this->createModelIndex(parent), first, last);
    }
    void endInsert() { this->endInsertRows(); }
    // The rows from the first node to the last, in every column; the whole model when either is
    // null. The root has no row, so a notice for it changes nothing.
    void dataChanged(Node *first, Node *last);

    using QAbstractItemModel::dataChanged;

protected:
    explicit NodeTreeModel(Controller *controller) : ItemTreeModel<Node>(nullptr), m_controller(controller) {}

    // The controller's root; none without a controller.
    Node *treeRoot() const override;

    Controller *m_controller;
};

// Out of line, so that the family's explicit instantiation, where the controller is complete,
// is the one that makes it.
template <typename Node, typename Controller> Node *NodeTreeModel<Node, Controller>::treeRoot() const
{
    return m_controller ? m_controller->getRoot() : nullptr;
}

template <typename Node, typename Controller> void NodeTreeModel<Node, Controller>::dataChanged(Node *first, Node *last)
{
    if (!first || !last) {
        this->beginResetModel();
        this->endResetModel();
        return;
    }
    if (!first->parent() || !last->parent())
        return;
    for (int column = 0; column < this->columnCount(); ++column)
        emit QAbstractItemModel::dataChanged(this->createIndex(first->row(), column, first),
                                             this->createIndex(last->row(), column, last));
}
