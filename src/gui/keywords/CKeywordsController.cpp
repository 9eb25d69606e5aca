/*
 * Holds the tree of keywords in memory and passes each change through two stages. Gestures such as
 * addKeyword() or setKeywordHotkey() only build a command and push it on the Commander; the do...
 * and setItem... methods then alter the tree, keep the view's model informed and set the dirty
 * flag that saveChanges() looks at. The tree is loaded during construction, and shortcut actions
 * are handed out once it is in place. Methods that take paths look the keyword up in the current
 * tree at the time of the call, so a path must still match the tree's present shape.
 */
#include "CKeywordsController.h"

#include "BulkSettingsChangedCmd.h"
#include "CKeyword.h"
#include "CKeywordModel.h"
#include "Commander.h"
#include "Globals.h"
#include "KeywordCommands.h"
#include "MarletMainWindow.h"
#include "OptionList.h"
#include "Prompter.h"
#include "Settings.h"
#include "TopToolBar.h"
#include "UserLocaleFile.h"
#include "utils.h"
#include "XMLPropertyScribe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

CKeyword *newRoot()
{
    return new CKeyword(QString(), nullptr, true);
}


} // namespace

CKeywordsController::CKeywordsController() : m_file(keywordFile())
{
    start();
}

CKeywordsController::CKeywordsController(const QString &file) : m_file(file)
{
    start();
}

CKeywordsController::~CKeywordsController()
{
    delete m_root;
}

QString CKeywordsController::asideName(const QString &file)
{
    return userlocalefile::asideName(file);
}

QString CKeywordsController::keywordFile()
{
    return userlocalefile::path(QStringLiteral("keywords.xml"));
}

// Leaves m_root set whatever happens, which the rest of the class relies on. A file that does not
// exist just gives an empty tree; one that exists but failed to load is moved aside first, so that
// a later save cannot replace it. Actions come last because registerActions() searches the
// finished tree for other holders of a key.
void CKeywordsController::start()
{
    if (!loadKeywords()) {
        delete m_root;
        m_root = newRoot();
        if (QFileInfo::exists(m_file))
            keepAside();
    }
    registerActions(m_root);
}

void CKeywordsController::keepAside()
{
    // True from the move means the file name is free again and may be written. False sets the
    // block that makes saveKeywords() refuse this file for as long as the controller lives.
    m_fileBlocked = !keepAside(m_file, QCoreApplication::translate("CKeywordsController", "Keywords"),
                               QCoreApplication::translate("CKeywordsController",
                                                           "The keywords file %1 could not be read. It was kept as %2, "
                                                           "and the keyword list starts empty."),
                               QCoreApplication::translate("CKeywordsController",
                                                           "The keywords file %1 could not be read, nor moved aside. The "
                                                           "keyword list starts empty, and changes to it will not be saved."));
}

bool CKeywordsController::keepAside(const QString &file, const QString &title, const QString &kept, const QString &blocked)
{
    return userlocalefile::keepAside(file, title, kept, blocked);
}

void CKeywordsController::setView(QTreeView *view)
{
    m_view = view;
}

// Derived from the view on each call, and the view pointer is guarded, so a destroyed view simply
// gives null. The tree operations then skip the model notifications and still do their work.
CKeywordModel *CKeywordsController::keywordModel() const
{
    return m_view ? qobject_cast<CKeywordModel *>(m_view->model()) : nullptr;
}

CKeyword *CKeywordsController::firstSelected() const
{
    if (!m_view || !m_view->selectionModel())
        return nullptr;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return nullptr;
    auto *keyword = static_cast<CKeyword *>(rows.first().internalPointer());
    return keyword ? keyword : m_root;
}

QList<CKeyword *> CKeywordsController::selectedKeywords() const
{
    QList<CKeyword *> keywords;
    if (!m_view || !m_view->selectionModel())
        return keywords;
    for (const QModelIndex &row : m_view->selectionModel()->selectedRows(0)) {
        auto *keyword = static_cast<CKeyword *>(row.internalPointer());
        // The root is told by its missing parent and can be neither removed nor listed here.
        // Reaching it ends the collection with the keywords gathered so far.
        if (!keyword || !keyword->parent())
            break;
        keywords.append(keyword);
    }
    return keywords;
}

void CKeywordsController::refresh(CKeyword *keyword)
{
    if (CKeywordModel *model = keywordModel())
        model->dataChanged(keyword, keyword);
}

// Adds a sibling of the selected keyword: with France under Places selected, the new keyword goes
// under Places. The root has no siblings, so with the root or nothing selected it goes directly
// under the root.
void CKeywordsController::addKeyword()
{
    if (!m_view)
        return;
    CKeyword *selected = firstSelected();
    if (!selected)
        pushAddKeyword(m_root);
    else
        pushAddKeyword(selected->parent() ? selected->parent() : selected);
}

// Unlike addKeyword(), the selected keyword itself becomes the parent: with France selected, the
// new keyword goes under France.
void CKeywordsController::addChildKeyword()
{
    if (!m_view)
        return;
    CKeyword *selected = firstSelected();
    pushAddKeyword(selected ? selected : m_root);
}

void CKeywordsController::removeKeyword()
{
    if (!m_view || !firstSelected())
        return;
    pushRemoveKeywords(selectedKeywords());
}

void CKeywordsController::setKeywordName(CKeyword *keyword, const QString &name)
{
    if (!keyword || name == keyword->name())
        return;
    Commander::the()->push(new CKeywordNameCmd(this, keyword, trimKeywordList(name)));
}

void CKeywordsController::setKeywordPrivate(const QString &path, bool isPrivate)
{
    Commander::the()->push(new CKeywordPrivateCmd(this, path, isPrivate));
}

void CKeywordsController::setKeywordHotkey(const QString &path, const QKeySequence &key)
{
    if (!findKeyword(path))
        return;
    Commander::the()->push(new CKeywordHotkeyCmd(this, path, key));
}

bool CKeywordsController::addKeywords(const QList<QObject *> &keywords, CKeyword *parent, int row)
{
    // A dropped copy does not carry the key its original (or anyone else) holds: the user gave
    // the key to the original, and a stored copy of it might take it at the next start.
    std::function<void(CKeyword *)> dropTakenKeys = [&](CKeyword *keyword) {
        // The copies are not in the tree yet, so an owner found here is always someone else. A key
        // that nobody holds stays on the copy, and registerActions() binds it when doAddKeywords()
        // inserts the copy.
        if (!keyword->hotkey().isEmpty() && !shortcutOwner(keyword->hotkey()).isEmpty())
            keyword->setHotkey(QKeySequence());
        for (int i = 0; i < keyword->childCount(); ++i)
            dropTakenKeys(keyword->child(i));
    };
    for (QObject *object : keywords)
        if (auto *copy = qobject_cast<CKeyword *>(object))
            dropTakenKeys(copy);
    return pushIfValid(new CKeywordAddCmd(this, parent, keywords, row));
}

bool CKeywordsController::moveKeywords(const QList<QObject *> &keywords, CKeyword *parent, int row)
{
    return pushIfValid(new CKeywordMoveCmd(this, parent, keywords, row));
}

// The copies are different objects from the tree's keywords, so each is matched by its internal
// path. The lookup runs afresh for each copy: a child whose parent was detached earlier in the
// loop is no longer found and is skipped. Copies that match nothing do not change the result,
// which is true in any case.
bool CKeywordsController::removeKeywords(const QList<QObject *> &keywords)
{
    for (QObject *object : keywords) {
        const auto *copy = qobject_cast<CKeyword *>(object);
        if (!copy)
            continue;
        qDebug() << "remove path: " << copy->internalPath().split(u';', Qt::KeepEmptyParts);
        QStringList levels = CKeyword::levelsOf(copy->internalPath());
        CKeyword *keyword = m_root->find(levels);
        if (!keyword || !keyword->parent())
            continue;
        detach(keyword);
    }
    return true;
}

void CKeywordsController::applyKeyword(const CKeyword *keyword)
{
    if (!keyword)
        return;
    // A tree keyword goes on under the name it has now; a keyword set's entry stands for the
    // tree keyword its internal path names.
    QString path = keyword->parentSet() && !keyword->internalPath().isNull() ? keyword->internalPath() : keyword->path();
    // Cuts through the first separator, so ";Places;France" becomes "Places;France", the form
    // applyKeywords() takes. A path without a separator is passed on whole.
    const qsizetype separator = path.indexOf(u';');
    if (separator >= 0)
        path = path.mid(separator + 1);
    applyKeywords(path);
}

// Commas part the keywords while semicolons stay inside them as levels: "Places;France,People"
// gives the two entries "Places;France" and "People". Each is marked as an addition before they
// are joined again. An exception on the way is logged and goes no further, so callers cannot learn
// of it.
void CKeywordsController::applyKeywords(const QString &keywords)
{
    try {
        // Every entry is a keyword to add, whatever it begins with (a keyword may be named
        // "-20 \u00B0C"): none is read as an instruction.
        QStringList entries;
        for (const QString &entry : trimKeywordList(keywords).split(u',', Qt::SkipEmptyParts))
            entries << listAddition(entry);
        pushKeywordChange(entries.join(u','));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("CKeywordsController::applyKeywords - Error adding keywords: ") + keywords;
        return;
    }
    qDebug().noquote() << QStringLiteral("Added Keywords: ") + keywords;
}

bool CKeywordsController::pushKeywordChange(const QString &list)
{
    const QList<DbID> targets = TopToolBar::commandTargetVersions();
    if (targets.isEmpty() || list.isEmpty())
        return false;
    Settings change(true);
    // Keywords leave the versions' current layer where it is.
    change.setCurrentLayer(-1);
    // The dirty mark and the list travel in the same settings object, so a single command carries
    // both to the versions.
    change.mainLayer()->options()->setBool(QStringLiteral("metaDirty"), 0, true);
    change.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, list);
    return Commander::the()->push(
            new BulkSettingsChangedCmd(targets, &change, QCoreApplication::translate("QObject", "Add Keywords")));
}

CKeyword *CKeywordsController::findKeyword(const QString &path) const
{
    if (path.isEmpty())
        return m_root;
    QStringList levels = CKeyword::levelsOf(path);
    return m_root->find(levels);
}

QCompleter *CKeywordsController::createCompleter(QObject *parent)
{
    CKeywordModel *model = keywordModel();
    if (!model)
        return nullptr;
    auto *completer = new CKeywordCompleter(model, parent);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    return completer;
}

// Does nothing unless the view shows a keyword model. A non-null model also proves that m_view is
// set, which is why the view is used below without a test of its own.
void CKeywordsController::beginEdit(CKeyword *keyword)
{
    CKeywordModel *model = keywordModel();
    if (!keyword || !model)
        return;
    const QModelIndex index = model->createModelIndex(keyword);
    if (!index.isValid())
        return;
    m_view->setCurrentIndex(index);
    m_view->edit(index);
}

void CKeywordsController::pushAddKeyword(CKeyword *parent)
{
    pushIfValid(new CKeywordAddCmd(this, parent));
}

void CKeywordsController::pushRemoveKeywords(const QList<CKeyword *> &keywords)
{
    Commander::the()->push(new CKeywordRemoveCmd(this, keywords));
}

// Asks the window's two shortcut tables first and then walks the tree depth first, returning the
// first holder it meets. A keyword is reported with the "KW: " prefix, so the answer is non-empty
// even for a nameless one, and an empty answer can be read as a free key.
QString CKeywordsController::shortcutOwner(const QKeySequence &key) const
{
    if (key.isEmpty())
        return QString();
    QString owner;
    if (MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr) {
        // The window's current table holds the user's keys; the built-in one holds every action
        // registered in this run, the keywords' among them.
        if (window->hotkeyInUse(key, owner, nullptr) || window->hotkeyInUse(key, owner, window->defaultShortcuts()))
            return owner;
    }
    // Without a window the keywords' actions are in no table.
    std::function<QString(const CKeyword *)> walk = [&](const CKeyword *keyword) -> QString {
        // The action is tested because a stored key alone does not count as holding it.
        // registerActions() asks about a keyword's key before giving it an action; without this
        // test the keyword would find itself as the owner and stay unbound.
        if (keyword->action() && keyword->hotkey() == key)
            return QStringLiteral("KW: ") + keyword->name();
        for (int row = 0; row < keyword->childCount(); ++row)
            if (QString found = walk(keyword->child(row)); !found.isEmpty())
                return found;
        return QString();
    };
    return walk(m_root);
}

// Takes effect at once, without a command of its own. An empty list must be turned away before the
// model is told anything, since it would give a last row below the first.
void CKeywordsController::doAddKeywords(CKeyword *parent, const QList<CKeyword *> &keywords, int row)
{
    if (!parent || keywords.isEmpty())
        return;
    // A row outside 0 to childCount() means append. With three children, rows -1 and 7 both become
    // 3, and two keywords added there take rows 3 to 4; the last row is inclusive, as Qt's row
    // insertion expects.
    const int first = row < 0 || row > parent->childCount() ? parent->childCount() : row;
    const int last = first + int(keywords.size()) - 1;
    CKeywordModel *model = keywordModel();
    // The model has to hear of the insertion before the children change and again afterwards, or
    // the view's indexes would no longer fit the tree. Removal and moving follow the same pattern.
    if (model)
        model->beginInsert(parent, first, last);
    parent->addChildren(keywords, first);
    if (model)
        model->endInsert();
    // Done once all are inserted and in list order: if two of them carry the same key, the first
    // gets the action and the second finds it taken.
    for (CKeyword *keyword : keywords)
        registerActions(keyword);
    refresh(parent);
    m_dirty = true;
}

// Each path is resolved when its turn comes, so a child listed after its already removed parent is
// skipped rather than removed twice.
void CKeywordsController::doRemoveKeywords(const QStringList &paths)
{
    for (const QString &path : paths) {
        CKeyword *keyword = findKeyword(path);
        if (!keyword || !keyword->parent())
            continue;
        // Must come before detach(): the signal carries keyword->path(), which depends on the
        // keyword still hanging in the tree.
        postKeywordDeleted(keyword);
        detach(keyword);
    }
}

void CKeywordsController::detach(CKeyword *keyword)
{
    // Fetched first, because the keyword is not touched again after removeChild() while the parent
    // is still needed for the refresh. Callers make sure that there is a parent; the root must not
    // be passed in.
    CKeyword *parent = keyword->parent();
    CKeywordModel *model = keywordModel();
    if (model)
        model->beginRemove(keyword);
    parent->removeChild(keyword);
    if (model)
        model->endRemove();
    refresh(parent);
    m_dirty = true;
}

// Reports the whole subtree, a parent ahead of its children: removing Places emits ";Places" and
// then ";Places;France", though only Places itself is detached.
void CKeywordsController::postKeywordDeleted(CKeyword *keyword)
{
    if (!keyword)
        return;
    emit keywordDeleted(keyword->path());
    for (int row = 0; row < keyword->childCount(); ++row)
        postKeywordDeleted(keyword->child(row));
}

bool CKeywordsController::doMoveKeyword(CKeyword *parent, CKeyword *keyword, int row)
{
    if (!parent || !keyword || !keyword->parent() || keyword->isAncestorOf(parent))
        return false;
    // Fixes the internal path at the old position before the move. postKeywordPathChanged() sends
    // it as the old path, for instance ";Places;France" when France goes to another parent, and
    // the second reset below brings it up to the new position.
    CKeyword::resetInternalPath(keyword);
    CKeywordModel *model = keywordModel();
    if (model)
        model->beginRemove(keyword);
    keyword->parent()->takeChild(keyword);
    if (model)
        model->endRemove();
    // Worked out after the keyword was taken out, so the row counts the remaining children. Moving
    // A to row 2 among A, B, C leaves B, C, and A lands at the end; computing it earlier could
    // give a row past the end within the same parent.
    const int at = row < 0 || row > parent->childCount() ? parent->childCount() : row;
    if (model)
        model->beginInsert(parent, at, at);
    parent->addChild(keyword, at);
    if (model)
        model->endInsert();
    postKeywordPathChanged(keyword, parent);
    CKeyword::resetInternalPath(keyword);
    m_dirty = true;
    return true;
}

// Stops at the first refusal. Keywords moved before it stay where they were put, so false can mean
// a partly done move.
bool CKeywordsController::doMoveKeywords(CKeyword *parent, const QList<CKeyword *> &keywords, int row)
{
    for (CKeyword *keyword : keywords)
        if (!doMoveKeyword(parent, keyword, row))
            return false;
    return true;
}

// Walks the moved subtree, finding each keyword by name under its new parent. The signal pairs the
// keyword found there with the old path, so the internal paths must not be reset until this
// returns. The found keyword serves as the parent for the next level down.
void CKeywordsController::postKeywordPathChanged(CKeyword *keyword, CKeyword *parent)
{
    if (!keyword || !parent)
        return;
    const QList<CKeyword *> found = parent->findChild(keyword->name());
    if (found.isEmpty())
        return;
    CKeyword *moved = found.first();
    emit keywordPathChanged(moved, keyword->internalPath());
    for (int row = 0; row < keyword->childCount(); ++row)
        postKeywordPathChanged(keyword->child(row), moved);
}

void CKeywordsController::setItemName(CKeyword *keyword, const QString &name)
{
    if (!keyword || name == keyword->name())
        return;
    const QString oldName = keyword->name();
    keyword->setName(name);
    // The window action is named after the keyword: who holds a key is told by that name.
    if (keyword->action())
        keyword->setAction(new CKeywordAction(keyword, this));
    refresh(keyword);
    m_dirty = true;
    // Sent after the change, so the keyword already answers with its new name; the old one has to
    // be passed along for receivers that still know it by that.
    emit keywordNameChanged(keyword, oldName);
}

void CKeywordsController::setItemPrivate(CKeyword *keyword, bool isPrivate)
{
    if (!keyword)
        return;
    keyword->setPrivate(isPrivate);
    refresh(keyword);
    m_dirty = true;
}

// Giving the same key again does nothing if the keyword has its action, but goes through if the
// key was only stored. An empty key removes the action, and clearing a key that is empty already
// is ignored.
void CKeywordsController::setItemHotkey(CKeyword *keyword, const QKeySequence &key)
{
    // The key a keyword keeps unbound is bound when it is given again.
    if (!keyword || (key == keyword->hotkey() && (key.isEmpty() || keyword->action())))
        return;
    keyword->setHotkey(key);
    keyword->setAction(key.isEmpty() ? nullptr : new CKeywordAction(keyword, this));
    refresh(keyword);
    m_dirty = true;
    emit keywordHotkeyChanged(keyword);
}

bool CKeywordsController::loadKeywords()
{
    CXMLPropertyScribe scribe;
    if (m_file.isEmpty() || !scribe.loadDocument(m_file))
        return false;
    // Read into a separate tree that the smart pointer frees if the import fails. The current tree
    // is replaced only after a full success, so a failed load leaves m_root and the dirty flag as
    // they were.
    auto root = std::unique_ptr<CKeyword>(new CKeyword(QString(), nullptr, false));
    const bool imported = scribe.importXML(root.get());
    root->setPrivate(true);
    if (!imported) {
        qDebug("CKeywordsController::loadKeywords - Error loading keywords");
        return false;
    }
    delete m_root;
    m_root = root.release();
    m_dirty = false;
    return true;
}

void CKeywordsController::registerActions(CKeyword *keyword)
{
    if (!keyword)
        return;
    // One key, one holder: two actions of a key in one window make it do nothing at all, for
    // either. A keyword whose key is taken (by a window action, a queue, an earlier keyword of
    // the file, the original of a dropped copy) keeps it unbound: it gets no action, and the key
    // stays stored, so that the next save does not erase what the user gave it and a later run
    // in which the key is free binds it again.
    if (!keyword->hotkey().isEmpty()) {
        const QString owner = shortcutOwner(keyword->hotkey());
        if (owner.isEmpty()) {
            keyword->setAction(new CKeywordAction(keyword, this));
        } else {
            qDebug().noquote() << QStringLiteral("The shortcut %1 of the keyword %2 is held by %3; the keyword keeps it unbound")
                                          .arg(keyword->hotkeyText(), keyword->path(), owner);
            // Also takes away an action the keyword may have had, so that the other holder's
            // shortcut keeps working.
            keyword->setAction(nullptr);
        }
    }
    // Children follow their parent whether or not it has a key of its own. If parent and child
    // store the same key, the parent is asked first and gets it.
    for (int row = 0; row < keyword->childCount(); ++row)
        registerActions(keyword->child(row));
}

// An unchanged tree counts as saved. The first callback does the writing; the second, meant for a
// later retry, comes back through this method without forcing, so it writes nothing if the tree
// has been saved in the meantime.
bool CKeywordsController::saveChanges(bool evenUnchanged)
{
    if (!m_dirty && !evenUnchanged)
        return true;
    return userlocalefile::saveChanges(
            m_unsaved, this, m_file, QCoreApplication::translate("CKeywordsController", "Keywords"),
            QCoreApplication::translate("CKeywordsController",
                                        "The keywords could not be saved to %1. Your changes are kept and saved with "
                                        "your next change; make room on that disk or make the file writable."),
            [this] { return saveKeywords(); }, [this] { saveChanges(); });
}

// Shares the record of unsaved changes with saveChanges(), but passes no retry callback, since
// trying again is settled with the user inside the call.
bool CKeywordsController::saveChangesAtExit()
{
    if (!m_dirty)
        return true;
    return userlocalefile::saveChangesAtExit(
            m_unsaved, m_file, QCoreApplication::translate("CKeywordsController", "Keywords Not Saved"),
            QCoreApplication::translate("CKeywordsController",
                                        "The keywords could not be saved to %1. Make room on that disk or make the "
                                        "file writable and try again; otherwise the changes made to them in this run "
                                        "are lost."),
            [this] { return saveKeywords(); });
}

bool CKeywordsController::saveKeywords(const QString &path)
{
    // Null and empty differ: a null path means the controller's own file, while an empty one that
    // is not null names no target and fails below.
    const bool toFile = path.isNull();
    const QString target = toFile ? m_file : path;
    bool saved = false;
    // The block covers only the controller's own file. Saving to an explicitly given path still
    // works, so the keywords can be written elsewhere.
    if (toFile && m_fileBlocked) {
        qDebug().noquote() << QStringLiteral("The keywords file %1 is not written over: it could not be read").arg(target);
    } else if (!target.isEmpty() && QDir().mkpath(QFileInfo(target).absolutePath())) {
        CXMLPropertyScribe scribe;
        // The file is touched only if the tree was exported in full. The folder was created just
        // above, as it may not exist before the first save.
        saved = scribe.exportXML(m_root) && scribe.saveDocument(target);
    }
    if (!saved) {
        qDebug("CKeywordsController::saveKeywords - Error saving keywords");
        return false;
    }
    // A copy written elsewhere leaves the tree dirty, because the keywords file itself still lacks
    // the changes.
    if (toFile)
        m_dirty = false;
    return true;
}
