/*
 * Fills the table of functions through which regions reach the GUI. An editing item is chosen in
 * two steps: the kind's name picks a maker, and the maker then checks the class of the region it
 * is given. Deletions travel as posted events to one region manager, which is held weakly and
 * looked up anew for each deletion.
 */
#include "RegionItemServices.h"

#include "CBrushRegionItem.h"
#include "CRegionManager.h"
#include "CShapeRegionItem.h"
#include "CircularCloneItem.h"
#include "CircularCloneRegion.h"
#include "CircularRegionItem.h"
#include "CircularSettingsRegion.h"
#include "Commander.h"
#include "CursorMode.h"
#include "DeleteRegionEvent.h"
#include "SettingsChangedCmd.h"
#include "ShapeRegion.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtDebug>

namespace {

QPointer<QObject> &managerSlot()
{
    // A QPointer turns null when its object is destroyed, so regionManager() answers null after
    // the manager has gone, not a dangling pointer.
    static QPointer<QObject> s_manager;
    return s_manager;
}

bool isShapeKind(const QString &kind)
{
    static const QStringList kinds = {QStringLiteral("Polygon"), QStringLiteral("Bezier"), QStringLiteral("Brush"),
                                      QStringLiteral("PolygonClone"), QStringLiteral("BezierClone")};
    return kinds.contains(kind, Qt::CaseInsensitive);
}

} // namespace

namespace RegionItemServices {

void setRegionManager(QObject *manager)
{
    managerSlot() = manager;
}

QObject *regionManager()
{
    return managerSlot().data();
}

QObject *makeRegionManager(QObject *parent)
{
    // A second call makes another manager and moves the access point to it; the earlier one is not
    // deleted here.
    auto *manager = new CRegionManager(parent);
    setRegionManager(manager);
    return manager;
}

RegionServices table()
{
    RegionServices services;
    services.itemMaker = [](const QString &kind) -> RegionServices::ItemMaker {
        // Names are compared whole and without regard to case, so "circleclone" matches here while
        // "Circle" matches no kind at all.
        if (kind.compare(QStringLiteral("CircleClone"), Qt::CaseInsensitive) == 0)
            return [](SettingsRegion *region, const AssetPtr<VersionAsset> &version,
                      const AssetPtr<SettingsAsset> &settings, int layerId, int layerPos, int regionId,
                      QGraphicsScene *scene, QGraphicsItem *parent) -> QGraphicsItem * {
                auto *clone = dynamic_cast<CircularCloneRegion *>(region);
                // The name alone does not prove the class. A region of another class gives null
                // before any item is made.
                if (!clone)
                    return nullptr;
                return new CircularCloneItem(version, settings, clone, layerId, layerPos, regionId, scene, parent);
            };
        if (kind.compare(QStringLiteral("Circular"), Qt::CaseInsensitive) == 0)
            return [](SettingsRegion *region, const AssetPtr<VersionAsset> &version,
                      const AssetPtr<SettingsAsset> &settings, int layerId, int layerPos, int regionId,
                      QGraphicsScene *scene, QGraphicsItem *parent) -> QGraphicsItem * {
                auto *circle = dynamic_cast<CircularSettingsRegion *>(region);
                if (!circle)
                    return nullptr;
                return new CircularRegionItem(version, settings, circle, layerId, layerPos, regionId, scene, parent);
            };
        // An unknown name gives an empty maker, which a caller can test before calling. That
        // differs from a maker that runs and answers null because the region's class does not fit.
        if (!isShapeKind(kind))
            return {};
        return [](SettingsRegion *region, const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                  int layerId, int layerPos, int regionId, QGraphicsScene *scene, QGraphicsItem *parent) -> QGraphicsItem * {
            auto *shape = dynamic_cast<CShapeRegion *>(region);
            if (!shape)
                return nullptr;
            // Brush strokes share CShapeRegion with polygons and curves, so the region's own type
            // decides here, not the name asked for. A maker obtained for "Polygon" still makes a
            // CBrushRegionItem when the shape's type is Brush.
            if (shape->type() == SettingsRegion::Brush)
                return new CBrushRegionItem(version, settings, shape, layerId, layerPos, regionId, scene, parent);
            return new CShapeRegionItem(version, settings, layerId, layerPos, regionId, scene, parent, shape);
        };
    };
    services.pushSettingsChange = [](const DbID &version, Settings *change, const QString &text) {
        return Commander::the()->push(new SettingsChangedCmd({version}, change, text, {}));
    };
    services.postRegionDeletion = [](int layerId, int regionId) {
        // Asked for at each deletion and not captured when the table is built, so the table can be
        // installed before the manager exists and follows a later change of manager.
        QObject *manager = regionManager();
        if (!manager) {
            qDebug("RegionItemServices: no region manager to delete region %d of layer %d", regionId, layerId);
            return;
        }
        // The event must come from the heap, because Qt deletes it after delivery. postEvent()
        // returns at once and the manager receives the event from the event loop, so the code that
        // asked for the deletion finishes first.
        QCoreApplication::postEvent(manager, new DeleteRegionEvent(layerId, regionId));
    };
    services.cursorMode = [] { return CursorMode::current(); };
    services.painterZoom = [] { return CShapeRegionItem::paintingZoom(); };
    services.itemHasMouse = [](CShapeRegionItem *item) { return item && item->mouseInside(); };
    services.tellUser = [](const QString &text) {
        // Without a commander the message is dropped.
        if (Commander *commander = Commander::the())
            commander->showMessage(text, 4.0, false);
    };
    return services;
}

} // namespace RegionItemServices
