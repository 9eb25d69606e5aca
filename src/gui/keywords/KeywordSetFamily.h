/*
 * Supplies the types, texts and static functions through which shared entry-set templates work on
 * keyword sets. It holds no state: the controller is passed into each function that needs one.
 * Templates reach the members by name at compile time, so renaming one here means changing the
 * shared code too.
 */
#pragma once

#include <QList>
#include <QString>

// Declarations are enough for the aliases and pointers below. Including the commands' header
// instead would form a circle, since that header includes this one and derives its classes from
// templates over this struct.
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
    // %1 is the place of the file name and has to survive any rewording.
    static constexpr const char *blockedText = "The keyword sets file %1 is not written over: it could not be read";
    // What the user is told of a failed save (%1 the file), translated in textContext.
    static constexpr const char *textContext = "CKeywordSetsController";
    // QT_TRANSLATE_NOOP only marks a literal for collection and leaves it untranslated. The
    // context written in each macro must equal textContext, or the later lookup misses the
    // translation.
    static constexpr const char *saveTitle = QT_TRANSLATE_NOOP("CKeywordSetsController", "Keyword Sets");
    // The compiler joins the pieces into one string, and that whole string is the translation key:
    // changing even a space detaches existing translations.
    static constexpr const char *saveRetryText =
            QT_TRANSLATE_NOOP("CKeywordSetsController",
                              "The keyword sets could not be saved to %1. Your changes are kept and saved with your "
                              "next change; make room on that disk or make the file writable.");
    // This pair warns that changes may be lost, where the pair above says they are kept, so the
    // two cannot stand in for each other.
    static constexpr const char *exitTitle = QT_TRANSLATE_NOOP("CKeywordSetsController", "Keyword Sets Not Saved");
    static constexpr const char *exitText =
            QT_TRANSLATE_NOOP("CKeywordSetsController",
                              "The keyword sets could not be saved to %1. Make room on that disk or make the file "
                              "writable and try again; otherwise the changes made to them in this run are lost.");

    static QObject *createSet();
    static QObject *createEntry();
    // Functions rather than constants like the texts above, because the values belong to model
    // classes that are only declared here.
    static const char *entryMimeType();
    static const char *setMimeType();
    static bool addDroppedEntries(CKeywordSetsController *controller, const QList<QObject *> &entries,
                                  CKeywordSet *set, int row);
    // The entries are gone when this returns, whatever the result.
    static bool moveDroppedEntries(CKeywordSetsController *controller, const QList<QObject *> &entries,
                                   CKeywordSet *set, int row);
    static bool addEntries(CKeywordSetsController *controller, const QList<QObject *> &entries, CKeywordSet *set,
                           int row);
    // Set and entry are named by text, so the call needs no pointer to either.
    static bool removeEntry(CKeywordSetsController *controller, const QString &setName, const QString &path);
    // The sets panel refills its combo box from the new order.
    static void setsMoved(CKeywordSetsController *controller);
};
