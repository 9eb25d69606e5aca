// Changes of settings: applying a delta, the difference of two settings, the inverse of a change
// and whether two changes touch the same things.

#include "Settings.h"

#include "MAssert.h"
#include "OptionList.h"

#include <QDebug>

#include <algorithm>

namespace {

const QString &invertRegionsName()
{
    static const QString name = QStringLiteral("invertRegions");
    return name;
}

// The delta form of a current region: -1 (none) travels as -2, since -1 means "keep".
int currentRegionForDelta(int current)
{
    return current == -1 ? -2 : current;
}

OptionList *listOf(OptionList *&list)
{
    if (!list)
        list = new OptionList(true);
    return list;
}

// Calls visit(id, group) for every option the list holds, in slot order.
template <typename Visit>
void forEachHeld(const OptionList &list, Visit visit)
{
    for (int index = 0, n = list.maxOption(); index < n; ++index) {
        int id = 0;
        int group = 0;
        if (list.getIdGroup(index, id, group) && list.contains(id, group))
            visit(id, group);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Applying

void Settings::update(Settings *delta, bool merge)
{
    if (!delta)
        return;
    // A delta that restores an earlier state sets lists to what they were; merging would keep
    // entries the state did not have.
    const bool mergeLists = merge && !delta->m_replacesLists;

    // Positions in a delta count in the target as it stands, with deleted layers still in their
    // places until the end. Held layers change first and deleted layers go; new layers then go in
    // from the lowest position up, each before the layer at its position. Taken in id order
    // instead, a new layer could go in before one that was added after it should have been.
    bool indexStale = false;
    QList<const SettingsLayer *> added;
    for (SettingsLayer *change : std::as_const(delta->m_layers)) {
        if (SettingsLayer *target = m_layers.value(change->layerID(), nullptr)) {
            if (change->layerPos() >= 0 && change->layerPos() != target->layerPos())
                indexStale = true;
            target->update(change, mergeLists);
        } else if (!delta->m_delLayers.contains(change->layerID())) {
            M_ASSERT(change->layerID() != -1, "Someone didn't set a layer id before calling settings::update");
            added.append(change);
        }
    }

    // Deleted layers go from the last listed to the first; ids this object lacks are skipped.
    for (qsizetype i = delta->m_delLayers.size() - 1; i >= 0; --i) {
        if (SettingsLayer *layer = m_layers.take(delta->m_delLayers[i])) {
            delete layer;
            indexStale = true;
        }
    }

    std::stable_sort(added.begin(), added.end(), [](const SettingsLayer *a, const SettingsLayer *b) {
        return unsigned(a->layerPos()) < unsigned(b->layerPos()); // no position (-1) last
    });
    for (const SettingsLayer *change : std::as_const(added)) {
        auto *layer = new SettingsLayer(change);
        const QList<SettingsLayer *> ordered = layersInPositionOrder();
        if (layer->layerPos() < 0) {
            layer->setLayerPos(ordered.isEmpty() ? 0 : ordered.last()->layerPos() + 1);
        } else {
            // The layer at the new one's position and all above it move up by one.
            bool lift = false;
            for (SettingsLayer *other : ordered) {
                lift = lift || other->layerPos() == layer->layerPos();
                if (lift)
                    other->setLayerPos(other->layerPos() + 1);
            }
        }
        m_layers.insert(layer->layerID(), layer);
        indexStale = true;
    }

    // The position index is rebuilt once, after every layer has its place: a layer may
    // briefly share a position with one that moves or goes later in the same change.
    if (indexStale)
        rebuildLayerIndex(false);
    if (delta->m_currentLayer != -1)
        m_currentLayer = delta->m_currentLayer;
    if (!delta->m_delLayers.isEmpty())
        rebuildLayerIndex(true);
}

bool SettingsLayer::update(SettingsLayer *delta, bool merge)
{
    if (delta->m_layerPos >= 0) {
        M_ASSERT(m_layerPos >= 0, "Layer position not set.");
        if (delta->m_layerPos == 0 && delta->m_layerID != 0)
            qDebug("If posiiton is 0 layer ID must also be 0. (layer %d)", delta->m_layerID);
        m_layerPos = delta->m_layerPos;
    }

    if (delta->m_options)
        listOf(m_options)->update(delta->m_options, merge);
    if (delta->m_delOptions && m_options)
        m_options->removeUpdate(delta->m_delOptions);
    // Regions take the layer's inversion as it stands after the change: a change that does not
    // touch it leaves it as it was.
    bool found = false;
    const bool invert = m_options ? m_options->getBool(invertRegionsName(), 0, found) : false;

    // Regions follow the same order as layers, except that the positions of held and new regions
    // count after the deleted regions are gone and the rest renumbered.
    for (int id : std::as_const(delta->m_delRegions)) {
        if (SettingsRegion *region = m_regions.take(id)) {
            dropFromOrder(region);
            delete region;
        }
    }
    if (!delta->m_delRegions.isEmpty())
        reorderRegions(true);

    bool positionsMoved = false;
    bool kindReplaced = false;
    QList<const SettingsRegion *> added;
    for (const SettingsRegion *incoming : std::as_const(delta->m_regions)) {
        SettingsRegion *existing = m_regions.value(incoming->regionID(), nullptr);
        if (!existing) {
            M_ASSERT(incoming->regionID() != -1, "Someone didn't set a region id before calling settings::update");
            added.append(incoming);
            continue;
        }
        if (existing->type() == incoming->type()) {
            if (existing->regionPos() != incoming->regionPos())
                positionsMoved = true;
            existing->update(*incoming);
            existing->setInvertsAlpha(invert);
            continue;
        }
        SettingsRegion *copy = incoming->duplicate();
        if (!copy) {
            qDebug("SettingsLayer::update: region %d has no copy; left out", incoming->regionID());
            continue;
        }
        // Another kind under the same id takes the region's place.
        copy->setInvertsAlpha(invert);
        copy->setRegionPos(existing->regionPos());
        m_regions.insert(copy->regionID(), copy);
        dropFromOrder(existing);
        delete existing;
        kindReplaced = true;
    }
    if (kindReplaced)
        reorderRegions(true);

    std::stable_sort(added.begin(), added.end(), [](const SettingsRegion *a, const SettingsRegion *b) {
        return unsigned(a->regionPos()) < unsigned(b->regionPos()); // no position (-1) last
    });
    for (const SettingsRegion *incoming : std::as_const(added)) {
        SettingsRegion *copy = incoming->duplicate();
        if (!copy) {
            qDebug("SettingsLayer::update: region %d has no copy; left out", incoming->regionID());
            continue;
        }
        copy->setInvertsAlpha(invert);
        const QList<SettingsRegion *> ordered = regionsInPositionOrder();
        if (copy->regionPos() < 0) {
            copy->setRegionPos(ordered.isEmpty() ? 0 : ordered.last()->regionPos() + 1);
        } else {
            // A new region goes in at its position; the region there and all after it follow on
            // consecutively.
            int next = -1;
            for (SettingsRegion *region : ordered) {
                if (next < 0 && region->regionPos() == copy->regionPos())
                    next = copy->regionPos() + 1;
                if (next >= 0)
                    region->setRegionPos(next++);
            }
        }
        m_regions.insert(copy->regionID(), copy);
        positionsMoved = true;
    }
    if (positionsMoved)
        reorderRegions(false);

    if (delta->m_name.length() > 0)
        m_name = delta->m_name;
    if (delta->m_currentRegion != -1)
        m_currentRegion = delta->m_currentRegion == -2 ? -1 : delta->m_currentRegion;
    // Applied as it stands, also to the main layer.
    m_enabled = delta->m_enabled;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Difference and inverse

bool Settings::diff(Settings *oldSettings, Settings *newSettings)
{
    m_currentLayer = newSettings->m_currentLayer;
    // Applied to the old settings this gives the new ones, lists included.
    m_replacesLists = true;

    for (auto it = oldSettings->m_layers.cbegin(); it != oldSettings->m_layers.cend(); ++it)
        if (!newSettings->m_layers.contains(it.key()))
            addDeleteLayer(it.key());

    for (const SettingsLayer *next : std::as_const(newSettings->m_layers)) {
        const SettingsLayer *previous = oldSettings->m_layers.value(next->layerID(), nullptr);
        if (!previous) {
            addLayer(new SettingsLayer(next));
            continue;
        }

        auto *layer = new SettingsLayer;
        const OptionList *nextOptions = next->m_options;
        const OptionList *previousOptions = previous->m_options;
        if (nextOptions || previousOptions) {
            const OptionList *probe = nextOptions ? nextOptions : previousOptions;
            for (int index = 0, n = probe->maxOption(); index < n; ++index) {
                int id = 0;
                int group = 0;
                if (!probe->getIdGroup(index, id, group))
                    continue;
                if (nextOptions && nextOptions->contains(id, group))
                    listOf(layer->m_options)->copyOption(nextOptions, id, group);
                else if (previousOptions && previousOptions->contains(id, group))
                    listOf(layer->m_delOptions)->copyOption(previousOptions, id, group);
            }
        }
        for (const SettingsRegion *region : next->m_regions) {
            if (SettingsRegion *copy = region->duplicate())
                layer->addRegion(copy);
            else
                qDebug("Settings::diff: region %d has no copy; left out", region->regionID());
        }
        for (auto r = previous->m_regions.cbegin(); r != previous->m_regions.cend(); ++r)
            layer->addDeleteRegion(r.key());
        layer->m_layerID = next->m_layerID;
        layer->m_layerPos = next->m_layerPos;
        layer->m_name = next->m_name;
        layer->m_enabled = next->m_enabled;
        layer->m_currentRegion = currentRegionForDelta(next->m_currentRegion);
        addLayer(layer);
    }
    return true;
}

namespace {

// Whether applying the change can move layers: it deletes or adds one, or gives one a new place.
bool changesLayerOrder(const Settings &current, const Settings &change)
{
    for (int id : change.delLayers())
        if (current.layersByID().contains(id))
            return true;
    for (const SettingsLayer *changed : change.layersByID()) {
        const SettingsLayer *before = current.layersByID().value(changed->layerID(), nullptr);
        if (!before || (changed->layerPos() >= 0 && changed->layerPos() != before->layerPos()))
            return true;
    }
    return false;
}

// The same for the regions of one layer.
bool changesRegionOrder(const SettingsLayer &before, const SettingsLayer &changed)
{
    for (int id : changed.delRegions())
        if (before.regionsByID().contains(id))
            return true;
    for (const SettingsRegion *region : changed.regionsByID()) {
        const SettingsRegion *old = before.regionsByID().value(region->regionID(), nullptr);
        if (!old || region->regionPos() != old->regionPos())
            return true;
    }
    return false;
}

} // namespace

bool Settings::inverse(Settings *current, Settings *change)
{
    m_currentLayer = current->m_currentLayer;
    // Undoing sets every list back to what it was, however the change was applied.
    m_replacesLists = true;

    for (auto it = change->m_layers.cbegin(); it != change->m_layers.cend(); ++it)
        if (!current->m_layers.contains(it.key()))
            addDeleteLayer(it.key());

    for (int id : std::as_const(change->m_delLayers))
        if (const SettingsLayer *layer = current->m_layers.value(id, nullptr))
            if (!m_layers.contains(id))
                addLayer(new SettingsLayer(layer));

    for (const SettingsLayer *changed : std::as_const(change->m_layers)) {
        const SettingsLayer *before = current->m_layers.value(changed->layerID(), nullptr);
        // A layer the change also deletes is restored whole above.
        if (!before || m_layers.contains(changed->layerID()))
            continue;
        auto *layer = new SettingsLayer;

        // Options the change sets go back to their values, or away when they were not held;
        // options it removes come back with their values. An option the layer did not hold stays
        // away: removing it changed nothing.
        const OptionList *beforeOptions = before->m_options;
        if (const OptionList *set = changed->m_options) {
            forEachHeld(*set, [&](int id, int group) {
                if (beforeOptions && beforeOptions->contains(id, group))
                    listOf(layer->m_options)->copyOption(beforeOptions, id, group);
                else
                    listOf(layer->m_delOptions)->copyOption(set, id, group);
            });
        }
        if (const OptionList *removed = changed->m_delOptions; removed && beforeOptions) {
            forEachHeld(*removed, [&](int id, int group) {
                if (beforeOptions->contains(id, group))
                    listOf(layer->m_options)->copyOption(beforeOptions, id, group);
            });
        }

        // Regions the change replaces come back as they were; those it adds go; those it deletes
        // come back. A change that moves regions shifts the others too: then every region goes
        // and all come back in their places, as in a difference.
        QMap<int, SettingsRegion *> regions;
        const auto keep = [&](const SettingsRegion *region) {
            if (regions.contains(region->regionID()))
                return;
            if (SettingsRegion *copy = region->duplicate())
                regions.insert(copy->regionID(), copy);
            else
                qDebug("Settings::inverse: region %d has no copy; left out", region->regionID());
        };
        for (const SettingsRegion *region : changed->m_regions) {
            if (const SettingsRegion *old = before->m_regions.value(region->regionID(), nullptr))
                keep(old);
            else
                layer->addDeleteRegion(region->regionID());
        }
        for (int id : std::as_const(changed->m_delRegions)) {
            if (const SettingsRegion *old = before->m_regions.value(id, nullptr))
                keep(old);
            else
                // Deleting a region that is not there changes nothing, so there is nothing to undo.
                qDebug("How did the layer not have  region we deleted? (layer %d, region %d)", before->m_layerID, id);
        }
        if (changesRegionOrder(*before, *changed)) {
            for (const SettingsRegion *old : before->m_regions) {
                keep(old);
                layer->addDeleteRegion(old->regionID());
            }
        }
        layer->setRegions(regions);
        layer->m_layerPos = before->m_layerPos;
        layer->m_layerID = changed->m_layerID;
        layer->m_name = before->m_name;
        layer->m_enabled = before->m_enabled;
        layer->m_currentRegion = currentRegionForDelta(before->m_currentRegion);
        addLayer(layer);
    }

    // A change that moves layers shifts the positions of layers it does not touch too: each of
    // them goes back to its place.
    if (changesLayerOrder(*current, *change)) {
        for (const SettingsLayer *before : std::as_const(current->m_layers)) {
            if (m_layers.contains(before->layerID()))
                continue;
            auto *place = new SettingsLayer;
            place->m_layerID = before->m_layerID;
            place->m_layerPos = before->m_layerPos;
            place->m_enabled = before->m_enabled; // a delta layer always sets it
            place->m_currentRegion = -1;
            addLayer(place);
        }
    }

    if (change->m_forceReset)
        m_forceReset = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Similarity

bool Settings::similar(Settings *other)
{
    if (m_layers.size() != other->m_layers.size())
        return false;
    if (m_delLayers != other->m_delLayers)
        return false;
    if (m_layers.isEmpty())
        return true;
    auto mine = m_layers.cbegin();
    auto theirs = other->m_layers.cbegin();
    for (; mine != m_layers.cend(); ++mine, ++theirs)
        if (!mine.value()->similar(theirs.value()))
            return false;
    return true;
}

bool SettingsLayer::similar(SettingsLayer *other)
{
    if (m_regions.size() != other->m_regions.size())
        return false;
    if (bool(m_options) != bool(other->m_options))
        return false;
    if (m_options && !m_options->similar(other->m_options))
        return false;
    if (bool(m_delOptions) != bool(other->m_delOptions))
        return false;
    if (m_delOptions && !m_delOptions->similar(other->m_delOptions))
        return false;
    return m_enabled == other->m_enabled;
}
