#pragma once

#include "DbID.h"

// One entry of the thumbnail filter's ordered output: the Container row shown (its HID), the
// version it shows and the container that holds it (the stack, for a stack member). A default
// entry has type None and null ids.
class FilterEntry
{
public:
    enum Type {
        None = 0,
        Version = 1,
        // A child of another type than a version.
        Other = 3,
    };

    FilterEntry() = default;
    FilterEntry(Type type, const HID &hid, const DbID &dbid, const DbID &parentId)
        : m_type(type), m_hid(hid), m_dbid(dbid), m_parentId(parentId)
    {
    }
    virtual ~FilterEntry() = default;
    FilterEntry(const FilterEntry &) = default;
    FilterEntry &operator=(const FilterEntry &) = default;

    Type type() const { return m_type; }
    const HID &hid() const { return m_hid; }
    const DbID &dbid() const { return m_dbid; }
    const DbID &parentId() const { return m_parentId; }

private:
    Type m_type = None;
    HID m_hid;
    DbID m_dbid;
    DbID m_parentId;
};
