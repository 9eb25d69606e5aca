#pragma once

#include "Commander.h"
#include "UserLocaleFile.h"
#include "XMLPropertyScribe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QTreeView>

// The list of a manager window's entry sets (the keyword sets, the metadata sets) with the file it
// is read from and written to and the gestures on the sets, shared by the families' controllers,
// which derive from it beside QObject. The controller owns the sets. Every change of the list goes
// through takeSet and insertSet, which tell the set model of the manager window (setModel, null
// without one). The gestures build the family's commands and push them on the application command
// stack; those that read the selection or open an editor use the set tree of the manager window
// (setsTree), and do nothing without one.
//
// The file is read once, when the controller opens it. A file that exists but cannot be read is
// moved aside and the user is told (userlocalefile::keepAside); should the move fail, saves to the
// file are refused for the run, so the user's file is never written over with an empty list.
//
// Beyond the entry-set commands' Family (EntrySetCommands.h) the list asks of its family:
//   Model                          the set model, with the notices beginRemove(set), endRemove(),
//                                  beginInsert(null, first, last) and endInsert()
//   createSet()                    the file's factory
//   loadFailedText, saveFailedText, blockedText
//                                  the log lines of a failed read, a failed write and a refused
//                                  write (%1 the file)
//   textContext, saveTitle, saveRetryText, exitTitle, exitText
//                                  what the user is told of a failed save, during the run and at
//                                  its end (%1 the file), translated in textContext
//   setsMoved(controller)          told after the sets were reordered
//   AddSetCmd, MoveSetsCmd, RenameSetCmd, RemoveSetsCmd
//                                  the family's commands (EntrySetCommands.h)
// A family's list is an instantiation made in the family's controller source.
template <typename Family> class EntrySetList
{
public:
    using Controller = typename Family::Controller;
    using Set = typename Family::Set;
    using Model = typename Family::Model;

    virtual ~EntrySetList();
    EntrySetList(const EntrySetList &) = delete;
    EntrySetList &operator=(const EntrySetList &) = delete;

    QString file() const { return m_file; }
    int row(const Set *set) const { return int(m_sets.indexOf(const_cast<Set *>(set))); }
    Set *getSet(int row) const { return row >= 0 && row < m_sets.size() ? m_sets.at(row) : nullptr; }
    int setCount() const { return int(m_sets.size()); }
    // The first set of exactly that name.
    Set *findSet(const QString &name) const;
    bool containsSet(const QString &name) const { return findSet(name) != nullptr; }
    // Whether the sets changed since they were read or last saved to the file.
    bool isDirty() const { return m_dirty; }

    // --- Gestures: each builds a command and pushes it ---
    // Dropped sets (owned from here on), renamed where their names are taken.
    virtual bool addSets(const QList<QObject *> &sets, int row);
    // Dropped copies of sets, which name the sets to move.
    virtual bool moveSets(const QList<QObject *> &sets, int row);
    virtual void setName(Set *set, const QString &name);
    // Makes the set the current row of the set tree and opens its name for editing.
    virtual void beginEdit(Set *set);
    // A new set ("New Set", "New Set 2", ...) at the end, opened for editing.
    virtual void addSet();
    // The sets and entries selected in the set tree.
    virtual void removeSets();

    // --- Direct operations: what the commands' redo and undo call ---
    virtual bool doMoveSet(Set *set, int row);
    // With a row of 0 or below every set goes to that row, otherwise the i-th to row + i.
    virtual bool doMoveSets(const QList<Set *> &sets, int row);

    // Replaces the sets by the file's; false, with none, when it does not read.
    virtual bool loadSets();
    // Writes the sets to the file; false, with a log line, when they were not written whole.
    virtual bool saveSets();
    // Writes the sets when they changed (or always): a failure is told and retried at the next
    // change (userlocalefile::saveChanges). True when nothing is left unsaved.
    bool saveChanges(bool evenUnchanged = false);
    // The same at the end of the run, where the user is asked while the save fails
    // (userlocalefile::saveChangesAtExit).
    bool saveChangesAtExit();

protected:
    explicit EntrySetList(const QString &file) : m_file(file) {}

    virtual Model *setModel() const = 0;
    virtual QTreeView *setsTree() const = 0;
    // Reads the file, moving one aside that exists but does not read: the texts are those of
    // userlocalefile::keepAside.
    void open(const QString &title, const QString &kept, const QString &blocked);
    // Takes a set out of the list and puts it in at a row (the end outside the list), with the
    // model's notices.
    void takeSet(Set *set);
    void insertSet(Set *set, int row);

    QString m_file;
    QList<Set *> m_sets;
    bool m_dirty = false;
    // The file could not be moved aside: it is never written over.
    bool m_fileBlocked = false;
    userlocalefile::UnsavedChanges m_unsaved;
};

// --- The members, instantiated by each family's controller source ---

template <typename Family> EntrySetList<Family>::~EntrySetList()
{
    qDeleteAll(m_sets);
}

template <typename Family> typename Family::Set *EntrySetList<Family>::findSet(const QString &name) const
{
    for (Set *set : m_sets)
        if (set->name() == name)
            return set;
    return nullptr;
}

template <typename Family> bool EntrySetList<Family>::addSets(const QList<QObject *> &sets, int row)
{
    return pushIfValid(new typename Family::AddSetCmd(static_cast<Controller *>(this), sets, row));
}

template <typename Family> bool EntrySetList<Family>::moveSets(const QList<QObject *> &sets, int row)
{
    return Commander::the()->push(new typename Family::MoveSetsCmd(static_cast<Controller *>(this), sets, row));
}

template <typename Family> void EntrySetList<Family>::setName(Set *set, const QString &name)
{
    if (set && name != set->name())
        Commander::the()->push(new typename Family::RenameSetCmd(static_cast<Controller *>(this), set, name));
}

template <typename Family> void EntrySetList<Family>::beginEdit(Set *set)
{
    Model *model = setModel();
    QTreeView *tree = setsTree();
    if (!set || !model || !tree)
        return;
    const QModelIndex index = model->createModelIndex(set, nullptr);
    if (!index.isValid())
        return;
    tree->setCurrentIndex(index);
    tree->edit(index);
}

template <typename Family> void EntrySetList<Family>::addSet()
{
    if (setsTree())
        pushIfValid(new typename Family::AddSetCmd(static_cast<Controller *>(this)));
}

template <typename Family> void EntrySetList<Family>::removeSets()
{
    QTreeView *tree = setsTree();
    if (!tree || !tree->selectionModel())
        return;
    QList<Set *> sets;
    QList<typename Family::Entry *> entries;
    for (const QModelIndex &row : tree->selectionModel()->selectedRows(0)) {
        auto *item = static_cast<QObject *>(row.internalPointer());
        if (auto *set = qobject_cast<Set *>(item))
            sets.append(set);
        else if (auto *entry = qobject_cast<typename Family::Entry *>(item))
            entries.append(entry);
    }
    if (sets.isEmpty() && entries.isEmpty())
        return;
    Commander::the()->push(new typename Family::RemoveSetsCmd(static_cast<Controller *>(this), sets, entries));
}

template <typename Family> void EntrySetList<Family>::open(const QString &title, const QString &kept,
                                                           const QString &blocked)
{
    if (!loadSets() && QFileInfo::exists(m_file))
        m_fileBlocked = !userlocalefile::keepAside(m_file, title, kept, blocked);
}

template <typename Family> void EntrySetList<Family>::takeSet(Set *set)
{
    Model *model = setModel();
    if (model)
        model->beginRemove(set);
    m_sets.removeOne(set);
    if (model)
        model->endRemove();
}

template <typename Family> void EntrySetList<Family>::insertSet(Set *set, int row)
{
    if (row < 0 || row > m_sets.size())
        row = int(m_sets.size());
    Model *model = setModel();
    if (model)
        model->beginInsert(nullptr, row, row);
    m_sets.insert(row, set);
    if (model)
        model->endInsert();
}

template <typename Family> bool EntrySetList<Family>::doMoveSet(Set *set, int row)
{
    if (!set || !m_sets.contains(set))
        return false;
    takeSet(set);
    insertSet(set, row);
    m_dirty = true;
    return true;
}

template <typename Family> bool EntrySetList<Family>::doMoveSets(const QList<Set *> &sets, int row)
{
    for (int i = 0; i < sets.size(); ++i)
        if (!doMoveSet(sets.at(i), row <= 0 ? row : row + i))
            return false;
    Family::setsMoved(static_cast<Controller *>(this));
    return true;
}

template <typename Family> bool EntrySetList<Family>::loadSets()
{
    qDeleteAll(m_sets);
    m_sets.clear();
    CXMLPropertyScribe scribe;
    QList<QObject *> objects;
    const bool loaded = !m_file.isEmpty() && scribe.loadDocument(m_file);
    const bool imported = loaded && scribe.importXML(objects, &Family::createSet);
    if (!imported) {
        qDeleteAll(objects);
        qDebug("%s", Family::loadFailedText);
        return false;
    }
    for (QObject *object : objects) {
        // Only set elements make sets; anything else in the document is not ours to keep.
        if (auto *set = qobject_cast<Set *>(object))
            m_sets.append(set);
        else
            delete object;
    }
    m_dirty = false;
    return true;
}

template <typename Family> bool EntrySetList<Family>::saveChanges(bool evenUnchanged)
{
    if (!m_dirty && !evenUnchanged)
        return true;
    return userlocalefile::saveChanges(
            m_unsaved, static_cast<Controller *>(this), m_file,
            QCoreApplication::translate(Family::textContext, Family::saveTitle),
            QCoreApplication::translate(Family::textContext, Family::saveRetryText), [this] { return saveSets(); },
            [this] { saveChanges(); });
}

template <typename Family> bool EntrySetList<Family>::saveChangesAtExit()
{
    if (!m_dirty)
        return true;
    return userlocalefile::saveChangesAtExit(m_unsaved, m_file,
                                             QCoreApplication::translate(Family::textContext, Family::exitTitle),
                                             QCoreApplication::translate(Family::textContext, Family::exitText),
                                             [this] { return saveSets(); });
}

template <typename Family> bool EntrySetList<Family>::saveSets()
{
    bool saved = false;
    if (m_fileBlocked) {
        qDebug().noquote() << QString::fromLatin1(Family::blockedText).arg(m_file);
    } else if (!m_file.isEmpty() && QDir().mkpath(QFileInfo(m_file).absolutePath())) {
        CXMLPropertyScribe scribe;
        const QList<QObject *> objects(m_sets.cbegin(), m_sets.cend());
        saved = scribe.exportXML(objects) && scribe.saveDocument(m_file);
    }
    if (!saved) {
        qDebug("%s", Family::saveFailedText);
        return false;
    }
    m_dirty = false;
    return true;
}
