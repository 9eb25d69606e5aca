#pragma once

#include "ContainerItem.h"
#include "IoAsset.h"

#include <QList>
#include <QMap>

class ContainerChildItem;

// The live object of one container of a catalog: a folder, a stack or another container of the
// Container table. Its run loads the ContainerInfo row and the children (or, when asked to, makes
// the rows of a new folder container under its parent), resolves the folder node and the parent
// container, and enters itself in the IO asset manager's id list. It never reloads by itself once
// valid: the catalogue commands keep its child map current through the operations below, which
// announce additions and removals as children notices (only containers send them).
//
// The run goes in phases (0 rows, 1 folder node, 2 parent, 3 done), so a run that waited for
// another asset goes on where it stopped. The asset mutex guards the child map; notices go out
// after it is let go.
class ContainerAsset : public IoAsset
{
public:
    // A container known by its id; the rows are read when it runs.
    ContainerAsset(const DbID &id, const AssetPtr<ContainerAsset> &parent);
    // The folder container of a folder path id, named by the path text.
    ContainerAsset(const MString &name, const AssetPtr<ContainerAsset> &parent, const DbID &pathID);
    ~ContainerAsset() override;

    // The folder path text of a container (of its parent item when it has no folder); empty when
    // a row cannot be read.
    static MString pathFromID(const DbID &id);

    CatalogKind catalogKind() const override { return CatalogKind::Container; }
    bool isContainerAsset() const override { return true; }
    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;

    DbID ID() const { return m_cti.getID(); }
    HID hid() const { return m_cti.hid(); }
    DbID pathID() const { return m_cti.pathID(); }
    bool open() const { return m_cti.getOpen(); }
    // Every container without a folder path counts as a stack.
    bool isStack() const { return !m_cti.pathID().isValid(); }
    AssetPtr<ContainerAsset> parentContainer() const { return m_parentContainer; }
    QList<HID> children();
    QMap<HID, ContainerChildItem> &childItemMap() { return m_cti.childItemMap(); }
    const ContainerItem &containerItem() const { return m_cti; }
    bool isReference() const { return m_cti.reference(); }
    DbID referenceID() const { return m_cti.referenceID(); }
    void setReference(bool flag) { m_cti.setReference(flag); }
    void setReferenceID(const DbID &id) { m_cti.setReferenceID(id); }

    // Stores the parent container (and, when there is one, its id as the parent item).
    void setParent(const AssetPtr<ContainerAsset> &parent);
    // The next run makes the container's rows when none exist; it starts from the rows again.
    void setCreate();
    // With ownRecord the open state goes into this container's record (and, with write, into its
    // row: the write's result); without, only into the row of a fresh record (false unless
    // written).
    bool setOpen(bool open, bool ownRecord, bool write);
    // Writes the children into the Container table and the child map; those without a hid get
    // theirs in the list. The table write joins a transaction the caller holds. With notify, the children are announced once the write
    // succeeded. True for an empty list (which is still announced when asked).
    bool addChildren(QList<ContainerChildItem> &children, bool callerTransaction, bool notify);
    // The child map alone, last entry first (so a hid listed twice keeps its first entry).
    bool addChildrenRefs(const QList<ContainerChildItem> &children, bool notify);
    bool removeChildrenRefs(const QList<ContainerChildItem> &children, bool unused, bool notify);
    // Marks every child's row removed and empties the map; announces nothing. False when a mark
    // failed.
    bool removeAllChildren(bool unused);
    // Replaces a child of the map and rewrites its row; its hid must be in the map.
    bool updateChild(const ContainerChildItem &child);
    // Copies the child of the entry's hid into the entry; false, the entry unchanged, for an
    // unknown hid.
    bool getChildByHid(ContainerChildItem &child);
    // The stack's top child: the first (lowest hid) whose id is the top item id, the lowest-hid
    // child when no top is set, an empty entry when the top is not among the children.
    ContainerChildItem getTopItem();
    // The folder's full path; the container must have a folder node.
    MString pathName();
    // The folder node's name; empty without a folder node.
    MString getLastNameInPath();

private:
    TMReturnStatus fail(int error, const char *message);

    ContainerItem m_cti;
    AssetPtr<ContainerAsset> m_parentContainer;
    bool m_create = false;
    bool m_valid = false;
    qint32 m_phase = 0;
    bool m_createdHere = false;
};
