#include "KeywordsSetup.h"

#include "CKeyword.h"
#include "CKeywordsController.h"

#include <QDebug>
#include <QStringList>

#include <memory>

namespace {

std::unique_ptr<CKeywordsController> s_controller;

void count(const CKeyword *keyword, int &keywords, QStringList &actions)
{
    for (int row = 0; row < keyword->childCount(); ++row) {
        const CKeyword *child = keyword->child(row);
        ++keywords;
        if (child->action() && child->action()->windowAction())
            actions << child->action()->windowAction()->text() + u'=' + child->hotkeyText();
        count(child, keywords, actions);
    }
}

} // namespace

void startKeywords()
{
    s_controller = std::make_unique<CKeywordsController>();
    int keywords = 0;
    QStringList actions;
    count(s_controller->getRoot(), keywords, actions);
    qDebug().noquote() << QStringLiteral("Keywords: %1 from %2; actions: %3")
                                  .arg(keywords)
                                  .arg(s_controller->file(), actions.join(QStringLiteral(", ")));
}

void stopKeywords()
{
    if (s_controller && s_controller->isDirty() && !s_controller->saveKeywords())
        qWarning().noquote() << QStringLiteral("The keywords were not saved to ") + s_controller->file();
    s_controller.reset();
}

CKeywordsController *keywordsController()
{
    return s_controller.get();
}
