// Drag-and-drop moves of layers and regions: the checks of the layer stack and the one change a
// drop becomes, its items landing where the drop indicator showed them.

#include "CRegionManager.h"

#include "MError.h"
#include "RegionMimeData.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

#include <QMap>
#include <QSet>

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

// Qt's drop row counts the dragged rows where they stood, so a row below a dragged one is one
// too far for a move within the same parent. What the indicator shows is "before this item": the
// first item at or after the row that is not dragged itself, or none (the end). Each dragged item
// then goes just before that item where the change holds it (or last), so several land one after
// the other in their order.
int anchorAfter(const QMap<int, int> &idsByPosition, int row, const QSet<int> &dragged)
{
    if (row < 0)
        return -1;
    for (auto it = idsByPosition.lowerBound(row); it != idsByPosition.end(); ++it)
        if (!dragged.contains(it.value()))
            return it.value();
    return -1;
}

// Where an item now at from goes to stand just before the anchor, which now stands at anchorAt
// (-1: no anchor, the end).
int beforeAnchor(int from, int anchorAt)
{
    if (anchorAt < 0)
        return -1;
    return from < anchorAt ? anchorAt - 1 : anchorAt;
}

QMap<int, int> regionIdsByPosition(const SettingsLayer *layer)
{
    QMap<int, int> ids;
    for (const SettingsRegion *region : layer->regionsByPos())
        ids.insert(region->regionPos(), region->regionID());
    return ids;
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
    // The anchors of the drop, taken from the live settings before anything moves: the item of
    // the target before which the records land.
    QSet<int> draggedLayers, draggedRegionsOfTarget;
    for (const RegionMimeData::RegionInfo &record : data->regionData()) {
        if (record.type() == 0)
            draggedLayers.insert(record.id());
        else if (record.type() == 1 && target && record.parentPosition() == target->layerPos())
            draggedRegionsOfTarget.insert(record.id());
    }
    QMap<int, int> layerIds;
    for (const SettingsLayer *layer : live->layersByPos())
        layerIds.insert(layer->layerPos(), layer->layerID());
    const int anchorLayer = anchorAfter(layerIds, row, draggedLayers);
    const SettingsLayer *liveTarget = target ? live->layerByID(target->layerID()) : nullptr;
    const int anchorRegion = liveTarget ? anchorAfter(regionIdsByPosition(liveTarget), row, draggedRegionsOfTarget) : -1;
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
                const auto anchorAt = [&] {
                    const SettingsRegion *anchor = anchorRegion < 0 ? nullptr : targetChange->regionByID(anchorRegion);
                    return anchor ? anchor->regionPos() : -1;
                };
                if (sameLayer) {
                    // From where the region stands in the change, which an earlier record of the
                    // same drop may have moved it from.
                    const SettingsRegion *moved = targetChange->regionByID(record.id());
                    const int from = moved ? moved->regionPos() : region->regionPos();
                    targetChange->moveRegion(from, beforeAnchor(from, anchorAt()));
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
                    targetChange->moveRegion(copy->regionPos(), beforeAnchor(copy->regionPos(), anchorAt()));
                    SettingsLayer *sourceChange = changeLayerOf(*change, source);
                    sourceChange->removeRegionWithID(record.id());
                    sourceChange->addDeleteRegion(record.id());
                }
                text = tr("Move region");
            } else if (record.type() == 0) {
                if (target)
                    THROW_MERROR(tr("Can't drop a layer on another layer."), MError::eRegionDrop);
                if (row == 0)
                    THROW_MERROR(tr("Layers can't be positioned before the main layer."), MError::eRegionDrop);
                if (live->layerByID(Settings::kCloneLayerID) && (row == 0 || row == 1))
                    THROW_MERROR(tr("Layers can't be positioned before the Heal/Clone layer."), MError::eRegionDrop);
                if (!live->layersByID().value(record.id(), nullptr))
                    THROW_MERROR(tr("Can't find layer (%1) to be moved.").arg(record.id()), MError::eNullLayer);
                // Every layer travels, since a move renumbers them all; a later layer record of
                // the same drop moves within the same copies.
                for (const SettingsLayer *layer : live->layersByID())
                    changeLayerOf(*change, layer);
                const SettingsLayer *moved = change->layersByID().value(record.id());
                const SettingsLayer *anchor = anchorLayer < 0 ? nullptr : change->layersByID().value(anchorLayer, nullptr);
                change->moveLayer(moved->layerPos(), beforeAnchor(moved->layerPos(), anchor ? anchor->layerPos() : -1));
                text = tr("Move layer");
            } else {
                THROW_MERROR(tr("Unknown drag source."), MError::eRegionDrop);
            }
        }
    } catch (const MError &error) {
        error.printMessage();
        return false;
    }
    return pushChange(hot.version, change.release(), text);
}
