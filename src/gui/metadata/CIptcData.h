#pragma once

#include "ITreeObject.h"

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
class CIptcData : public ITreeObject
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
    CIptcData(const CIptcData &) = delete;
    CIptcData &operator=(const CIptcData &) = delete;

    // A node with an empty name and no parent: the factory of drag data.
    static QObject *createIptcData();

    QString name() const { return m_name; }
    // Re-indexes the node under the new name in its parent, where it is among the children.
    void setName(const QString &name);
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    QString internalPath() const { return m_internalPath; }
    void setInternalPath(const QString &path) { m_internalPath = path; }
    // Empty without a parent; else the parent's path, ";" and the name.
    QString path() const;

    CIptcDataSet *parentSet() const { return m_parentSet; }
    void setParentSet(CIptcDataSet *set) { m_parentSet = set; }

    int childCount() const override { return int(m_children.size()); }
    CIptcData *child(int row) const override;
    void addChild(ITreeObject *child, int row) override;
    int row() const override;
    CIptcData *parent() const override { return m_parent; }
    // The link only (set entries and detached copies).
    void setParent(CIptcData *parent) { m_parent = parent; }

    // Inserted in list order at the row, or appended when the row is not inside the children;
    // null entries are skipped.
    void addChildren(const QList<CIptcData *> &children, int row);
    void updateChildName(CIptcData *child, const QString &name);
    // The children of the name, the most recently indexed first.
    QList<CIptcData *> findChild(const QString &name) const { return m_index.values(name); }
    // The node below this one that the path parts name; consumes the parts.
    CIptcData *find(QStringList &parts) const;

private:
    void adopt(CIptcData *child);

    QString m_name;
    QString m_displayName;
    bool m_expanded = false;
    QList<CIptcData *> m_children;
    QString m_internalPath;
    CIptcData *m_parent = nullptr;
    CIptcDataSet *m_parentSet = nullptr;
    QMultiHash<QString, CIptcData *> m_index;
};
