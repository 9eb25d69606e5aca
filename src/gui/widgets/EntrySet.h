#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// What a keyword set and a metadata set have alike: a name, an expanded flag and an ordered list
// of entries the set owns, each an item of no tree standing for the tree item its internal path
// names (";Places;France", ";TIFFTAG_MAKE"). Set derives from EntrySet<Set, Entry> beside
// QObject and keeps its stored properties (the file's names) itself; an entry knows its set
// (setParentSet, parentSet), and Set::makeEntry(name) makes an entry of that name for a path read
// back. A family's set base is an instantiation made in the family's set source, where the
// entry is complete.
template <typename Set, typename Entry> class EntrySet
{
public:
    EntrySet(const EntrySet &) = delete;
    EntrySet &operator=(const EntrySet &) = delete;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

    Entry *entry(int row) const { return row >= 0 && row < m_entries.size() ? m_entries.at(row) : nullptr; }
    int entryCount() const { return int(m_entries.size()); }
    int row(const Entry *entry) const { return int(m_entries.indexOf(const_cast<Entry *>(entry))); }
    const QList<Entry *> &entries() const { return m_entries; }
    // The first entry whose internal path is the path.
    Entry *findEntry(const QString &path) const;
    // Appends the entry (owned from here on); null is ignored.
    void addEntry(Entry *entry);
    // Inserted in their order at the row, appended when the row is not inside the list; objects
    // that are not entries are skipped.
    void addEntries(const QList<QObject *> &objects, int row);
    // Removes every occurrence of the entry and deletes it.
    bool removeEntry(Entry *entry);
    bool removeEntry(const QString &path) { return removeEntry(findEntry(path)); }

    // The entries' internal paths, as the file stores them.
    QStringList entryPaths() const;
    // Replaces the entries by new ones for the paths, named after their last level.
    void setEntryPaths(const QStringList &paths);

protected:
    explicit EntrySet(const QString &name) : m_name(name) {}
    ~EntrySet();

private:
    QString m_name;
    bool m_expanded = false;
    QList<Entry *> m_entries;
};

// --- The members, instantiated by each family's set source ---

template <typename Set, typename Entry> EntrySet<Set, Entry>::~EntrySet()
{
    qDeleteAll(m_entries);
}

template <typename Set, typename Entry> Entry *EntrySet<Set, Entry>::findEntry(const QString &path) const
{
    for (Entry *entry : m_entries)
        if (entry->internalPath() == path)
            return entry;
    return nullptr;
}

template <typename Set, typename Entry> void EntrySet<Set, Entry>::addEntry(Entry *entry)
{
    if (!entry)
        return;
    entry->setParentSet(static_cast<Set *>(this));
    m_entries.append(entry);
}

template <typename Set, typename Entry> void EntrySet<Set, Entry>::addEntries(const QList<QObject *> &objects, int row)
{
    const bool inside = row >= 0 && row < m_entries.size();
    int at = row;
    for (QObject *object : objects) {
        auto *entry = qobject_cast<Entry *>(object);
        if (!entry)
            continue;
        entry->setParentSet(static_cast<Set *>(this));
        if (inside)
            m_entries.insert(at++, entry);
        else
            m_entries.append(entry);
    }
}

template <typename Set, typename Entry> bool EntrySet<Set, Entry>::removeEntry(Entry *entry)
{
    if (!entry || m_entries.removeAll(entry) == 0)
        return false;
    delete entry;
    return true;
}

template <typename Set, typename Entry> QStringList EntrySet<Set, Entry>::entryPaths() const
{
    QStringList paths;
    for (const Entry *entry : m_entries)
        paths << entry->internalPath();
    return paths;
}

template <typename Set, typename Entry> void EntrySet<Set, Entry>::setEntryPaths(const QStringList &paths)
{
    qDeleteAll(m_entries);
    m_entries.clear();
    for (const QString &path : paths) {
        Entry *entry = Set::makeEntry(path.split(u';', Qt::KeepEmptyParts).constLast());
        entry->setInternalPath(path);
        addEntry(entry);
    }
}
