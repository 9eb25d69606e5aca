/*
 * Builds option lists on a table shared through static pointers, either bare or filled from the
 * table's default list, and compares or merges them. OptionChangeList adds a list of hashes walked
 * with one built-in cursor, so firstHash() has to start each walk. s_table must be set before a
 * list is built with defaults.
 */
#include "OptionList.h"

#include "MAssert.h"

OptionTable *OptionList::s_table = nullptr;
OptionTable *OptionList::s_ZeroTable = nullptr;

OptionList::OptionList(bool empty)
{
    if (empty) {
        init(table());
    } else {
        OptionTable *t = table();
        M_ASSERT(t != nullptr && t->constDefaultList() != nullptr, "table()");
        init(*t->constDefaultList());
    }
}

OptionList::~OptionList() = default;

OptionTable *OptionList::table() const
{
    return s_table;
}

const OptionTable *OptionList::constTable() const
{
    return s_table;
}

OptionList &OptionList::operator=(const BaseOptionList &other)
{
    BaseOptionList::operator=(other);
    return *this;
}

OptionList &OptionList::operator=(const OptionList &other)
{
    BaseOptionList::operator=(other);
    return *this;
}

// Compares only which options the two lists hold, not their values; a null other or a missing
// table gives false.
bool OptionList::similar(const OptionList *other) const
{
    if (!other || !m_table)
        return false;
    for (int index = 0, n = m_table->nextID(); index < n; ++index) {
        int id, group;
        if (!m_table->getIdGroup(index, id, group))
            continue;
        if (other->contains(id, group) != contains(id, group))
            return false;
    }
    return true;
}

// The caller owns the returned list, which is newly allocated on each call.
OptionList *OptionList::mergedWithDefault() const
{
    auto *merged = new OptionList(false);
    // Copying every held option over the defaults is exactly what update without merging does.
    merged->update(this, false);
    return merged;
}

BaseOptionList *OptionList::zeroList()
{
    return s_ZeroTable ? s_ZeroTable->defaultList() : nullptr;
}

OptionChangeList::OptionChangeList(bool /*unused*/) : OptionList(false)
{
    clearAll();
}

OptionChangeList::~OptionChangeList() = default;

bool OptionChangeList::containsHash(const MString *hash) const
{
    return hash && m_hashes.contains(*hash);
}

MString *OptionChangeList::firstHash()
{
    m_cursor = 0;
    return m_hashes.isEmpty() ? nullptr : &m_hashes[0];
}

// With two hashes, firstHash() gives index 0 and this gives index 1, then null with the cursor
// left at 2, so further calls stay null until firstHash() resets it.
MString *OptionChangeList::nextHash()
{
    if (m_cursor < 0 || m_cursor + 1 >= m_hashes.size()) {
        m_cursor = int(m_hashes.size());
        return nullptr;
    }
    ++m_cursor;
    return &m_hashes[m_cursor];
}

int OptionChangeList::countHash() const
{
    return int(m_hashes.size());
}

void OptionChangeList::appendHash(const MString &hash)
{
    m_hashes.append(hash);
}
