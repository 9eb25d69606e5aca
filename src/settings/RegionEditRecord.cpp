#include "RegionEditRecord.h"

#include "Settings.h"

#include <QMap>

SettingsLayer *regionEditRecord(int layerID, int layerPos, bool layerEnabled, int regionID, SettingsRegion *region)
{
    QMap<int, SettingsRegion *> regions;
    if (region)
        regions.insert(regionID, region);
    auto *record = new SettingsLayer(nullptr, regions);
    record->setCurrentRegion(regionID);
    record->setLayerID(layerID);
    record->setLayerPos(layerPos);
    record->setEnabled(layerEnabled);
    return record;
}
