// Changes of settings: applying a delta, the difference of two settings, the inverse of a change
// and whether two changes touch the same things.

#include "Settings.h"

#include "MAssert.h"
#include "OptionList.h"

#include <QDebug>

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

    bool indexStale = false;
    for (SettingsLayer *change : std::as_const(delta->m_layers)) {
        if (SettingsLayer *target = m_layers.value(change->layerID(), nullptr)) {
            if (change->layerPos() >= 0 && change->layerPos() != target->layerPos())
                indexStale = true;
            target->update(change, mergeLists);
            continue;
        }

        M_ASSERT(change->layerID() != -1, "Someone didn't set a layer id before calling settings::update");
        auto *added = new SettingsLayer(change);
        if (added->layerPos() < 0)
            added->setLayerPos(nextLayerPos());
        // A new layer goes in at its position and lifts the layer there and all above it by one.
        bool lift = false;
        for (SettingsLayer *layer : layersInPositionOrder()) {
            if (layer->layerPos() == added->layerPos())
                lift = true;
            if (lift)
                layer->setLayerPos(layer->layerPos() + 1);
        }
        m_layers.insert(added->layerID(), added);
        indexStale = true;
    }

    // Deleted layers go from the last listed to the first; ids this object lacks are skipped.
    for (qsizetype i = delta->m_delLayers.size() - 1; i >= 0; --i) {
        if (SettingsLayer *layer = m_layers.take(delta->m_delLayers[i])) {
            delete layer;
            indexStale = true;
        }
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

    for (int id : std::as_const(delta->m_delRegions)) {
        if (SettingsRegion *region = m_regions.take(id)) {
            for (auto it = m_regionsOrdered.begin(); it != m_regionsOrdered.end();) {
                if (it.value() == region)
                    it = m_regionsOrdered.erase(it);
                else
                    ++it;
            }
            delete region;
        }
    }
    if (!delta->m_delRegions.isEmpty())
        reorderRegions(true);

    bool positionsMoved = false;
    for (const SettingsRegion *incoming : std::as_const(delta->m_regions)) {
        SettingsRegion *existing = m_regions.value(incoming->regionID(), nullptr);
        if (existing && existing->type() == incoming->type()) {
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
        copy->setInvertsAlpha(invert);
        if (existing) {
            // Another kind under the same id takes the region's place.
            copy->setRegionPos(existing->regionPos());
            m_regions.insert(copy->regionID(), copy);
            dropFromOrder(existing);
            delete existing;
            reorderRegions(true);
            continue;
        }

        M_ASSERT(copy->regionID() != -1, "Someone didn't set a region id before calling settings::update");
        // A new region goes in at its position; the region there and all after it follow on
        // consecutively.
        if (copy->regionPos() < 0)
            copy->setRegionPos(nextRegionPos());
        const QList<SettingsRegion *> ordered = regionsInPositionOrder();
        m_regions.insert(copy->regionID(), copy);
        int next = -1;
        for (SettingsRegion *region : ordered) {
            if (next < 0 && region->regionPos() == copy->regionPos())
                next = copy->regionPos() + 1;
            if (next >= 0)
                region->setRegionPos(next++);
        }
        reorderRegions(false);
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
        // options it removes come back with their values (their defaults when not held).
        const OptionList *beforeOptions = before->m_options;
        const BaseOptionList *restore = beforeOptions;
        if (!restore && OptionList::s_table)
            restore = OptionList::s_table->constDefaultList();
        if (const OptionList *set = changed->m_options) {
            for (int index = 0, n = set->maxOption(); index < n; ++index) {
                int id = 0;
                int group = 0;
                if (!set->getIdGroup(index, id, group) || !set->contains(id, group))
                    continue;
                if (beforeOptions && beforeOptions->contains(id, group))
                    listOf(layer->m_options)->copyOption(beforeOptions, id, group);
                else
                    listOf(layer->m_delOptions)->copyOption(set, id, group);
            }
        }
        if (const OptionList *removed = changed->m_delOptions) {
            for (int index = 0, n = removed->maxOption(); index < n; ++index) {
                int id = 0;
                int group = 0;
                if (!removed->getIdGroup(index, id, group) || !removed->contains(id, group))
                    continue;
                listOf(layer->m_options)->copyOption(restore, id, group);
            }
        }

        // Regions the change replaces come back as they were; those it adds go; those it deletes
        // come back.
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
        layer->setRegions(regions);
        layer->m_layerPos = before->m_layerPos;
        layer->m_layerID = changed->m_layerID;
        layer->m_name = before->m_name;
        layer->m_enabled = before->m_enabled;
        layer->m_currentRegion = currentRegionForDelta(before->m_currentRegion);
        addLayer(layer);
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
