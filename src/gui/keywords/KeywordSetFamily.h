#pragma once

#include <QList>
#include <QString>

class CKWSetAddCmd;
class CKWSetMoveCmd;
class CKWSetNameCmd;
class CKWSetRemoveCmd;
class CKeyword;
class CKeywordSet;
class CKeywordSetModel;
class CKeywordSetsController;
class QObject;

// The keyword sets as a family of entry sets: what the shared set list, set model and set
// commands (EntrySetList.h, EntrySetModel.h, EntrySetCommands.h) need to know of them. The
// texts are the keyword sets' own.
struct KeywordSetFamily
{
    using Controller = CKeywordSetsController;
    using Set = CKeywordSet;
    using Entry = CKeyword;
    using AddSetCmd = CKWSetAddCmd;
    using MoveSetsCmd = CKWSetMoveCmd;
    using RenameSetCmd = CKWSetNameCmd;
    using RemoveSetsCmd = CKWSetRemoveCmd;
    using Model = CKeywordSetModel;

    static constexpr const char *addSetText = "add keyword set";
    static constexpr const char *addSetsText = "add keyword sets";
    static constexpr const char *addEntryText = "add keyword to set";
    static constexpr const char *addEntriesText = "add keywords to set";
    static constexpr const char *moveSetText = "move keyword set";
    static constexpr const char *moveSetsText = "move keyword sets";
    static constexpr const char *removeSetsText = "remove keyword sets";
    static constexpr const char *loadFailedText = "CKeywordSetsController::loadSets - Error loading sets";
    static constexpr const char *saveFailedText = "CKeywordSetsController::saveSets - Error saving sets";
    static constexpr const char *blockedText = "The keyword sets file %1 is not written over: it could not be read";

    static QObject *createSet();
    static QObject *createEntry();
    static const char *entryMimeType();
    static const char *setMimeType();
    static bool addDroppedEntries(CKeywordSetsController *controller, const QList<QObject *> &entries,
                                  CKeywordSet *set, int row);
    static bool moveDroppedEntries(CKeywordSetsController *controller, const QList<QObject *> &entries,
                                   CKeywordSet *set, int row);
    static bool addEntries(CKeywordSetsController *controller, const QList<QObject *> &entries, CKeywordSet *set,
                           int row);
    static bool removeEntry(CKeywordSetsController *controller, const QString &setName, const QString &path);
    // The sets panel refills its combo box from the new order.
    static void setsMoved(CKeywordSetsController *controller);
};
