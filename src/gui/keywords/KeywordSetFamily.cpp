#include "KeywordSetFamily.h"

#include "CKeyword.h"
#include "CKeywordSet.h"
#include "CKeywordSetsController.h"

QObject *KeywordSetFamily::createSet()
{
    return CKeywordSet::createKeywordSet();
}

bool KeywordSetFamily::addEntries(CKeywordSetsController *controller, const QList<QObject *> &entries,
                                  CKeywordSet *set, int row)
{
    return controller->doAddKeywords(entries, set, row);
}

bool KeywordSetFamily::removeEntry(CKeywordSetsController *controller, const QString &setName, const QString &path)
{
    return controller->doRemoveKeyword(setName, path);
}

void KeywordSetFamily::setsMoved(CKeywordSetsController *controller)
{
    emit controller->setsMoved();
}
