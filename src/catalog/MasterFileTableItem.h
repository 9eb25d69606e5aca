#pragma once

#include "PathTable.h"

class QDateTime;

// One MasterFile row in memory: where an image file lies (its name and its folder's last Paths
// node), the file's and its sidecar's modification times as the catalog last saw them, and its
// uuid. A plain value; a new item has null ids and empty texts. Dates are texts in UTC,
// "yyyy-MM-dd HH:mm:ss.zzz", empty when unknown.
class MasterFileTableItem
{
public:
    MasterFileTableItem() = default;
    // A file in a folder: the name kept is the text after the last "/" of the folder path, "/"
    // and the given name, so a path ending in the name will do. The folder is not loaded.
    MasterFileTableItem(const MString &fileName, const DbID &pathID, const MString &folderPath);

    DbID id() const { return m_id; }
    void setId(const DbID &id) { m_id = id; }
    // The folder's last Paths node; its name and parent are there only once it was loaded.
    DbID pathID() const { return m_path.getID(); }
    const PathTableItem &pathTableItem() const { return m_path; }
    // Sets the folder, and with loadFolder also reads its node's name and parent: false when
    // the node has no live row.
    bool setPathID(const DbID &id, bool loadFolder = false);
    const MString &filename() const { return m_filename; }
    void setFilename(const MString &name) { m_filename = name; }
    const MString &UUID() const { return m_uuid; }
    void setUUID(const MString &uuid) { m_uuid = uuid; }
    const MString &fileDate() const { return m_fileDate; }
    void setFileDate(const MString &date) { m_fileDate = date; }
    // A UTC time as its date text; an invalid time as the empty text.
    void setFileDate(const QDateTime &time);
    const MString &xmpDate() const { return m_xmpDate; }
    void setXmpDate(const MString &date) { m_xmpDate = date; }
    void setXmpDate(const QDateTime &time);

private:
    DbID m_id;
    PathTableItem m_path;
    MString m_filename;
    MString m_uuid;
    MString m_fileDate;
    MString m_xmpDate;
};
