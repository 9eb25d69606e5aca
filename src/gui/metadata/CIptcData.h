#pragma once

#include "NamedTreeNode.h"

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>

class CIptcDataSet;

// One metadata field of the field tree, and the node type of a metadata set's entries and of the
// copies that commands and drag data hold. The tree is flat: an invisible root with an empty name
// (the controller owns it) whose children are the fields, so a field's path is ";" and its name.
// The label shown is the display name, "Group:Name". The internal path is the path read from the
// sets file or from drag data: it names the tree field an entry stands for.
//
// The stored properties are what the XML property scribe writes (drag data), in this order.
class CIptcData : public NamedTreeNode<CIptcData, CIptcDataSet>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString path READ path WRITE setInternalPath)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)

public:
    // The link to the parent only: the node is not added to its children.
    CIptcData(const QString &name, CIptcData *parent);
    // A deep copy: name, expanded flag, internal path, parent set and copies of the children; no
    // parent link and no display name, which synchronising with the tree gives an entry.
    explicit CIptcData(const CIptcData *other);
    ~CIptcData() override;

    // A node with an empty name and no parent: the factory of drag data.
    static QObject *createIptcData();

    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }
    // Empty without a parent; else the parent's path, ";" and the name.
    QString path() const;

    CIptcData *child(int row) const override { return childAt(row); }
    CIptcData *parent() const override { return m_parent; }

    // The node below this one that the path parts name; consumes the parts.
    CIptcData *find(QStringList &parts) const;

private:
    QString m_displayName;
};

extern template class NamedTreeNode<CIptcData, CIptcDataSet>;
