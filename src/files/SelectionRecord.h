#pragma once

#include "DbID.h"

#include <QMetaType>
#include <QtGlobal>

class SelectionList;

// One selected entry of a view: the container child entry (its hid, the record's key), the
// container or stack it sits in, the version it shows, its flags and its place in the list's
// order. A plain value; the order key is given by the list that takes it and takes no part in
// comparisons.
class SelectionRecord
{
public:
    enum Flag : quint32 {
        Visible = 1,
        Active = 2,
        // The current entry that the viewer and the tool panels follow; it always counts as active.
        Hot = 4,
        Pinned = 8,
    };

    SelectionRecord() = default;
    SelectionRecord(const HID &hid, const DbID &parentId, const DbID &versionId)
        : m_hid(hid), m_parentId(parentId), m_versionId(versionId)
    {
    }

    const HID &hid() const { return m_hid; }
    // The container or stack in which the entry sits.
    const DbID &stackId() const { return m_parentId; }
    void setParentId(const DbID &parentId) { m_parentId = parentId; }
    const DbID &versionId() const { return m_versionId; }

    quint32 flags() const { return m_flags; }
    void setFlag(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~quint32(flag)); }
    bool isVisible() const { return m_flags & Visible; }
    bool isActive() const { return m_flags & (Active | Hot); }
    bool isHot() const { return m_flags & Hot; }
    bool isPinned() const { return m_flags & Pinned; }

    // The order key, 0 until a list takes the record.
    quint32 recordId() const { return m_recordId; }

    bool operator==(const SelectionRecord &other) const
    {
        return m_hid == other.m_hid && m_parentId == other.m_parentId && m_versionId == other.m_versionId
            && m_flags == other.m_flags;
    }
    bool operator!=(const SelectionRecord &other) const { return !(*this == other); }

private:
    friend class SelectionList;

    HID m_hid;
    DbID m_parentId;
    DbID m_versionId;
    quint32 m_flags = 0;
    quint32 m_recordId = 0;
};

Q_DECLARE_METATYPE(SelectionRecord)
