#pragma once

#include <QList>
#include <QString>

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
    static constexpr const char *addEntriesText = "add IptcData to set";
    static constexpr const char *moveSetText = "move IptcData set";
    static constexpr const char *moveSetsText = "move IptcData sets";
    static constexpr const char *removeSetsText = "remove Iptc Data sets";
    static constexpr const char *loadFailedText = "CIptcDataSetController::loadSets - Error loading sets";
    static constexpr const char *saveFailedText = "CIptcDataSetController::saveSets - Error saving sets";
    static constexpr const char *blockedText = "The metadata sets file %1 is not written over: it could not be read";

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
    static bool removeEntry(CIptcDataSetController *controller, const QString &setName, const QString &path);
    static void setsMoved(CIptcDataSetController *) {}
};
