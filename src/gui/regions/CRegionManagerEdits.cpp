// The layer and region edits of the region manager. Each checks its arguments, takes the hot
// version and its loaded settings, and posts one change built from copies; the live settings are
// only read.

#include "CRegionManager.h"

#include "BezierCloneRegion.h"
#include "BezierRegion.h"
#include "CircularCloneRegion.h"
#include "CircularSettingsRegion.h"
#include "Commander.h"
#include "OptionList.h"
#include "PolygonCloneRegion.h"
#include "PolygonRegion.h"
#include "Prompter.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

namespace {

// One key serves both the read and the write in invertCurrentLayer, so the two cannot drift apart.
// The panel's updateControls reads the same option by its own literal, so a new name must be
// changed there too.
const QString &invertRegionsOption()
{
    static const QString name = QStringLiteral("invertRegions");
    return name;
}

// The plain region of a clone region's shape at full scale, under its id and position, or null
// for a region that is no clone.
SettingsRegion *plainCopyOfClone(const SettingsRegion *region)
{
    // Stays null unless the type tag and the C++ class both say clone; the caller then leaves the
    // region as it is.
    SettingsRegion *plain = nullptr;
    switch (region->type()) {
    case SettingsRegion::PolygonClone:
        if (auto *clone = dynamic_cast<const PolygonCloneRegion *>(region)) {
            // The cast to the plain class picks the constructor that takes a plain polygon, so
            // nothing of the clone class is read. The type is set afterwards so that the tag
            // matches the new object's class. The other two shapes go the same way.
            plain = new CPolygonRegion(static_cast<const CPolygonRegion *>(clone), 0);
            plain->setType(SettingsRegion::Polygon);
        }
        break;
    case SettingsRegion::BezierClone:
        if (auto *clone = dynamic_cast<const BezierCloneRegion *>(region)) {
            plain = new CBezierRegion(static_cast<const CBezierRegion *>(clone), 0);
            plain->setType(SettingsRegion::Bezier);
        }
        break;
    case SettingsRegion::CircleClone:
        if (auto *clone = dynamic_cast<const CircularCloneRegion *>(region)) {
            plain = new CircularSettingsRegion(static_cast<const CircularSettingsRegion *>(clone));
            plain->setType(SettingsRegion::Circular);
        }
        break;
    default:
        break;
    }
    return plain;
}

// Turns the copy of the heal/clone layer into an adjustment layer of the same shapes.
void replaceCloneRegions(SettingsLayer &copy)
{
    // A copy of the map: swapping its values leaves the layer untouched until setRegions hands the
    // map back. The keys stay, so with a clone under id 1 and a plain region under id 2, only the
    // value of id 1 changes.
    QMap<int, SettingsRegion *> regions = copy.regionsByID();
    QList<SettingsRegion *> replaced;
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        if (SettingsRegion *plain = plainCopyOfClone(it.value())) {
            replaced << it.value();
            it.value() = plain;
        }
    }
    copy.setRegions(regions);
    // Freed only after the layer has received the new map, so that it is not left pointing at
    // deleted regions.
    qDeleteAll(replaced);
}

} // namespace

bool CRegionManager::refusedAtLayerLimit(const Settings &live) const
{
    // With kMaxLayers at 11, a version of 10 layers passes and may grow to 11; at 11 the user is
    // told and the edit stops.
    if (live.numLayers() < kMaxLayers)
        return false;
    Prompter::current()->tellCritical(tr("Too Many Layers"), tr("You've reached the maximum number of layers allowed."));
    return true;
}

SettingsLayer *CRegionManager::copyForEdit(const SettingsLayer *layer, Hot &hot) const
{
    // A null layer is turned away before the hot settings are taken. The caller owns the copy
    // until it passes it to pushLayer.
    return layer && takeHot(hot) ? new SettingsLayer(layer) : nullptr;
}

void CRegionManager::setLayerName(SettingsLayer *layer, const QString &name)
{
    Hot hot;
    SettingsLayer *copy = copyForEdit(layer, hot);
    if (!copy)
        return;
    copy->setName(name);
    // The text carries the old name, since only the copy was renamed. It is complete before the
    // push starts, which matters because the live layer may change or go once the change is
    // applied.
    pushLayer(hot, copy, -1, tr("Change Layer Name: ") + layer->name().qstring());
}

SettingsLayer *CRegionManager::copyOfHoldingLayer(SettingsRegion *region, Hot &hot, SettingsRegion *&regionCopy) const
{
    // The search goes by pointer, so a region that is not in the manager's current picture ends
    // the edit here.
    SettingsLayer *layer = layerForRegion(region);
    if (!layer || !takeHot(hot))
        return nullptr;
    auto *copy = new SettingsLayer(layer);
    // The id leads from the live region to its twin in the copy. Callers must change the twin,
    // never the region they were given, and may use it only when the returned layer is not null.
    regionCopy = copy->regionByID(region->regionID());
    if (!regionCopy) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void CRegionManager::setRegionName(SettingsRegion *region, const QString &name)
{
    Hot hot;
    SettingsRegion *renamed = nullptr;
    SettingsLayer *copy = copyOfHoldingLayer(region, hot, renamed);
    if (!copy)
        return;
    renamed->setName(name);
    pushLayer(hot, copy, -1, tr("Change Region Name: ") + region->name().qstring());
}

void CRegionManager::setRegionEnabled(SettingsRegion *region, bool enabled)
{
    // Asking for the state the region already has makes no undo step.
    if (!region || region->enabled() == enabled)
        return;
    Hot hot;
    SettingsRegion *switched = nullptr;
    SettingsLayer *copy = copyOfHoldingLayer(region, hot, switched);
    if (!copy)
        return;
    switched->setEnabled(enabled);
    // Composed before the push, while the region pointer is sure to hold.
    const QString text = (enabled ? tr("Enable Region: ") : tr("Disable Region: ")) + region->name().qstring();
    pushLayer(hot, copy, -1, text);
    // The next edit starts a step of its own instead of folding into the switch.
    hot.settings->closeCurrentHistory();
}

void CRegionManager::setLayerEnabled(SettingsLayer *layer, bool enabled)
{
    // The main layer is always on: a switch would be an empty undo step.
    if (!layer || layer->layerID() == 0 || layer->enabled() == enabled)
        return;
    Hot hot;
    SettingsLayer *copy = copyForEdit(layer, hot);
    if (!copy)
        return;
    const QString text = (enabled ? tr("Enable Layer: ") : tr("Disable Layer: ")) + layer->name().qstring();
    copy->setEnabled(enabled);
    pushLayer(hot, copy, -1, text);
    hot.settings->closeCurrentHistory();
}

void CRegionManager::addLayer()
{
    Hot hot;
    const Settings *live = takeHot(hot) ? hot.live : nullptr;
    // The null test must come first, because the limit check reads the live settings.
    if (!live || refusedAtLayerLimit(*live))
        return;
    QMap<int, SettingsRegion *> noRegions;
    // The layer starts with an options list of its own; without one the panel would treat it as
    // not editable and switch off its invert and brush buttons.
    auto *layer = new SettingsLayer(new OptionList(true), noRegions);
    // Position and id are separate numbers: a move renumbers positions, while the id keeps naming
    // the same layer. The name uses the position, so a layer made at position 3 is called "Adjust
    // Layer 3" and keeps that name when moved.
    layer->setLayerPos(live->nextLayerPos());
    layer->setLayerID(live->nextLayerID());
    const QString name = QObject::tr("Adjust Layer") + u' ' + QString::number(layer->layerPos());
    layer->setName(name);
    pushLayer(hot, layer, layer->layerID(), tr("New Layer: ") + name);
    Commander::the()->showMessage(tr("Layer added: ") + name, 1.0, false);
}

void CRegionManager::addHealCloneLayer()
{
    Hot hot;
    const Settings *live = takeHot(hot) ? hot.live : nullptr;
    if (!live || live->layerByID(Settings::kCloneLayerID))
        return;
    QMap<int, SettingsRegion *> noRegions;
    auto *layer = new SettingsLayer(new OptionList(true), noRegions);
    // Directly above the main layer at position 0. dropMove refuses layer drops at rows 0 and 1
    // while this layer exists, which keeps it there.
    layer->setLayerPos(1);
    layer->setLayerID(Settings::kCloneLayerID);
    const QString name = QObject::tr("Heal/Clone Layer");
    layer->setName(name);
    pushLayer(hot, layer, Settings::kCloneLayerID, tr("New Layer: ") + name);
    Commander::the()->showMessage(tr("Layer added: ") + name, 1.0, false);
}

void CRegionManager::invertCurrentLayer()
{
    Hot hot;
    const Settings *live = takeHot(hot) ? hot.live : nullptr;
    // Id 0 is the main layer, which has no inversion; negative ids are turned away as well.
    if (!live || live->currentLayer() <= 0)
        return;
    const int current = live->currentLayer();
    const SettingsLayer *layer = live->layerByID(current);
    if (!layer)
        return;
    auto *copy = new SettingsLayer(layer);
    // A layer may come without options, and the flag needs a list to be stored in.
    if (!copy->options())
        copy->setOptions(new OptionList(true));
    bool found = false;
    const bool inverted = copy->options()->getBool(invertRegionsOption(), 0, found);
    copy->options()->setBool(invertRegionsOption(), 0, !inverted);
    pushLayer(hot, copy, current, tr("Invert Layer: ") + QString::number(current));
}

void CRegionManager::duplicateCurrentLayer()
{
    Hot hot;
    const Settings *live = takeHot(hot) ? hot.live : nullptr;
    // The limit is tested before the current layer, so at the limit the message appears even while
    // the main layer is current.
    if (!live || refusedAtLayerLimit(*live) || live->currentLayer() < 1)
        return;
    const int current = live->currentLayer();
    const SettingsLayer *source = live->layerByID(current);
    if (!source)
        return;
    auto *copy = new SettingsLayer(source);
    if (source->layerID() == Settings::kCloneLayerID)
        replaceCloneRegions(*copy);
    // Under the source's id the change would edit the source instead of adding a layer.
    copy->setLayerID(live->nextLayerID());
    // After the last layer.
    copy->setLayerPos(live->numLayers());
    copy->setName(source->name().qstring() + tr(" Copy"));
    copy->resetRegionCaches();
    pushLayer(hot, copy, current, tr("Duplicate ") + source->name().qstring());
}

void CRegionManager::setCurrentLayer(SettingsLayer *layer, SettingsRegion *region)
{
    Hot hot;
    SettingsLayer *copy = copyForEdit(layer, hot);
    if (!copy)
        return;
    // -2 clears the layer's current region when applied; -1 would leave it as it is.
    copy->setCurrentRegion(region ? region->regionID() : -2);
    const QString name = layer->layerID() == 0 ? tr("Main Layer") : layer->name().qstring();
    pushLayer(hot, copy, layer->layerID(), tr("Select Layer: ") + name);
}

// Selecting a region also selects its layer: for region id 4 in layer id 2, the pushed copy names
// 4 as its current region and the change names 2 as the current layer.
void CRegionManager::setCurrentRegion(SettingsRegion *region)
{
    if (SettingsLayer *layer = layerForRegion(region))
        setCurrentLayer(layer, region);
}

void CRegionManager::deleteLayer(SettingsLayer *layer)
{
    if (!layer || layer->layerID() == 0)
        return;
    Hot hot;
    const Settings *live = takeHot(hot) ? hot.live : nullptr;
    if (!live)
        return;
    // Found by position, not by id: deleting the layer at position 3 makes the one at position 2
    // current, whatever its id. If nothing stands there, the main layer's id 0 is used.
    const SettingsLayer *below = live->layerByPos(layer->layerPos() - 1);
    auto *change = new Settings(false);
    // The change holds no layer copy, only the id to delete and the next current layer.
    change->addDeleteLayer(layer->layerID());
    change->setCurrentLayer(below ? below->layerID() : 0);
    pushChange(hot.version, change, tr("Delete Layer: ") + QString::number(layer->layerPos()));
}

void CRegionManager::deleteRegion(SettingsRegion *region)
{
    SettingsLayer *layer = layerForRegion(region);
    if (!layer)
        return;
    Hot hot;
    if (!takeHot(hot))
        return;
    // A bare record instead of a full copy: it names the layer by id and position and lists the
    // region to delete, so the layer's other regions do not travel with the change.
    auto *record = new SettingsLayer;
    record->setLayerID(layer->layerID());
    record->setLayerPos(layer->layerPos());
    // Applying a layer record takes over its current region (unless -1) and its enabled flag:
    // the deletion keeps the layer's.
    record->setCurrentRegion(-1);
    record->setEnabled(layer->enabled());
    record->addDeleteRegion(region->regionID());
    const QString text = tr("Delete Region: ") + QString::fromLatin1(region->regionText()) +
                         QString::number(region->regionPos());
    pushLayer(hot, record, -1, text);
}
