#pragma once

#include "DbID.h"
#include "MString.h"

// One Version row in memory: which master the version belongs to, its thumbnail, its current and
// import settings sets, its name, rating, colour label, tag, sort date and uuid. A plain value;
// a new item has null ids, zeros and empty texts. Ids read from a catalog carry its index.
class VersionTableItem
{
public:
    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    DbID getMasterID() const { return m_masterID; }
    void setMasterID(const DbID &id) { m_masterID = id; }
    DbID getThumbID() const { return m_thumbID; }
    void setThumbID(const DbID &id) { m_thumbID = id; }
    DbID getSettingsID() const { return m_settingsID; }
    void setSettingsID(const DbID &id) { m_settingsID = id; }
    DbID getImportSettingsID() const { return m_importSettingsID; }
    void setImportSettingsID(const DbID &id) { m_importSettingsID = id; }
    int rating() const { return m_rating; }
    void setRating(int rating) { m_rating = rating; }
    int label() const { return m_label; }
    void setLabel(int label) { m_label = label; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const MString &getName() const { return m_name; }
    MString name() const { return m_name; }
    void setName(const MString &name) { m_name = name; }
    // The sort date, as text.
    const MString &date() const { return m_date; }
    void setDate(const MString &date) { m_date = date; }
    const MString &getUUID() const { return m_uuid; }
    void setUUID(const MString &uuid) { m_uuid = uuid; }

private:
    DbID m_id;
    DbID m_masterID;
    DbID m_thumbID;
    DbID m_settingsID;
    DbID m_importSettingsID;
    int m_rating = 0;
    int m_label = 0;
    int m_tag = 0;
    MString m_name;
    MString m_date;
    MString m_uuid;
};
