#pragma once

#include "DbID.h"
#include "MString.h"

// One placement of a child (a version, a sub-folder or a stack) in a container: one row of a
// catalog's Container table in memory. A null hid marks a placement that has no row yet. A
// plain value: copying copies every field, the name deeply.
class ContainerChildItem
{
public:
    ContainerChildItem() = default;

    DbID id() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    HID hid() const { return m_hid; }
    void setHid(const HID &hid) { m_hid = hid; }
    // The child's ID-table type: 2 for a version, 4 for a container.
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    // The image master of a version child; null where none is set.
    DbID master() const { return m_master; }
    void setMaster(const DbID &master) { m_master = master; }
    unsigned int userOrder() const { return m_userOrder; }
    void setUserOrder(unsigned int order) { m_userOrder = order; }
    bool isStack() const { return m_isStack; }
    void setIsStack(bool isStack) { m_isStack = isStack; }
    const MString &name() const { return m_name; }
    void setName(const MString &name) { m_name = name; }
    // The container that lists the child.
    DbID parentID() const { return m_parentID; }
    void setParentID(const DbID &parentID) { m_parentID = parentID; }

    // The same child with the same master and type, wherever and however it is placed.
    bool operator==(const ContainerChildItem &other) const
    {
        return m_id == other.m_id && m_master == other.m_master && m_type == other.m_type;
    }
    bool operator!=(const ContainerChildItem &other) const { return !(*this == other); }

private:
    DbID m_id;
    HID m_hid;
    int m_type = 0;
    DbID m_master;
    unsigned int m_userOrder = 0;
    bool m_isStack = false;
    MString m_name;
    DbID m_parentID;
};
