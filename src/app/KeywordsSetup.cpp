/*
 * Owns the keyword manager for the run and lends it to the globals object and to callers as a
 * plain pointer. startKeywords creates it and logs what was loaded; stopKeywords saves both
 * controllers, withdraws the shared pointer and then destroys the manager. startKeywords uses
 * globals unchecked, so globals must exist by then.
 */
#include "KeywordsSetup.h"

#include "CKeyword.h"
#include "CKeywordManager.h"
#include "CKeywordSetsController.h"
#include "CKeywordsController.h"
#include "Globals.h"

#include <QDebug>
#include <QStringList>

#include <memory>

namespace {

std::unique_ptr<CKeywordManager> s_manager;

// Walks the tree depth first, adding to the caller's totals. The keyword passed in is not counted
// itself: a root holding A and B, with C under A, gives 3.
void count(const CKeyword *keyword, int &keywords, QStringList &actions)
{
    for (int row = 0; row < keyword->childCount(); ++row) {
        const CKeyword *child = keyword->child(row);
        ++keywords;
        // Only a keyword whose action has a window action is listed, as text=hotkey; the others
        // still count.
        if (child->action() && child->action()->windowAction())
            actions << child->action()->windowAction()->text() + u'=' + child->hotkeyText();
        count(child, keywords, actions);
    }
}

} // namespace

void startKeywords()
{
    s_manager = std::make_unique<CKeywordManager>();
    globals->setKeywordManager(s_manager.get());
    const CKeywordsController *controller = s_manager->keywordsController();
    int keywords = 0;
    QStringList actions;
    count(controller->getRoot(), keywords, actions);
    qDebug().noquote() << QStringLiteral("Keywords: %1 from %2; actions: %3")
                                  .arg(keywords)
                                  .arg(controller->file(), actions.join(QStringLiteral(", ")));
    const CKeywordSetsController *sets = s_manager->setsController();
    qDebug().noquote() << QStringLiteral("Keyword sets: %1 from %2").arg(sets->setCount()).arg(sets->file());
}

void stopKeywords()
{
    if (!s_manager)
        return;
    // Both saves come before the reset because the manager hands out these controllers. A failed
    // save is logged and does not stop the other save or the shut-down.
    CKeywordsController *controller = s_manager->keywordsController();
    if (!controller->saveChangesAtExit())
        qWarning().noquote() << QStringLiteral("The keywords were not saved to ") + controller->file();
    CKeywordSetsController *sets = s_manager->setsController();
    if (!sets->saveChangesAtExit())
        qWarning().noquote() << QStringLiteral("The keyword sets were not saved to ") + sets->file();
    // Withdrawn before the manager is destroyed, so that globals never holds a dangling pointer.
    if (globals)
        globals->setKeywordManager(nullptr);
    s_manager.reset();
}

CKeywordManager *keywordManager()
{
    return s_manager.get();
}

CKeywordsController *keywordsController()
{
    // Pointers obtained here must not be kept past stopKeywords, which destroys the manager.
    return s_manager ? s_manager->keywordsController() : nullptr;
}
