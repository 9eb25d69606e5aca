#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "SnooperHub.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class RegionManagerView;
class RegionMimeData;
class Settings;
class SettingsAsset;
class SettingsLayer;
class SettingsRegion;
class VersionAsset;

// The controller behind the layer panel and the region context panels: it follows the command
// stack's hot version, keeps a picture of that version's layers by position, answers the panels'
// questions about layers and regions, and turns every layer and region edit into one undoable
// settings change pushed on the command stack. It never changes the live settings itself: each
// edit builds a partial Settings holding only the layers it touches, and the pushed command
// applies it; the settings asset's after-change notice then refreshes the manager, which asks
// its panels to show the new state.
//
// The layer and region pointers the manager hands out point into the hot version's live
// settings: they hold until those settings next change, so callers use them at once and never
// keep them.
//
// One instance lives for the program, made by the top tool bar through the maker the program
// installs (RegionItemServices::makeRegionManager); region code reaches it as the tool bar's
// regionManager() or RegionItemServices::regionManager(), and from below the region windows
// through RegionServices::postRegionDeletion. GUI thread only: following a version and every
// edit wait on the GUI thread until the version and its settings are loaded.
class CRegionManager : public QObject, public AssetRequestor, public SettingsSnooper
{
    Q_OBJECT

public:
    // At most this many layers, the main and heal/clone layers counted, before a new adjustment
    // layer or a duplicate is made; the heal/clone layer is not held to it.
    static constexpr int kMaxLayers = 11;

    explicit CRegionManager(QObject *parent = nullptr);
    ~CRegionManager() override;

    // --- Queries: the manager's picture of the hot version ----------------------------------
    // The layer at the position, or null.
    SettingsLayer *getLayer(int position) const;
    int layerCount() const;
    // The layer's region at the position; null for a null layer or an empty position.
    SettingsRegion *getRegion(SettingsLayer *layer, int position) const;
    int regionCount(SettingsLayer *layer) const;
    // The region's position in the layer, -1 when the layer does not hold that very region.
    int regionIndex(SettingsLayer *layer, SettingsRegion *region) const;
    // The first layer, by position, that holds that very region; null when none does.
    SettingsLayer *layerForRegion(SettingsRegion *region) const;
    // "Main Layer" for the main layer whatever its record says, else the layer's name.
    QString layerName(SettingsLayer *layer) const;
    QString regionName(SettingsRegion *region) const;
    SettingsLayer *currentLayer() const { return m_currentLayer; }
    SettingsRegion *currentRegion() const { return m_currentRegion; }
    AssetPtr<VersionAsset> version() const { return m_version; }
    // Whether a layer may be added to the hot version now: the heal/clone layer (healClone) while
    // the version has none, an adjustment layer while it holds fewer than kMaxLayers.
    bool canAddLayer(bool healClone) const;

    // A panel to tell after every refresh; null is ignored, panels are never removed.
    void addView(RegionManagerView *view);

    // --- Posting a change --------------------------------------------------------------------
    // The hot version and its settings asset, both loaded and kept in use by the user; false
    // when either is missing.
    bool validateSettings(AssetPtr<VersionAsset> &version, AssetPtr<SettingsAsset> &settings, AutoUser &user) const;
    // Pushes a change made of the whole layer, which it takes over (a detached copy carrying the
    // edit), named text. False when nothing was pushed or the command did not apply.
    virtual bool postLayerChange(SettingsLayer *layer, const QString &text);
    // Pushes a change made of one region, which it takes over, in the layer of the given layer's
    // id and position (the layer is only read). False as above.
    virtual bool postRegionChange(const SettingsLayer *layer, SettingsRegion *region, const QString &text);

    // --- Edits of layers and regions (CRegionManagerEdits.cpp) -------------------------------
    void setLayerName(SettingsLayer *layer, const QString &name);
    void setRegionName(SettingsRegion *region, const QString &name);
    void setRegionEnabled(SettingsRegion *region, bool enabled);
    void setLayerEnabled(SettingsLayer *layer, bool enabled);
    // A new adjustment layer after the last one, made current; refused with a message at the
    // layer limit.
    void addLayer();
    // The heal/clone layer at position 1, made current; nothing when the version has one.
    void addHealCloneLayer();
    // Flips the current adjustment layer's "invertRegions".
    void invertCurrentLayer();
    // A copy of the current adjustment layer after the last one (of the heal/clone layer, an
    // adjustment layer of the plain shapes); the source stays current.
    void duplicateCurrentLayer();
    // Makes the layer current, with the region as its current region (none without one).
    void setCurrentLayer(SettingsLayer *layer, SettingsRegion *region = nullptr);
    void setCurrentRegion(SettingsRegion *region);
    // The layer below becomes current; the main layer is never deleted.
    void deleteLayer(SettingsLayer *layer);
    void deleteRegion(SettingsRegion *region);

    // --- Drag and drop (CRegionManagerDrop.cpp) ----------------------------------------------
    // Moves the dragged layers or regions before the row of the target layer (regions) or of the
    // top level (layers, target null); row -1 puts them last. One undoable change; a drop the
    // layer stack does not allow changes nothing. True when the change was pushed and applied.
    bool dropMove(const RegionMimeData *data, int row, int column, SettingsLayer *target);

public slots:
    // Follows the new hot version (null: none).
    void hotnessChanged(const AssetPtr<VersionAsset> &version);

protected:
    // The deletion a shape edit asks for (DeleteRegionEvent) deletes the region from the layer
    // of that id, wherever the layer now stands. Other events go to QObject.
    bool event(QEvent *event) override;

    // The after-change notice of the hot version's settings refreshes the picture and the
    // panels; the notice before a change is ignored.
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;
    // The manager listens to the change hub for its life but needs nothing of it.
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                Settings *change) override;
    void snoopedSettingsChanged(const QList<DbID> &versions, Settings *change) override;
    void snoopedVersionsMastersDirty(const QList<DbID> &versions) override;

private:
    // Withdraws the interest registered for the followed version.
    void letGo();
    // The hot version and its loaded live settings, kept in use while an edit builds its change.
    struct Hot {
        AssetPtr<VersionAsset> version;
        AssetPtr<SettingsAsset> settings;
        AutoUser user;
        Settings *live = nullptr;
    };
    // False without a hot version whose settings are loaded.
    bool takeHot(Hot &hot) const;
    // Pushes the change (taken) on the command stack for the version.
    bool pushChange(const AssetPtr<VersionAsset> &version, Settings *change, const QString &text);
    // A full copy of the layer to edit, with the hot settings taken; null without a layer or
    // without hot settings.
    SettingsLayer *copyForEdit(const SettingsLayer *layer, Hot &hot) const;
    // A full copy of the layer that holds the region, and the copy's region of its id, with the
    // hot settings taken; null when no layer holds the region or no settings are hot.
    SettingsLayer *copyOfHoldingLayer(SettingsRegion *region, Hot &hot, SettingsRegion *&regionCopy) const;
    // Pushes a change of the one layer (taken) that names the current layer (-1: unchanged).
    bool pushLayer(const Hot &hot, SettingsLayer *layer, int currentLayer, const QString &text);
    // At the layer limit: tells the user and answers true.
    bool refusedAtLayerLimit(const Settings &live) const;

    AssetPtr<VersionAsset> m_version;
    // The settings asset the interest was registered in, so that exactly that is withdrawn.
    AssetPtr<SettingsAsset> m_settings;
    QMap<int, SettingsLayer *> m_layers; // by position; the live settings' layers, not owned
    struct View {
        RegionManagerView *view;
        // Set when the panel is a QObject, so that a panel gone before the manager is skipped.
        QPointer<QObject> object;
        bool isObject;
    };
    QList<View> m_views;
    SettingsLayer *m_currentLayer = nullptr;
    SettingsRegion *m_currentRegion = nullptr;

    SnooperRegistration m_snooping{this};
};
