#pragma once

#include "SettingsRegion.h"
#include "DbID.h"
#include "MString.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>

#include <memory>

class MetaChildItem;
class NewSettingsItem;
class OptionList;
class PluginImageSettingsImpl;
class XQString;
template <class tStringObj> class TXMPMeta;

// One adjustment layer of a version's settings: an option list, optionally limited to the area
// of its regions. Layer 0 is the main layer with the global adjustments.
//
// A layer owns its option lists and its regions. As part of a change (a delta), it also lists
// the regions and the options that the change removes.
class SettingsLayer : public ILayer
{
public:
    // No id or position yet, no option lists, current region 0, no name, enabled.
    SettingsLayer();
    // Adopts the option list (may be null) and the regions, which it indexes by their own
    // positions. No id or position yet, current region -1.
    SettingsLayer(OptionList *options, QMap<int, SettingsRegion *> &regions);
    // A deep copy: its own copies of the option lists and the regions, with the source's id,
    // position, name, current region, deleted regions and enabled flag. A null source gives a
    // new layer.
    explicit SettingsLayer(const SettingsLayer *source);
    // Also a deep copy, so that the copy and the source never own the same lists or regions.
    SettingsLayer(const SettingsLayer &source);
    SettingsLayer &operator=(const SettingsLayer &) = delete;
    ~SettingsLayer() override;

    // The layer as one item of the settings XMP, at the item path (which ends in "/"), in the
    // schema of the path's first step; see Settings::exportXMP. Toolkit errors are logged and
    // answered false; a layer that fails to load keeps what it read.
    virtual bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI);
    virtual bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, bool firstItem,
                         QString namespaceURI, int settingsVersion);
    virtual bool enabled() const;
    // The main layer (id 0) is always enabled; false is ignored there.
    virtual void setEnabled(bool enabled);

    int layerID() const { return m_layerID; }
    void setLayerID(int id) { m_layerID = id; }
    int layerPos() const { return m_layerPos; }
    void setLayerPos(int position) { m_layerPos = position; }
    const MString &name() const { return m_name; }
    void setName(const MString &name) { m_name = name; }

    // The option lists. The setters take ownership and do not delete a list they replace.
    OptionList *options() const { return m_options; }
    void setOptions(OptionList *options) { m_options = options; }
    OptionList *delOptions() const { return m_delOptions; }
    void setDelOptions(OptionList *options) { m_delOptions = options; }

    const QMap<int, SettingsRegion *> &regionsByID() const { return m_regions; }
    const QMap<int, SettingsRegion *> &regionsByPos() const { return m_regionsOrdered; }
    int numRegions() const { return int(m_regions.size()); }
    // Replaces the regions with the given ones and indexes them by their own positions. The
    // regions dropped are the caller's from then on; none stays in the position index.
    void setRegions(QMap<int, SettingsRegion *> &regions);
    SettingsRegion *regionByID(int id) const { return m_regions.value(id, nullptr); }
    SettingsRegion *regionByPos(int position) const { return m_regionsOrdered.value(position, nullptr); }
    // Takes ownership and indexes the region. An id already in use is logged and raised until it
    // is free; a region without position goes after the last one. The region must have an id.
    void addRegion(SettingsRegion *region);
    // Deletes the region with that id and renumbers the positions; nothing for an unknown id.
    void removeRegionWithID(int id);
    // Moves the region at position from to position to (the last place for a target outside
    // 0 .. n-1) and renumbers the positions 0 .. n-1. Nothing when no region is at from.
    void moveRegion(int from, int to);
    // With renumber, positions 0 .. n-1 in the present order; then the position index is
    // rebuilt from the regions' own positions. When two regions claim one position they are
    // renumbered (with a debug line), so no region drops out of the index.
    void reorderRegions(bool renumber);
    int nextRegionID() const;
    int nextRegionPos() const;
    int currentRegion() const { return m_currentRegion; }
    void setCurrentRegion(int id) { m_currentRegion = id; }
    const QList<int> &delRegions() const { return m_delRegions; }
    void addDeleteRegion(int id) { m_delRegions.append(id); }
    // Has every cached region mask rendered again.
    void resetRegionCaches();

    // Applies one layer of a delta to this layer; merge makes list options merge entry by entry.
    // Always true.
    bool update(SettingsLayer *delta, bool merge);
    // Whether the two layers touch the same things: the same number of regions, the same set of
    // options and of deleted options, the same enabled flag. Values are not compared.
    bool similar(SettingsLayer *other);

    // Reads one layer's catalog rows, in the order they were added to their map, into this new
    // layer; see Settings::fromSettingsItems. With defaults the options start from the factory
    // defaults, otherwise from an empty list. forward reads the rows' new values, otherwise their
    // old values. Always true.
    bool fromSettingsItems(const QList<NewSettingsItem> &rows, bool defaults, bool forward);

private:
    friend class Settings;
    void copyFrom(const SettingsLayer &source);
    // Regions in position order (own positions; ties by id).
    QList<SettingsRegion *> regionsInPositionOrder() const;

    int m_layerID = -1;
    int m_layerPos = -1;
    MString m_name;
    QMap<int, SettingsRegion *> m_regions;        // owns
    QMap<int, SettingsRegion *> m_regionsOrdered; // by position, does not own
    // Takes the region out of the position index (it stays in the id map).
    void dropFromOrder(SettingsRegion *region);
    OptionList *m_options = nullptr;
    QList<int> m_delRegions;
    OptionList *m_delOptions = nullptr;
    int m_currentRegion = 0;
    bool m_enabled = true;
};

// The develop settings of one image version as a stack of layers, or a change of them (a delta:
// only the layers and options that change, with the layers it deletes).
//
// Layers are keyed by a stable id and stacked by a position; positions are renumbered 0 .. n-1
// whenever layers are taken out or moved. The layer with id 2147483647 is the heal-and-clone
// layer. The object owns its layers. It has no lock: its owner serialises access.
class Settings
{
public:
    static constexpr int kCloneLayerID = 2147483647;
    // The format version written into XMP and catalog rows.
    static constexpr int kSettingsVersion = 66;

    // With main true the object holds layer 0: an empty option list at position 0, current.
    // Without, it holds no layer and the current layer is -1.
    explicit Settings(bool main = false);
    // Deep copies, including the settings version and the respects-transform flag. A null
    // source gives Settings(false).
    explicit Settings(const Settings *source);
    Settings(const Settings &source);
    // Deletes this object's layers and takes deep copies of the source's, with its deleted
    // layers, flags, settings version and current layer; the proxy stays this object's.
    Settings &operator=(const Settings &source);
    virtual ~Settings();

    // --- Layers ------------------------------------------------------------------------------
    // Takes ownership and indexes the layer by its id and by its position (a layer without
    // position goes after the last one, replacing nothing). The id must be 0 or more and new.
    // The int is not used.
    void addLayer(SettingsLayer *layer, int unused = 0);
    // Takes the layer out of both indexes without deleting it: the caller owns it and repairs
    // the positions (reorderLayers, or addLayer of a replacement at the same position). When the
    // current layer goes, the next higher id becomes current, or -1. Always true.
    bool removeLayer(int id);
    // Takes the layer out of both indexes and hands it to the caller; null for an unknown id.
    // The layer at the next higher position becomes current (-1 when there is none), and the
    // positions are renumbered 0 .. n-1 (which makes layer 0 current when none is).
    SettingsLayer *takeLayerByID(int id);
    // With renumber, positions 0 .. n-1 in the present order; then the position index is
    // rebuilt from the layers' own positions. Two layers with one position are a programming
    // error. A current layer that is not held becomes 0.
    void reorderLayers(bool renumber);
    // Moves the layer at position from to position to (the last place for a target outside
    // 0 .. n-1) and renumbers the positions 0 .. n-1; ids and the current layer stay. Nothing
    // when no layer is at from.
    void moveLayer(int from, int to);
    // The highest id + 1; after the heal-and-clone layer, and with no layers, the smallest free
    // id from 1 upwards. Never 0.
    int nextLayerID() const;
    int nextLayerPos() const;
    // The lowest id, -1 without layers.
    int startLayerID() const;
    // -1 stands for layer 0.
    SettingsLayer *layerByID(int id) const;
    SettingsLayer *layerByPos(int position) const { return m_layersOrdered.value(position, nullptr); }
    SettingsLayer *mainLayer() const { return layerByID(0); }
    int currentLayer() const { return m_currentLayer; }
    void setCurrentLayer(int id) { m_currentLayer = id; }
    // Null without layers, else the current layer (layer 0 for -1).
    SettingsLayer *currentSettingsLayer() const;
    const QMap<int, SettingsLayer *> &layersByID() const { return m_layers; }
    const QMap<int, SettingsLayer *> &layersByPos() const { return m_layersOrdered; }
    int numLayers() const { return int(m_layers.size()); }

    // --- As a change ---------------------------------------------------------------------------
    void addDeleteLayer(int id) { m_delLayers.append(id); }
    int numDelLayers() const { return int(m_delLayers.size()); }
    int delLayer(int index) const { return m_delLayers.value(index, -1); }
    const QList<int> &delLayers() const { return m_delLayers; }
    // A change that replaces the settings instead of merging into them.
    bool forceReset() const { return m_forceReset; }
    void setForceReset(bool on) { m_forceReset = on; }
    // A change whose list options (keywords, categories) replace the target's lists even when
    // it is applied with merging: it restores an earlier state, as an inverse or a difference
    // does.
    bool replacesLists() const { return m_replacesLists; }
    void setReplacesLists(bool on) { m_replacesLists = on; }

    int settingsVersion() const { return m_settingsVersion; }
    void setSettingsVersion(int version) { m_settingsVersion = version; }
    // Region coordinates refer to the unrotated image.
    bool respectsTransform() const { return m_respectsTransform; }
    void setRespectsTransform(bool on) { m_respectsTransform = on; }

    // The plug-in view of this object.
    PluginImageSettingsImpl *proxy() const { return m_proxy.get(); }

    // Completes layer 0 from the factory defaults: every factory option that layer 0 does not
    // hold, except metadata and options flagged not to be filled (flag 2). Layer 0 must exist
    // and have an option list.
    void mergeWithDefaults();

    // --- Changes (SettingsDelta.cpp) -----------------------------------------------------------
    // Applies the delta to this object; merge makes list options merge entry by entry unless
    // the delta replaces lists. A null delta changes nothing.
    void update(Settings *delta, bool merge);
    // Called on an empty object: makes it the delta that turns oldSettings into newSettings.
    bool diff(Settings *oldSettings, Settings *newSettings);
    // Called on an empty object, before the change is applied: makes it the delta that undoes
    // change once it has been applied to current.
    bool inverse(Settings *current, Settings *change);
    // Whether this delta and the other touch the same layers, options, regions and deleted
    // items; values are not compared.
    bool similar(Settings *other);

    // --- Catalog rows (SettingsRows.cpp) ------------------------------------------------------
    //
    // Settings travel to the catalog as rows keyed by layer id (-1: rows of the whole settings),
    // each with a new and an old value, so that one form holds whole settings and changes. Option
    // rows are named by the option's persisted name; a list option (keywords) has one row per
    // element. Pseudo-rows, whose names begin with "-", carry the layers' ids, positions, names,
    // enabled flags and regions, the current layer, the settings version and the
    // respects-transform flag, and in a change what the change adds and takes away.

    // Adds the rows that describe these settings to the map. With an empty map and no comparison
    // settings they are the whole settings (full form). With comparison settings they are the
    // change from the comparison settings to what applying this object to them with merging
    // gives (change form): new values from that result, old values from the comparison
    // settings, so that reading them forward redoes the change and reading them backward undoes
    // it. A map that already holds rows only gets the values of its rows of the same layer and
    // name replaced (refresh form). currentLayerRow asks for the current layer's row even when
    // there is no current layer. Rows carry the settings id's row part. Always true.
    bool toSettingsItems(QMultiMap<int, NewSettingsItem> &rows, DbID settingsID, bool currentLayerRow,
                         Settings *comparison);
    // Reads rows into this object, which holds no layers. complete: the rows are whole settings
    // (layer 0 starts from the factory defaults, every layer gets a position); otherwise they are
    // a change, read as a delta that replaces lists. forward reads the new values (redo),
    // otherwise the old ones (undo). The id is not used. Always true.
    bool fromSettingsItems(const QMultiMap<int, NewSettingsItem> &rows, DbID settingsID, bool complete,
                           bool forward);
    // Adds a metadata-tree entry for every tree path that the layers' browsable options give:
    // keywords and the creation date give their levels and the option's path, implied; other
    // options their path, and with parents its ancestors, implied. The last bool is not used.
    bool metaPaths(QMap<QString, MetaChildItem> &paths, bool parents, bool unused) const;

    // --- XMP (SettingsXMP.cpp) -------------------------------------------------------------------
    // Writes the settings under the path prefix (empty or ending in "/") in the schema of the
    // prefix's first step. Arrays written before under the prefix are replaced. False after a
    // toolkit error, which is logged.
    bool exportXMP(TXMPMeta<XQString> &meta, QString pathPrefix, QString namespaceURI);
    // Reads settings written by exportXMP into this object, which holds no layers. False when
    // the settings namespace is not registered, when the settings version is missing or not
    // one this program reads (65 to 67; nothing is read then), or after a toolkit error (the
    // layers read until then stay).
    bool importXMP(TXMPMeta<XQString> &meta, QString pathPrefix, QString namespaceURI);
    // The packet text of the clipboard: "mib:settings" as a compact packet without wrapper.
    // False, with the text unchanged, when the object holds no layers.
    bool writeToString(XQString &text);
    // Replaces the layers with those of a packet text; false when it does not parse or the
    // import fails.
    bool readFromString(XQString &text);

private:
    void deleteLayers();
    void copyLayersFrom(const Settings &source);
    // Layers in position order (own positions; ties by id).
    QList<SettingsLayer *> layersInPositionOrder() const;
    // Rebuilds the position index after a delta was applied. Positions that two layers claim
    // are renumbered with a debug line rather than stopping the program.
    void rebuildLayerIndex(bool renumber);
    void repairCurrentLayer();

    QMap<int, SettingsLayer *> m_layers;        // owns
    QMap<int, SettingsLayer *> m_layersOrdered; // by position, does not own
    int m_currentLayer = -1;
    QList<int> m_delLayers;
    bool m_forceReset = false;
    bool m_replacesLists = false;
    int m_settingsVersion = kSettingsVersion;
    bool m_respectsTransform = true;
    std::unique_ptr<PluginImageSettingsImpl> m_proxy;
};

// The snapshot of a version's settings that its pipeline reads: a deep copy with a count of the
// pipeline steps using it. The version raises and lowers the count under its own lock and
// deletes a snapshot that is no longer current once nobody uses it.
class ProcessingSettings : public Settings
{
public:
    explicit ProcessingSettings(const Settings *source) : Settings(source) {}
    ~ProcessingSettings() override;

    int useCount() const { return m_useCount; }
    // The count after the change.
    int addUse() { return ++m_useCount; }
    int releaseUse() { return --m_useCount; }

private:
    int m_useCount = 0;
};
