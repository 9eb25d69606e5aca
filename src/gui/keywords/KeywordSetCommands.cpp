#include "KeywordSetCommands.h"

#include "CKeyword.h"
#include "CKeywordSet.h"
#include "CKeywordSetsController.h"

#include <QCoreApplication>

namespace {

QString commandText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// The objects of the kind; the others are deleted, since a command takes over what it is given.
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

} // namespace

CKWSetAddCmd::CKWSetAddCmd(CKeywordSetsController *controller) : m_controller(controller), m_editAfterAdding(true)
{
    setText(commandText("add keyword set"));
    m_sets.append(new CKeywordSet(sequentialName(commandText("New Set"))));
}

CKWSetAddCmd::CKWSetAddCmd(CKeywordSetsController *controller, const QList<QObject *> &sets, int row)
    : m_controller(controller), m_row(row)
{
    bool allSets = false;
    m_sets = takeOver<CKeywordSet>(sets, allSets);
    m_valid = allSets && !m_sets.isEmpty();
    for (CKeywordSet *set : std::as_const(m_sets))
        set->setName(sequentialName(set->name()));
    setText(commandText(m_sets.size() < 2 ? "add keyword set" : "add keyword sets"));
}

CKWSetAddCmd::~CKWSetAddCmd()
{
    qDeleteAll(m_sets);
}

QString CKWSetAddCmd::sequentialName(const QString &name) const
{
    QString candidate = name;
    for (int counter = 2; m_controller->containsSet(candidate); ++counter)
        candidate = name + u' ' + QString::number(counter);
    return candidate;
}

bool CKWSetAddCmd::redo()
{
    CKeywordSet *added = nullptr;
    for (qsizetype i = m_sets.size() - 1; i >= 0; --i) {
        added = new CKeywordSet(m_sets.at(i));
        m_controller->doAddSet(added, m_row);
    }
    if (m_editAfterAdding && added)
        m_controller->beginEdit(added);
    return true;
}

bool CKWSetAddCmd::undo()
{
    for (const CKeywordSet *set : std::as_const(m_sets)) {
        CKeywordSet *live = m_controller->findSet(set->name());
        if (!live || !m_controller->doRemoveSet(live))
            return false;
    }
    return true;
}

CKWSetAddKeywordCmd::CKWSetAddKeywordCmd(CKeywordSetsController *controller, CKeywordSet *set,
                                         const QList<QObject *> &keywords, int row)
    : m_controller(controller), m_setName(set ? set->name() : QString()), m_row(row)
{
    bool allKeywords = false;
    m_keywords = takeOver<CKeyword>(keywords, allKeywords);
    m_valid = set && allKeywords && !m_keywords.isEmpty();
    setText(commandText(m_keywords.size() < 2 ? "add keyword to set" : "add keywords to set"));
}

CKWSetAddKeywordCmd::~CKWSetAddKeywordCmd()
{
    qDeleteAll(m_keywords);
}

bool CKWSetAddKeywordCmd::redo()
{
    QList<QObject *> copies;
    for (const CKeyword *keyword : std::as_const(m_keywords))
        copies.append(new CKeyword(keyword));
    CKeywordSet *set = m_controller->findSet(m_setName);
    if (!set) {
        qDeleteAll(copies);
        return false;
    }
    return m_controller->doAddKeywords(copies, set, m_row);
}

bool CKWSetAddKeywordCmd::undo()
{
    bool removed = true;
    for (const CKeyword *keyword : std::as_const(m_keywords))
        removed = m_controller->doRemoveKeyword(m_setName, keyword->internalPath()) && removed;
    return removed;
}

CKWSetHotkeyCmd::CKWSetHotkeyCmd(CKeywordSetsController *controller, CKeywordSet *set, const QKeySequence &key)
    : m_controller(controller), m_setName(set->name()), m_oldKey(set->hotkey()), m_newKey(key)
{
    setText(commandText("Set shortcut"));
}

bool CKWSetHotkeyCmd::setKey(const QKeySequence &key)
{
    CKeywordSet *set = m_controller->findSet(m_setName);
    if (!set)
        return false;
    m_controller->setItemHotkey(set, key);
    return true;
}

bool CKWSetHotkeyCmd::redo()
{
    return setKey(m_newKey);
}

bool CKWSetHotkeyCmd::undo()
{
    return setKey(m_oldKey);
}

CKWSetMoveCmd::CKWSetMoveCmd(CKeywordSetsController *controller, const QList<QObject *> &sets, int row)
    : m_controller(controller), m_row(row)
{
    for (QObject *object : sets)
        if (const auto *set = qobject_cast<CKeywordSet *>(object))
            m_names << set->name();
    for (int i = 0; i < controller->setCount(); ++i)
        m_oldOrder << controller->getSet(i)->name();
    setText(commandText(m_names.size() < 2 ? "move keyword set" : "move keyword sets"));
}

CKWSetMoveCmd::~CKWSetMoveCmd() = default;

bool CKWSetMoveCmd::redo()
{
    QList<CKeywordSet *> sets;
    for (const QString &name : std::as_const(m_names)) {
        CKeywordSet *set = m_controller->findSet(name);
        if (!set)
            return false;
        sets.append(set);
    }
    return m_controller->doMoveSets(sets, m_row);
}

bool CKWSetMoveCmd::undo()
{
    bool moved = true;
    for (int i = 0; i < m_oldOrder.size(); ++i) {
        CKeywordSet *set = m_controller->findSet(m_oldOrder.at(i));
        moved = set && m_controller->doMoveSet(set, i) && moved;
    }
    emit m_controller->setsMoved();
    return moved;
}

CKWSetNameCmd::CKWSetNameCmd(CKeywordSetsController *controller, CKeywordSet *set, const QString &name)
    : m_controller(controller), m_name(name), m_oldName(set->name())
{
    setText(commandText("rename set"));
}

bool CKWSetNameCmd::rename(const QString &from, const QString &to)
{
    CKeywordSet *set = m_controller->findSet(from);
    if (!set)
        return false;
    m_controller->setItemName(set, to);
    return true;
}

bool CKWSetNameCmd::redo()
{
    return rename(m_oldName, m_name);
}

bool CKWSetNameCmd::undo()
{
    return rename(m_name, m_oldName);
}

CKWSetRemoveCmd::CKWSetRemoveCmd(CKeywordSetsController *controller, const QList<CKeywordSet *> &sets,
                                 const QList<CKeyword *> &keywords)
    : m_controller(controller)
{
    setText(QStringLiteral("remove keyword sets"));
    for (const CKeywordSet *set : sets) {
        m_sets.append(new CKeywordSet(set));
        m_setRows.append(controller->row(set));
    }
    for (const CKeyword *keyword : keywords) {
        // An entry whose path a removed set holds goes back with that set, whichever set it is in.
        bool pruned = false;
        for (const CKeywordSet *set : sets) {
            const CKeywordSet *live = controller->findSet(set->name());
            if (live && live->findKeyword(keyword->internalPath()))
                pruned = true;
        }
        if (pruned || !keyword->parentSet())
            continue;
        m_keywords.append(new CKeyword(keyword));
        m_keywordRows.append(keyword->parentSet()->row(keyword));
        m_keywordSets.append(keyword->parentSet()->name());
    }
}

CKWSetRemoveCmd::~CKWSetRemoveCmd()
{
    qDeleteAll(m_sets);
    qDeleteAll(m_keywords);
}

bool CKWSetRemoveCmd::redo()
{
    for (const CKeywordSet *set : std::as_const(m_sets)) {
        CKeywordSet *live = m_controller->findSet(set->name());
        if (!live || !m_controller->doRemoveSet(live))
            return false;
    }
    for (int i = 0; i < m_keywords.size(); ++i)
        if (!m_controller->doRemoveKeyword(m_keywordSets.at(i), m_keywords.at(i)->internalPath()))
            return false;
    return true;
}

bool CKWSetRemoveCmd::undo()
{
    for (int i = 0; i < m_sets.size(); ++i)
        m_controller->doAddSet(new CKeywordSet(m_sets.at(i)), m_setRows.at(i));
    for (int i = 0; i < m_keywords.size(); ++i) {
        CKeywordSet *set = m_controller->findSet(m_keywordSets.at(i));
        if (!set || !m_controller->doAddKeywords({new CKeyword(m_keywords.at(i))}, set, m_keywordRows.at(i)))
            return false;
    }
    return true;
}
