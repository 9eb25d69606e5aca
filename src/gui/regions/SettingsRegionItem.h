#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "RegionItemLink.h"
#include "RegionSurfaceItem.h"

#include <QGraphicsItem>

class SettingsAsset;
class SettingsLayer;
class SettingsRegion;
class VersionAsset;

// The graphics item base through which the viewer shows and edits one region of a version: a
// child of the image item's region surface. It knows the region only by its layer and region
// ids (the region is found again through them), holds the version and its settings asset for its
// lifetime, and while its changes are blocked its own repositioning is not turned into a settings
// change. The kinds' items derive from it; the regions' handlers reach it as their RegionItemLink.
// GUI thread.
class SettingsRegionItem : public QGraphicsItem, public RegionItemLink, public RegionSurfaceChild
{
public:
    // The region is not kept and the scene is not used: the item joins its parent's scene.
    SettingsRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                       SettingsRegion *region, int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                       QGraphicsItem *parent);
    ~SettingsRegionItem() override;

    // The cursor modes of the four region tools (circle, polygon, curve, brush), the only modes in
    // which region items draw.
    static constexpr int kFirstRegionMode = 6;
    static constexpr int kLastRegionMode = 9;
    // Whether a region tool is the cursor mode now.
    static bool regionTool();

    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The region type the item is made for (0 in the base); the viewer replaces an item whose
    // type no longer matches its region.
    int type() const override { return m_type; }

    // Takes the layer's id and position and repaints the item.
    void myUpdate(SettingsRegion *region, SettingsLayer *layer) override;

    void blockChanges(bool block) { m_changesBlocked = block; }
    bool changesBlocked() const { return m_changesBlocked; }
    AssetPtr<SettingsAsset> settingsAsset() const { return m_settings; }

    // --- RegionSurfaceChild: what the image item asks of its region items ---
    int regionType() const override { return m_type; }
    void announceGeometryChange() override { prepareGeometryChange(); }

    // --- RegionItemLink ---
    int layerID() const override { return m_layerId; }
    int layerPos() const override { return m_layerPos; }
    int regionID() const override { return m_regionId; }
    // The live layer's switch, read from the settings at each edit; on when the settings hold no
    // layer of the item's id, as a new layer starts.
    bool layerEnabled() const override;
    DbID versionID() const override { return m_versionId; }
    AssetPtr<VersionAsset> versionAsset() const override { return m_version; }
    void repaintItem() override { update(); }
    // The image item two levels up (the region surface's parent) repaints shortly; nothing when
    // the item is not under one.
    void scheduleChange() override;

protected:
    void setRegionType(int type) { m_type = type; }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    // Installs the parent as the item's scene event filter while the item is in a scene.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    // On a change of scene: the parent filters the item's events while both are in one.
    void filterThroughParent(GraphicsItemChange change);

private:
    int m_layerId;
    int m_layerPos;
    int m_regionId;
    DbID m_versionId;
    int m_type = 0;
    bool m_changesBlocked = false;
    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_settings;
};
