#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QGraphicsItem>
#include <QObject>
#include <QRectF>
#include <QSizeF>

class ImageItem;
class SettingsAsset;
class VersionAsset;

// The crop tool's overlay on the image item: it shows the crop of the item's version (the cut-away
// ring shaded, a grid, the handle under the pointer, a frame and the position and size labels, as
// the crop preferences say) and edits it with the mouse: a press off the crop draws a new one, a
// press inside moves it, the corners and edges reshape it (keeping the aspect when it is locked or
// Shift is held), and the wheel grows or shrinks it. A gesture edits the overlay's own copy of the
// crop; its release (or one wheel step) posts the crop as one "Adjust crop" command, and every
// change of the version's crop options, whoever made it, replaces the copy with the crop as the
// pipeline cuts it (VersionAsset::cropRect).
//
// Every rectangle and point is in pixels of the developed, uncropped mip-0 image, which are the
// image item's coordinates and the scene's: the item places the overlay at (0, 0) as its child.
// An overlay serves the version its item showed when it was made. Marks and labels keep their size
// on the screen (logical pixels, so they are as sharp at device pixel ratio 2). A repaint covers
// only what a change touched: the old and the new crop with their frame, handles and labels.
// GUI thread; the constructor and the change notices wait for the version's assets.
class CroppingItem : public QObject, public QGraphicsItem, public AssetRequestor
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    static constexpr int kBasePriority = 170000;
    // Pixels each side of the crop moves per wheel notch.
    static constexpr int kWheelStep = 25;
    // Manhattan distance in screen pixels within which a press is a click, not a drag.
    static constexpr int kClickDistance = 3;

    // What the pointer holds or hovers: the places of the crop row by row over a 3 x 3 grid, and
    // Outside off the crop.
    enum Grab {
        TopLeft = 0, Top = 1, TopRight = 2, Left = 3, Inside = 4, Right = 5, BottomLeft = 6, Bottom = 7,
        BottomRight = 8, Outside = 9
    };

    explicit CroppingItem(ImageItem *item);
    ~CroppingItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The version's stacks took a change up: the image's size and the crop rectangle are read
    // again (not during a gesture).
    void assetChanged(const BaseAssetPtr &asset) override;
    // Follows every change of the version's crop or rotation options after it was merged: the
    // options the change holds are copied, and the rectangle always comes from the version.
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;

    // The hit test: the grab kind of a scene point, with a corner tolerance of min(20, shorter
    // side / 32) screen pixels.
    void setGrabPt(const QPointF &pt);
    // Posts the overlay's crop as one undoable "Adjust crop" change of the version; nothing when
    // a value to post is not a finite number.
    void sendSettingsUpdate();

    // --- state, for the views and tests ---
    AssetPtr<VersionAsset> version() const { return m_version; }
    QRectF cropRect() const { return m_crop; }
    QRectF imageRect() const { return m_image; }
    int grabKind() const { return m_grab; }
    bool dragging() const { return m_dragging; }
    int cropStyle() const { return m_cropStyle; }
    bool aspectLocked() const { return m_locked; }
    bool cropOn() const { return m_cropOn; }
    QSizeF aspectSize() const { return m_aspect; }
    double pixelsPerUnit() const { return m_pixelsPerUnit; }
    double rotation() const { return m_rotation; }
    float viewZoom() const { return m_viewZoom; }
    // The scene area the last repaint asked for (empty before the first), for tests and the
    // benchmark.
    QRectF lastRepaint() const { return m_lastRepaint; }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;

private:
    // Reads the image's size and the crop options of the version's main layer, as they are now.
    void readImageRect();
    void readCropOptions();
    // Whether the aspect can be kept: both terms positive numbers. A zero term unlocks the
    // gesture rather than dividing by it.
    bool aspectUsable() const;
    bool keepsAspect(bool shift) const { return (m_locked || shift) && aspectUsable(); }
    void moveInside(QRectF &rect) const;
    void dragCorner(const QPointF &p, bool constrained);
    void dragEdge(const QPointF &p, bool constrained);
    void constrainCorner(int held);
    void constrainEdge(int held);
    // Asks the crop panel of the active cursor tool bar to fit the crop.
    static void fitCrop();

    // The item area the marks of a crop reach: the crop grown by the frame, the handles and the
    // labels, which stand outside a small crop. Empty for a crop that paints nothing.
    QRectF marksArea(const QRectF &crop, bool cropOn) const;
    QRectF handleArea(int grab) const;
    // Repaints what changed since the state before: both crops' marks, or the whole item when the
    // image itself changed or nothing was painted yet.
    void repaintChange(const QRectF &cropBefore, bool cropOnBefore);
    void repaintArea(const QRectF &area);

    AssetPtr<VersionAsset> m_version;
    QRectF m_crop;
    QRectF m_image;
    int m_wheelStep = kWheelStep;
    float m_viewZoom = 1.0f;
    int m_grab = Outside;
    bool m_dragging = false;
    int m_cropStyle = 0;
    bool m_locked = false;
    bool m_cropOn = false;
    QSizeF m_aspect{-1, -1};
    double m_pixelsPerUnit = 300;
    double m_rotation = 0;

    bool m_registered = false;
    bool m_painted = false;
    QRectF m_lastRepaint;
};
