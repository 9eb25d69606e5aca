#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "SnooperHub.h"
#include "ViewportImage.h"

#include <QMap>
#include <QVector>
#include <QObject>

#include <functional>

class ArgyllCameraProfiler;
class ImageMasterAsset;
class ImageViewportItem;
class int2Array;
class QAction;
class QMenu;
class QTimer;
class SettingsLayer;
class SettingsRegion;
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
// Neither setImage nor paint waits for what the workers still compute: the item is set up once
// the version's assets are there (until then it shows nothing), shows the preview once it came
// and the frames as they complete. The viewport owns the item. GUI thread.
class ImageItem : public QObject, public ViewportImage, public AssetRequestor, public SettingsSnooper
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

    // Shows the version: once the version, its master, the master's camera reader and EXIF, the
    // settings and the version's stack are there (at once when they are already), the item takes
    // the image's size and orientation and the view image shows the version; the preview, once it
    // is there too, stands in until better frames come. Nothing here waits for them.
    void setImage(const AssetPtr<VersionAsset> &version);
    // Goes on with setting up the shown version as far as its assets are there; called again as
    // each one completes.
    void continueSetImage();
    // Whether the shown version is set up (see setImage).
    bool isSetUp() const;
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

    // --- regions, settings changes, click tools, hover and the profiler menu ---
    // How the last press on the image went, for the views and tests: nothing to act on (no
    // version), a change pushed (white balance, curves point, new region), handed to the default
    // handling, a new region refused at the limit, or a brush stroke begun in the layer's brush
    // region (its item was not there to take the press).
    enum class PressOutcome { None, Changed, Default, Refused, Stroke };
    PressOutcome lastPress() const { return m_lastPress; }

    // The size of the square the click tools average over: 2 x radius + 1, the radius 8 less
    // twice the preference's click size (0 large, 1 medium, 2 small).
    static int sampleRadius();
    // The sampled averages (red, green, blue) of the last press of a sampling tool, 0 when
    // nothing was sampled; and how many pixels went into them.
    QVector<float> lastSample() const { return m_lastSample; }
    int lastSampleCount() const { return m_lastSampleCount; }

    // The white-balance multipliers of a sampled patch (R, G, B of 65535) under the reader's
    // as-shot multipliers; false, with nothing set, for a patch too dark (luminance below 384)
    // or with a channel at 0.
    static bool whiteBalanceMultipliers(const float rgb[3], float r0, float g0, float b0, float &red, float &green,
                                        float &blue);
    // Adds the middle point to colour curves of two points (rows 1 to 3) and moves the middle
    // point of those of three to the mapped sample: x its own channel, y green.
    static void greyPoint(int2Array &cx, int2Array &cy, int2Array &cn, const unsigned short mapped[3]);

    // The item of the first brush region under the region surface, or null.
    virtual QGraphicsItem *getBrushItem() const;
    virtual void hideRegions();
    virtual void showRegions();
    // The items of the regions of the region layer, by region id.
    QMap<int, QGraphicsItem *> regionItems() const { return m_regionItems.value(m_regionLayer); }
    int regionLayer() const { return m_regionLayer; }

    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;
    // --- SettingsSnooper; any thread: only compares ids and posts to the GUI thread ---
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                Settings *change) override;
    void snoopedSettingsChanged(const QList<DbID> &versions, Settings *change) override;
    void snoopedVersionsMastersDirty(const QList<DbID> &versions) override;

    void updateRegions(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                       Settings *change, bool before);
    // Makes the items of the current layer's regions that the item lacks now, without waiting for
    // the notice of the change that added them: a press right after an added region then reaches
    // its item.
    void makeRegionItemsNow();
    void cleanupRegions();
    void updateSurface();

    // The camera profiler of the context menu: made in profiler mode from the "ArgyllCms"
    // folders, null outside it or when the tools are missing. Its failures are told through the
    // prompter and its runs show a progress dialog.
    ArgyllCameraProfiler *cameraProfiler() const;
    // Replaces the profiler (owned; null removes it), for tests and the preferences.
    void setCameraProfiler(ArgyllCameraProfiler *profiler);

    // The curves point tools act on one click: the release hands the tool bar its previous mode
    // back through this, which the cursor tool bar installs (an empty function does nothing).
    static void setCursorModeRestore(std::function<void()> restore);
    // Picks the context menu's entry instead of showing the menu, for tests; an empty function
    // shows it.
    static void setMenuChooser(std::function<QAction *(QMenu &menu)> chooser);

    // Why the shown file's raw data is not developed; empty when nothing refused it.
    QString refusal() const;

public slots:
    void doRepaint();
    // A file's raw data was refused: the item says so when it shows that file.
    void rawRefused(const QString &path);
    // The cursor tool bar's tool changed: region items shown for the region tools, hidden for
    // the others; brush strokes above the other regions while the brush is chosen.
    void cursorModeChanged(int mode);
    void cropToolEnabled(bool on);
    void straightenToolEnabled(bool on);
    // Refreshes the view image after display preferences changed.
    void guiSettingsChanged();
    // Forces the version's pipeline to take up region edits: an empty change of the main layer
    // that resets the settings.
    void sendChange();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    // Called with the new context menu before its entries are added; adds nothing.
    virtual void setupMenu(QMenu &menu);
    // Called after a click tool's change was pushed; does nothing.
    virtual void postPatchSettings() {}

private:
    class Private;

    // Records the image parameters before a change, and acts on those that changed after it.
    void startUpdateImageParameters();
    void updateImageParameters();
    // The size of the version's mip-0 stack, uncropped in crop mode.
    QSize stackSize() const;
    // Hands the preview, once it is there, to the view image as the stand-in for frames shown
    // at that size (in the image's unturned pixels), decoded no larger than it needs to be.
    void offerPreview(const QSize &shown);
    // Whether the version shows less than the whole frame (a crop or a straightening's cut).
    bool versionCropped() const;
    // Says over the picture why its raw data is not developed, and that the preview stands in
    // when one is drawn; shown is the item's area in the painter's device pixels.
    void paintRefusal(QPainter *painter, const QRectF &shown, bool previewShown) const;
    // Hands a held change request its answer: ready.
    void releaseChangeRequest();
    // Starts reading the master's file bytes that the first frame will decode as soon as the
    // master is there, and holds them until the view image does (releaseFileAhead).
    void readFileAhead(const AssetPtr<ImageMasterAsset> &master);
    void releaseFileAhead();
    // A hook for picking the region of interest from the viewport; nothing to pick yet.
    void setupRoi() {}

    QGraphicsItem *m_cropItem = nullptr;
    QGraphicsItem *m_straightenItem = nullptr;
    Private *d;
    QTimer *m_changeTimer;

    // --- regions and click tools ---
    friend class NotifySettingsGrossHackChanged;
    // Runs a snooped change that reached the GUI thread.
    void takeSnoopedChange(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                           Settings *change);
    // The press's tools (ImageItemClickTools.cpp).
    PressOutcome clickWhiteBalance(QGraphicsSceneMouseEvent *event);
    PressOutcome curvesPoint(QGraphicsSceneMouseEvent *event, int mode);
    PressOutcome addRegion(QGraphicsSceneMouseEvent *event, int mode);
    // Averages the square around the press at the step; false without a version or reader.
    bool sample(const QPointF &at, bool curves, float rgb[3]);
    // Starts a brush region on entering the image in the brush tool (ImageItemHover.cpp).
    bool startBrushOnHover();
    void deleteRegionItem(QGraphicsItem *item);
    // Makes, replaces or updates the item of one region of the current layer.
    void syncRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                        SettingsLayer &ownLayer, int regionId, int mode);
    // Begins a stroke of the brush region through its item, made now when missing: the press and
    // then its moves and release go on to the item (ImageItemClickTools.cpp). False without one.
    bool beginForwardedStroke(int regionId, QGraphicsSceneMouseEvent *event);
    // Hands a mouse event on to the item of the brush region being painted through this item.
    bool forwardStrokeEvent(QGraphicsSceneMouseEvent *event);
    // Connects the cursor tool bar and makes the profiler in profiler mode (ImageItemHover.cpp).
    void setupToolsAndProfiler();
    // The crop (or straighten) overlay of the installed maker, a child at (0, 0); null without.
    QGraphicsItem *makeToolItem(bool crop);
    void switchToolItem(QGraphicsItem *&slot, bool on, bool crop);
    static std::function<QAction *(QMenu &menu)> s_menuChoice;

    // Layer id to region id to item; the items are children of the region surface, owned here.
    QMap<int, QMap<int, QGraphicsItem *>> m_regionItems;
    int m_regionLayer = -1;
    // The brush region of the current layer whose stroke a press on this item began, kNoRegion
    // when none (region ids start at 0): the item keeps the mouse until the release and hands the
    // events on to the region's item.
    static constexpr int kNoRegion = -1;
    int m_forwardedBrush = kNoRegion;
    PressOutcome m_lastPress = PressOutcome::None;
    QVector<float> m_lastSample;
    int m_lastSampleCount = 0;
    // Last, so that the change hub no longer calls once any other member is gone.
    SnooperRegistration m_snooping{this};
};
