/*
 * Fills three slots with functions, so no dialog is built at install time; the queue dialog's
 * maker returns a new settings dialog, owned by its caller, at each call.
 */
#include "BatchDialogsSetup.h"

#include "BatchConvertDialog.h"
#include "ClaravixConfigDialog.h"
#include "DeveloperCommandNeighbours.h"
#include "MenuCommandNeighbours.h"
#include "NewBatchSettingsDialog.h"

void installBatchDialogs()
{
    DeveloperCommandNeighbours::installed().configureClaravix = &ClaravixConfigDialog::run;
    MenuCommandNeighbours::installed().batchConvert = &BatchConvertDialog::staticDoConvert;
    BatchQueueDialog::setDialogMaker(
            [](QWidget *parent) -> std::unique_ptr<BatchSettingsDialog> { return std::make_unique<NewBatchSettingsDialog>(parent); });
}
