// The metadata and keyword steps of the bulk settings command. They keep nothing in line yet: a
// change reaches the settings rows and the history, and the metadata tree, the Browse rows and
// the list-valued keyword rows stay as they are. Each answers success.

#include "BulkSettingsSteps.h"

namespace bulksteps {

bool applyMetadataValues(BulkApplyPass &)
{
    return true;
}

bool applyKeywords(BulkApplyPass &)
{
    return true;
}

bool replayMetadataNodes(BulkReplayPass &)
{
    return true;
}

bool replayKeywordRows(BulkReplayPass &)
{
    return true;
}

bool replayMetadataBrowseRows(BulkReplayPass &)
{
    return true;
}

bool replayBrowseValues(BulkReplayPass &)
{
    return true;
}

} // namespace bulksteps
