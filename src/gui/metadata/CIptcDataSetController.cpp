#include "CIptcDataSetController.h"

#include "CIptcData.h"
#include "CIptcDataController.h"
#include "CIptcDataManagerWidget.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetModel.h"
#include "Commander.h"
#include "IptcDataSetCommands.h"
#include "UserLocaleFile.h"
#include "XMLPropertyScribe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTreeView>

CIptcDataSetController::CIptcDataSetController(CIptcDataController *fields)
    : m_fields(fields), m_file(iptcDataSetFile())
{
    start();
}

CIptcDataSetController::CIptcDataSetController(CIptcDataController *fields, const QString &file)
    : m_fields(fields), m_file(file)
{
    start();
}

CIptcDataSetController::~CIptcDataSetController()
{
    qDeleteAll(m_sets);
}

QString CIptcDataSetController::iptcDataSetFile()
{
    return userlocalefile::path(QStringLiteral("metaDataSets.xml"));
}

void CIptcDataSetController::start()
{
    if (loadSets() || !QFileInfo::exists(m_file))
        return;
    m_fileBlocked = !userlocalefile::keepAside(
            m_file, QCoreApplication::translate("CIptcDataSetController", "Metadata Sets"),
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
    return m_view ? m_view->setsModel() : nullptr;
}

CIptcDataSet *CIptcDataSetController::getSet(int row) const
{
    return row >= 0 && row < m_sets.size() ? m_sets.at(row) : nullptr;
}

CIptcDataSet *CIptcDataSetController::findSet(const QString &name) const
{
    for (CIptcDataSet *set : m_sets)
        if (set->name() == name)
            return set;
    return nullptr;
}

bool CIptcDataSetController::addIptcData(const QList<QObject *> &fields, CIptcDataSet *set, int row)
{
    return pushIfValid(new CIptcDataSetAddIptcDataCmd(this, set, fields, row));
}

bool CIptcDataSetController::moveIptcData(const QList<QObject *> &fields, CIptcDataSet *, int)
{
    qDeleteAll(fields);
    return false;
}

bool CIptcDataSetController::addSets(const QList<QObject *> &sets, int row)
{
    return pushIfValid(new CIptcDataSetAddCmd(this, sets, row));
}

bool CIptcDataSetController::moveSets(const QList<QObject *> &sets, int row)
{
    return Commander::the()->push(new CIptcDataSetMoveCmd(this, sets, row));
}

void CIptcDataSetController::setName(CIptcDataSet *set, const QString &name)
{
    if (set && name != set->name())
        Commander::the()->push(new CIptcDataSetNameCmd(this, set, name));
}

void CIptcDataSetController::beginEdit(CIptcDataSet *set)
{
    CIptcDataSetModel *model = setModel();
    if (!set || !model)
        return;
    const QModelIndex index = model->createModelIndex(set, nullptr);
    if (!index.isValid())
        return;
    QTreeView *tree = m_view->setsTreeView();
    tree->setCurrentIndex(index);
    tree->edit(index);
}

void CIptcDataSetController::addSet()
{
    if (m_view)
        pushIfValid(new CIptcDataSetAddCmd(this));
}

void CIptcDataSetController::removeSets()
{
    if (!m_view)
        return;
    QList<CIptcDataSet *> sets;
    QList<CIptcData *> fields;
    for (const QModelIndex &row : m_view->selectedSetRows()) {
        auto *item = static_cast<QObject *>(row.internalPointer());
        if (auto *set = qobject_cast<CIptcDataSet *>(item))
            sets.append(set);
        else if (auto *field = qobject_cast<CIptcData *>(item))
            fields.append(field);
    }
    if (sets.isEmpty() && fields.isEmpty())
        return;
    Commander::the()->push(new CIptcDataSetRemoveCmd(this, sets, fields));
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

void CIptcDataSetController::takeSet(CIptcDataSet *set)
{
    CIptcDataSetModel *model = setModel();
    if (model)
        model->beginRemove(set);
    m_sets.removeOne(set);
    if (model)
        model->endRemove();
}

void CIptcDataSetController::insertSet(CIptcDataSet *set, int row)
{
    if (row < 0 || row > m_sets.size())
        row = int(m_sets.size());
    CIptcDataSetModel *model = setModel();
    if (model)
        model->beginInsert(nullptr, row, row);
    m_sets.insert(row, set);
    if (model)
        model->endInsert();
}

void CIptcDataSetController::doAddSet(CIptcDataSet *set, int row)
{
    if (!set)
        return;
    insertSet(set, row);
    synchronizeSet(set);
    m_dirty = true;
    emit setCountChanged(setCount());
}

bool CIptcDataSetController::doRemoveSet(CIptcDataSet *set)
{
    if (!set || !m_sets.contains(set))
        return false;
    takeSet(set);
    delete set;
    m_dirty = true;
    emit setCountChanged(setCount());
    return true;
}

bool CIptcDataSetController::doMoveSet(CIptcDataSet *set, int row)
{
    if (!set || !m_sets.contains(set))
        return false;
    takeSet(set);
    insertSet(set, row);
    m_dirty = true;
    return true;
}

bool CIptcDataSetController::doMoveSets(const QList<CIptcDataSet *> &sets, int row)
{
    for (int i = 0; i < sets.size(); ++i)
        if (!doMoveSet(sets.at(i), row <= 0 ? row : row + i))
            return false;
    return true;
}

bool CIptcDataSetController::doAddIptcData(const QList<QObject *> &fields, CIptcDataSet *set, int row)
{
    if (!set || !m_sets.contains(set) || fields.isEmpty())
        return false;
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
    const QString oldName = set->name();
    set->setName(name);
    if (CIptcDataSetModel *model = setModel())
        model->dataChanged(set, nullptr);
    m_dirty = true;
    emit setNameChanged(set, oldName);
}

bool CIptcDataSetController::loadSets()
{
    qDeleteAll(m_sets);
    m_sets.clear();
    CXMLPropertyScribe scribe;
    QList<QObject *> objects;
    const bool loaded = !m_file.isEmpty() && scribe.loadDocument(m_file);
    const bool imported = loaded && scribe.importXML(objects, &CIptcDataSet::createIptcDataSet);
    if (!imported) {
        qDeleteAll(objects);
        qDebug("CIptcDataSetController::loadSets - Error loading sets");
        return false;
    }
    for (QObject *object : objects) {
        // Only set elements make sets; anything else in the document is not ours to keep.
        if (auto *set = qobject_cast<CIptcDataSet *>(object))
            m_sets.append(set);
        else
            delete object;
    }
    m_dirty = false;
    return true;
}

bool CIptcDataSetController::saveSets()
{
    bool saved = false;
    if (m_fileBlocked) {
        qDebug().noquote() << QStringLiteral("The metadata sets file %1 is not written over: it could not be read").arg(m_file);
    } else if (!m_file.isEmpty() && QDir().mkpath(QFileInfo(m_file).absolutePath())) {
        CXMLPropertyScribe scribe;
        const QList<QObject *> objects(m_sets.cbegin(), m_sets.cend());
        saved = scribe.exportXML(objects) && scribe.saveDocument(m_file);
    }
    if (!saved) {
        qDebug("CIptcDataSetController::saveSets - Error saving sets");
        return false;
    }
    m_dirty = false;
    return true;
}

void CIptcDataSetController::synchronizeSet(CIptcDataSet *set)
{
    // Until the manager window is first shown the tree holds no fields: matching against it then
    // would drop every entry.
    if (!set || !m_fields || m_fields->getRoot()->childCount() == 0)
        return;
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
