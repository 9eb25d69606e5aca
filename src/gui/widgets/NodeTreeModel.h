#pragma once

#include <QAbstractItemModel>

// A tree of nodes that a controller owns under an invisible root (the keyword tree, the metadata
// field tree) as an item model: the root is the invalid index, its children are the top level,
// and each index carries its node. The families' models derive from it and add their columns,
// texts, edits and drags. The node answers child(row), childCount(), parent() and row(); the
// controller answers getRoot(). A family's model base is an instantiation made in the family's
// model source, where the node is complete.
template <typename Node, typename Controller> class NodeTreeModel : public QAbstractItemModel
{
public:
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override { return rowCount(parent) > 0; }

    // --- Notices of the controller ---
    // The node's index; none for the root.
    QModelIndex createModelIndex(Node *node) const;
    void beginInsert(Node *parent, int first, int last) { beginInsertRows(createModelIndex(parent), first, last); }
    void endInsert() { endInsertRows(); }

protected:
    explicit NodeTreeModel(Controller *controller) : QAbstractItemModel(nullptr), m_controller(controller) {}

    // The index's node; the root for the invalid index.
    Node *nodeOf(const QModelIndex &index) const;

    Controller *m_controller;
};

// --- The members, instantiated by each family's model source ---

template <typename Node, typename Controller>
Node *NodeTreeModel<Node, Controller>::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_controller->getRoot();
}

template <typename Node, typename Controller>
QModelIndex NodeTreeModel<Node, Controller>::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    Node *node = nodeOf(parent);
    Node *child = node ? node->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

template <typename Node, typename Controller>
QModelIndex NodeTreeModel<Node, Controller>::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    Node *parent = nodeOf(index)->parent();
    if (!parent || parent == m_controller->getRoot())
        return QModelIndex();
    return createIndex(parent->row(), 0, parent);
}

template <typename Node, typename Controller>
int NodeTreeModel<Node, Controller>::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node *node = nodeOf(parent);
    return node ? node->childCount() : 0;
}

template <typename Node, typename Controller>
QModelIndex NodeTreeModel<Node, Controller>::createModelIndex(Node *node) const
{
    if (!node || !node->parent())
        return QModelIndex();
    return createIndex(node->row(), 0, node);
}
