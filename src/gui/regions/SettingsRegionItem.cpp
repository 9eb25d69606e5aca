/*
 * Supplies what region items have in common: the ids that identify the region, the assets held for
 * it, and the link to the parent item that filters their events. It draws nothing and ignores
 * hover moves, leaving both to derived items. Layer state is looked up through the ids when
 * needed, so it follows the current settings.
 */
#include "SettingsRegionItem.h"

#include "CursorMode.h"
#include "ImageItem.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

// The id is read from the version parameter and not from m_version: members are initialised in the
// order of their declaration, and m_version comes after m_versionId.
SettingsRegionItem::SettingsRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                       SettingsRegion *, int layerId, int layerPos, int regionId, QGraphicsScene *,
                                       QGraphicsItem *parent)
    : QGraphicsItem(parent), m_layerId(layerId), m_layerPos(layerPos), m_regionId(regionId),
      m_versionId(version.isNull() ? DbID() : version->getID()), m_version(version), m_settings(settings)
{
    // Without ItemSendsGeometryChanges, itemChange() would not be told of position changes.
    setFlags(ItemIsMovable | ItemIsFocusable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
}

SettingsRegionItem::~SettingsRegionItem() = default;

void SettingsRegionItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void SettingsRegionItem::hoverMoveEvent(QGraphicsSceneHoverEvent *) {}

void SettingsRegionItem::myUpdate(SettingsRegion *, SettingsLayer *layer)
{
    // A null layer leaves the stored id and position as they were, and the item is only repainted.
    if (layer) {
        m_layerId = layer->layerID();
        m_layerPos = layer->layerPos();
    }
    update();
}

bool SettingsRegionItem::layerEnabled() const
{
    // Read as the kinds' constructors find their region.
    const SettingsLayer *layer = m_settings.isNull() ? nullptr : m_settings->settings()->layerByID(m_layerId);
    return layer ? layer->enabled() : true;
}

void SettingsRegionItem::scheduleChange()
{
    QGraphicsItem *surface = parentItem();
    if (!surface)
        return;
    if (auto *image = dynamic_cast<ImageItem *>(surface->parentItem()))
        image->scheduleChange();
}

QVariant SettingsRegionItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    filterThroughParent(change);
    return QGraphicsItem::itemChange(change, value);
}

void SettingsRegionItem::filterThroughParent(GraphicsItemChange change)
{
    // ItemSceneHasChanged arrives after the move, so scene() already gives the new scene.
    // Installing the filter any earlier would fail, as Qt wants both items in the same scene.
    if (change != ItemSceneHasChanged || !parentItem())
        return;
    if (scene())
        installSceneEventFilter(parentItem());
    else
        removeSceneEventFilter(parentItem());
}

bool SettingsRegionItem::regionTool()
{
    const int mode = CursorMode::current();
    // Both ends count: modes 6 and 9 are region tools, 5 and 10 are not.
    return mode >= kFirstRegionMode && mode <= kLastRegionMode;
}
