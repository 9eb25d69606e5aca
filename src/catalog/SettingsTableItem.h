#pragma once

#include "DbID.h"
#include "MString.h"

// One Settings row in memory: a settings set's id, the history revision at which the set stands
// (-1 when it has none) and the date text of its last change. A plain value.
class SettingsTableItem
{
public:
    DbID getID() const { return m_id; }
    void setID(const DbID &id) { m_id = id; }
    qint64 currenthistory() const { return m_currentHistory; }
    void setCurrenthistory(qint64 revision) { m_currentHistory = revision; }
    const MString &modifedDate() const { return m_modifiedDate; }
    void setModifiedDate(const MString &date) { m_modifiedDate = date; }

private:
    DbID m_id;
    qint64 m_currentHistory = -1;
    MString m_modifiedDate;
};
