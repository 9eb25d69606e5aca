// The region manager's state: following the hot version, its queries, posting a change and the
// deletion event.

#include "CRegionManager.h"

#include "AssetHub.h"
#include "Commander.h"
#include "DeleteRegionEvent.h"
#include "RegionEditRecord.h"
#include "RegionManagerView.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "VersionAsset.h"

#include <QCoreApplication>

// Only connects: the layers stay empty until a hotness change or a settings notice arrives.
CRegionManager::CRegionManager(QObject *parent) : QObject(parent)
{
    connect(Commander::the(), &Commander::hotnessChanged, this, &CRegionManager::hotnessChanged);
}

CRegionManager::~CRegionManager()
{
    letGo();
}

// Stops following both assets. m_version keeps its value, so a caller must replace it, as
// hotnessChanged does, or be going away, as in the destructor; a second call would remove the same
// version again.
void CRegionManager::letGo()
{
    if (!m_settings.isNull())
        removeAsset(m_settings);
    if (!m_version.isNull())
        removeAsset(m_version);
    m_settings = AssetPtr<SettingsAsset>();
}

// ---------------------------------------------------------------------------------------------
// Queries

SettingsLayer *CRegionManager::getLayer(int position) const
{
    // An unused position gives null.
    return m_layers.value(position, nullptr);
}

int CRegionManager::layerCount() const
{
    return int(m_layers.size());
}

SettingsRegion *CRegionManager::getRegion(SettingsLayer *layer, int position) const
{
    return layer ? layer->regionByPos(position) : nullptr;
}

int CRegionManager::regionCount(SettingsLayer *layer) const
{
    return layer ? layer->numRegions() : 0;
}

// Returns the position key, not a running count: with regions at positions 0 and 2, the second one
// gives 2. A null argument or a region outside the layer gives -1.
int CRegionManager::regionIndex(SettingsLayer *layer, SettingsRegion *region) const
{
    if (!layer || !region)
        return -1;
    const QMap<int, SettingsRegion *> &byPosition = layer->regionsByPos();
    for (auto it = byPosition.cbegin(); it != byPosition.cend(); ++it)
        if (it.value() == region)
            return it.key();
    return -1;
}

SettingsLayer *CRegionManager::layerForRegion(SettingsRegion *region) const
{
    if (!region)
        return nullptr;
    // Searches by pointer in the current layers, so a region that has since been replaced gives
    // null, even if its successor has the same ID.
    for (SettingsLayer *layer : m_layers)
        if (regionIndex(layer, region) >= 0)
            return layer;
    return nullptr;
}

QString CRegionManager::layerName(SettingsLayer *layer) const
{
    if (!layer)
        return QString();
    // The name shown for layer 0 is fixed and translated; its stored name is not used.
    if (layer->layerID() == 0)
        return tr("Main Layer");
    return layer->name().qstring();
}

QString CRegionManager::regionName(SettingsRegion *region) const
{
    return region ? region->name().qstring() : QString();
}

bool CRegionManager::canAddLayer(bool healClone) const
{
    // Filled by takeHot, which waits for the assets, so this query can block.
    Hot hot;
    if (!takeHot(hot))
        return false;
    // There can be one clone layer, and its check ignores the layer limit; other layers need the
    // count to be below kMaxLayers.
    if (healClone)
        return hot.live->layerByID(Settings::kCloneLayerID) == nullptr;
    return hot.live->numLayers() < kMaxLayers;
}

void CRegionManager::addView(RegionManagerView *view)
{
    if (!view)
        return;
    // A view that is a QObject is tracked and skipped once destroyed. Any other view is called
    // without a check, so it must outlive the manager. Adding a view twice updates it twice.
    QObject *object = dynamic_cast<QObject *>(view);
    m_views.append(View{view, QPointer<QObject>(object), object != nullptr});
}

// ---------------------------------------------------------------------------------------------
// Following the hot version

void CRegionManager::hotnessChanged(const AssetPtr<VersionAsset> &version)
{
    // Taken by value: the argument may be the field that letGo and the assignment replace.
    const AssetPtr<VersionAsset> hot = version;
    // Must come before the assignment, because it removes the assets still held in the fields.
    letGo();
    m_version = hot;
    if (hot.isNull()) {
        // With no hot version the same path runs with null settings, which empties the layers and
        // lets the panels redraw as empty.
        settingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), nullptr, false);
        return;
    }
    addAsset(hot, 0);
    const AssetPtr<SettingsAsset> settings = hot->settingsAsset();
    if (!settings.isNull()) {
        addAsset(settings, 0);
        m_settings = settings;
    }
    // Both assets are waited for before the settings are read below.
    AutoUser user;
    hot->waitBlock(user);
    if (!settings.isNull())
        settings->waitBlock(user);
    settingsChanged(settings, hot, settings.isNull() ? nullptr : settings->settings(), false);
}

void CRegionManager::settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &,
                                     Settings *, bool before)
{
    // The notice also comes ahead of a change, when the live settings are still the old ones; only
    // the later one counts.
    if (before)
        return;
    // Emptied first, so that with null settings no pointer into the previous settings remains.
    m_layers.clear();
    m_currentLayer = nullptr;
    m_currentRegion = nullptr;
    if (!settings.isNull()) {
        AutoUser user;
        settings->waitBlock(user);
        // The notice's Settings is only the change: the picture is of the live settings.
        const Settings *live = settings->settings();
        m_layers = live->layersByPos();
        m_currentLayer = live->layerByID(live->currentLayer());
        // Falls back to the main layer when the stored current layer does not exist. The current
        // region stays null if its ID is not in the layer.
        if (!m_currentLayer)
            m_currentLayer = live->layerByID(0);
        if (m_currentLayer)
            m_currentRegion = m_currentLayer->regionByID(m_currentLayer->currentRegion());
    }
    // A panel may register another while it updates; the copy keeps the walk sound.
    const QList<View> views = m_views;
    for (const View &view : views)
        if (!view.isObject || view.object)
            view.view->updateControls();
}

void CRegionManager::snoopedSettingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *)
{
}

void CRegionManager::snoopedSettingsChanged(const QList<DbID> &, Settings *)
{
}

void CRegionManager::snoopedVersionsMastersDirty(const QList<DbID> &)
{
}

// ---------------------------------------------------------------------------------------------
// Posting a change

bool CRegionManager::validateSettings(AssetPtr<VersionAsset> &version, AssetPtr<SettingsAsset> &settings,
                                      AutoUser &user) const
{
    // Asks the commander and not m_version, so a change goes to the version that is hot now. On
    // false, version may already be set while settings is null.
    version = Commander::the()->hotness();
    if (version.isNull())
        return false;
    version->waitBlock(user);
    settings = version->settingsAsset();
    if (settings.isNull())
        return false;
    settings->waitBlock(user);
    return true;
}

bool CRegionManager::takeHot(Hot &hot) const
{
    // A settings asset whose load failed holds no settings to change.
    if (!validateSettings(hot.version, hot.settings, hot.user) || !hot.settings->valid())
        return false;
    // A bare pointer into the settings asset: use it only while the Hot it sits in is alive, since
    // that holds the asset and its user.
    hot.live = hot.settings->settings();
    return true;
}

bool CRegionManager::pushChange(const AssetPtr<VersionAsset> &version, Settings *change, const QString &text)
{
    // The change goes to the new command and is not touched here again.
    const QList<DbID> versions{version->getID()};
    const bool pushed = Commander::the()->push(new SettingsChangedCmd(versions, change, text, QStringList()));
    // The change replaced live layers and regions that the panels' rows point at; the notice after
    // it refreshes the manager and its panels now, before anything can paint from the old rows.
    QCoreApplication::sendPostedEvents(AssetHub::instance(), 0);
    return pushed;
}

bool CRegionManager::pushLayer(const Hot &hot, SettingsLayer *layer, int currentLayer, const QString &text)
{
    // A separate record that holds just this layer and the current layer number; the live settings
    // are not edited here.
    auto *change = new Settings(false);
    change->addLayer(layer);
    change->setCurrentLayer(currentLayer);
    return pushChange(hot.version, change, text);
}

// Takes over the layer: it goes into the change, or is deleted when there is no hot version with
// valid settings.
bool CRegionManager::postLayerChange(SettingsLayer *layer, const QString &text)
{
    Hot hot;
    if (!layer || !takeHot(hot)) {
        delete layer;
        return false;
    }
    return pushLayer(hot, layer, -1, text);
}

// Takes over the region in the same way, while the layer is only read for its ID, position and
// enabled state.
bool CRegionManager::postRegionChange(const SettingsLayer *layer, SettingsRegion *region, const QString &text)
{
    if (!layer || !region) {
        delete region;
        return false;
    }
    // Read before the region is handed over to the record.
    const int id = region->regionID();
    return postLayerChange(regionEditRecord(layer->layerID(), layer->layerPos(), layer->enabled(), id, region), text);
}

// ---------------------------------------------------------------------------------------------
// The deletion event

bool CRegionManager::event(QEvent *event)
{
    if (event->type() != DeleteRegionEvent::type())
        return QObject::event(event);
    const auto *deletion = static_cast<DeleteRegionEvent *>(event);
    // The event carries IDs, not pointers, so a region replaced since it was posted is found anew.
    // If the layer is gone, the result is false.
    for (SettingsLayer *layer : std::as_const(m_layers)) {
        if (layer->layerID() != deletion->layerID())
            continue;
        // A region that no longer exists arrives here as null. Returning straight afterwards
        // matters, as the walk must not go on if the deletion has replaced m_layers.
        deleteRegion(layer->regionByID(deletion->regionID()));
        return true;
    }
    return false;
}
