#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QGraphicsItem>
#include <QObject>
#include <QPointF>
#include <QRectF>

class ImageItem;
class VersionAsset;

// The straighten tool's overlay on the image item: the user drags a line along something that
// should be level or upright, and the release turns the image by the angle that makes that line
// exactly horizontal or vertical, whichever is nearer, as one undoable "Straighten angle %1"
// command on the version's `rotateangle`. While the button is down it draws a guide around the
// line's start: the line, a circle, a cross and a dotted grid, at most 200 screen pixels across
// its radius.
//
// Points are scene positions, which are the image item's coordinates (pixels of the developed
// mip-0 image); the item places the tool at (0, 0) as its child. GUI thread; the constructor and
// the release wait for the version's assets.
class StraightenTool : public QObject, public QGraphicsItem, public AssetRequestor
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    static constexpr int kBasePriority = 170000;
    // The guide's largest radius in screen pixels.
    static constexpr int kGuideRadius = 200;
    static constexpr int kClickDistance = 3;

    explicit StraightenTool(ImageItem *item);
    ~StraightenTool() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The image rectangle follows the image's size once the version's stacks took a turn or a
    // crop up.
    void assetChanged(const BaseAssetPtr &asset) override;

    // Pushes the undoable change of `rotateangle` to the straighten angle.
    void sendSettingsUpdate();

    // The direction of the line from start to end in radians, in [−π/2, 3π/2), in single
    // precision as the guide draws it.
    static float lineAngle(const QPointF &start, const QPointF &end);
    // The rotation in degrees that makes a line of that direction level or upright, given the
    // rotation the image has now (degrees): its fold onto the nearer axis, in single precision.
    static float straightenAngle(double current, float lineAngle);
    // The guide's radius in item units for a line of that length at the view's zoom.
    static int guideRadius(float length, double zoom);

    // --- state, for tests ---
    AssetPtr<VersionAsset> version() const { return m_version; }
    bool dragging() const { return m_dragging; }
    QPointF endPoint() const { return m_end; }
    QRectF imageRect() const { return m_image; }
    float straighten() const { return m_straighten; }

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void readImageRect();

    AssetPtr<VersionAsset> m_version;
    bool m_dragging = false;
    QPointF m_start;
    QPointF m_end;
    QRectF m_image;
    float m_lineAngle = 0;
    float m_straighten = 0;
    bool m_registered = false;
};
