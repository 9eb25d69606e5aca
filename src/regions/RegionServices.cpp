/*
 * Holds one process-wide set of maker functions behind a mutex and builds viewer items and popups
 * through them. Callers work on copies of the set, so a replacement affects later calls and not
 * one already under way.
 */
#include "RegionServices.h"

#include "SettingsRegion.h"

#include <QMutex>

namespace {

struct ServicesSlot {
    QMutex mutex;
    RegionServices services;
};

ServicesSlot &slot()
{
    // Never destroyed: items may be made while the program's statics go away.
    static ServicesSlot *const s_slot = new ServicesSlot;
    return *s_slot;
}

} // namespace

RegionServices RegionServices::current()
{
    ServicesSlot &s = slot();
    QMutexLocker lock(&s.mutex);
    return s.services;
}

RegionServices RegionServices::install(RegionServices services)
{
    ServicesSlot &s = slot();
    QMutexLocker lock(&s.mutex);
    // The old set goes back to the caller, who can install it again later.
    std::swap(s.services, services);
    return services;
}

QGraphicsItem *RegionServices::makeItem(SettingsRegion *region, const AssetPtr<VersionAsset> &version,
                                        const AssetPtr<SettingsAsset> &settings, int layerId, int layerPos,
                                        int regionId, QGraphicsScene *scene, QGraphicsItem *parent)
{
    // A copy, so the mutex is free while the makers run: a maker that called current() under the
    // lock would wait for itself forever.
    const RegionServices services = current();
    if (!region || !services.itemMaker)
        return nullptr;
    const ItemMaker maker = services.itemMaker(QString::fromLatin1(region->regionText()));
    return maker ? maker(region, version, settings, layerId, layerPos, regionId, scene, parent) : nullptr;
}

QWidget *RegionServices::makePopup(SettingsRegion *region, const QString &kind)
{
    const RegionServices services = current();
    if (!region || !services.popupMaker)
        return nullptr;
    const WidgetMaker maker = services.popupMaker(kind);
    return maker ? maker(region, nullptr) : nullptr;
}
