/*
 * Keeps a selection as two maps, one by hid and one by order key, and edits it through three
 * staging maps that endChange folds in at once. Until then the getters still answer the old state,
 * and the ordered lists are rebuilt only at the commit. A hid sits in at most one staging map at a
 * time: the methods that stage records move it or refuse with an assertion, and endChange relies
 * on that. Order keys only grow and survive edits, so a changed record keeps its place.
 */
#include "SelectionList.h"

#include "MAssert.h"

#include <atomic>
#include <mutex>

namespace {

// The lists are not owned here: each one enters itself in its constructor and leaves in its
// destructor.
struct SelectionRegistry
{
    std::mutex lock;
    QMap<int, SelectionList *> lists;
};

SelectionRegistry &selectionRegistry()
{
    // Never deleted, so a list destroyed late in the program's shutdown still finds a live mutex
    // and map.
    static SelectionRegistry *const s_registry = new SelectionRegistry;
    return *s_registry;
}

int nextSelectionUid()
{
    static std::atomic<int> s_next{0};
    return s_next.fetch_add(1);
}

QList<DbID> versionIdsOf(const QList<SelectionRecord> &records)
{
    QList<DbID> ids;
    ids.reserve(records.size());
    for (const SelectionRecord &record : records)
        ids << record.versionId();
    return ids;
}

// The record with the hot flag it has once the change is committed.
SelectionRecord withHotness(SelectionRecord record, const HID &hot)
{
    // Overwrites the caller's flag either way, so a record staged with a stale Hot flag loses it.
    record.setFlag(SelectionRecord::Hot, record.hid() == hot);
    return record;
}

} // namespace

SelectionList::SelectionList() : m_uid(nextSelectionUid())
{
    SelectionRegistry &registry = selectionRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.lists.insert(m_uid, this);
}

SelectionList::~SelectionList()
{
    SelectionRegistry &registry = selectionRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.lists.remove(m_uid);
}

// The lock covers only the lookup, so the pointer is good just as long as the list itself lives.
SelectionList *SelectionList::listFromUid(int uid)
{
    SelectionRegistry &registry = selectionRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    return registry.lists.value(uid, nullptr);
}

QList<DbID> SelectionList::selectedDbIDs() const
{
    return versionIdsOf(m_selected);
}

QList<DbID> SelectionList::visibleDbIDs() const
{
    return versionIdsOf(m_visible);
}

QList<DbID> SelectionList::activeDbIDs() const
{
    return versionIdsOf(m_active);
}

const SelectionRecord &SelectionList::hotness() const
{
    static const SelectionRecord s_none;
    M_ASSERT(m_hotness.isNull() || m_selectedMap.contains(m_hotness),
             "Hotness should be Default or m_selectedMap should contain the Hotness");
    if (m_hotness.isNull())
        return s_none;
    // The reference points into the committed map, so copy the record if it must outlast the next
    // endChange.
    return *m_selectedMap.constFind(m_hotness);
}

void SelectionList::assertInChange() const
{
    M_ASSERT(m_inProgress, "Attempted to adjust selection outside of a transaction.  Please beginChange.");
}

void SelectionList::beginChange()
{
    M_ASSERT(!m_inProgress, "Starting a selection change while one is already active");
    m_added.clear();
    m_removed.clear();
    m_changed.clear();
    m_newHotness = m_hotness;
    m_inProgress = true;
}

void SelectionList::addItem(const SelectionRecord &record)
{
    assertInChange();
    const HID hid = record.hid();
    M_ASSERT(!m_added.contains(hid), "Can't add the same hid twice");
    if (m_removed.remove(hid) > 0) {
        // The removal is cancelled: the entry keeps its place and its committed record.
        const SelectionRecord &committed = *m_selectedMap.constFind(hid);
        // The comparison ignores the order key, so the committed key is carried over by hand;
        // without it the entry would be stored under a second key.
        if (record != committed) {
            SelectionRecord changed = record;
            changed.m_recordId = committed.m_recordId;
            m_changed.insert(hid, changed);
        }
        return;
    }
    M_ASSERT(!m_selectedMap.contains(hid), "Adding an already selected item to the selection");
    SelectionRecord added = record;
    // With keys 1, 2 and 3 committed, removing 2 and adding it again in a later change gives it
    // key 4, at the end.
    added.m_recordId = m_nextRecordId++;
    m_added.insert(hid, added);
}

void SelectionList::removeItem(const HID &hid)
{
    assertInChange();
    const auto committed = m_selectedMap.constFind(hid);
    M_ASSERT(committed != m_selectedMap.constEnd() || m_added.contains(hid), "deselected something that isn't selected");
    M_ASSERT(!m_removed.contains(hid), "Removing a selection that is already removed");
    if (committed != m_selectedMap.constEnd())
        m_removed.insert(hid, *committed);
    // An addition staged in the same change simply vanishes.
    m_added.remove(hid);
    m_changed.remove(hid);
}

SelectionRecord &SelectionList::findChangableReference(const HID &hid)
{
    M_ASSERT(!m_removed.contains(hid),
             "Trying to change a selection record for an item that has just been removed from the selection list");
    if (const auto changed = m_changed.find(hid); changed != m_changed.end())
        return *changed;
    if (const auto added = m_added.find(hid); added != m_added.end())
        return *added;
    const auto committed = m_selectedMap.constFind(hid);
    M_ASSERT(committed != m_selectedMap.constEnd(), "Trying to change a selection record for a non-selected item");
    return *m_changed.insert(hid, *committed);
}

void SelectionList::setFlag(const HID &hid, SelectionRecord::Flag flag, bool on)
{
    assertInChange();
    findChangableReference(hid).setFlag(flag, on);
}

void SelectionList::setHot(const HID &hid, bool hot)
{
    assertInChange();
    // The hid is not checked until endChange, so an entry may be made hot before it is staged.
    m_newHotness = hot ? hid : HID();
}

void SelectionList::setParentId(const HID &hid, const DbID &parentId)
{
    assertInChange();
    findChangableReference(hid).setParentId(parentId);
}

void SelectionList::setList(const QList<SelectionRecord> &records)
{
    assertInChange();
    // Records without a hot one leave the list with none, whatever setHot staged before.
    m_newHotness = HID();
    bool haveHot = false;
    QMap<HID, bool> seen;
    for (const SelectionRecord &record : records) {
        const HID hid = record.hid();
        seen.insert(hid, true);
        const auto committed = m_selectedMap.constFind(hid);
        // A new hid given twice lands here the second time, so the last record wins instead of
        // tripping addItem's assertion.
        if (m_added.contains(hid)) {
            // Staged earlier in this change: it takes the new values and keeps its staged key.
            SelectionRecord &added = m_added[hid];
            const quint32 key = added.m_recordId;
            added = record;
            added.m_recordId = key;
        } else if (committed == m_selectedMap.constEnd() || m_removed.contains(hid)) {
            addItem(record);
        } else if (record != *committed) {
            SelectionRecord changed = record;
            changed.m_recordId = committed->m_recordId;
            m_changed.insert(hid, changed);
        } else {
            // The given record equals the committed one, so an edit staged earlier in this change
            // is dropped.
            m_changed.remove(hid);
        }
        if (record.isHot()) {
            M_ASSERT(!haveHot, " You have more than one Hotness!!");
            haveHot = true;
            m_newHotness = hid;
        }
    }
    // Collected first, because removeItem erases from m_added, which the second loop walks.
    QList<HID> unseen;
    for (auto it = m_selectedMap.constBegin(); it != m_selectedMap.constEnd(); ++it) {
        if (!seen.contains(it.key()) && !m_removed.contains(it.key()))
            unseen << it.key();
    }
    for (auto it = m_added.constBegin(); it != m_added.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            unseen << it.key();
    }
    for (const HID &hid : unseen)
        removeItem(hid);
}

void SelectionList::storeCommitted(const SelectionRecord &record)
{
    m_selectedMap.insert(record.hid(), record);
    m_orderMap.insert(record.m_recordId, record);
}

void SelectionList::endChange()
{
    M_ASSERT(m_inProgress, "Attempted to stop a selection change that was never started");

    // The previous hot record is reported as changed.
    if (m_hotness.isValid() && !m_removed.contains(m_hotness))
        findChangableReference(m_hotness);
    // A hot entry that goes hands over to the last one of the old order that stays, else to the
    // first one added.
    if (m_removed.contains(m_newHotness)) {
        // m_selected still holds the old order here. With A, B, C selected and C hot, removing B
        // and C makes A hot.
        m_newHotness = HID();
        for (auto it = m_selected.crbegin(); it != m_selected.crend(); ++it) {
            if (!m_removed.contains(it->hid())) {
                m_newHotness = it->hid();
                break;
            }
        }
        if (m_newHotness.isNull() && !m_added.isEmpty())
            m_newHotness = m_added.firstKey();
    }
    // Puts the new hot record among the added or changed ones, where the loops below set its flag;
    // a hid that is not selected stops here with an assertion.
    if (m_newHotness.isValid())
        findChangableReference(m_newHotness);

    for (SelectionRecord &record : m_added) {
        record = withHotness(record, m_newHotness);
        storeCommitted(record);
    }
    for (SelectionRecord &record : m_removed) {
        const SelectionRecord committed = m_selectedMap.take(record.hid());
        const qsizetype orderEntries = m_orderMap.remove(committed.m_recordId);
        M_ASSERT(orderEntries == 1, "Oh hell, order record is MIA... bad.");
        record.setFlag(SelectionRecord::Hot, false);
    }
    for (SelectionRecord &record : m_changed) {
        record = withHotness(record, m_newHotness);
        storeCommitted(record);
    }
    m_hotness = m_newHotness;

    // Walking the order map by ascending key gives the selection order; a hot record counts as
    // active even without its Active flag.
    m_selected.clear();
    m_visible.clear();
    m_active.clear();
    for (const SelectionRecord &record : std::as_const(m_orderMap)) {
        m_selected << record;
        if (record.isVisible())
            m_visible << record;
        if (record.isActive())
            m_active << record;
    }

    // Copies, taken before the signals: with m_inProgress already false, a slot may begin a change
    // of its own, which clears the staging maps, and the second signal still reports this one.
    QList<SelectionRecord> added = m_added.values();
    QList<SelectionRecord> removed = m_removed.values();
    QList<SelectionRecord> changed = m_changed.values();
    m_inProgress = false;
    emit selectionChanged();
    emit selectionChanged(added, removed, changed);
}
