/*
 * Describes the metadata sets at compile time to code written against a family type: aliases name
 * the classes, constexpr strings give the texts, and static functions do the steps that differ
 * from family to family. It has neither virtual functions nor data per object, so it serves as a
 * type and needs no instance. The functions that edit sets take the controller as an argument and
 * hold no state between calls.
 */
#pragma once

#include <QList>
#include <QString>

// Forward declarations are enough for aliases and pointers; code that creates or looks into one of
// these types needs its full header.
class CIptcData;
class CIptcDataSet;
class CIptcDataSetAddCmd;
class CIptcDataSetController;
class CIptcDataSetModel;
class CIptcDataSetMoveCmd;
class CIptcDataSetNameCmd;
class CIptcDataSetRemoveCmd;
class QObject;

// The metadata sets as a family of entry sets: what the shared set list, set model and set
// commands (EntrySetList.h, EntrySetModel.h, EntrySetCommands.h) need to know of them. The
// texts are the metadata sets' own.
struct MetadataSetFamily
{
    using Controller = CIptcDataSetController;
    using Set = CIptcDataSet;
    using Entry = CIptcData;
    using AddSetCmd = CIptcDataSetAddCmd;
    using MoveSetsCmd = CIptcDataSetMoveCmd;
    using RenameSetCmd = CIptcDataSetNameCmd;
    using RemoveSetsCmd = CIptcDataSetRemoveCmd;
    using Model = CIptcDataSetModel;

    static constexpr const char *addSetText = "add Iptc Data set";
    static constexpr const char *addSetsText = "add Iptc Data sets";
    static constexpr const char *addEntryText = "add IptcData to set";
    // Equal to addEntryText, so the wording does not tell one entry from several, as the set texts
    // do.
    static constexpr const char *addEntriesText = "add IptcData to set";
    static constexpr const char *moveSetText = "move IptcData set";
    static constexpr const char *moveSetsText = "move IptcData sets";
    static constexpr const char *removeSetsText = "remove Iptc Data sets";
    static constexpr const char *loadFailedText = "CIptcDataSetController::loadSets - Error loading sets";
    static constexpr const char *saveFailedText = "CIptcDataSetController::saveSets - Error saving sets";
    static constexpr const char *blockedText = "The metadata sets file %1 is not written over: it could not be read";
    // What the user is told of a failed save (%1 the file), translated in textContext.
    static constexpr const char *textContext = "CIptcDataSetController";
    // The macro only marks the literal for extraction and yields it untranslated. The lookup at
    // run time has to use textContext, so the context written here must stay equal to it.
    static constexpr const char *saveTitle = QT_TRANSLATE_NOOP("CIptcDataSetController", "Metadata Sets");
    static constexpr const char *saveRetryText =
            QT_TRANSLATE_NOOP("CIptcDataSetController",
                              "The metadata sets could not be saved to %1. Your changes are kept and saved with your "
                              "next change; make room on that disk or make the file writable.");
    static constexpr const char *exitTitle = QT_TRANSLATE_NOOP("CIptcDataSetController", "Metadata Sets Not Saved");
    static constexpr const char *exitText =
            QT_TRANSLATE_NOOP("CIptcDataSetController",
                              "The metadata sets could not be saved to %1. Make room on that disk or make the file "
                              "writable and try again; otherwise the changes made to them in this run are lost.");

    // The new object comes back as a plain QObject; the caller casts it to use what is particular
    // to Set or Entry.
    static QObject *createSet();
    static QObject *createEntry();
    static const char *entryMimeType();
    static const char *setMimeType();
    static bool addDroppedEntries(CIptcDataSetController *controller, const QList<QObject *> &entries,
                                  CIptcDataSet *set, int row);
    static bool moveDroppedEntries(CIptcDataSetController *controller, const QList<QObject *> &entries,
                                   CIptcDataSet *set, int row);
    static bool addEntries(CIptcDataSetController *controller, const QList<QObject *> &entries, CIptcDataSet *set,
                           int row);
    // Names the set and the entry by text, where the adding functions take pointers.
    static bool removeEntry(CIptcDataSetController *controller, const QString &setName, const QString &path);
    // An empty hook: moved sets call for no further step through this family.
    static void setsMoved(CIptcDataSetController *) {}
};
