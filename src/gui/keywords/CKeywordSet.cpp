#include "CKeywordSet.h"

#include "CKeyword.h"
#include "CKeywordSetsWidget.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "ShortcutSettingsModel.h"

#include <QAction>

CKeywordSet::CKeywordSet(const QString &name) : m_name(name) {}

CKeywordSet::CKeywordSet(const CKeywordSet *other)
{
    if (!other)
        return;
    m_name = other->m_name;
    m_expanded = other->m_expanded;
    m_hotkey = other->m_hotkey;
    for (const CKeyword *keyword : other->m_keywords) {
        auto *copy = new CKeyword(keyword);
        copy->setParent(keyword->parent());
        addKeyword(copy);
    }
}

CKeywordSet::~CKeywordSet()
{
    setAction(nullptr);
    qDeleteAll(m_keywords);
}

QObject *CKeywordSet::createKeywordSet()
{
    return new CKeywordSet(QString());
}

void CKeywordSet::setAction(CKeywordSetAction *action)
{
    if (action == m_action)
        return;
    delete m_action;
    m_action = action;
}

CKeyword *CKeywordSet::keyword(int row) const
{
    return row >= 0 && row < m_keywords.size() ? m_keywords.at(row) : nullptr;
}

int CKeywordSet::row(const CKeyword *keyword) const
{
    return int(m_keywords.indexOf(const_cast<CKeyword *>(keyword)));
}

void CKeywordSet::addKeyword(CKeyword *keyword)
{
    if (!keyword)
        return;
    keyword->setParentSet(this);
    m_keywords.append(keyword);
}

void CKeywordSet::addKeywords(const QList<QObject *> &objects, int row)
{
    QList<CKeyword *> keywords;
    for (QObject *object : objects)
        if (auto *keyword = qobject_cast<CKeyword *>(object))
            keywords.append(keyword);
    const bool inside = row >= 0 && row < m_keywords.size();
    for (int i = 0; i < keywords.size(); ++i) {
        keywords[i]->setParentSet(this);
        if (inside)
            m_keywords.insert(row + i, keywords[i]);
        else
            m_keywords.append(keywords[i]);
    }
}

bool CKeywordSet::removeKeyword(CKeyword *keyword)
{
    if (!keyword || m_keywords.removeAll(keyword) == 0)
        return false;
    delete keyword;
    return true;
}

bool CKeywordSet::removeKeyword(const QString &path)
{
    return removeKeyword(findKeyword(path));
}

CKeyword *CKeywordSet::findKeyword(const QString &path) const
{
    for (CKeyword *keyword : m_keywords)
        if (keyword->internalPath() == path)
            return keyword;
    return nullptr;
}

QStringList CKeywordSet::keywordList() const
{
    QStringList paths;
    for (const CKeyword *keyword : m_keywords)
        paths << keyword->internalPath();
    return paths;
}

void CKeywordSet::setKeywordList(const QStringList &paths)
{
    qDeleteAll(m_keywords);
    m_keywords.clear();
    for (const QString &path : paths) {
        auto *keyword = new CKeyword(path.split(u';', Qt::KeepEmptyParts).constLast(), nullptr, false);
        keyword->setInternalPath(path);
        addKeyword(keyword);
    }
}

CKeywordSetAction::CKeywordSetAction(CKeywordSet *set, CKeywordSetsWidget *panel) : m_set(set), m_panel(panel)
{
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    const QString text = QStringLiteral("KWSet: ") + set->name();
    m_windowAction = new QAction(text, window);
    m_windowAction->setShortcutContext(Qt::WindowShortcut);
    m_windowAction->setShortcut(set->hotkey());
    if (window) {
        window->addAction(m_windowAction, MarletMainWindow::eWindowOnly);
        // The table would give a name it already holds the key stored for it first: a set's key
        // changed while the program runs takes effect at once.
        window->defaultShortcuts()->setKeyforAction(text, set->hotkey());
        m_windowAction->setShortcut(set->hotkey());
    }
    connect(m_windowAction, &QAction::triggered, this, &CKeywordSetAction::trigger);
}

CKeywordSetAction::~CKeywordSetAction()
{
    // The window action goes with the set's shortcut, so the key no longer reaches the panel.
    delete m_windowAction;
}

void CKeywordSetAction::trigger()
{
    if (m_panel)
        m_panel->activateSet(m_set);
}
