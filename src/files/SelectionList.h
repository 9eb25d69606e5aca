#pragma once

#include "SelectionRecord.h"

#include <QList>
#include <QMap>
#include <QObject>

// Which catalog entries a view has selected, in which order, which of them are shown and active,
// and which one is hot. Each thumbnail view owns one live list; the viewer, the command stack and
// the panels listen to its signals. Every change is staged between beginChange and endChange,
// which commits it at once and announces it in one pair of signals. Undoable commands keep the
// list's uid and find it again with listFromUid, which answers null once the list is gone.
//
// A list lives on the GUI thread and has no lock of its own; only the process-wide uid registry
// is shared, under its mutex. Misuse (a change outside a transaction, removing what is not
// selected, and the like) is a programming error and stops the program with an assertion.
//
// Re-adding, in one change, an entry removed in that change cancels the removal: the entry keeps
// its place and is reported changed only when the record differs. The records announced carry
// the hot flag they have after the change, and only the hot record carries it in the list.
class SelectionList : public QObject
{
    Q_OBJECT

public:
    SelectionList();
    ~SelectionList() override;
    SelectionList(const SelectionList &) = delete;
    SelectionList &operator=(const SelectionList &) = delete;

    // Unique in the process, never reused.
    int uid() const { return m_uid; }
    // The live list with the uid, or null.
    static SelectionList *listFromUid(int uid);

    // The committed records in order, all of them and the visible ones.
    const QList<SelectionRecord> &selected() const { return m_selected; }
    const QList<SelectionRecord> &visible() const { return m_visible; }
    // The version ids of the selected, visible and active records, in order.
    QList<DbID> selectedDbIDs() const;
    QList<DbID> visibleDbIDs() const;
    QList<DbID> activeDbIDs() const;
    // The committed hot record, or an empty record when there is none.
    const SelectionRecord &hotness() const;
    // Whether the entry is committed (staged changes do not count).
    bool hidSelected(const HID &hid) const { return m_selectedMap.contains(hid); }

    // The entry the user touched last; setting it needs no change and announces nothing.
    const HID &lastTouched() const { return m_lastTouched; }
    void setLastTouched(const HID &hid) { m_lastTouched = hid; }

public slots:
    void beginChange();
    void endChange();

    // Staging, only between beginChange and endChange. The record keeps the flags and ids the
    // caller gave it.
    void addItem(const SelectionRecord &record);
    void removeItem(const SelectionRecord &record) { removeItem(record.hid()); }
    void removeItem(const HID &hid);
    void setVisible(const HID &hid, bool on) { setFlag(hid, SelectionRecord::Visible, on); }
    void setActive(const HID &hid, bool on) { setFlag(hid, SelectionRecord::Active, on); }
    void setPinned(const HID &hid, bool on) { setFlag(hid, SelectionRecord::Pinned, on); }
    // The hot entry: hid when hot, none when not (whatever hid is given).
    void setHot(const HID &hid, bool hot);
    void setParentId(const HID &hid, const DbID &parentId);
    // Stages what turns the list into the given records. Records already selected keep their
    // place; new ones follow in the order given. The one flagged hot (at most one) becomes hot.
    void setList(const QList<SelectionRecord> &records);

signals:
    void selectionChanged();
    void selectionChanged(QList<SelectionRecord> &added, QList<SelectionRecord> &removed,
                          QList<SelectionRecord> &changed);

private:
    void assertInChange() const;
    void setFlag(const HID &hid, SelectionRecord::Flag flag, bool on);
    // The staged record of the entry that a setter may edit: its staged change, its staged
    // addition, or a new staged change copied from the committed record.
    SelectionRecord &findChangableReference(const HID &hid);
    void storeCommitted(const SelectionRecord &record);

    const int m_uid;
    quint32 m_nextRecordId = 1;
    bool m_inProgress = false;

    QList<SelectionRecord> m_selected;
    QList<SelectionRecord> m_visible;
    QList<SelectionRecord> m_active;

    QMap<HID, SelectionRecord> m_added;
    QMap<HID, SelectionRecord> m_removed;
    QMap<HID, SelectionRecord> m_changed;
    HID m_newHotness;

    QMap<HID, SelectionRecord> m_selectedMap;
    QMap<quint32, SelectionRecord> m_orderMap;
    HID m_hotness;
    HID m_lastTouched;
};
