#pragma once

#include "ContainerChildItem.h"
#include "DbID.h"
#include "MString.h"

#include <QList>
#include <QMap>

// One container (the catalog's top container, a folder or a stack) in memory: its ContainerInfo
// row, its own placement in its parent, and its children keyed by placement, which the container
// table fills. Copying copies the row's fields but not the children: a copy starts without
// children, and an item assigned to keeps its own.
class ContainerItem
{
public:
    ContainerItem() = default;
    ContainerItem(const ContainerItem &other);
    ContainerItem &operator=(const ContainerItem &other);

    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    // The container's own placement in its parent; row part 0 for one that sits in none.
    HID hid() const { return m_hid; }
    void setHid(const HID &hid) { m_hid = hid; }
    // The Paths node of a folder; null for a stack.
    DbID pathID() const { return m_pathID; }
    void setPathID(const DbID &id) { m_pathID = id; }
    bool getOpen() const { return m_open; }
    void setOpen(bool open) { m_open = open; }
    // A stack's top item.
    DbID getTopItemID() const { return m_topItemID; }
    void setTopItemID(const DbID &id) { m_topItemID = id; }
    DbID parentItemID() const { return m_parentItemID; }
    void setParentItemID(const DbID &id) { m_parentItemID = id; }
    const MString &getDescription() const { return m_description; }
    void setDescription(const MString &description) { m_description = description; }
    // The reference mark: row part 0 none, 1 marked, any other the referenced folder's Paths node.
    DbID referenceID() const { return m_referenceID; }
    void setReferenceID(const DbID &id) { m_referenceID = id; }
    bool reference() const { return m_referenceID.id() != 0; }
    // Marks (or leaves unmarked) a container that has no mark yet; a mark already set stays.
    void setReference(bool flag);

    // Puts the child under its placement (replacing one there); its hid must be valid.
    void addChild(const ContainerChildItem &child);
    void removeChild(const ContainerChildItem &child);
    void clearChildren();
    // The placements of the children in ascending order, rebuilt after the map changed.
    const QList<HID> &children();
    // The child map itself, to read or change; the placements are listed afresh afterwards.
    QMap<HID, ContainerChildItem> &childItemMap()
    {
        m_childrenStale = true;
        return m_childMap;
    }
    const QMap<HID, ContainerChildItem> &childItemMap() const { return m_childMap; }

    // Stores the open state, or now as the last-viewed time, in the container's row; the
    // container's id must be valid.
    bool updateOpen() const;
    bool updateViewed() const;

private:
    void copyRow(const ContainerItem &other);

    DbID m_id;
    HID m_hid;
    DbID m_pathID;
    bool m_open = false;
    DbID m_topItemID;
    DbID m_parentItemID;
    MString m_description;
    QMap<HID, ContainerChildItem> m_childMap;
    QList<HID> m_childList;
    bool m_childrenStale = false;
    DbID m_referenceID;
};
