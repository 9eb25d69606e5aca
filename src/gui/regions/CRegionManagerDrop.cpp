// Drag-and-drop moves of layers and regions: the checks of the layer stack and the one change a
// drop becomes.

#include "CRegionManager.h"

#include "MError.h"
#include "RegionMimeData.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

#include <memory>

namespace {

// The change's layer of the live layer's id, a full copy of the live layer added first when the
// change has none yet.
SettingsLayer *changeLayerOf(Settings &change, const SettingsLayer *live)
{
    if (SettingsLayer *held = change.layersByID().value(live->layerID(), nullptr))
        return held;
    auto *copy = new SettingsLayer(live);
    change.addLayer(copy);
    return copy;
}

} // namespace

bool CRegionManager::dropMove(const RegionMimeData *data, int row, int, SettingsLayer *target)
{
    // A payload without rows moves nothing and makes no undo step.
    if (!data || data->regionData().isEmpty())
        return false;
    Hot hot;
    if (!takeHot(hot))
        return false;
    const Settings *live = hot.live;

    auto change = std::make_unique<Settings>(false);
    QString text;
    int position = row;
    try {
        for (const RegionMimeData::RegionInfo &record : data->regionData()) {
            if (record.type() == 1) {
                if (!target)
                    THROW_MERROR(tr("Region dropped on NULL layer."), MError::eNullLayer);
                const SettingsLayer *source = live->layerByPos(record.parentPosition());
                if (!source)
                    THROW_MERROR(tr("Can't find layer (%1) that contains region for drop.").arg(record.parentPosition()),
                                 MError::eNullLayer);
                const bool sameLayer = source->layerID() == target->layerID();
                if ((source->layerID() == Settings::kCloneLayerID || target->layerID() == Settings::kCloneLayerID) &&
                    !sameLayer)
                    THROW_MERROR(tr("Invalid drop - heal/clone regions cannot be be moved to/from other layers"),
                                 MError::eRegionDrop);
                const SettingsRegion *region = source->regionByID(record.id());
                if (!region)
                    THROW_MERROR(tr("Region not found for drop, LayerPos: %1, RegionID: %2")
                                         .arg(source->layerPos())
                                         .arg(record.id()),
                                 MError::eNullRegion);
                SettingsLayer *targetChange = changeLayerOf(*change, target);
                if (sameLayer) {
                    // From where the region stands in the change, which an earlier record of the
                    // same drop may have moved it from.
                    const SettingsRegion *moved = targetChange->regionByID(record.id());
                    targetChange->moveRegion(moved ? moved->regionPos() : region->regionPos(), position);
                } else {
                    SettingsRegion *copy = region->duplicate();
                    if (!copy)
                        THROW_MERROR(tr("Region not found for drop, LayerPos: %1, RegionID: %2")
                                             .arg(source->layerPos())
                                             .arg(record.id()),
                                     MError::eNullRegion);
                    copy->setRegionID(targetChange->nextRegionID());
                    copy->setRegionPos(-1);
                    targetChange->addRegion(copy);
                    targetChange->moveRegion(copy->regionPos(), position);
                    SettingsLayer *sourceChange = changeLayerOf(*change, source);
                    sourceChange->removeRegionWithID(record.id());
                    sourceChange->addDeleteRegion(record.id());
                }
                text = tr("Move region");
            } else if (record.type() == 0) {
                if (target)
                    THROW_MERROR(tr("Can't drop a layer on another layer."), MError::eRegionDrop);
                if (position == 0)
                    THROW_MERROR(tr("Layers can't be positioned before the main layer."), MError::eRegionDrop);
                if (live->layerByID(Settings::kCloneLayerID) && (position == 0 || position == 1))
                    THROW_MERROR(tr("Layers can't be positioned before the Heal/Clone layer."), MError::eRegionDrop);
                if (!live->layersByID().value(record.id(), nullptr))
                    THROW_MERROR(tr("Can't find layer (%1) to be moved.").arg(record.id()), MError::eNullLayer);
                // Every layer travels, since a move renumbers them all; a later layer record of
                // the same drop moves within the same copies.
                for (const SettingsLayer *layer : live->layersByID())
                    changeLayerOf(*change, layer);
                const SettingsLayer *moved = change->layersByID().value(record.id());
                change->moveLayer(moved->layerPos(), position);
                text = tr("Move layer");
            } else {
                THROW_MERROR(tr("Unknown drag source."), MError::eRegionDrop);
            }
            if (position != -1)
                ++position;
        }
    } catch (const MError &error) {
        error.printMessage();
        return false;
    }
    return pushChange(hot.version, change.release(), text);
}
