/*
 * Carries out changes to the metadata sets and keeps three parties in step: the list of sets, the
 * item model of the manager window and the field tree. A gesture pushes a command, and the
 * command's redo and undo come back to the do... functions and setItemName. These change the set,
 * tell the model if a window is there, mark the list dirty and emit a signal. Added sets and
 * entries are then matched with the field tree, which may drop some of them again.
 */
#include "CIptcDataSetController.h"

#include "CIptcData.h"
#include "CIptcDataController.h"
#include "CIptcDataManagerWidget.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetModel.h"
#include "Commander.h"
#include "IptcDataSetCommands.h"
#include "UserLocaleFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTreeView>

CIptcDataSetController::CIptcDataSetController(CIptcDataController *fields)
    : EntrySetList(iptcDataSetFile()), m_fields(fields)
{
    start();
}

CIptcDataSetController::CIptcDataSetController(CIptcDataController *fields, const QString &file)
    : EntrySetList(file), m_fields(fields)
{
    start();
}

CIptcDataSetController::~CIptcDataSetController() = default;

QString CIptcDataSetController::iptcDataSetFile()
{
    return userlocalefile::path(QStringLiteral("metaDataSets.xml"));
}

void CIptcDataSetController::start()
{
    open(QCoreApplication::translate("CIptcDataSetController", "Metadata Sets"),
         QCoreApplication::translate("CIptcDataSetController", "The metadata sets file %1 could not be read. It was "
                                                               "kept as %2, and the list of metadata sets starts empty."),
         QCoreApplication::translate("CIptcDataSetController",
                                     "The metadata sets file %1 could not be read, nor moved aside. The list of "
                                     "metadata sets starts empty, and changes to it will not be saved."));
}

void CIptcDataSetController::setView(CIptcDataManagerWidget *view)
{
    m_view = view;
}

CIptcDataManagerWidget *CIptcDataSetController::managerView() const
{
    return m_view;
}

CIptcDataSetModel *CIptcDataSetController::setModel() const
{
    // Null until a view is set and again once that view is destroyed, since m_view is a QPointer.
    // Every caller tests the result, so the sets can change without a manager window.
    return m_view ? m_view->setsModel() : nullptr;
}

QTreeView *CIptcDataSetController::setsTree() const
{
    return m_view ? m_view->setsTreeView() : nullptr;
}

bool CIptcDataSetController::addIptcData(const QList<QObject *> &fields, CIptcDataSet *set, int row)
{
    return pushIfValid(new CIptcDataSetAddIptcDataCmd(this, set, fields, row));
}

bool CIptcDataSetController::moveIptcData(const QList<QObject *> &fields, CIptcDataSet *, int)
{
    // The fields are consumed although the move is refused: the caller must not use or delete them
    // afterwards.
    qDeleteAll(fields);
    return false;
}

void CIptcDataSetController::synchronizeIptcData()
{
    for (CIptcDataSet *set : std::as_const(m_sets))
        synchronizeSet(set);
}

void CIptcDataSetController::preferencesChanged()
{
    emit preferenceChanged();
}

void CIptcDataSetController::doAddSet(CIptcDataSet *set, int row)
{
    if (!set)
        return;
    // The set joins the list before it is matched, so the model hears of dropped entries only for
    // a set it can find. The count signal comes last, when the entries are settled.
    insertSet(set, row);
    synchronizeSet(set);
    m_dirty = true;
    emit setCountChanged(setCount());
}

bool CIptcDataSetController::doRemoveSet(CIptcDataSet *set)
{
    // The search compares pointers only, so a set that has left the list is refused without being
    // touched.
    if (!set || !m_sets.contains(set))
        return false;
    takeSet(set);
    delete set;
    m_dirty = true;
    emit setCountChanged(setCount());
    return true;
}

bool CIptcDataSetController::doAddIptcData(const QList<QObject *> &fields, CIptcDataSet *set, int row)
{
    if (!set || !m_sets.contains(set) || fields.isEmpty())
        return false;
    // The rows announced to the model must be those the set really fills. With 4 entries and 3 new
    // fields, row 2 gives 2 to 4, while row -1 or 9 appends and gives 4 to 6.
    const int first = row < 0 || row > set->iptcDataCount() ? set->iptcDataCount() : row;
    const int last = first + int(fields.size()) - 1;
    CIptcDataSetModel *model = setModel();
    if (model)
        model->beginInsert(set, first, last);
    set->addIptcData(fields, row);
    if (model) {
        model->endInsert();
        model->dataChanged(set, nullptr);
    }
    m_dirty = true;
    emit setDataChanged(set);
    // Matching waits until the insertion is closed, because it may remove entries, and an item
    // model must not begin a removal inside an open insertion.
    synchronizeSet(set);
    return true;
}

bool CIptcDataSetController::doRemoveIptcData(const QString &setName, const QString &path)
{
    CIptcDataSet *set = findSet(setName);
    CIptcData *entry = set ? set->findIptcData(path) : nullptr;
    if (!entry)
        return false;
    const bool removed = removeEntry(set, entry);
    emit setDataChanged(set);
    return removed;
}

bool CIptcDataSetController::removeEntry(CIptcDataSet *set, CIptcData *entry)
{
    // The model is told while the entry is still in its set, as Qt wants a removal announced
    // before the data changes. No signal is sent here: doRemoveIptcData sends its own.
    CIptcDataSetModel *model = setModel();
    if (model)
        model->beginRemove(entry);
    const bool removed = set->removeIptcData(entry);
    if (model)
        model->endRemove();
    m_dirty = true;
    return removed;
}

void CIptcDataSetController::setItemName(CIptcDataSet *set, const QString &name)
{
    if (!set)
        return;
    // Taken before the change, because the signal hands listeners the old name as well.
    const QString oldName = set->name();
    set->setName(name);
    if (CIptcDataSetModel *model = setModel())
        model->dataChanged(set, nullptr);
    m_dirty = true;
    emit setNameChanged(set, oldName);
}

void CIptcDataSetController::synchronizeSet(CIptcDataSet *set)
{
    // Until the manager window is first shown the tree holds no fields: matching against it then
    // would drop every entry.
    if (!set || !m_fields || m_fields->getRoot()->childCount() == 0)
        return;
    // Missing entries are collected first and removed in a second loop, since removeEntry alters
    // the very list the first loop walks.
    QList<CIptcData *> missing;
    for (CIptcData *entry : set->fields()) {
        CIptcData *field = m_fields->findIptcData(entry->internalPath());
        // The root answers for an empty path; it is no field.
        if (!field || !field->parent()) {
            missing.append(entry);
            continue;
        }
        entry->setParent(field->parent());
        entry->setDisplayName(field->displayName());
    }
    for (CIptcData *entry : missing) {
        qDebug().noquote() << QStringLiteral("The metadata set %1 drops %2: there is no such field")
                                      .arg(set->name(), entry->internalPath());
        removeEntry(set, entry);
    }
}

// The one instantiation of the shared list for this family. The header declares it extern, so
// without this line the program would not link.
template class EntrySetList<MetadataSetFamily>;
