#pragma once

#include "RegionServices.h"

class QObject;

// What the program installs for the regions at start-up (RegionServices::install): the shape
// kinds' editing items, pushing an edit on the application's undo stack, deletions queued to the
// region manager, the cursor mode of the tool bar and the zoom and hover state of the painting
// item. GUI thread.
namespace RegionItemServices {

// The table to install.
RegionServices table();

// The region manager's access point: the object DeleteRegionEvents are posted to. The manager
// sets itself when it is made; until then a deletion is logged and dropped.
void setRegionManager(QObject *manager);
QObject *regionManager();

// The maker the top tool bar makes its one region manager with (TopToolBarNeighbours): a
// CRegionManager with the given parent, set as the access point above.
QObject *makeRegionManager(QObject *parent);

} // namespace RegionItemServices
