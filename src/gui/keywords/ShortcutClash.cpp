#include "ShortcutClash.h"

#include "CKeyword.h"
#include "CKeywordSet.h"
#include "CKeywordSetsController.h"
#include "CKeywordsController.h"
#include "Commander.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "ShortcutSettingsModel.h"

#include <QAction>

namespace {

// The keyword whose window action is the one the shortcut tables name the holder by.
CKeyword *keywordOfAction(CKeyword *keyword, const QAction *action)
{
    if (keyword->action() && keyword->action()->windowAction() == action)
        return keyword;
    for (int row = 0; row < keyword->childCount(); ++row)
        if (CKeyword *found = keywordOfAction(keyword->child(row), action))
            return found;
    return nullptr;
}

// Without a window the keywords' actions are in no table: the keyword holding the key by its own.
CKeyword *keywordHolding(CKeyword *keyword, const QKeySequence &key)
{
    if (keyword->action() && keyword->hotkey() == key)
        return keyword;
    for (int row = 0; row < keyword->childCount(); ++row)
        if (CKeyword *found = keywordHolding(keyword->child(row), key))
            return found;
    return nullptr;
}

// The set holding the key: by its window action when the tables name one, else by its stored key
// (without a window the sets' actions are in no table).
CKeywordSet *setHolding(CKeywordSetsController *sets, const QAction *action, const QKeySequence &key)
{
    for (int row = 0; sets && row < sets->setCount(); ++row) {
        CKeywordSet *set = sets->getSet(row);
        const bool byAction = action && set->action() && set->action()->windowAction() == action;
        if (byAction || (!action && set->hotkey() == key))
            return set;
    }
    return nullptr;
}

} // namespace

bool assignShortcut(CKeywordsController *keywords, CKeywordSetsController *sets, const QKeySequence &key,
                    const QKeySequence &current, const QString &stepName, const std::function<void()> &assign)
{
    QString owner = key == current ? QString() : keywords->shortcutOwner(key);
    CKeywordSet *otherSet = nullptr;
    if (owner.isEmpty() && key != current && !key.isEmpty())
        if ((otherSet = setHolding(sets, nullptr, key)))
            owner = QStringLiteral("KWSet: ") + otherSet->name();
    if (owner.isEmpty()) {
        assign();
        return true;
    }

    // The one question of every shortcut table; agreed, a queue holder is freed by it.
    if (!askToTakeKeyFrom(owner))
        return false;
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    if (owner.contains(u'|')) {
        assign();
        return true;
    }
    // Another keyword or set gives its key up in the same undoable step.
    QAction *action = window && !otherSet ? window->defaultShortcuts()->getAction(owner) : nullptr;
    CKeyword *otherKeyword = action ? keywordOfAction(keywords->getRoot(), action)
                             : !window && !otherSet ? keywordHolding(keywords->getRoot(), key)
                                                    : nullptr;
    if (!otherKeyword && !otherSet && action)
        otherSet = setHolding(sets, action, key);
    if (otherKeyword || otherSet) {
        Commander::the()->beginMacro(stepName);
        if (otherKeyword)
            keywords->setKeywordHotkey(otherKeyword->path(), QKeySequence());
        else
            sets->setHotkey(otherSet, QKeySequence());
        assign();
        Commander::the()->endMacro();
        return true;
    }
    if (window) {
        window->defaultShortcuts()->setKeyforAction(owner, QKeySequence());
        window->getShortcuts()->setKeyforAction(owner, QKeySequence());
    }
    assign();
    return true;
}
