/*
 * Carries out and reverses the edits of the keyword tree: adding, moving, renaming and removing
 * keywords, and changing their shortcut or private flag. Constructors record names, paths, rows or
 * keys while the tree is in its old state, so a command has to be built before its change is made.
 * Redo and undo must then alternate, because a recorded path fits the tree in one of the two
 * states. Keywords a command owns are freed by its destructor; adding, and undoing a removal, give
 * the controller fresh copies instead.
 */
#include "KeywordCommands.h"

#include "CKeyword.h"
#include "CKeywordsController.h"

#include <QCoreApplication>

namespace {

// The lookup uses the "QObject" context, and Qt returns the source text when it finds no
// translation there.
QString translated(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Keeps the order and passes on the same pointers, not copies. Objects of other types are skipped
// but not freed, so the constructors delete them.
QList<CKeyword *> keywordsOf(const QList<QObject *> &objects)
{
    QList<CKeyword *> keywords;
    for (QObject *object : objects)
        if (auto *keyword = qobject_cast<CKeyword *>(object))
            keywords.append(keyword);
    return keywords;
}

// The path of the parent a path names: all but its last level.
QString parentPathOf(const QString &path)
{
    // "a;b;c" gives "a;b", and "a" gives an empty path. Keeping empty parts leaves at least one
    // element even for an empty path, which removeLast needs.
    QStringList parts = path.split(u';', Qt::KeepEmptyParts);
    parts.removeLast();
    return parts.join(u';');
}

} // namespace

CKeywordAddCmd::CKeywordAddCmd(CKeywordsController *controller, CKeyword *parent)
    : m_controller(controller), m_editAfterAdding(true)
{
    setText(translated("add keyword"));
    const QString base = translated("New Keyword");
    QString name = base;
    // Counting starts at 2: with "New Keyword" and "New Keyword 2" taken, the third name tried,
    // "New Keyword 3", is used. Without a parent the loop does not run.
    for (int counter = 2; parent && parent->containsChild(name); ++counter)
        name = base + u' ' + QString::number(counter);
    m_parentPath = parent ? parent->path() : QString();
    m_valid = parent != nullptr;
    m_templates.append(new CKeyword(name, nullptr, false));
}

CKeywordAddCmd::CKeywordAddCmd(CKeywordsController *controller, CKeyword *parent, const QList<QObject *> &keywords,
                               int row)
    : m_controller(controller), m_templates(keywordsOf(keywords)), m_row(row)
{
    setText(translated(keywords.size() < 2 ? "add keyword" : "add keywords"));
    // Objects that are no keywords are the caller's no longer either.
    for (QObject *object : keywords)
        if (!qobject_cast<CKeyword *>(object))
            delete object;
    m_parentPath = parent ? parent->path() : QString();
    m_valid = parent && !m_templates.isEmpty();
    // Testing m_valid first also guards the call on parent, since m_valid is false for a null
    // parent.
    for (const CKeyword *keyword : std::as_const(m_templates))
        if (m_valid && parent->containsChild(keyword->name()))
            m_valid = false;
}

CKeywordAddCmd::~CKeywordAddCmd()
{
    qDeleteAll(m_templates);
}

// Does not look at m_valid, so isValid has to be asked before the command is run.
bool CKeywordAddCmd::redo()
{
    CKeyword *parent = m_controller->findKeyword(m_parentPath);
    if (!parent)
        return false;
    QList<CKeyword *> copies;
    // The templates stay with the command, so a redo after an undo can build the same keywords
    // again.
    for (const CKeyword *keyword : std::as_const(m_templates))
        copies.append(new CKeyword(keyword));
    m_controller->doAddKeywords(parent, copies, m_row);
    if (m_editAfterAdding && !copies.isEmpty())
        m_controller->beginEdit(copies.first());
    return true;
}

bool CKeywordAddCmd::undo()
{
    if (!m_controller->findKeyword(m_parentPath))
        return false;
    // The added keywords are found by the names of their templates: "b" added under "a" is removed
    // as "a;b".
    QStringList paths;
    for (const CKeyword *keyword : std::as_const(m_templates))
        paths.append(m_parentPath + u';' + keyword->name());
    m_controller->doRemoveKeywords(paths);
    return true;
}

// The old key is read here, before redo replaces it; it stays empty when the path finds no
// keyword.
CKeywordHotkeyCmd::CKeywordHotkeyCmd(CKeywordsController *controller, const QString &path, const QKeySequence &key)
    : m_controller(controller), m_path(path), m_newKey(key)
{
    setText(translated("keyword shortcut"));
    if (const CKeyword *keyword = controller->findKeyword(path))
        m_oldKey = keyword->hotkey();
}

bool CKeywordHotkeyCmd::setKey(const QKeySequence &key)
{
    CKeyword *keyword = m_controller->findKeyword(m_path);
    if (!keyword)
        return false;
    m_controller->setItemHotkey(keyword, key);
    return true;
}

bool CKeywordHotkeyCmd::redo()
{
    return setKey(m_newKey);
}

bool CKeywordHotkeyCmd::undo()
{
    return setKey(m_oldKey);
}

CKeywordMoveCmd::CKeywordMoveCmd(CKeywordsController *controller, CKeyword *parent, const QList<QObject *> &keywords,
                                 int row)
    : m_controller(controller), m_keywords(keywordsOf(keywords)), m_row(row)
{
    setText(translated(keywords.size() < 2 ? "move keyword" : "move keywords"));
    // The destructor frees only what m_keywords holds, so the objects left out of it are deleted
    // here.
    for (QObject *object : keywords)
        if (!qobject_cast<CKeyword *>(object))
            delete object;
    m_parentPath = parent ? parent->path() : QString();
    m_valid = parent && !m_keywords.isEmpty();
    for (const CKeyword *copy : std::as_const(m_keywords)) {
        const CKeyword *original = m_controller->findKeyword(copy->internalPath());
        // A keyword moved into its own subtree would be cut off the tree.
        if (!original || !original->parent() || parent->containsChild(copy->name()) ||
            original->isAncestorOf(parent)) {
            m_valid = false;
            break;
        }
        // Rows share their index with m_keywords. The loop stops at the first unfit keyword, so
        // only a valid command has a row for each.
        m_oldRows.append(original->row());
    }
}

CKeywordMoveCmd::~CKeywordMoveCmd()
{
    qDeleteAll(m_keywords);
}

bool CKeywordMoveCmd::redo()
{
    // All originals and the parent are looked up before anything moves, so a missing one fails the
    // step with the tree unchanged.
    QList<CKeyword *> originals;
    for (const CKeyword *copy : std::as_const(m_keywords)) {
        CKeyword *original = m_controller->findKeyword(copy->internalPath());
        if (!original)
            return false;
        originals.append(original);
    }
    CKeyword *parent = m_controller->findKeyword(m_parentPath);
    if (!parent)
        return false;
    return m_controller->doMoveKeywords(parent, originals, m_row);
}

bool CKeywordMoveCmd::undo()
{
    CKeyword *parent = m_controller->findKeyword(m_parentPath);
    if (!parent)
        return false;
    // Keywords go back one by one, as each may have its own former parent and row. A copy with
    // internal path "a;b" is looked for as "b" under the new parent and returned to "a".
    for (int i = 0; i < m_keywords.size(); ++i) {
        const CKeyword *copy = m_keywords.at(i);
        const QList<CKeyword *> moved = parent->findChild(copy->name());
        if (moved.isEmpty())
            return false;
        CKeyword *oldParent = m_controller->findKeyword(parentPathOf(copy->internalPath()));
        if (!oldParent || !m_controller->doMoveKeyword(oldParent, moved.first(), m_oldRows.value(i, -1)))
            return false;
    }
    return true;
}

CKeywordNameCmd::CKeywordNameCmd(CKeywordsController *controller, const CKeyword *keyword, const QString &name)
    : m_controller(controller), m_path(keyword ? keyword->path() : QString()), m_name(name)
{
    setText(translated("rename keyword"));
}

// A keyword without a parent is not renamed, here or in undo.
bool CKeywordNameCmd::redo()
{
    CKeyword *keyword = m_controller->findKeyword(m_path);
    if (!keyword || !keyword->parent())
        return false;
    m_controller->setItemName(keyword, m_name);
    return true;
}

bool CKeywordNameCmd::undo()
{
    QStringList parts = m_path.split(u';', Qt::KeepEmptyParts);
    const QString oldName = parts.last();
    // After the rename the keyword answers to its new name only: for path "a;b" and new name "c",
    // undo looks up "a;c" and sets "b" again.
    parts.last() = m_name;
    CKeyword *keyword = m_controller->findKeyword(parts.join(u';'));
    if (!keyword || !keyword->parent())
        return false;
    m_controller->setItemName(keyword, oldName);
    return true;
}

CKeywordPrivateCmd::CKeywordPrivateCmd(CKeywordsController *controller, const QString &path, bool isPrivate)
    : m_controller(controller), m_path(path), m_private(isPrivate)
{
    setText(translated("keyword private state"));
}

bool CKeywordPrivateCmd::setFlag(bool isPrivate)
{
    CKeyword *keyword = m_controller->findKeyword(m_path);
    if (!keyword)
        return false;
    m_controller->setItemPrivate(keyword, isPrivate);
    return true;
}

bool CKeywordPrivateCmd::redo()
{
    return setFlag(m_private);
}

// The former state is not stored; undo writes the opposite of the new flag, so the command is
// meant for a real change of it.
bool CKeywordPrivateCmd::undo()
{
    return setFlag(!m_private);
}

CKeywordRemoveCmd::CKeywordRemoveCmd(CKeywordsController *controller, const QList<CKeyword *> &keywords)
    : m_controller(controller)
{
    setText(translated(keywords.size() < 2 ? "remove keyword" : "remove keywords"));
    for (const CKeyword *keyword : keywords) {
        if (!keyword || !keyword->parent())
            continue;
        // With "a" and "a;b" selected, only "a" is recorded; "a;b" gets no copy, path or row of
        // its own.
        bool below = false;
        for (const CKeyword *other : keywords)
            if (other && other != keyword && other->isAncestorOf(keyword))
                below = true;
        if (below)
            continue;
        // Put back lowest row first, so that every row is counted among the siblings before
        // it, whatever order the keywords were selected in.
        const int row = keyword->row();
        qsizetype at = 0;
        // Rows 3, 1, 3 are stored as 1, 3, 3: a keyword goes behind those of equal row, as happens
        // with keywords of different parents.
        while (at < m_rows.size() && m_rows.at(at) <= row)
            ++at;
        auto *copy = new CKeyword(keyword);
        // Redo names the keyword to remove by this path, so the copy has to carry the path of its
        // original.
        copy->setInternalPath(keyword->path());
        // The three lists share one index, so each insertion must use the same position.
        m_copies.insert(at, copy);
        m_parentPaths.insert(at, keyword->parent()->path());
        m_rows.insert(at, row);
    }
}

CKeywordRemoveCmd::~CKeywordRemoveCmd()
{
    qDeleteAll(m_copies);
}

bool CKeywordRemoveCmd::redo()
{
    QStringList paths;
    for (const CKeyword *copy : std::as_const(m_copies))
        paths.append(copy->internalPath());
    m_controller->doRemoveKeywords(paths);
    return true;
}

bool CKeywordRemoveCmd::undo()
{
    for (int i = 0; i < m_copies.size(); ++i) {
        // The parent is never one of the keywords removed here, because the constructor skips a
        // keyword whose ancestor is also listed.
        CKeyword *parent = m_controller->findKeyword(m_parentPaths.at(i));
        if (!parent)
            return false;
        // A copy of the copy goes into the tree, so the command still has its own for the next
        // undo.
        m_controller->doAddKeywords(parent, {new CKeyword(m_copies.at(i))}, m_rows.at(i));
    }
    return true;
}
