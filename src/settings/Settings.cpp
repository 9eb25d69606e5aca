// Settings and their layers: construction, copying, ids and positions.

#include "Settings.h"

#include "PluginImageSettingsImpl.h"
#include "MAssert.h"
#include "OptionList.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

// Entries of an id-keyed map in position order: by their own positions, ties by id (the map
// hands them out in id order and the sort is stable).
template <typename T, typename Position>
QList<T *> inPositionOrder(const QMap<int, T *> &byId, Position position)
{
    QList<T *> entries = byId.values();
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const T *a, const T *b) { return position(a) < position(b); });
    return entries;
}

// Moves the entry at position from to index to of the position-ordered list and renumbers.
// Positions are looked up, not used as indexes, so gaps cannot send the move out of range.
template <typename T, typename Position, typename SetPosition>
bool moveInOrder(QList<T *> entries, int from, int to, Position position, SetPosition setPosition)
{
    // from is looked up as a position value, while to is an index in the sorted list. With
    // positions 0, 2, 5, from 2 and to 0, the middle entry is found at index 1 and moved to index
    // 0, and the three end up at 0, 1, 2. The list is a by-value copy, so the new order reaches
    // the owner only through setPosition, and the caller has to rebuild its position index
    // afterwards.
    qsizetype index = -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (position(entries[i]) == from) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    const qsizetype count = entries.size();
    // A target outside the list means the last place: with three entries, both -1 and 3 become
    // index 2.
    const qsizetype target = (to < 0 || to >= count) ? count - 1 : to;
    entries.move(index, target);
    for (qsizetype i = 0; i < count; ++i)
        setPosition(entries[i], int(i));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SettingsLayer

SettingsLayer::SettingsLayer() = default;

SettingsLayer::SettingsLayer(OptionList *options, QMap<int, SettingsRegion *> &regions)
    : m_regions(regions), m_options(options), m_currentRegion(-1)
{
    // The adopted regions keep their own positions unless two of them clash, in which case the
    // call renumbers them all.
    reorderRegions(false);
}

SettingsLayer::SettingsLayer(const SettingsLayer *source)
{
    if (source)
        copyFrom(*source);
}

SettingsLayer::SettingsLayer(const SettingsLayer &source) : ILayer()
{
    copyFrom(source);
}

SettingsLayer::~SettingsLayer()
{
    // Regions are deleted through the id map alone; the position index holds the same pointers,
    // and deleting through it as well would free them twice.
    delete m_options;
    delete m_delOptions;
    qDeleteAll(m_regions);
}

// Meant for a layer under construction: the option list pointers are overwritten without a delete
// and the regions are added to those already present.
void SettingsLayer::copyFrom(const SettingsLayer &source)
{
    m_layerID = source.m_layerID;
    m_layerPos = source.m_layerPos;
    m_name = source.m_name;
    m_currentRegion = source.m_currentRegion;
    m_delRegions = source.m_delRegions;
    // Written directly rather than through setEnabled, which ignores the call once the id is 0.
    m_enabled = source.m_enabled;
    if (source.m_options) {
        m_options = new OptionList(true);
        m_options->update(source.m_options, false);
    }
    // The list of deleted options is created only when the source has one, so null stays null in
    // the copy.
    if (source.m_delOptions) {
        m_delOptions = new OptionList(true);
        m_delOptions->update(source.m_delOptions, false);
    }
    for (const SettingsRegion *region : source.m_regions) {
        SettingsRegion *copy = region->duplicate();
        if (!copy) {
            qDebug("SettingsLayer: region %d of layer %d has no copy; left out", region->regionID(), m_layerID);
            continue;
        }
        // The copy goes through addRegion so that both maps are filled.
        addRegion(copy);
    }
}

bool SettingsLayer::enabled() const
{
    return m_enabled;
}

void SettingsLayer::setEnabled(bool enabled)
{
    // The test looks at the id held at the time of the call, so a new layer still at id -1 accepts
    // the flag.
    if (m_layerID == 0)
        return;
    m_enabled = enabled;
}

void SettingsLayer::setRegions(QMap<int, SettingsRegion *> &regions)
{
    m_regions = regions;
    // The regions dropped are the caller's now: the position index keeps none of them.
    reorderRegions(false);
}

void SettingsLayer::addRegion(SettingsRegion *region)
{
    M_ASSERT(region != nullptr && region->regionID() >= 0, "Your layer needs a ID");
    int id = region->regionID();
    // With ids 3 and 4 in use, a region arriving as 3 is stored as 5. Past the largest int the
    // search goes on at 0, which avoids signed overflow.
    while (m_regions.contains(id)) {
        qDebug("ERROR: Layer already contains region ID = %d, something is wrong here!", id);
        id = id == std::numeric_limits<int>::max() ? 0 : id + 1;
    }
    // The region is told its final id before it is stored, so that its own id and its map key
    // agree; lookups by id and the debug output rely on that.
    region->setRegionID(id);
    m_regions.insert(id, region);
    // The next position is read from the index before this region enters it; with regions at 0 and
    // 1 the new one gets 2.
    if (region->regionPos() == -1)
        region->setRegionPos(nextRegionPos());
    m_regionsOrdered.insert(region->regionPos(), region);
}

void SettingsLayer::removeRegionWithID(int id)
{
    SettingsRegion *region = m_regions.take(id);
    if (!region)
        return;
    // The region has to leave both maps before it is deleted, otherwise the index would hold a
    // dangling pointer.
    dropFromOrder(region);
    delete region;
    reorderRegions(true);
}

void SettingsLayer::dropFromOrder(SettingsRegion *region)
{
    // The search goes by pointer, not by the region's position, so the entry is found even if the
    // position was changed after the region was indexed.
    m_regionsOrdered.removeIf([region](QMap<int, SettingsRegion *>::iterator it) { return it.value() == region; });
}

QList<SettingsRegion *> SettingsLayer::regionsInPositionOrder() const
{
    return inPositionOrder(m_regions, [](const SettingsRegion *r) { return r->regionPos(); });
}

void SettingsLayer::moveRegion(int from, int to)
{
    // moveInOrder leaves the distinct positions 0 .. n-1, so the index can be rebuilt without
    // another renumbering.
    if (moveInOrder(
            regionsInPositionOrder(), from, to, [](const SettingsRegion *r) { return r->regionPos(); },
            [](SettingsRegion *r, int position) { r->setRegionPos(position); }))
        reorderRegions(false);
}

void SettingsLayer::reorderRegions(bool renumber)
{
    if (renumber) {
        int position = 0;
        // The loop runs over a separate sorted list, so changing positions on the way does not
        // disturb the order.
        for (SettingsRegion *region : regionsInPositionOrder())
            region->setRegionPos(position++);
    }
    m_regionsOrdered.clear();
    bool clash = false;
    for (SettingsRegion *region : std::as_const(m_regions)) {
        // Inserting into a QMap replaces the value of an existing key, so a second region at the
        // same position would silently push out the first; the flag records that.
        if (m_regionsOrdered.contains(region->regionPos()))
            clash = true;
        m_regionsOrdered.insert(region->regionPos(), region);
    }
    if (clash) {
        // A region left out of the position index would be neither drawn nor saved.
        qDebug("SettingsLayer %d: two regions at one position; positions renumbered", m_layerID);
        // This recurses at most once, because renumbered positions are distinct. Regions 3, 5 and
        // 7 at positions 0, 1, 1 become 0, 1, 2, with 5 before 7 because ties go by id.
        reorderRegions(true);
    }
}

int SettingsLayer::nextRegionID() const
{
    if (m_regions.isEmpty())
        return 0;
    // Gaps are not reused here: with ids 0 and 4 the next is 5.
    if (m_regions.lastKey() < std::numeric_limits<int>::max())
        return m_regions.lastKey() + 1;
    // Past the highest id there is none: the lowest free one.
    int id = 0;
    while (m_regions.contains(id))
        ++id;
    return id;
}

int SettingsLayer::nextRegionPos() const
{
    return m_regionsOrdered.isEmpty() ? 0 : m_regionsOrdered.lastKey() + 1;
}

void SettingsLayer::resetRegionCaches()
{
    // Regions that do not implement the mask cache interface fail the cast and are passed over.
    for (SettingsRegion *region : std::as_const(m_regionsOrdered))
        if (auto *cached = dynamic_cast<IRegionMaskCache *>(region))
            cached->resetCacheID();
}

// ---------------------------------------------------------------------------------------------
// Settings

Settings::Settings(bool main) : m_proxy(std::make_unique<PluginImageSettingsImpl>(this))
{
    if (!main)
        return;
    auto *layer = new SettingsLayer;
    // The id, position and option list are set before addLayer, which requires a valid id and
    // indexes the layer by the position it finds.
    layer->setOptions(new OptionList(true));
    layer->setLayerID(0);
    layer->setLayerPos(0);
    addLayer(layer);
    m_currentLayer = 0;
}

Settings::Settings(const Settings *source) : m_proxy(std::make_unique<PluginImageSettingsImpl>(this))
{
    if (!source)
        return;
    copyLayersFrom(*source);
    m_currentLayer = source->m_currentLayer;
    m_delLayers = source->m_delLayers;
    m_forceReset = source->m_forceReset;
    m_replacesLists = source->m_replacesLists;
    m_settingsVersion = source->m_settingsVersion;
    m_respectsTransform = source->m_respectsTransform;
}

Settings::Settings(const Settings &source) : Settings(&source) {}

Settings &Settings::operator=(const Settings &source)
{
    // Without this test, assigning an object to itself would delete the layers that are about to
    // be copied.
    if (this == &source)
        return *this;
    // The old layers must go first: copyLayersFrom inserts by id, and replacing a pointer in the
    // map does not delete the layer behind it.
    deleteLayers();
    copyLayersFrom(source);
    m_delLayers = source.m_delLayers;
    m_forceReset = source.m_forceReset;
    m_replacesLists = source.m_replacesLists;
    m_currentLayer = source.m_currentLayer;
    m_settingsVersion = source.m_settingsVersion;
    m_respectsTransform = source.m_respectsTransform;
    return *this;
}

Settings::~Settings()
{
    deleteLayers();
}

void Settings::deleteLayers()
{
    // Only the id map owns layers; the index is then cleared so that it keeps no dangling
    // pointers.
    qDeleteAll(m_layers);
    m_layers.clear();
    m_layersOrdered.clear();
}

void Settings::copyLayersFrom(const Settings &source)
{
    for (const SettingsLayer *layer : source.m_layers) {
        auto *copy = new SettingsLayer(layer);
        m_layers.insert(copy->layerID(), copy);
    }
    // The copy indexes each layer where the source does.
    for (auto it = source.m_layersOrdered.cbegin(); it != source.m_layersOrdered.cend(); ++it)
        if (SettingsLayer *copy = m_layers.value(it.value()->layerID(), nullptr))
            m_layersOrdered.insert(it.key(), copy);
}

void Settings::addLayer(SettingsLayer *layer, int)
{
    M_ASSERT(layer != nullptr && layer->layerID() >= 0, "Your layer needs a ID");
    M_ASSERT(!m_layers.contains(layer->layerID()), "Allready containers layerID");
    // Only -1 asks for a position. Any other value is kept, which lets a replacement layer go back
    // to the place of the one removed.
    if (layer->layerPos() == -1)
        layer->setLayerPos(nextLayerPos());
    m_layers.insert(layer->layerID(), layer);
    m_layersOrdered.insert(layer->layerPos(), layer);
}

bool Settings::removeLayer(int id)
{
    M_ASSERT(id >= 0, "Trying to remove layer with no number");
    SettingsLayer *layer = m_layers.take(id);
    if (layer) {
        // The caller owns the layer now: leave no entry of it behind in the position index.
        for (auto it = m_layersOrdered.begin(); it != m_layersOrdered.end();) {
            // erase returns the entry after the removed one; advancing the erased iterator instead
            // would be invalid.
            if (it.value() == layer)
                it = m_layersOrdered.erase(it);
            else
                ++it;
        }
    }
    // With layers 0, 3 and 7 and 3 current, removing 3 makes 7 current; removing 7 while it is
    // current gives -1. Positions are not touched, so the gap stays open for a replacement.
    if (!m_layers.contains(m_currentLayer)) {
        const auto next = m_layers.upperBound(m_currentLayer);
        m_currentLayer = next == m_layers.end() ? -1 : next.key();
    }
    return true;
}

SettingsLayer *Settings::takeLayerByID(int id)
{
    M_ASSERT(id >= 0, "Taking a layer but ID with no ID");
    SettingsLayer *layer = m_layers.take(id);
    if (layer) {
        // The list is built after the layer has left the id map, so it holds just the remaining
        // layers, still at their old positions. The comparison below needs those, which is why
        // renumbering waits until the end.
        const QList<SettingsLayer *> ordered = layersInPositionOrder();
        // The current layer is chosen anew even when the layer taken was not the current one. If
        // nothing lies above it, the -1 set here is turned into 0 by reorderLayers.
        m_currentLayer = -1;
        for (const SettingsLayer *other : ordered) {
            if (other->layerPos() > layer->layerPos()) {
                m_currentLayer = other->layerID();
                break;
            }
        }
        for (auto it = m_layersOrdered.begin(); it != m_layersOrdered.end();) {
            if (it.value() == layer)
                it = m_layersOrdered.erase(it);
            else
                ++it;
        }
    }
    reorderLayers(true);
    return layer;
}

QList<SettingsLayer *> Settings::layersInPositionOrder() const
{
    return inPositionOrder(m_layers, [](const SettingsLayer *l) { return l->layerPos(); });
}

void Settings::reorderLayers(bool renumber)
{
    if (renumber) {
        int position = 0;
        for (SettingsLayer *layer : layersInPositionOrder())
            layer->setLayerPos(position++);
    }
    m_layersOrdered.clear();
    for (SettingsLayer *layer : std::as_const(m_layers)) {
        // With renumber the positions are distinct by now; without it, the caller has to make sure
        // of that. rebuildLayerIndex is the variant that resolves clashes itself.
        M_ASSERT(!m_layersOrdered.contains(layer->layerPos()), "Duplicate position.");
        m_layersOrdered.insert(layer->layerPos(), layer);
    }
    repairCurrentLayer();
}

void Settings::rebuildLayerIndex(bool renumber)
{
    bool clash = false;
    // Runs at most twice: the first pass may find a clash, the second renumbers before indexing
    // and so cannot find one.
    do {
        if (renumber || clash) {
            int position = 0;
            for (SettingsLayer *layer : layersInPositionOrder())
                layer->setLayerPos(position++);
        }
        if (clash)
            qDebug("Settings: two layers at one position after a change; positions renumbered");
        // Reset only after the renumbering and the debug line have used it; left set, it would
        // keep the loop going for ever.
        clash = false;
        m_layersOrdered.clear();
        for (SettingsLayer *layer : std::as_const(m_layers)) {
            if (m_layersOrdered.contains(layer->layerPos()))
                clash = true;
            m_layersOrdered.insert(layer->layerPos(), layer);
        }
    } while (clash);
    repairCurrentLayer();
}

void Settings::repairCurrentLayer()
{
    // This also turns -1 into 0. With no layers at all the id is 0 too, and currentSettingsLayer
    // still answers null because it tests for an empty map first.
    if (!m_layers.contains(m_currentLayer))
        m_currentLayer = 0;
}

void Settings::moveLayer(int from, int to)
{
    if (moveInOrder(
            layersInPositionOrder(), from, to, [](const SettingsLayer *l) { return l->layerPos(); },
            [](SettingsLayer *l, int position) { l->setLayerPos(position); })) {
        // The index is rebuilt here rather than by reorderLayers, so the current layer id is left
        // alone. The positions are distinct after the move, so no insert replaces another.
        m_layersOrdered.clear();
        for (SettingsLayer *layer : std::as_const(m_layers))
            m_layersOrdered.insert(layer->layerPos(), layer);
    }
}

int Settings::nextLayerID() const
{
    // Ids of ordinary layers count up from the highest; the heal-and-clone layer sits at the top
    // of the id range, so next to it (or with no layers) the first free id is taken.
    if (!m_layers.isEmpty() && m_layers.lastKey() < kCloneLayerID - 1)
        return m_layers.lastKey() + 1;
    // The search starts at 1 because 0 is the main layer's id. With layers 0, 1 and 2147483647 the
    // result is 2.
    int id = 1;
    while (m_layers.contains(id))
        ++id;
    return id;
}

int Settings::nextLayerPos() const
{
    return m_layersOrdered.isEmpty() ? 0 : m_layersOrdered.lastKey() + 1;
}

int Settings::startLayerID() const
{
    return m_layers.isEmpty() ? -1 : m_layers.firstKey();
}

SettingsLayer *Settings::layerByID(int id) const
{
    // An id that is not held gives null, so a caller must be ready for that even with a current
    // layer set.
    return m_layers.value(id == -1 ? 0 : id, nullptr);
}

SettingsLayer *Settings::currentSettingsLayer() const
{
    if (m_layers.isEmpty())
        return nullptr;
    return layerByID(m_currentLayer);
}

void Settings::mergeWithDefaults()
{
    SettingsLayer *main = layerByID(0);
    M_ASSERT(main != nullptr && main->options() != nullptr, "Layer 0 needs an option list");
    OptionList *list = main->options();

    // The factory defaults: every built-in option at its default, without the image metadata.
    OptionList factory(false);
    // Clearing the metadata here is what keeps it out of layer 0: the loop copies only options
    // that the factory list still contains.
    factory.clearMetaData();
    const OptionTable *table = factory.constTable();
    for (int index = 0, n = factory.maxOptions(); index < n; ++index) {
        int id = 0;
        int group = 0;
        if (!factory.getIdGroup(index, id, group))
            continue;
        // An option that layer 0 already holds is never overwritten, whatever its value.
        if (!list->contains(id, group) && factory.contains(id, group)
            && !(table->flags(index) & OptionTable::eNoFactoryFill))
            list->copyOption(&factory, id, group);
    }
}

// The use count is not looked at here; whoever deletes a snapshot must have seen it reach zero.
// The base destructor deletes the copied layers.
ProcessingSettings::~ProcessingSettings() = default;
