// The image item's half that follows the version's settings: the items of the current layer's
// regions, the image parameters a change touches, and changes told by the change hub.

#include "ImageItem.h"
#include "ImageItemPrivate.h"

#include "CursorMode.h"
#include "Globals.h"
#include "ImageViewportItem.h"
#include "NotifySettingsGrossHackChanged.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsRegion.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QGraphicsScene>

using namespace imageitem;

namespace {

// Options of the main layer whose change is only seen rightly at full quality.
const char *const kHighQualityOptions[] = {"newsharpen", "mqz_lstrength", "mqz_enabled", "cropon",
                                           "cropwidth",  "cropheight",    "cropleft",    "croptop",
                                           "rn_enabled", "rn_threshold",  "rn_limit"};

RegionSurfaceChild *regionChild(QGraphicsItem *item)
{
    return dynamic_cast<RegionSurfaceChild *>(item);
}

} // namespace

void ImageItem::deleteRegionItem(QGraphicsItem *item)
{
    if (!item)
        return;
    if (RegionSurfaceChild *child = regionChild(item))
        child->announceGeometryChange();
    if (QGraphicsScene *itemScene = item->scene())
        itemScene->removeItem(item);
    delete item;
}

void ImageItem::cleanupRegions()
{
    for (auto &layer : m_regionItems)
        for (QGraphicsItem *item : std::as_const(layer))
            deleteRegionItem(item);
    m_regionItems.clear();
    m_regionLayer = -1;
}

void ImageItem::updateRegions(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                              Settings *change, bool before)
{
    if (settings.isNull() || !change)
        return;
    {
        AutoUser user;
        if (settings->waitBlock(user) != 0)
            return;
    }
    if (change->currentLayer() != -1 && change->currentLayer() != m_regionLayer) {
        cleanupRegions();
        m_regionLayer = before ? -1 : change->currentLayer();
    }
    Settings *own = settings->settings();
    SettingsLayer *ownLayer = own->currentSettingsLayer();
    if (!ownLayer)
        return;
    const int current = ownLayer->layerID();
    const int mode = CursorMode::current();

    for (SettingsLayer *layer : change->layersByID()) {
        if (layer->layerID() != current)
            continue;
        if (!before) {
            for (auto it = layer->regionsByID().cbegin(); it != layer->regionsByID().cend(); ++it)
                syncRegionItem(version, settings, *ownLayer, it.key(), mode);
        } else if (m_regionItems.contains(current)) {
            QMap<int, QGraphicsItem *> &items = m_regionItems[current];
            for (int id : layer->delRegions())
                deleteRegionItem(items.take(id));
        }
    }

    if (before) {
        for (int i = change->numDelLayers() - 1; i >= 0; --i) {
            const int id = change->delLayer(i);
            if (!m_regionItems.contains(id))
                continue;
            for (QGraphicsItem *item : m_regionItems.value(id))
                deleteRegionItem(item);
            m_regionItems.remove(id);
        }
    }
}

void ImageItem::syncRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                               SettingsLayer &ownLayer, int regionId, int mode)
{
    SettingsRegion *region = ownLayer.regionByID(regionId);
    if (!region)
        return;
    const int current = ownLayer.layerID();
    QMap<int, QGraphicsItem *> &items = m_regionItems[current];
    QGraphicsItem *item = items.value(regionId, nullptr);
    if (item && (!regionChild(item) || regionChild(item)->regionType() != int(region->type()))) {
        deleteRegionItem(item);
        items.remove(regionId);
        item = nullptr;
    }
    if (!item) {
        item = region->createGraphicsItem(version, settings, current, ownLayer.layerPos(), regionId, scene(),
                                          d->regionSurface);
        if (!item)
            return;
        if (item->parentItem() != d->regionSurface)
            item->setParentItem(d->regionSurface);
        items.insert(regionId, item);
    }
    if (region->type() == SettingsRegion::Brush)
        item->setZValue(mode == kBrush ? kBrushAbove : kBrushBelow);
    item->setVisible(regionMode(mode) && ownLayer.enabled());
    if (RegionSurfaceChild *child = regionChild(item))
        child->myUpdate(region, &ownLayer);
}

void ImageItem::makeRegionItemsNow()
{
    const AssetPtr<VersionAsset> version = d->version;
    const AssetPtr<SettingsAsset> settings = version.isNull() ? AssetPtr<SettingsAsset>() : version->settingsAsset();
    if (settings.isNull())
        return;
    {
        AutoUser user;
        if (settings->waitBlock(user) != 0)
            return;
    }
    SettingsLayer *ownLayer = settings->settings()->currentSettingsLayer();
    if (!ownLayer)
        return;
    // As the change's notice would: the items of another layer go first.
    if (ownLayer->layerID() != m_regionLayer) {
        cleanupRegions();
        m_regionLayer = ownLayer->layerID();
    }
    const int mode = CursorMode::current();
    for (const int regionId : ownLayer->regionsByID().keys())
        if (!m_regionItems.value(m_regionLayer).contains(regionId))
            syncRegionItem(version, settings, *ownLayer, regionId, mode);
}

void ImageItem::updateSurface()
{
    if (d->version.isNull())
        return;
    const AssetPtr<TileStack> stack = d->version->tileStack(0, !d->cropMode);
    if (stack.isNull())
        return;
    {
        AutoUser user;
        stack->waitBlock(user);
    }
    d->regionSurface->setGeometry(QRectF(QPointF(0, 0), QSizeF(stack->size())));
    d->regionSurface->setTransform(stack->transform());
}

void ImageItem::settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                Settings *change, bool before)
{
    updateRegions(version, settings, change, before);
    if (before)
        return;
    const SettingsLayer *main = change && change->numLayers() > 0 ? change->layersByID().value(0, nullptr) : nullptr;
    const OptionList *options = main ? main->options() : nullptr;
    if (!options) {
        updateSurface();
        return;
    }
    if (d->viewImage) {
        bool force = globals && globals->doOnlyShowHighQualityPreviews();
        for (const char *name : kHighQualityOptions)
            force = force || options->contains(QLatin1String(name), 0);
        if (force)
            d->viewImage->forceHighQuality();
    }

    bool started = false;
    const auto start = [&] {
        if (!started)
            startUpdateImageParameters();
        started = true;
    };
    bool found = false;
    if (options->contains(QStringLiteral("autorotate"), 0)) {
        start();
        d->orientation = options->getInt(QStringLiteral("autorotate"), 0, found);
    }
    if (options->contains(QStringLiteral("rotateangle"), 0)) {
        start();
        d->rotateAngle = options->getDouble(QStringLiteral("rotateangle"), 0, found);
    }
    if (options->contains(QStringLiteral("cropon"), 0))
        start();
    const QSize size = stackSize();
    if (size != d->imageSize)
        start();
    d->imageSize = size;
    d->imageRect = QRect(QPoint(0, 0), size);
    if (started)
        updateImageParameters();
    updateSurface();
}

void ImageItem::snoopedSettingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &version,
                                       Settings *change)
{
    if (version.isNull())
        return;
    snoopedSettingsChanged(QList<DbID>{version->getID()}, change);
}

void ImageItem::snoopedSettingsChanged(const QList<DbID> &versions, Settings *change)
{
    AssetPtr<VersionAsset> shown;
    {
        QMutexLocker locker(&d->snoopLock);
        shown = d->snoopVersion;
    }
    if (shown.isNull())
        return;
    const DbID id = shown->getID();
    for (const DbID &changed : versions)
        if (changed == id) {
            NotifySettingsGrossHackChanged(this, shown->settingsAsset(), shown, change, false);
            return;
        }
}

void ImageItem::snoopedVersionsMastersDirty(const QList<DbID> &) {}

void ImageItem::takeSnoopedChange(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                  Settings *change)
{
    if (version.get() != d->version.get())
        return;
    // A change made for many versions at once (a paste) reaches the version's requestors only
    // through the change hub: the crop overlay hears it here.
    if (auto *overlay = dynamic_cast<AssetRequestor *>(m_cropItem))
        overlay->settingsChanged(settings, version, change, false);
    settingsChanged(settings, version, change, false);
}
