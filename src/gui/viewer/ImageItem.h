#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "ViewportImage.h"

#include <QObject>

#include <functional>

class ImageViewportItem;
class QTimer;
class VersionAsset;
class ViewFrame;
class ViewImage;

// The graphics item that shows one version developed, inside the private scene of an image
// viewport, at (0, 0) in the coordinates of the version's developed image (one unit per mip-0
// pixel). It keeps the version, its settings and its master requested, owns the version's view
// image and draws that image's frames tile by tile, unscaled at whole device pixels, for the
// exposed area at the zoom of the screen. A settings change of the version waits, through the
// version's ready wait, until the frame on the screen has caught up with the last change.
//
// setImage and paint block the GUI thread on the version's assets and on the frame; the assets
// themselves are computed by the scheduler's workers. The viewport owns the item. GUI thread.
class ImageItem : public QObject, public ViewportImage, public AssetRequestor
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    static constexpr int kBasePriority = 170000;
    static constexpr int kChangeDelayMs = 50;
    static constexpr int kNoImagePointSize = 96;

    // The tool overlays of the crop and straighten tools, which stand above this layer: made for
    // the item as its children when the item shows a version while their tool is chosen. Without
    // a maker no overlay is made.
    struct ToolItemMakers
    {
        std::function<QGraphicsItem *(ImageItem &item)> crop;
        std::function<QGraphicsItem *(ImageItem &item)> straighten;
    };
    static void setToolItemMakers(ToolItemMakers makers);

    ImageItem();
    ~ImageItem() override;

    // Shows the version: blocks until the version, its master, the master's camera reader and the
    // settings are there, then until the preview is, which is shown until better frames come.
    void setImage(const AssetPtr<VersionAsset> &version);
    AssetPtr<VersionAsset> version() const override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setImageViewportItem(ImageViewportItem *viewport) override;
    void viewportChanged(const QSize &size, const QTransform &transform) override;
    void setAnimationMode(bool on) override;
    // Inactive: the version itself is no longer requested, so the item is not asked before its
    // changes and does not hear of them. The settings and the master stay requested.
    void setActive(bool on);
    bool isActive() const;

    // Restarts the single-shot change timer: a burst of region edits becomes one forced change,
    // kChangeDelayMs after the last edit.
    void scheduleChange();

    // --- state, for the views and tests ---
    ViewImage *viewImage() const;
    QSize imageSize() const;
    int orientation() const;
    bool cropMode() const;
    bool painted() const;
    bool holdsChangeRequest() const;
    // The frame the last paint drew, or null.
    AssetPtr<ViewFrame> paintedFrame() const;
    QGraphicsItem *cropItem() const { return m_cropItem; }
    QGraphicsItem *straightenItem() const { return m_straightenItem; }
    QGraphicsItem *regionSurface() const;

    // --- notices ---
    void assetChanged(const BaseAssetPtr &asset) override;
    void assetWantsToChange(const BaseAssetPtr &asset, ReadyWait *wait) override;

public slots:
    void doRepaint();
    // Refreshes the view image after display preferences changed.
    void guiSettingsChanged();
    // Forces the version's pipeline to take up region edits: an empty change of the main layer
    // that resets the settings.
    void sendChange();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    class Private;

    // Records the image parameters before a change, and acts on those that changed after it.
    void startUpdateImageParameters();
    void updateImageParameters();
    // The size of the version's mip-0 stack, uncropped in crop mode.
    QSize stackSize() const;
    // Hands a held change request its answer: ready.
    void releaseChangeRequest();
    // A hook for picking the region of interest from the viewport; nothing to pick yet.
    void setupRoi() {}

    QGraphicsItem *m_cropItem = nullptr;
    QGraphicsItem *m_straightenItem = nullptr;
    Private *d;
    QTimer *m_changeTimer;
};
