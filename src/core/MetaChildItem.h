#pragma once

#include "DbID.h"
#include "MString.h"

// One child entry of a metadata tree node: its id, its name (the node's path or its own name),
// how many versions carry it, its type text and whether it is implied. A plain value that the
// option model and the catalog's metadata tables exchange.
class MetaChildItem
{
public:
    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    const MString &getName() const { return m_name; }
    void setName(const MString &name) { m_name = name; }
    int versionCount() const { return m_versionCount; }
    void setVersionCount(int count) { m_versionCount = count; }
    const MString &getType() const { return m_type; }
    void setType(const MString &type) { m_type = type; }
    bool implied() const { return m_implied; }
    void setImplied(bool implied) { m_implied = implied; }

private:
    DbID m_id;
    MString m_name;
    int m_versionCount = 0;
    MString m_type;
    bool m_implied = false;
};
