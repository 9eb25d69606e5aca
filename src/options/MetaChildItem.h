#pragma once

#include "DbID.h"
#include "MString.h"

// One child entry of a node of the catalog's metadata tree: the node's id, its name (a tree path
// where the option model makes it), the number of versions under it, its node type text and
// whether it is implied by a deeper value rather than holding a value of its own. A plain value;
// a default entry has a null id, empty texts, count 0 and is not implied.
class MetaChildItem
{
public:
    MetaChildItem() = default;

    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    const MString &getName() const { return m_name; }
    void setName(const MString &name) { m_name = name; }
    const MString &getType() const { return m_type; }
    void setType(const MString &type) { m_type = type; }
    int versionCount() const { return m_versionCount; }
    void setVersionCount(int count) { m_versionCount = count; }
    bool implied() const { return m_implied; }
    void setImplied(bool implied) { m_implied = implied; }

private:
    DbID m_id;
    MString m_name;
    int m_versionCount = 0;
    MString m_type;
    bool m_implied = false;
};
