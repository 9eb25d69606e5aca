/*
 * Answers false for a version id the version table does not accept; otherwise the answer is that
 * of pushing one bulk settings command for this single version.
 */
#include "MetadataReload.h"

#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "VersionTable.h"

bool applyMetadataReload(const DbID &version, const Settings &change, const QString &undoText,
                         const QString &deletionList)
{
    if (!CatalogTables::instance().versionTable()->isIDValid(version))
        return false;
    return Commander::the()->push(
        new BulkSettingsChangedCmd({version}, &change, undoText, BulkSettingsChangedCmd::namesOfList(deletionList)));
}
