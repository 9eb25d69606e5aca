#pragma once

#include "MCommand.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>

// The undoable changes of a manager window's entry sets (the keyword sets, the metadata sets):
// named, ordered lists whose entries each stand for an item of a tree by its internal path. None
// holds a live set or entry: each keeps names, paths, rows and its own copies, finds the set again
// by name (the first of that name) at every redo and undo and hands the controller fresh copies,
// so it can run again. A step that cannot find its set fails; the stack then reports it and keeps
// the command.
//
// Each family names itself in a small struct Family:
//   Controller, Set, Entry               the controller, its sets (EntrySet.h) and their entries;
//                                        a Set and an Entry copy deeply from a pointer
//   addSetText, addSetsText, addEntryText, addEntriesText, moveSetText, moveSetsText,
//   removeSetsText                       the steps' texts ("removeSetsText" is shown untranslated)
//   addEntries(controller, entries, set, row), removeEntry(controller, setName, path)
//                                        the controller's direct operations on entries
//   setsMoved(controller)                told after an undo put the former order of sets back
// The families' commands are the instantiations, explicitly made in the family's own source,
// where the controller is complete.
namespace entrysetcommand {

inline QString text(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// The objects of the kind, owned by the command from here on; false in allOfKind when any object
// was of another kind (those are deleted, since a command takes over what it is given).
template <typename Kind> QList<Kind *> takeOver(const QList<QObject *> &objects, bool &allOfKind)
{
    QList<Kind *> taken;
    allOfKind = true;
    for (QObject *object : objects) {
        if (auto *item = qobject_cast<Kind *>(object)) {
            taken.append(item);
        } else {
            allOfKind = false;
            delete object;
        }
    }
    return taken;
}

} // namespace entrysetcommand

// A new set ("New Set", "New Set 2", ...) or dropped sets.
template <typename Family> class EntrySetAddCmd : public MCommand
{
public:
    using Controller = typename Family::Controller;
    using Set = typename Family::Set;

    // One new empty set at the end, opened for editing once added.
    explicit EntrySetAddCmd(Controller *controller);
    // The dropped sets (owned from here on; other objects are deleted) at the row, each renamed
    // where the controller holds its name already. Invalid when empty or not all sets.
    EntrySetAddCmd(Controller *controller, const QList<QObject *> &sets, int row);
    ~EntrySetAddCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

    // The name, or the name with " 2", " 3", ... while the controller holds a set of it.
    QString sequentialName(const QString &name) const;

private:
    Controller *m_controller;
    QList<Set *> m_sets;
    int m_row = -1;
    bool m_editAfterAdding = false;
    bool m_valid = true;
};

// Dropped entries added to a set.
template <typename Family> class EntrySetAddEntriesCmd : public MCommand
{
public:
    using Controller = typename Family::Controller;
    using Set = typename Family::Set;
    using Entry = typename Family::Entry;

    // The entries (owned from here on; other objects are deleted). Invalid without a set, when
    // empty or when not all are entries.
    EntrySetAddEntriesCmd(Controller *controller, Set *set, const QList<QObject *> &entries, int row);
    ~EntrySetAddEntriesCmd() override;

    bool redo() override;
    bool undo() override;
    bool isValid() const { return m_valid; }

private:
    Controller *m_controller;
    QString m_setName;
    QList<Entry *> m_entries;
    int m_row = -1;
    bool m_valid = true;
};

// Sets reordered by a drop; the dropped objects (still the caller's) name the sets. Undo
// restores the whole former order.
template <typename Family> class EntrySetMoveCmd : public MCommand
{
public:
    using Controller = typename Family::Controller;
    using Set = typename Family::Set;

    EntrySetMoveCmd(Controller *controller, const QList<QObject *> &sets, int row);

    bool redo() override;
    bool undo() override;

private:
    Controller *m_controller;
    QStringList m_names;
    QStringList m_oldOrder;
    int m_row = -1;
};

template <typename Family> class EntrySetNameCmd : public MCommand
{
public:
    using Controller = typename Family::Controller;
    using Set = typename Family::Set;

    EntrySetNameCmd(Controller *controller, Set *set, const QString &name);

    bool redo() override;
    bool undo() override;

private:
    bool rename(const QString &from, const QString &to);

    Controller *m_controller;
    QString m_name;
    QString m_oldName;
};

// Sets and entries selected in the manager's set tree; an entry whose path a removed set also
// holds goes back with that set. Undo puts the sets back at their rows in the order given, then
// the entries in the order of their sets and rows, so that each returns among the entries that
// stood before it whatever order they were selected in.
template <typename Family> class EntrySetRemoveCmd : public MCommand
{
public:
    using Controller = typename Family::Controller;
    using Set = typename Family::Set;
    using Entry = typename Family::Entry;

    EntrySetRemoveCmd(Controller *controller, const QList<Set *> &sets, const QList<Entry *> &entries);
    ~EntrySetRemoveCmd() override;

    bool redo() override;
    bool undo() override;

private:
    Controller *m_controller;
    QList<Set *> m_sets;
    QList<Entry *> m_entries;
    QStringList m_entrySets;
    QList<int> m_setRows;
    QList<int> m_entryRows;
};

// --- The members, instantiated by each family's source ---

template <typename Family>
EntrySetAddCmd<Family>::EntrySetAddCmd(Controller *controller) : m_controller(controller), m_editAfterAdding(true)
{
    setText(entrysetcommand::text(Family::addSetText));
    m_sets.append(new Set(sequentialName(entrysetcommand::text("New Set"))));
}

template <typename Family>
EntrySetAddCmd<Family>::EntrySetAddCmd(Controller *controller, const QList<QObject *> &sets, int row)
    : m_controller(controller), m_row(row)
{
    bool allSets = false;
    m_sets = entrysetcommand::takeOver<Set>(sets, allSets);
    m_valid = allSets && !m_sets.isEmpty();
    for (Set *set : std::as_const(m_sets))
        set->setName(sequentialName(set->name()));
    setText(entrysetcommand::text(m_sets.size() < 2 ? Family::addSetText : Family::addSetsText));
}

template <typename Family> EntrySetAddCmd<Family>::~EntrySetAddCmd()
{
    qDeleteAll(m_sets);
}

template <typename Family> QString EntrySetAddCmd<Family>::sequentialName(const QString &name) const
{
    QString candidate = name;
    for (int counter = 2; m_controller->containsSet(candidate); ++counter)
        candidate = name + u' ' + QString::number(counter);
    return candidate;
}

template <typename Family> bool EntrySetAddCmd<Family>::redo()
{
    Set *added = nullptr;
    for (qsizetype i = m_sets.size() - 1; i >= 0; --i) {
        added = new Set(m_sets.at(i));
        m_controller->doAddSet(added, m_row);
    }
    if (m_editAfterAdding && added)
        m_controller->beginEdit(added);
    return true;
}

template <typename Family> bool EntrySetAddCmd<Family>::undo()
{
    for (const Set *set : std::as_const(m_sets)) {
        Set *live = m_controller->findSet(set->name());
        if (!live || !m_controller->doRemoveSet(live))
            return false;
    }
    return true;
}

template <typename Family>
EntrySetAddEntriesCmd<Family>::EntrySetAddEntriesCmd(Controller *controller, Set *set, const QList<QObject *> &entries,
                                                     int row)
    : m_controller(controller), m_setName(set ? set->name() : QString()), m_row(row)
{
    bool allEntries = false;
    m_entries = entrysetcommand::takeOver<Entry>(entries, allEntries);
    m_valid = set && allEntries && !m_entries.isEmpty();
    setText(entrysetcommand::text(m_entries.size() < 2 ? Family::addEntryText : Family::addEntriesText));
}

template <typename Family> EntrySetAddEntriesCmd<Family>::~EntrySetAddEntriesCmd()
{
    qDeleteAll(m_entries);
}

template <typename Family> bool EntrySetAddEntriesCmd<Family>::redo()
{
    QList<QObject *> copies;
    for (const Entry *entry : std::as_const(m_entries))
        copies.append(new Entry(entry));
    Set *set = m_controller->findSet(m_setName);
    if (!set) {
        qDeleteAll(copies);
        return false;
    }
    return Family::addEntries(m_controller, copies, set, m_row);
}

template <typename Family> bool EntrySetAddEntriesCmd<Family>::undo()
{
    bool removed = true;
    for (const Entry *entry : std::as_const(m_entries))
        removed = Family::removeEntry(m_controller, m_setName, entry->internalPath()) && removed;
    return removed;
}

template <typename Family>
EntrySetMoveCmd<Family>::EntrySetMoveCmd(Controller *controller, const QList<QObject *> &sets, int row)
    : m_controller(controller), m_row(row)
{
    for (QObject *object : sets)
        if (const auto *set = qobject_cast<Set *>(object))
            m_names << set->name();
    for (int i = 0; i < controller->setCount(); ++i)
        m_oldOrder << controller->getSet(i)->name();
    setText(entrysetcommand::text(m_names.size() < 2 ? Family::moveSetText : Family::moveSetsText));
}

template <typename Family> bool EntrySetMoveCmd<Family>::redo()
{
    QList<Set *> sets;
    for (const QString &name : std::as_const(m_names)) {
        Set *set = m_controller->findSet(name);
        if (!set)
            return false;
        sets.append(set);
    }
    return m_controller->doMoveSets(sets, m_row);
}

template <typename Family> bool EntrySetMoveCmd<Family>::undo()
{
    bool moved = true;
    for (int i = 0; i < m_oldOrder.size(); ++i) {
        Set *set = m_controller->findSet(m_oldOrder.at(i));
        moved = set && m_controller->doMoveSet(set, i) && moved;
    }
    Family::setsMoved(m_controller);
    return moved;
}

template <typename Family>
EntrySetNameCmd<Family>::EntrySetNameCmd(Controller *controller, Set *set, const QString &name)
    : m_controller(controller), m_name(name), m_oldName(set->name())
{
    setText(entrysetcommand::text("rename set"));
}

template <typename Family> bool EntrySetNameCmd<Family>::rename(const QString &from, const QString &to)
{
    Set *set = m_controller->findSet(from);
    if (!set)
        return false;
    m_controller->setItemName(set, to);
    return true;
}

template <typename Family> bool EntrySetNameCmd<Family>::redo()
{
    return rename(m_oldName, m_name);
}

template <typename Family> bool EntrySetNameCmd<Family>::undo()
{
    return rename(m_name, m_oldName);
}

template <typename Family>
EntrySetRemoveCmd<Family>::EntrySetRemoveCmd(Controller *controller, const QList<Set *> &sets,
                                             const QList<Entry *> &entries)
    : m_controller(controller)
{
    setText(QString::fromLatin1(Family::removeSetsText));
    for (const Set *set : sets) {
        m_sets.append(new Set(set));
        m_setRows.append(controller->row(set));
    }
    QList<const Entry *> ordered(entries.cbegin(), entries.cend());
    std::stable_sort(ordered.begin(), ordered.end(), [controller](const Entry *a, const Entry *b) {
        const int setA = a->parentSet() ? controller->row(a->parentSet()) : -1;
        const int setB = b->parentSet() ? controller->row(b->parentSet()) : -1;
        if (setA != setB)
            return setA < setB;
        return (a->parentSet() ? a->parentSet()->row(a) : -1) < (b->parentSet() ? b->parentSet()->row(b) : -1);
    });
    for (const Entry *entry : std::as_const(ordered)) {
        // An entry whose path a removed set holds goes back with that set, whichever set it is in.
        bool pruned = false;
        for (const Set *set : sets) {
            const Set *live = controller->findSet(set->name());
            if (live && live->findEntry(entry->internalPath()))
                pruned = true;
        }
        if (pruned || !entry->parentSet())
            continue;
        m_entries.append(new Entry(entry));
        m_entryRows.append(entry->parentSet()->row(entry));
        m_entrySets.append(entry->parentSet()->name());
    }
}

template <typename Family> EntrySetRemoveCmd<Family>::~EntrySetRemoveCmd()
{
    qDeleteAll(m_sets);
    qDeleteAll(m_entries);
}

template <typename Family> bool EntrySetRemoveCmd<Family>::redo()
{
    for (const Set *set : std::as_const(m_sets)) {
        Set *live = m_controller->findSet(set->name());
        if (!live || !m_controller->doRemoveSet(live))
            return false;
    }
    for (int i = 0; i < m_entries.size(); ++i)
        if (!Family::removeEntry(m_controller, m_entrySets.at(i), m_entries.at(i)->internalPath()))
            return false;
    return true;
}

template <typename Family> bool EntrySetRemoveCmd<Family>::undo()
{
    for (int i = 0; i < m_sets.size(); ++i)
        m_controller->doAddSet(new Set(m_sets.at(i)), m_setRows.at(i));
    for (int i = 0; i < m_entries.size(); ++i) {
        Set *set = m_controller->findSet(m_entrySets.at(i));
        if (!set || !Family::addEntries(m_controller, {new Entry(m_entries.at(i))}, set, m_entryRows.at(i)))
            return false;
    }
    return true;
}
