#pragma once

#include "ITreeObject.h"

#include <QList>
#include <QMultiHash>
#include <QString>

// What a keyword and a metadata field have alike as nodes of a tree under an invisible root: a
// name, indexed by the parent for lookups by name; an expanded flag; the internal path, which
// names the tree node a copy stands for; the set an entry belongs to; the parent link; and the
// children the node owns. The link to the parent is only a link: a node made with a parent is not
// among its children until added. Node derives from NamedTreeNode<Node, Set> and keeps its stored
// properties, its path and its lookups by path itself; a Node copies deeply from a pointer
// (Node(const Node *)). A family's node base is an instantiation made in the family's node source.
template <typename Node, typename Set> class NamedTreeNode : public ITreeObject
{
public:
    QString name() const { return m_name; }
    // Re-indexes the node under the new name in its parent, where it is among the children.
    void setName(const QString &name);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    QString internalPath() const { return m_internalPath; }
    void setInternalPath(const QString &path) { m_internalPath = path; }
    Set *parentSet() const { return m_parentSet; }
    void setParentSet(Set *set) { m_parentSet = set; }

    // child(row) and parent() are the node's own, with its type: they return childAt(row) and
    // m_parent.
    int childCount() const override { return int(m_children.size()); }
    Node *childAt(int row) const { return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr; }
    // A node of another kind is ignored.
    void addChild(ITreeObject *child, int row) override;
    int row() const override;
    // The link only (set entries and detached copies).
    void setParent(Node *parent) { m_parent = parent; }

    // Inserted in list order at the row, or appended when the row is not inside the children;
    // null ones are skipped.
    void addChildren(const QList<Node *> &children, int row);
    void updateChildName(Node *child, const QString &name);
    // The children of the name, the most recently indexed first.
    QList<Node *> findChild(const QString &name) const { return m_index.values(name); }

protected:
    NamedTreeNode(const QString &name, Node *parent) : m_name(name), m_parent(parent) {}
    ~NamedTreeNode() override;

    // Replaces the name, expanded flag, internal path, parent set and children by the other's,
    // the children copied deeply; the parent link stays.
    void copyNode(const Node *other);
    // Links the child to this node and indexes it by name.
    void adopt(Node *child);

    QString m_name;
    bool m_expanded = false;
    QString m_internalPath;
    Node *m_parent = nullptr;
    Set *m_parentSet = nullptr;
    QList<Node *> m_children;
    QMultiHash<QString, Node *> m_index;
};

// --- The members, instantiated by each family's node source ---

template <typename Node, typename Set> NamedTreeNode<Node, Set>::~NamedTreeNode()
{
    qDeleteAll(m_children);
}

template <typename Node, typename Set> void NamedTreeNode<Node, Set>::setName(const QString &name)
{
    if (m_parent)
        m_parent->updateChildName(static_cast<Node *>(this), name);
    m_name = name;
}

template <typename Node, typename Set> void NamedTreeNode<Node, Set>::adopt(Node *child)
{
    child->m_parent = static_cast<Node *>(this);
    m_index.insert(child->m_name, child);
}

template <typename Node, typename Set> void NamedTreeNode<Node, Set>::addChild(ITreeObject *object, int row)
{
    auto *child = qobject_cast<Node *>(object);
    if (!child)
        return;
    if (row < 0 || row >= m_children.size())
        m_children.append(child);
    else
        m_children.insert(row, child);
    adopt(child);
}

template <typename Node, typename Set> int NamedTreeNode<Node, Set>::row() const
{
    return m_parent ? int(m_parent->m_children.indexOf(const_cast<Node *>(static_cast<const Node *>(this)))) : 0;
}

template <typename Node, typename Set>
void NamedTreeNode<Node, Set>::addChildren(const QList<Node *> &children, int row)
{
    const bool inside = row >= 0 && row < m_children.size();
    int at = row;
    for (Node *child : children) {
        if (!child)
            continue;
        if (inside)
            m_children.insert(at++, child);
        else
            m_children.append(child);
        adopt(child);
    }
}

template <typename Node, typename Set>
void NamedTreeNode<Node, Set>::updateChildName(Node *child, const QString &name)
{
    if (!child || !m_children.contains(child))
        return;
    m_index.remove(child->m_name, child);
    m_index.insert(name, child);
}

template <typename Node, typename Set> void NamedTreeNode<Node, Set>::copyNode(const Node *other)
{
    m_name = other->m_name;
    m_expanded = other->m_expanded;
    m_internalPath = other->m_internalPath;
    m_parentSet = other->m_parentSet;
    qDeleteAll(m_children);
    m_children.clear();
    m_index.clear();
    for (const Node *child : other->m_children) {
        auto *copied = new Node(child);
        adopt(copied);
        m_children.append(copied);
    }
}
