#pragma once

#include "EntrySetCommands.h"
#include "MetadataSetFamily.h"

// The undoable changes of the metadata sets: the shared entry-set commands over the metadata
// sets' controller.

extern template class EntrySetAddCmd<MetadataSetFamily>;
extern template class EntrySetAddEntriesCmd<MetadataSetFamily>;
extern template class EntrySetMoveCmd<MetadataSetFamily>;
extern template class EntrySetNameCmd<MetadataSetFamily>;
extern template class EntrySetRemoveCmd<MetadataSetFamily>;

// A new set ("New Set", "New Set 2", ...) or dropped sets.
class CIptcDataSetAddCmd : public EntrySetAddCmd<MetadataSetFamily>
{
public:
    using EntrySetAddCmd::EntrySetAddCmd;
};

// Dropped fields added to a set.
class CIptcDataSetAddIptcDataCmd : public EntrySetAddEntriesCmd<MetadataSetFamily>
{
public:
    using EntrySetAddEntriesCmd::EntrySetAddEntriesCmd;
};

// Sets reordered by a drop; undo restores the whole former order.
class CIptcDataSetMoveCmd : public EntrySetMoveCmd<MetadataSetFamily>
{
public:
    using EntrySetMoveCmd::EntrySetMoveCmd;
};

class CIptcDataSetNameCmd : public EntrySetNameCmd<MetadataSetFamily>
{
public:
    using EntrySetNameCmd::EntrySetNameCmd;
};

// Sets and entries selected in the manager's set tree.
class CIptcDataSetRemoveCmd : public EntrySetRemoveCmd<MetadataSetFamily>
{
public:
    using EntrySetRemoveCmd::EntrySetRemoveCmd;
};
