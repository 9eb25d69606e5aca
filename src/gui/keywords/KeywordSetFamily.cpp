/*
 * Links the shared entry-set code to the keyword sets by passing each call to the matching
 * keyword, model or controller function. Drops go through the controller's addKeywords and
 * moveKeywords, while addEntries and removeEntry call its do operations directly; results come
 * back unchanged.
 */
#include "KeywordSetFamily.h"

#include "CKeyword.h"
#include "CKeywordModel.h"
#include "CKeywordSet.h"
#include "CKeywordSetModel.h"
#include "CKeywordSetsController.h"

QObject *KeywordSetFamily::createSet()
{
    return CKeywordSet::createKeywordSet();
}

QObject *KeywordSetFamily::createEntry()
{
    return CKeyword::createKeyword();
}

const char *KeywordSetFamily::entryMimeType()
{
    return CKeywordModel::kMimeType;
}

const char *KeywordSetFamily::setMimeType()
{
    return CKeywordSetModel::kSetMimeType;
}

bool KeywordSetFamily::addDroppedEntries(CKeywordSetsController *controller, const QList<QObject *> &entries,
                                         CKeywordSet *set, int row)
{
    return controller->addKeywords(entries, set, row);
}

// Takes over the entries and deletes them before the controller runs with an empty list, so a
// caller must not touch them afterwards.
bool KeywordSetFamily::moveDroppedEntries(CKeywordSetsController *controller, const QList<QObject *> &entries,
                                          CKeywordSet *set, int row)
{
    // The keyword sets' move gesture takes no entries.
    qDeleteAll(entries);
    return controller->moveKeywords({}, set, row);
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

// Qt signals are public member functions, which lets this struct emit one for the controller.
void KeywordSetFamily::setsMoved(CKeywordSetsController *controller)
{
    emit controller->setsMoved();
}
