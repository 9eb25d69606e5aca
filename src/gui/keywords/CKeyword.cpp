/*
 * Turns keyword trees into ";"-joined paths and back into nodes, copies and restructures subtrees,
 * and ties a keyword to a main-window shortcut. A search splits a path with levelsOf and hands the
 * levels to find, which descends one child name at a time. Children are kept both in a list and in
 * an index by name, and the two have to change together. A triggered shortcut runs from
 * CKeywordAction to the controller, which applies the keyword.
 */
#include "CKeyword.h"

#include "CKeywordsController.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "ShortcutSettingsModel.h"
#include "XMLPropertyScribe.h"

#include <QAction>

namespace {

const QChar kSeparator = u';';

// The scribe makes each nested keyword element a child of the keyword read before it.
ITreeObject *makeChildKeyword(ITreeObject *parent)
{
    // A parent that is null or no keyword casts to null, and the new keyword then has no parent.
    return new CKeyword(QString(), qobject_cast<CKeyword *>(parent), false);
}

const bool kChildMakerRegistered = [] {
    CTreeObjectFactory::registerChildMaker(QByteArrayLiteral("CKeyword"), makeChildKeyword);
    return true;
}();

} // namespace

// The header declares this instantiation extern, so the template's members are emitted here;
// without this line they would be missing at link time.
template class NamedTreeNode<CKeyword, CKeywordSet>;

CKeyword::CKeyword(const QString &name, CKeyword *parent, bool isPrivate)
    : NamedTreeNode(name, parent), m_private(isPrivate)
{
    Q_UNUSED(kChildMakerRegistered);
}

CKeyword::CKeyword(const CKeyword *other) : NamedTreeNode(QString(), nullptr)
{
    copy(other);
}

CKeyword::~CKeyword()
{
    // The action holds a plain pointer to this keyword, so it has to go first; its destructor
    // takes the window action along.
    setAction(nullptr);
}

void CKeyword::copy(const CKeyword *other)
{
    if (!other || other == this)
        return;
    m_private = other->m_private;
    m_hotkey = other->m_hotkey;
    copyNode(other);
}

QObject *CKeyword::createKeyword()
{
    return new CKeyword(QString(), nullptr, false);
}

QString CKeyword::path() const
{
    // A node without a parent gives the empty path whatever its name, so a detached copy is traced
    // by its internal path instead.
    if (!m_parent)
        return QStringLiteral("");
    return m_parent->path() + kSeparator + m_name;
}

void CKeyword::resetInternalPath(CKeyword *keyword)
{
    if (!keyword)
        return;
    // Path follows the parent links, so call this after the keyword has been put in its new place.
    keyword->m_internalPath = keyword->path();
    for (CKeyword *child : keyword->m_children)
        resetInternalPath(child);
}

void CKeyword::setAction(CKeywordAction *action)
{
    // Without this check, setting the current action again would delete it and keep a dangling
    // pointer.
    if (action == m_action)
        return;
    delete m_action;
    m_action = action;
}

void CKeyword::addChildren(const QList<QObject *> &children, int row)
{
    QList<CKeyword *> keywords;
    for (QObject *object : children)
        if (auto *keyword = qobject_cast<CKeyword *>(object))
            keywords.append(keyword);
    addChildren(keywords, row);
}

void CKeyword::removeChild(CKeyword *child)
{
    // For a keyword that is not a child here takeChild answers null, and nothing is deleted.
    delete takeChild(child);
}

CKeyword *CKeyword::takeChild(CKeyword *child)
{
    if (!child || !m_children.removeOne(child))
        return nullptr;
    // Siblings may share a name, so the entry is removed by name and pointer together.
    m_index.remove(child->m_name, child);
    return child;
}

CKeyword *CKeyword::find(QStringList &levels) const
{
    if (levels.isEmpty())
        return nullptr;
    const QString head = levels.takeFirst();
    const QList<CKeyword *> candidates = findChild(head);
    if (!candidates.isEmpty() && levels.isEmpty())
        return candidates.first();
    for (const CKeyword *candidate : candidates) {
        // The nested call takes levels off its list, so the candidates get separate copies and a
        // failed branch costs the next one nothing.
        QStringList rest = levels;
        if (CKeyword *found = candidate->find(rest))
            return found;
    }
    if (levels.isEmpty())
        return nullptr;

    // A name may hold ";": the head joined with the following levels may be one name.
    QStringList rest = levels;
    // With a child "A;B" that holds "C", the path ";A;B;C" gives the levels A, B, C. No child is
    // called "A", so "A;B" is tried and found, and "C" is then looked up below it.
    QString name = head + kSeparator + rest.takeFirst();
    for (;;) {
        const QList<CKeyword *> joined = findChild(name);
        if (joined.isEmpty()) {
            if (rest.isEmpty())
                return nullptr;
            name += kSeparator + rest.takeFirst();
            continue;
        }
        if (rest.isEmpty())
            return joined.first();
        for (const CKeyword *candidate : joined) {
            QStringList deeper = rest;
            if (CKeyword *found = candidate->find(deeper))
                return found;
        }
        return nullptr;
    }
}

bool CKeyword::isAncestorOf(const CKeyword *keyword) const
{
    for (const CKeyword *at = keyword; at; at = at->m_parent)
        if (at == this)
            return true;
    return false;
}

QStringList CKeyword::levelsOf(const QString &path)
{
    // ";Places;France" splits into "", "Places" and "France", and the first is dropped. An empty
    // path gives one empty level, not an empty list.
    QStringList levels = path.split(kSeparator, Qt::KeepEmptyParts);
    if (path.startsWith(kSeparator))
        levels.removeFirst();
    return levels;
}

CKeywordAction::CKeywordAction(CKeyword *keyword, CKeywordsController *controller)
    : QObject(controller), m_keyword(keyword), m_controller(controller)
{
    // Without a main window the action is still made, but it has no parent and belongs to no
    // widget, so its key cannot fire.
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    const QString text = QStringLiteral("KW: ") + keyword->name();
    m_windowAction = new QAction(text, window);
    m_windowAction->setShortcutContext(Qt::WindowShortcut);
    m_windowAction->setShortcut(keyword->hotkey());
    if (window) {
        window->addAction(m_windowAction, MarletMainWindow::eWindowOnly);
        // A name the shortcut table already holds would give the action the key stored there:
        // the keyword's own key wins.
        window->defaultShortcuts()->setKeyforAction(text, keyword->hotkey());
    }
    connect(m_windowAction, &QAction::triggered, this, &CKeywordAction::trigger);
}

CKeywordAction::~CKeywordAction()
{
    // The shortcut tables hold the action weakly, so it goes with its keyword and no stale
    // key stays "in use".
    delete m_windowAction;
}

void CKeywordAction::trigger()
{
    if (m_controller && m_keyword)
        m_controller->applyKeyword(m_keyword);
}
