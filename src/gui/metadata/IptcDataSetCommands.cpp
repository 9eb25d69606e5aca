#include "IptcDataSetCommands.h"

#include "CIptcData.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString commandText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// The objects of the kind, owned by the command from here on; false in allOfKind when any
// object was of another kind (those are deleted).
template <typename Kind> QList<Kind *> objectsOfKind(const QList<QObject *> &objects, bool &allOfKind)
{
    QList<Kind *> kept;
    allOfKind = true;
    for (QObject *object : objects) {
        if (auto *item = qobject_cast<Kind *>(object)) {
            kept.append(item);
        } else {
            allOfKind = false;
            delete object;
        }
    }
    return kept;
}

} // namespace

CIptcDataSetAddCmd::CIptcDataSetAddCmd(CIptcDataSetController *controller)
    : m_controller(controller), m_editAfterAdding(true)
{
    setText(commandText("add Iptc Data set"));
    m_name = sequentialName(commandText("New Set"));
    m_sets.append(new CIptcDataSet(m_name));
}

CIptcDataSetAddCmd::CIptcDataSetAddCmd(CIptcDataSetController *controller, const QList<QObject *> &sets, int row)
    : m_controller(controller), m_row(row)
{
    bool allSets = false;
    m_sets = objectsOfKind<CIptcDataSet>(sets, allSets);
    m_valid = allSets && !m_sets.isEmpty();
    for (CIptcDataSet *set : std::as_const(m_sets))
        set->setName(sequentialName(set->name()));
    setText(commandText(m_sets.size() < 2 ? "add Iptc Data set" : "add Iptc Data sets"));
}

CIptcDataSetAddCmd::~CIptcDataSetAddCmd()
{
    qDeleteAll(m_sets);
}

QString CIptcDataSetAddCmd::sequentialName(const QString &name) const
{
    QString candidate = name;
    for (int counter = 2; m_controller->containsSet(candidate); ++counter)
        candidate = name + u' ' + QString::number(counter);
    return candidate;
}

bool CIptcDataSetAddCmd::redo()
{
    CIptcDataSet *added = nullptr;
    for (qsizetype i = m_sets.size() - 1; i >= 0; --i) {
        added = new CIptcDataSet(m_sets.at(i));
        m_controller->doAddSet(added, m_row);
    }
    if (m_editAfterAdding && added)
        m_controller->beginEdit(added);
    return true;
}

bool CIptcDataSetAddCmd::undo()
{
    for (const CIptcDataSet *set : std::as_const(m_sets)) {
        CIptcDataSet *live = m_controller->findSet(set->name());
        if (!live || !m_controller->doRemoveSet(live))
            return false;
    }
    return true;
}

CIptcDataSetAddIptcDataCmd::CIptcDataSetAddIptcDataCmd(CIptcDataSetController *controller, CIptcDataSet *set,
                                                       const QList<QObject *> &fields, int row)
    : m_controller(controller), m_setName(set ? set->name() : QString()), m_row(row)
{
    bool allFields = false;
    m_fields = objectsOfKind<CIptcData>(fields, allFields);
    m_valid = set && allFields && !m_fields.isEmpty();
    setText(commandText("add IptcData to set"));
}

CIptcDataSetAddIptcDataCmd::~CIptcDataSetAddIptcDataCmd()
{
    qDeleteAll(m_fields);
}

bool CIptcDataSetAddIptcDataCmd::redo()
{
    QList<QObject *> copies;
    for (const CIptcData *field : std::as_const(m_fields))
        copies.append(new CIptcData(field));
    CIptcDataSet *set = m_controller->findSet(m_setName);
    if (!set) {
        qDeleteAll(copies);
        return false;
    }
    return m_controller->doAddIptcData(copies, set, m_row);
}

bool CIptcDataSetAddIptcDataCmd::undo()
{
    bool removed = true;
    for (const CIptcData *field : std::as_const(m_fields))
        removed = m_controller->doRemoveIptcData(m_setName, field->internalPath()) && removed;
    return removed;
}

CIptcDataSetMoveCmd::CIptcDataSetMoveCmd(CIptcDataSetController *controller, const QList<QObject *> &sets, int row)
    : m_controller(controller), m_row(row)
{
    for (QObject *object : sets)
        if (const auto *set = qobject_cast<CIptcDataSet *>(object))
            m_names << set->name();
    for (int i = 0; i < controller->setCount(); ++i)
        m_oldOrder << controller->getSet(i)->name();
    setText(commandText(m_names.size() < 2 ? "move IptcData set" : "move IptcData sets"));
}

bool CIptcDataSetMoveCmd::redo()
{
    QList<CIptcDataSet *> sets;
    for (const QString &name : std::as_const(m_names)) {
        CIptcDataSet *set = m_controller->findSet(name);
        if (!set)
            return false;
        sets.append(set);
    }
    return m_controller->doMoveSets(sets, m_row);
}

bool CIptcDataSetMoveCmd::undo()
{
    bool moved = true;
    for (int i = 0; i < m_oldOrder.size(); ++i) {
        CIptcDataSet *set = m_controller->findSet(m_oldOrder.at(i));
        moved = set && m_controller->doMoveSet(set, i) && moved;
    }
    return moved;
}

CIptcDataSetNameCmd::CIptcDataSetNameCmd(CIptcDataSetController *controller, CIptcDataSet *set, const QString &name)
    : m_controller(controller), m_name(name), m_oldName(set->name())
{
    setText(commandText("rename set"));
}

bool CIptcDataSetNameCmd::rename(const QString &from, const QString &to)
{
    CIptcDataSet *set = m_controller->findSet(from);
    if (!set)
        return false;
    m_controller->setItemName(set, to);
    return true;
}

bool CIptcDataSetNameCmd::redo()
{
    return rename(m_oldName, m_name);
}

bool CIptcDataSetNameCmd::undo()
{
    return rename(m_name, m_oldName);
}

CIptcDataSetRemoveCmd::CIptcDataSetRemoveCmd(CIptcDataSetController *controller, const QList<CIptcDataSet *> &sets,
                                             const QList<CIptcData *> &fields)
    : m_controller(controller)
{
    setText(QStringLiteral("remove Iptc Data sets"));
    for (const CIptcDataSet *set : sets) {
        m_sets.append(new CIptcDataSet(set));
        m_setRows.append(controller->row(set));
    }
    // Entries go back in the order of their rows, so that each returns among the entries that
    // stood before it whatever order they were selected in.
    QList<const CIptcData *> ordered(fields.cbegin(), fields.cend());
    std::stable_sort(ordered.begin(), ordered.end(), [controller](const CIptcData *a, const CIptcData *b) {
        const int setA = a->parentSet() ? controller->row(a->parentSet()) : -1;
        const int setB = b->parentSet() ? controller->row(b->parentSet()) : -1;
        if (setA != setB)
            return setA < setB;
        return (a->parentSet() ? a->parentSet()->row(a) : -1) < (b->parentSet() ? b->parentSet()->row(b) : -1);
    });
    for (const CIptcData *field : std::as_const(ordered)) {
        // An entry whose path a removed set holds goes back with that set, whichever set it is in.
        bool pruned = false;
        for (const CIptcDataSet *set : sets) {
            const CIptcDataSet *live = controller->findSet(set->name());
            if (live && live->findIptcData(field->internalPath()))
                pruned = true;
        }
        if (pruned || !field->parentSet())
            continue;
        m_fields.append(new CIptcData(field));
        m_fieldRows.append(field->parentSet()->row(field));
        m_fieldSets.append(field->parentSet()->name());
    }
}

CIptcDataSetRemoveCmd::~CIptcDataSetRemoveCmd()
{
    qDeleteAll(m_sets);
    qDeleteAll(m_fields);
}

bool CIptcDataSetRemoveCmd::redo()
{
    for (const CIptcDataSet *set : std::as_const(m_sets)) {
        CIptcDataSet *live = m_controller->findSet(set->name());
        if (!live || !m_controller->doRemoveSet(live))
            return false;
    }
    for (int i = 0; i < m_fields.size(); ++i)
        if (!m_controller->doRemoveIptcData(m_fieldSets.at(i), m_fields.at(i)->internalPath()))
            return false;
    return true;
}

bool CIptcDataSetRemoveCmd::undo()
{
    for (int i = 0; i < m_sets.size(); ++i)
        m_controller->doAddSet(new CIptcDataSet(m_sets.at(i)), m_setRows.at(i));
    for (int i = 0; i < m_fields.size(); ++i) {
        CIptcDataSet *set = m_controller->findSet(m_fieldSets.at(i));
        if (!set || !m_controller->doAddIptcData({new CIptcData(m_fields.at(i))}, set, m_fieldRows.at(i)))
            return false;
    }
    return true;
}
