/*
 * Keeps the keyword sets and the keyword tree in agreement while either side changes. A gesture
 * pushes a command, and the direct operations then change the sets and mark the list dirty. From
 * the other side, the keywords controller's signals re-path, re-key or drop entries. Both ways
 * rest on the internal path, which is how an entry finds its tree keyword, gets its parent link
 * and has the set recorded on that keyword. View notices are skipped when there is no set model.
 */
#include "CKeywordSetsController.h"

#include "CKeyword.h"
#include "CKeywordModel.h"
#include "CKeywordSet.h"
#include "CKeywordSetModel.h"
#include "CKeywordSetsWidget.h"
#include "CKeywordsController.h"
#include "Commander.h"
#include "Globals.h"
#include "KeywordCommands.h"
#include "KeywordSetCommands.h"
#include "Prompter.h"
#include "UserLocaleFile.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTreeView>

CKeywordSetsController::CKeywordSetsController(CKeywordsController *keywords)
    : EntrySetList(keywordSetFile()), m_keywords(keywords)
{
    // Runs in the body because it needs m_keywords, which is initialized after the base class.
    start();
}

CKeywordSetsController::CKeywordSetsController(CKeywordsController *keywords, const QString &file)
    : EntrySetList(file), m_keywords(keywords)
{
    start();
}

CKeywordSetsController::~CKeywordSetsController()
{
    // Another controller may have registered itself since, and its registration must stay. The
    // keywords controller is held as a plain pointer and used here, so it has to outlive this
    // object.
    if (m_keywords->setsController() == this)
        m_keywords->setSetsController(nullptr);
    // The tree keywords count the sets they are in; the tree may outlive the sets.
    for (CKeywordSet *set : m_sets)
        for (const CKeyword *entry : set->keywords())
            if (CKeyword *keyword = treeKeyword(entry->internalPath()))
                keyword->removeSet(set);
}

// Static, so the constructor can call it in its initializer list before the members exist.
QString CKeywordSetsController::keywordSetFile()
{
    return userlocalefile::path(QStringLiteral("keywordSets.xml"));
}

// The order matters: the sets must be loaded before synchronizeKeywords can link their entries to
// the tree, and the signals are connected last, when the entries are already linked.
void CKeywordSetsController::start()
{
    m_keywords->setSetsController(this);
    open(QCoreApplication::translate("CKeywordSetsController", "Keyword Sets"),
         QCoreApplication::translate("CKeywordSetsController", "The keyword sets file %1 could not be read. It was "
                                                               "kept as %2, and the list of keyword sets starts empty."),
         QCoreApplication::translate("CKeywordSetsController",
                                     "The keyword sets file %1 could not be read, nor moved aside. The list of "
                                     "keyword sets starts empty, and changes to it will not be saved."));
    synchronizeKeywords();
    connect(m_keywords, &CKeywordsController::keywordNameChanged, this, &CKeywordSetsController::updateKeywordName);
    connect(m_keywords, &CKeywordsController::keywordHotkeyChanged, this, &CKeywordSetsController::updateKeywordHotkey);
    connect(m_keywords, &CKeywordsController::keywordPathChanged, this, &CKeywordSetsController::updateKeywordPath);
    connect(m_keywords, &CKeywordsController::keywordDeleted, this, &CKeywordSetsController::keywordDeleted);
}

void CKeywordSetsController::setView(QTreeView *view)
{
    m_view = view;
}

CKeywordSetModel *CKeywordSetsController::setModel() const
{
    // Null without a view as well as for a view showing another kind of model, so callers test the
    // result before sending notices.
    return m_view ? qobject_cast<CKeywordSetModel *>(m_view->model()) : nullptr;
}

QList<CKeyword *> CKeywordSetsController::findKeywords(const QString &path) const
{
    QList<CKeyword *> found;
    for (const CKeywordSet *set : m_sets)
        if (CKeyword *entry = set->findKeyword(path))
            found.append(entry);
    return found;
}

bool CKeywordSetsController::addKeywords(const QList<QObject *> &keywords, CKeywordSet *set, int row)
{
    return pushIfValid(new CKWSetAddKeywordCmd(this, set, keywords, row));
}

bool CKeywordSetsController::moveKeywords(const QList<QObject *> &, CKeywordSet *, int)
{
    return false;
}

bool CKeywordSetsController::removeKeywords(const QList<QObject *> &)
{
    return false;
}

void CKeywordSetsController::setHotkey(CKeywordSet *set, const QKeySequence &key)
{
    // An unchanged key pushes nothing, which keeps an empty step off the undo stack.
    if (set && key != set->hotkey())
        Commander::the()->push(new CKWSetHotkeyCmd(this, set, key));
}

void CKeywordSetsController::postKeywords(const QString &keywords)
{
    try {
        // Each entry trimmed, levels too (the panel joins its entries with ", ": the list stored
        // " People" with a leading blank, a keyword of another name). An empty list (a set's own
        // row) changes nothing and leaves no step to undo.
        QStringList entries;
        // SkipEmptyParts drops only parts of no length. In "Places;France, ,-People" the middle
        // part is a blank, which has to be trimmed before the test below can drop it.
        for (const QString &entry : keywords.split(u',', Qt::SkipEmptyParts)) {
            QString text;
            const ListEntryKind kind = listEntryKind(entry.trimmed(), &text);
            const QString path = trimKeywordList(text);
            // Clear entries are left out, so a list applied from a set can add and remove keywords
            // but not clear them all.
            if (kind != ListEntryKind::Clear && !path.isEmpty())
                entries << (kind == ListEntryKind::Removal ? listRemoval(path) : listAddition(path));
        }
        CKeywordsController::pushKeywordChange(entries.join(u','));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("CKeywordSetsController::postKeywords - Error adding keywords: ") + keywords;
        return;
    }
    qDebug().noquote() << QStringLiteral("Sets Added Keywords: ") + keywords;
}

void CKeywordSetsController::registerActions(CKeywordSetsWidget *panel)
{
    // Kept before the loop and beyond it: doAddSet, setItemName and setItemHotkey build later
    // actions with this panel.
    m_panel = panel;
    for (CKeywordSet *set : m_sets)
        if (!set->hotkey().isEmpty())
            set->setAction(new CKeywordSetAction(set, panel));
}

CKeywordSetsWidget *CKeywordSetsController::panel() const
{
    return m_panel;
}

void CKeywordSetsController::doAddSet(CKeywordSet *set, int row)
{
    if (!set)
        return;
    // The set goes into the list first, because synchronizeSet may remove entries and then sends
    // the model notices about rows of this set.
    insertSet(set, row);
    synchronizeSet(set);
    // Without a panel no action is made yet; registerActions later covers every set that has a
    // shortcut.
    if (!set->hotkey().isEmpty() && m_panel)
        set->setAction(new CKeywordSetAction(set, m_panel));
    m_dirty = true;
    emit setCountChanged(setCount());
}

bool CKeywordSetsController::doRemoveSet(CKeywordSet *set)
{
    // A set that is not in the list is refused and left undeleted.
    if (!set || !m_sets.contains(set))
        return false;
    // The set leaves the list first but must live through the loop, which reads its entries' paths
    // to withdraw it from the tree keywords. Deleting it also deletes its shortcut action, and the
    // caller's pointer is invalid afterwards.
    takeSet(set);
    for (const CKeyword *entry : set->keywords())
        if (CKeyword *keyword = treeKeyword(entry->internalPath()); keyword && keyword->removeSet(set))
            refreshTreeKeyword(keyword);
    delete set;
    m_dirty = true;
    emit setCountChanged(setCount());
    return true;
}

bool CKeywordSetsController::doAddKeywords(const QList<QObject *> &keywords, CKeywordSet *set, int row)
{
    if (!set || !m_sets.contains(set) || keywords.isEmpty())
        return false;
    // The model needs the final rows before the insertion. With three entries, row -1 and two new
    // keywords, first is 3 and last is 4. An empty list was refused above, as it would put last
    // before first.
    const int first = row < 0 || row > set->keywordCount() ? set->keywordCount() : row;
    const int last = first + int(keywords.size()) - 1;
    CKeywordSetModel *model = setModel();
    if (model)
        model->beginInsert(set, first, last);
    set->addKeywords(keywords, row);
    if (model)
        model->endInsert();
    refreshSet(set);
    // Links the new entries and copies shortcut and private flag from the tree. An entry whose
    // keyword the tree lacks is dropped again here, though the result is still true.
    synchronizeSet(set);
    m_dirty = true;
    return true;
}

bool CKeywordSetsController::doRemoveKeyword(const QString &setName, const QString &path)
{
    CKeywordSet *set = findSet(setName);
    CKeyword *entry = set ? set->findKeyword(path) : nullptr;
    return entry && removeEntry(set, entry);
}

bool CKeywordSetsController::removeEntry(CKeywordSet *set, CKeyword *entry)
{
    // Copied now, because the entry is gone by the time withdraw needs its path.
    const QString path = entry->internalPath();
    CKeywordSetModel *model = setModel();
    if (model)
        model->beginRemove(entry);
    const bool removed = set->removeKeyword(entry);
    if (model)
        model->endRemove();
    // Must follow the removal, or withdraw would still find this entry and leave the set recorded
    // on the tree keyword.
    withdraw(set, path);
    m_dirty = true;
    return removed;
}

void CKeywordSetsController::withdraw(CKeywordSet *set, const QString &path)
{
    // A set may hold a path twice. Removing the first of two ";Places;France" entries leaves the
    // set counted; removing the second withdraws it.
    if (set->findKeyword(path))
        return;
    if (CKeyword *keyword = treeKeyword(path); keyword && keyword->removeSet(set))
        refreshTreeKeyword(keyword);
}

void CKeywordSetsController::setItemName(CKeywordSet *set, const QString &name)
{
    if (!set)
        return;
    set->setName(name);
    // The window action is named after the set.
    if (set->action())
        set->setAction(new CKeywordSetAction(set, m_panel));
    refreshSet(set);
    m_dirty = true;
    emit setNameChanged(set, name);
}

void CKeywordSetsController::setItemHotkey(CKeywordSet *set, const QKeySequence &key)
{
    if (!set || key == set->hotkey())
        return;
    // Stored before the action is made, since the action's constructor reads the key from the set.
    // An empty key passes null, which deletes the present action.
    set->setHotkey(key);
    set->setAction(key.isEmpty() ? nullptr : new CKeywordSetAction(set, m_panel));
    refreshSet(set);
    m_dirty = true;
    emit hotkeyChanged(set);
}

void CKeywordSetsController::synchronizeKeywords()
{
    for (CKeywordSet *set : m_sets)
        synchronizeSet(set);
}

CKeyword *CKeywordSetsController::treeKeyword(const QString &path) const
{
    CKeyword *keyword = m_keywords ? m_keywords->findKeyword(path) : nullptr;
    // The root is the keyword without a parent. Leaving it out means that any result has a parent,
    // which relink and synchronizeSet link entries to.
    return keyword && keyword->parent() ? keyword : nullptr;
}

void CKeywordSetsController::relink(CKeyword *entry)
{
    CKeyword *keyword = treeKeyword(entry->internalPath());
    entry->setParent(keyword ? keyword->parent() : nullptr);
}

void CKeywordSetsController::synchronizeSet(CKeywordSet *set)
{
    if (!set)
        return;
    // Entries to drop are collected first: removeEntry changes the very list the loop below is
    // walking.
    QList<CKeyword *> missing;
    for (CKeyword *entry : set->keywords()) {
        CKeyword *keyword = treeKeyword(entry->internalPath());
        if (!keyword) {
            entry->setParent(nullptr);
            missing.append(entry);
            continue;
        }
        entry->setHotkey(keyword->hotkey());
        entry->setPrivate(keyword->isPrivate());
        entry->setParent(keyword->parent());
        // Recorded once per set, even when the set holds several entries for the keyword.
        if (!keyword->hasSet(set)) {
            keyword->addSet(set);
            refreshTreeKeyword(keyword);
        }
    }
    for (CKeyword *entry : missing) {
        // Logged before the removal, which deletes the entry whose path is printed.
        qDebug().noquote() << QStringLiteral("The keyword set %1 drops %2: the keyword tree has no such keyword")
                                      .arg(set->name(), entry->internalPath());
        removeEntry(set, entry);
    }
}

void CKeywordSetsController::repath(const QString &oldPath, const QString &newPath)
{
    if (oldPath == newPath)
        return;
    // The separator keeps siblings out: for ";Places" it matches ";Places;France" but not
    // ";PlacesOld".
    const QString below = oldPath + u';';
    for (CKeywordSet *set : m_sets) {
        for (CKeyword *entry : set->keywords()) {
            const QString path = entry->internalPath();
            if (path != oldPath && !path.startsWith(below))
                continue;
            // With ";Places" renamed to ";Locations", the entry ";Places;France" keeps its part
            // from position 7, ";France", and becomes ";Locations;France". For the keyword's own
            // entry that part is empty.
            const QString moved = newPath + path.mid(oldPath.size());
            entry->setInternalPath(moved);
            // The entry is not among its linked parent's children: naming it must not reach the
            // tree's index of names.
            entry->setParent(nullptr);
            entry->setName(moved.split(u';', Qt::KeepEmptyParts).constLast());
            // Looks the new path up in the tree, so the tree must already hold the change when
            // repath runs.
            relink(entry);
            refreshEntry(entry);
            m_dirty = true;
        }
    }
}

void CKeywordSetsController::updateKeywordName(const CKeyword *keyword, QString oldName)
{
    if (!keyword)
        return;
    const QString path = keyword->path();
    // Rebuilds the former path from the present one: for ";Places;Suisse" and the old name
    // "Schweiz" it gives ";Places;Schweiz". KeepEmptyParts preserves the empty first level, and
    // with it the leading separator.
    QStringList levels = path.split(u';', Qt::KeepEmptyParts);
    levels.last() = oldName;
    repath(levels.join(u';'), path);
}

void CKeywordSetsController::updateKeywordHotkey(const CKeyword *keyword)
{
    if (!keyword)
        return;
    const QString path = keyword->path();
    for (CKeywordSet *set : m_sets)
        for (CKeyword *entry : set->keywords())
            if (entry->internalPath() == path) {
                // The list is not marked dirty: the file stores entries as paths, without their
                // shortcuts.
                entry->setHotkey(keyword->hotkey());
                refreshEntry(entry);
            }
}

void CKeywordSetsController::updateKeywordPath(const CKeyword *keyword, QString oldPath)
{
    // A move can change any level, so the signal brings the whole former path, while path() must
    // already give the new one.
    if (keyword)
        repath(oldPath, keyword->path());
}

void CKeywordSetsController::keywordDeleted(QString path)
{
    // The keyword is still in the tree while its deletion is announced: entries linked into the
    // part of the tree that goes must not keep the link.
    const CKeyword *going = treeKeyword(path);
    const QString below = path + u';';
    for (CKeywordSet *set : m_sets) {
        // A copy, because removeEntry takes entries out of the set's own list during the loop.
        const QList<CKeyword *> entries = set->keywords();
        for (CKeyword *entry : entries) {
            const QString entryPath = entry->internalPath();
            if (entryPath == path || entryPath.startsWith(below))
                removeEntry(set, entry);
            else if (going && entry->parent() && going->isAncestorOf(entry->parent()))
                entry->setParent(nullptr);
        }
    }
}

void CKeywordSetsController::refreshEntry(CKeyword *entry)
{
    if (CKeywordSetModel *model = setModel())
        model->dataChanged(entry);
}

void CKeywordSetsController::refreshSet(CKeywordSet *set)
{
    if (CKeywordSetModel *model = setModel())
        model->dataChanged(set, set);
}

void CKeywordSetsController::refreshTreeKeyword(CKeyword *keyword)
{
    // This is the keyword tree's model, not the set model: its column with the number of sets has
    // to be redrawn.
    if (CKeywordModel *model = m_keywords ? m_keywords->keywordModel() : nullptr)
        model->dataChanged(keyword, keyword);
}

// Matches the extern template declaration in the header, as the set model's source does for its
// base.
template class EntrySetList<KeywordSetFamily>;
