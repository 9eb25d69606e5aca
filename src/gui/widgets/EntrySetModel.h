#pragma once

#include "ScribeMimeData.h"
#include "XMLPropertyScribe.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMimeData>
#include <QObject>

// A manager window's entry sets as a two-level item model: the sets at the top level, their
// entries below. Each index carries its set or entry (as a QObject). Drags carry entries under the
// family's entry type (that of the tree the entries stand for, so that items are dragged from the
// tree into a set) and sets under its set type, both as property-scribe documents; a set and an
// entry are not dragged together. Drops become the controller's gestures: entries copied onto a
// set's row, sets copied or moved to a top-level row. The controller announces every structural
// change through the notices below. The families' models derive from it and add their columns,
// texts and edits.
//
// Beyond the set list's Family (EntrySetList.h) the model asks of its family:
//   entryMimeType(), setMimeType()     the drag types
//   createEntry()                      the factory of the entry drag data
//   addDroppedEntries(controller, entries, set, row), moveDroppedEntries(...)
//                                      the controller's gestures for entries copied or moved onto
//                                      a set (the entries are theirs from there on)
// A family's model base is an instantiation made in the family's model source.
template <typename Family> class EntrySetModel : public QAbstractItemModel
{
public:
    using Controller = typename Family::Controller;
    using Set = typename Family::Set;
    using Entry = typename Family::Entry;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    // Every row is dragged; a set's row takes drops and edits, the empty area takes drops.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A move drop has reordered the sets already: the view's removal after it removes nothing.
    bool removeRows(int, int, const QModelIndex & = QModelIndex()) override { return true; }

    static Set *setOf(const QModelIndex &index);
    static Entry *entryOf(const QModelIndex &index);

    // --- Notices of the controller ---
    // The entry's index when there is one, else the set's, else none.
    QModelIndex createModelIndex(Set *set, Entry *entry) const;
    void beginRemove(Set *set);
    void beginRemove(Entry *entry);
    void endRemove() { endRemoveRows(); }
    // Rows under the set, or at the top level without one.
    void beginInsert(Set *set, int first, int last) { beginInsertRows(createModelIndex(set, nullptr), first, last); }
    void endInsert() { endInsertRows(); }
    // The rows from the first set to the last (the first alone without it), and an entry's row,
    // in every column; nothing for what has no row.
    void dataChanged(Set *first, Set *last);
    void dataChanged(Entry *entry);

    using QAbstractItemModel::dataChanged;

protected:
    explicit EntrySetModel(Controller *controller) : QAbstractItemModel(nullptr), m_controller(controller) {}

    Controller *m_controller;

private:
    static QObject *itemOf(const QModelIndex &index)
    {
        return index.isValid() ? static_cast<QObject *>(index.internalPointer()) : nullptr;
    }
    // The objects of the document, made by the factory; false, with none left over, when the data
    // does not parse or import.
    static bool importObjects(const QByteArray &bytes, QObject *(*factory)(), QList<QObject *> &objects);
    bool dropEntries(const QByteArray &bytes, Qt::DropAction action, int row, const QModelIndex &parent);
    bool dropSets(const QByteArray &bytes, Qt::DropAction action, int row, const QModelIndex &parent);
};

// --- The members, instantiated by each family's model source ---

template <typename Family> typename Family::Set *EntrySetModel<Family>::setOf(const QModelIndex &index)
{
    return qobject_cast<Set *>(itemOf(index));
}

template <typename Family> typename Family::Entry *EntrySetModel<Family>::entryOf(const QModelIndex &index)
{
    return qobject_cast<Entry *>(itemOf(index));
}

template <typename Family>
QModelIndex EntrySetModel<Family>::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (parent.isValid()) {
        Set *set = setOf(parent);
        Entry *entry = set ? set->entry(row) : nullptr;
        return entry ? createIndex(row, column, static_cast<QObject *>(entry)) : QModelIndex();
    }
    Set *set = m_controller->getSet(row);
    return set ? createIndex(row, column, static_cast<QObject *>(set)) : QModelIndex();
}

template <typename Family> QModelIndex EntrySetModel<Family>::parent(const QModelIndex &index) const
{
    Entry *entry = entryOf(index);
    Set *set = entry ? entry->parentSet() : nullptr;
    if (!set)
        return QModelIndex();
    return createIndex(m_controller->row(set), 0, static_cast<QObject *>(set));
}

template <typename Family> int EntrySetModel<Family>::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_controller->setCount();
    const Set *set = setOf(parent);
    return set ? set->entryCount() : 0;
}

template <typename Family> QStringList EntrySetModel<Family>::mimeTypes() const
{
    return {QString::fromLatin1(Family::entryMimeType()), QString::fromLatin1(Family::setMimeType())};
}

template <typename Family> QMimeData *EntrySetModel<Family>::mimeData(const QModelIndexList &indexes) const
{
    QList<QObject *> sets;
    QList<QObject *> entries;
    for (const QModelIndex &index : indexes) {
        if (Set *set = setOf(index); set && !sets.contains(set))
            sets.append(set);
        else if (Entry *entry = entryOf(index); entry && !entries.contains(entry))
            entries.append(entry);
    }
    if (!sets.isEmpty() && !entries.isEmpty())
        return nullptr;
    if (!entries.isEmpty())
        return scribeMimeData(entries, Family::entryMimeType());
    return scribeMimeData(sets, Family::setMimeType());
}

template <typename Family>
bool EntrySetModel<Family>::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                         const QModelIndex &parent)
{
    if (!data || (action != Qt::CopyAction && action != Qt::MoveAction))
        return false;
    const QString entryType = QString::fromLatin1(Family::entryMimeType());
    const QString setType = QString::fromLatin1(Family::setMimeType());
    if (data->hasFormat(entryType))
        return dropEntries(data->data(entryType), action, row, parent);
    if (data->hasFormat(setType))
        return dropSets(data->data(setType), action, row, parent);
    return false;
}

template <typename Family> Qt::ItemFlags EntrySetModel<Family>::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags row = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (setOf(index))
        return row | Qt::ItemIsDropEnabled | Qt::ItemIsEditable;
    return row;
}

template <typename Family>
bool EntrySetModel<Family>::importObjects(const QByteArray &bytes, QObject *(*factory)(), QList<QObject *> &objects)
{
    CXMLPropertyScribe scribe;
    if (scribe.fromByteArray(bytes) && scribe.importXML(objects, factory))
        return true;
    qDeleteAll(objects);
    objects.clear();
    return false;
}

template <typename Family>
bool EntrySetModel<Family>::dropEntries(const QByteArray &bytes, Qt::DropAction action, int row,
                                        const QModelIndex &parent)
{
    Set *set = setOf(parent);
    QList<QObject *> entries;
    if (!set || !importObjects(bytes, &Family::createEntry, entries))
        return false;
    if (action == Qt::CopyAction)
        return Family::addDroppedEntries(m_controller, entries, set, row);
    // An entry stands for an item of the tree; moving the item into a set means nothing.
    return Family::moveDroppedEntries(m_controller, entries, set, row);
}

template <typename Family>
bool EntrySetModel<Family>::dropSets(const QByteArray &bytes, Qt::DropAction action, int row, const QModelIndex &parent)
{
    QList<QObject *> sets;
    if (parent.isValid() || !importObjects(bytes, &Family::createSet, sets))
        return false;
    if (action == Qt::CopyAction)
        return m_controller->addSets(sets, row);
    const bool moved = m_controller->moveSets(sets, row);
    qDeleteAll(sets);
    return moved;
}

template <typename Family> QModelIndex EntrySetModel<Family>::createModelIndex(Set *set, Entry *entry) const
{
    if (entry && entry->parentSet()) {
        const int row = entry->parentSet()->row(entry);
        return row >= 0 ? createIndex(row, 0, static_cast<QObject *>(entry)) : QModelIndex();
    }
    if (set) {
        const int row = m_controller->row(set);
        return row >= 0 ? createIndex(row, 0, static_cast<QObject *>(set)) : QModelIndex();
    }
    return QModelIndex();
}

template <typename Family> void EntrySetModel<Family>::beginRemove(Set *set)
{
    const int row = m_controller->row(set);
    beginRemoveRows(QModelIndex(), row, row);
}

template <typename Family> void EntrySetModel<Family>::beginRemove(Entry *entry)
{
    Set *set = entry->parentSet();
    const int row = set->row(entry);
    beginRemoveRows(createModelIndex(set, nullptr), row, row);
}

template <typename Family> void EntrySetModel<Family>::dataChanged(Set *first, Set *last)
{
    const QModelIndex from = createModelIndex(first, nullptr);
    const QModelIndex to = createModelIndex(last ? last : first, nullptr);
    if (!from.isValid() || !to.isValid())
        return;
    for (int column = 0; column < columnCount(); ++column)
        emit QAbstractItemModel::dataChanged(createIndex(from.row(), column, from.internalPointer()),
                                             createIndex(to.row(), column, to.internalPointer()));
}

template <typename Family> void EntrySetModel<Family>::dataChanged(Entry *entry)
{
    const QModelIndex index = createModelIndex(nullptr, entry);
    if (!index.isValid())
        return;
    for (int column = 0; column < columnCount(); ++column) {
        const QModelIndex cell = createIndex(index.row(), column, index.internalPointer());
        emit QAbstractItemModel::dataChanged(cell, cell);
    }
}
