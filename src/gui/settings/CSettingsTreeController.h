#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "CSettingsInfo.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QStringList>

#include <memory>

class CBaseSettingsWidget;
class CSettingsItem;
class CSettingsTreeModel;
class Settings;
class SettingsAsset;
class VersionAsset;

// Which develop and metadata settings, and which adjustment layers, of a version take part in a
// copy, a preset, default settings or a copy set. It builds one tree per layer of the settings it
// is shown (a root, the groups, their settings), starts each setting checked when its value
// differs from a baseline (the image's default settings, or import settings a caller gives),
// offers check modes, keeps one check state per row of the layer choice, and copies the checked
// settings and layers into new settings. It follows the command stack's hot version and rebuilds
// when that version or its settings change.
//
// The controller keeps its own copy of the settings it was built from, since a change notice's
// settings live only for the call. It owns its trees and the baseline; the views and the model
// are not owned and must outlive it or stop being told. GUI thread only.
class CSettingsTreeController : public QObject, private AssetRequestor
{
    Q_OBJECT

public:
    // A copy set's layer mode, and the row of the copy-set layer choice that stands for it.
    enum CopyLayers { CopyNoLayers = 0, CopyAllLayers = 1, CopyCurrentLayer = 2, CopyHealCloneLayer = 3 };

    explicit CSettingsTreeController(CBaseSettingsWidget *view = nullptr);
    ~CSettingsTreeController() override;

    // The root of the shown layer; null without a tree.
    virtual CSettingsItem *getRootItem();
    // The root of the layer at the position; null when there is none.
    CSettingsItem *rootItem(int position) const { return m_roots.value(position, nullptr); }
    // Sets the item's check state and tells every view.
    virtual void setItemEnabled(CSettingsItem *item, Qt::CheckState state);
    // The rows of the layer choice: in copy-set mode "Heal/Clone", "All", "Current", "None";
    // otherwise the names of the layers from position 1 on (row i is layer position i + 1).
    virtual QStringList layerNames();
    virtual int currentLayer() const { return m_currentLayer; }
    virtual void addView(CBaseSettingsWidget *view);
    // The settings-changed notice, and a caller's way to show settings of its own (null assets):
    // after a change (before false) the trees are built again from the settings.
    void settingsChanged(const AssetPtr<SettingsAsset> &asset, const AssetPtr<VersionAsset> &version,
                         Settings *settings, bool before) override;
    // The baseline becomes a copy of the settings (the caller keeps them); null makes every set
    // option count as changed.
    virtual void setImportSettings(Settings *settings);

    void setModel(CSettingsTreeModel *model) { m_model = model; }
    void setupLayerPosCheckStateMap();
    QMap<int, Qt::CheckState> &layerPosToCheckStateMap() { return m_layerStates; }
    void layerPosToCheckStateMap(const QMap<int, Qt::CheckState> &states) { m_layerStates = states; }

    void createSettingsMaps(Settings *settings);
    void createSettingsItems();

    bool isReadOnly() const { return m_readOnly; }
    void isReadOnly(bool on) { m_readOnly = on; }
    bool doHideValuesColumn() const { return m_hideValuesColumn; }
    void doHideValuesColumn(bool on) { m_hideValuesColumn = on; }
    bool doHideValuesForUncheckedItems() const { return m_hideUncheckedValues; }
    void doHideValuesForUncheckedItems(bool on) { m_hideUncheckedValues = on; }
    bool isCopySetMode() const { return m_copySetMode; }
    void isCopySetMode(bool on) { m_copySetMode = on; }

    // --- Copies (CSettingsTreeCopies.cpp); every Settings returned is the caller's ----------------
    // The checked settings of the shown layer as a new main layer, completed so that white
    // balance, crop and channel curves stay whole; null without a tree.
    Settings *copyEnabledSettings();
    void copyAllLayers(Settings *target);
    // The checked layers, renumbered from 1 (the heal-and-clone layer keeps its id); not in
    // copy-set mode.
    void copyEnabledLayers(Settings *target);
    // The layers a copy-set mode takes; only in copy-set mode.
    void copyEnabledLayers(CopyLayers mode, Settings *target);
    void copySetSelectedLayer(CopyLayers mode);
    CopyLayers copySetSelectedLayer();

    AssetPtr<VersionAsset> version() const { return m_version; }
    // The settings the trees were built from; null before the first build.
    Settings *currentSettings() const { return m_current.get(); }

public slots:
    virtual void setVersion(const AssetPtr<VersionAsset> &version, Settings *settings = nullptr);
    // Kept for the panels' layer slot: the shown layer stays the one the last build set.
    void setCurrentLayer(int) {}
    void enableAll();
    void enableForCopyAllSettings();
    void enableForSpecificSettings(Settings *settings);
    void enableNone();
    void resetEnabled();

private:
    void hotVersionChanged(const AssetPtr<VersionAsset> &version);
    void notifyViews();
    void deleteRoots();
    void setLayerRows(int checkedRow);

    int m_currentLayer = 0;
    AssetPtr<VersionAsset> m_version;
    std::unique_ptr<Settings> m_current;
    std::unique_ptr<Settings> m_baseline;
    QList<CBaseSettingsWidget *> m_views;
    QList<QMultiMap<QString, CSettingsInfo>> m_layerMaps;
    QList<CSettingsItem *> m_roots;
    bool m_readOnly = false;
    bool m_hideValuesColumn = false;
    bool m_hideUncheckedValues = false;
    bool m_copySetMode = false;
    QMap<int, Qt::CheckState> m_layerStates;
    CSettingsTreeModel *m_model = nullptr;
};
