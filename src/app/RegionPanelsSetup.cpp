/*
 * Registers the region context views and hands the tool bar its region manager maker.
 */
#include "RegionPanelsSetup.h"

#include "RegionPanels.h"
#include "TopToolBar.h"

void installRegionPanels()
{
    RegionPanels::registerContextViews();
    TopToolBar::neighbours().makeRegionManagerView = &RegionPanels::makeRegionManagerView;
}
