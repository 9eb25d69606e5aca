#pragma once

#include "SettingsRegionItem.h"

#include <QObject>
#include <QRecursiveMutex>

class CircularSettingsRegion;
class Settings;
class QWidget;

// The item through which a circular region is shown and edited in the viewer. Its origin is the
// circle's centre: dragging the item moves the circle, "[" and "]" narrow and widen the feather
// band, the wheel scales the whole circle over the inner disc and only the band elsewhere (a heal
// circle at most 100 px across with a band of at most 75), and the context menu shows the
// region's panel in a pop-up. The live region is changed in place for immediate feedback; every
// committed edit posts a changed copy as an undoable settings change.
//
// Locks: the recursive mutex guards the region pointer and the live region's changes; the
// region's deleted() reaches shapeDeleted directly, so the pointer is reset under the mutex on
// the destroying thread. GUI thread otherwise.
class CircularRegionItem : public QObject, public SettingsRegionItem
{
    Q_OBJECT

public:
    // The region edited is found in the settings by the ids; the given one only places the item.
    CircularRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                       CircularSettingsRegion *region, int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                       QGraphicsItem *parent);
    ~CircularRegionItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // Follows the region's centre without posting anything.
    void myUpdate(SettingsRegion *region, SettingsLayer *layer) override;

    // The live region's radii (the outer one kept at least 2 beyond the inner), without posting.
    virtual void setRad1(int radius);
    virtual void setRad2(int radius);

    // Posts the region (taken) as a change of the given item's region in its layer, named text,
    // then lets the item's image take it up.
    virtual void postRegionChange(SettingsRegion *region, SettingsRegionItem *item, QString text);

    CircularSettingsRegion *circularRegion() const;
    bool hovered() const { return m_hovered; }
    QWidget *contextView() const { return m_contextView; }

public slots:
    virtual void shapeDeleted();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

    // A settings change holding the region (taken) in a layer with the item's ids, with a fresh
    // option list or none.
    Settings *regionChange(SettingsRegion *region, SettingsRegionItem *item, bool withOptions) const;
    void push(Settings *change, const QString &text) const;

    CircularSettingsRegion *m_region = nullptr;
    mutable QRecursiveMutex m_mutex;

private:
    QWidget *m_contextView = nullptr; // owned through its pop-up
    bool m_hovered = false;
    bool m_featherKey = false;
};
