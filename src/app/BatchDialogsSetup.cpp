#include "BatchDialogsSetup.h"

#include "BatchConvertDialog.h"
#include "ClaravixConfigDialog.h"
#include "DeveloperCommandNeighbours.h"
#include "MenuCommandNeighbours.h"

void installBatchDialogs()
{
    DeveloperCommandNeighbours::installed().configureClaravix = &ClaravixConfigDialog::run;
    MenuCommandNeighbours::installed().batchConvert = &BatchConvertDialog::staticDoConvert;
}
