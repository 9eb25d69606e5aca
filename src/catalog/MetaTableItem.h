#pragma once

#include "DbID.h"
#include "MString.h"
#include "MetaChildItem.h"

#include <QHash>

// One MetaData row in memory: a node of a catalog's metadata tree, with its parent, its path (the
// names from the root down, joined by ";"), its own name (the value), its type text, its private
// flag, how many versions carry it and its child entries. A plain value: copying copies every
// field, the children included.
class MetaTableItem
{
public:
    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    DbID getParent() const { return m_parent; }
    void setParent(const DbID &id) { m_parent = id; }
    const MString &getPath() const { return m_path; }
    void setPath(const MString &path) { m_path = path; }
    const MString &getValue() const { return m_value; }
    void setValue(const MString &value) { m_value = value; }
    const MString &getType() const { return m_type; }
    void setType(const MString &type) { m_type = type; }
    bool getPrivate() const { return m_private; }
    void setPrivate(bool isPrivate) { m_private = isPrivate; }
    int getVersionCount() const { return m_versionCount; }
    void setVersionCount(int count) { m_versionCount = count; }
    // The part of the path after its last ";" (the whole path when it has none).
    MString getLastNameInPath() const { return m_path.qstring().section(QLatin1Char(';'), -1); }
    int getChildCount() const { return int(m_children.size()); }
    // Adds the entry under its id unless one is there already (which stays as it is).
    void addChild(const MetaChildItem &child)
    {
        if (!m_children.contains(child.getID()))
            m_children.insert(child.getID(), child);
    }
    void removeChild(const DbID &id) { m_children.remove(id); }
    void clearChildren() { m_children.clear(); }
    // Back to a record of no node: null ids, no path, type "UNKNOWN", no children.
    void clear() { *this = MetaTableItem(); }
    QHash<DbID, MetaChildItem> &children() { return m_children; }
    const QHash<DbID, MetaChildItem> &children() const { return m_children; }

private:
    DbID m_id;
    DbID m_parent;
    MString m_path;
    MString m_value;
    MString m_type = MString("UNKNOWN");
    bool m_private = false;
    int m_versionCount = 0;
    QHash<DbID, MetaChildItem> m_children;
};
