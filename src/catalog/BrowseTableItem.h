#pragma once

#include "DbID.h"
#include "MString.h"

// One Browse row in memory: a version (id) listed with a value under a metadata node (parentID).
// Implied rows exist only because the version carries a value deeper below this one. The row's
// hid is null until the row is stored. A plain value.
class BrowseTableItem
{
public:
    BrowseTableItem() = default;
    BrowseTableItem(const DbID &id, const DbID &parentID, const MString &value, bool master, bool isPrivate,
                    bool implied)
        : m_id(id), m_parentID(parentID), m_master(master), m_private(isPrivate), m_implied(implied), m_value(value)
    {
    }

    DbID id() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    HID hid() const { return m_hid; }
    void setHid(const HID &hid) { m_hid = hid; }
    DbID parentID() const { return m_parentID; }
    void setParentID(const DbID &id) { m_parentID = id; }
    const MString &value() const { return m_value; }
    void setValue(const MString &value) { m_value = value; }
    bool isMaster() const { return m_master; }
    void setMaster(bool master) { m_master = master; }
    bool isPrivate() const { return m_private; }
    void setPrivate(bool isPrivate) { m_private = isPrivate; }
    bool isImplied() const { return m_implied; }
    void setImplied(bool implied) { m_implied = implied; }

private:
    DbID m_id;
    HID m_hid;
    DbID m_parentID;
    bool m_master = false;
    bool m_private = false;
    bool m_implied = false;
    MString m_value;
};
