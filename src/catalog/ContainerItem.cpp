/*
 * Holds a container's row fields and its children in memory, and passes the open and viewed
 * updates on to the container table. Child changes only mark the placement list stale; it is
 * rebuilt when next asked for.
 */
#include "ContainerItem.h"

#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "MAssert.h"

ContainerItem::ContainerItem(const ContainerItem &other)
{
    copyRow(other);
}

ContainerItem &ContainerItem::operator=(const ContainerItem &other)
{
    if (this != &other)
        copyRow(other);
    return *this;
}

// Both copy operations rely on this, so a new row field must be added here or copies lose it.
void ContainerItem::copyRow(const ContainerItem &other)
{
    m_id = other.m_id;
    m_hid = other.m_hid;
    m_pathID = other.m_pathID;
    m_open = other.m_open;
    m_topItemID = other.m_topItemID;
    m_parentItemID = other.m_parentItemID;
    m_description = other.m_description;
    m_referenceID = other.m_referenceID;
}

// The mark takes its database part from the item's id, so set the id first. A mark of 57 stays 57
// whatever the flag, and false does not clear a mark of 1.
void ContainerItem::setReference(bool flag)
{
    if (m_referenceID.id() != 0)
        return;
    m_referenceID = DbID(m_id.database(), flag ? 1 : 0);
}

void ContainerItem::addChild(const ContainerChildItem &child)
{
    M_ASSERT(child.hid().isValid(), "We are confused, all the inbound items should have hids");
    m_childMap.insert(child.hid(), child);
    m_childrenStale = true;
}

void ContainerItem::removeChild(const ContainerChildItem &child)
{
    m_childMap.remove(child.hid());
    m_childrenStale = true;
}

void ContainerItem::clearChildren()
{
    m_childMap.clear();
    m_childList.clear();
    m_childrenStale = false;
}

// Handing out the changeable map marks the list stale only at that moment, so fetch the map again
// for changes made after this call.
const QList<HID> &ContainerItem::children()
{
    if (m_childrenStale) {
        m_childList = m_childMap.keys();
        m_childrenStale = false;
    }
    return m_childList;
}

bool ContainerItem::updateOpen() const
{
    return CatalogTables::instance().containerInfoTable()->updateOpen(*this);
}

bool ContainerItem::updateViewed() const
{
    return CatalogTables::instance().containerInfoTable()->updateViewed(*this);
}
