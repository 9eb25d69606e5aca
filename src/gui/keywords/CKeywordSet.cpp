#include "CKeywordSet.h"

#include "CKeyword.h"
#include "CKeywordSetsWidget.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "ShortcutSettingsModel.h"

#include <QAction>

template class EntrySet<CKeywordSet, CKeyword>;

CKeywordSet::CKeywordSet(const QString &name) : EntrySet(name) {}

CKeywordSet::CKeywordSet(const CKeywordSet *other) : EntrySet(QString())
{
    if (!other)
        return;
    setName(other->name());
    setExpanded(other->isExpanded());
    m_hotkey = other->m_hotkey;
    for (const CKeyword *keyword : other->keywords()) {
        auto *copy = new CKeyword(keyword);
        copy->setParent(keyword->parent());
        addKeyword(copy);
    }
}

CKeywordSet::~CKeywordSet()
{
    setAction(nullptr);
}

QObject *CKeywordSet::createKeywordSet()
{
    return new CKeywordSet(QString());
}

CKeyword *CKeywordSet::makeEntry(const QString &name)
{
    return new CKeyword(name, nullptr, false);
}

void CKeywordSet::setAction(CKeywordSetAction *action)
{
    if (action == m_action)
        return;
    delete m_action;
    m_action = action;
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
