#pragma once

#include "DbID.h"
#include "MString.h"

// One Master row in memory: what the catalog knows of an image file as an image (its EXIF block
// and embedded thumbnail, its size as its camera reader delivers it, the reader's name, its
// master version, the reference and dirty flags). A plain value; a new item has null ids,
// zeros, empty texts and false flags. Every id in it carries the database of the master's id.
class MasterTableItem
{
public:
    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    DbID getExifID() const { return m_exifID; }
    void setExifID(const DbID &id) { m_exifID = id; }
    DbID getThumbID() const { return m_thumbID; }
    void setThumbID(const DbID &id) { m_thumbID = id; }
    // Loaded and written back unchanged; nothing sets them.
    DbID getIptcID() const { return m_iptcID; }
    void setIptcID(const DbID &id) { m_iptcID = id; }
    DbID getPreviewID() const { return m_previewID; }
    void setPreviewID(const DbID &id) { m_previewID = id; }
    quint32 getFileWidth() const { return m_fileWidth; }
    void setFileWidth(quint32 width) { m_fileWidth = width; }
    quint32 getFileHeight() const { return m_fileHeight; }
    void setFileHeight(quint32 height) { m_fileHeight = height; }
    // The camera reader's name ("CanonCR2", "GenericJpeg", ...); empty until known.
    const MString &getCamera() const { return m_camera; }
    void setCamera(const MString &camera) { m_camera = camera; }
    HID getMasterVersionHID() const { return m_masterVersionHID; }
    void setMasterVersionHID(const HID &hid) { m_masterVersionHID = hid; }
    // Made by a folder import with its reference setting on.
    bool isRef() const { return m_isRef; }
    void setIsRef(bool isRef) { m_isRef = isRef; }
    // Settings changed in the catalog and not yet written to sidecars.
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    const MString &date() const { return m_date; }
    void setDate(const MString &date) { m_date = date; }
    // Not stored: the rows were made by the getItemOrAdd that answered this item. The folder
    // import resets it once it has handled the new master.
    bool fresh() const { return m_fresh; }
    void setFresh(bool fresh) { m_fresh = fresh; }

private:
    DbID m_id;
    DbID m_exifID;
    DbID m_thumbID;
    DbID m_iptcID;
    DbID m_previewID;
    quint32 m_fileWidth = 0;
    quint32 m_fileHeight = 0;
    HID m_masterVersionHID;
    bool m_fresh = false;
    MString m_camera;
    bool m_isRef = false;
    bool m_dirty = false;
    MString m_date;
};
