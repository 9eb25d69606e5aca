/*
 * Instantiates the entry-set command templates for the metadata sets, matching the extern
 * declarations that stop including files from doing so.
 */
#include "IptcDataSetCommands.h"

#include "CIptcData.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"

template class EntrySetAddCmd<MetadataSetFamily>;
template class EntrySetAddEntriesCmd<MetadataSetFamily>;
template class EntrySetMoveCmd<MetadataSetFamily>;
template class EntrySetNameCmd<MetadataSetFamily>;
template class EntrySetRemoveCmd<MetadataSetFamily>;
