#pragma once

// The private state of ImageItem, shared by the item's source files.

#include "ArgyllCameraProfiler.h"
#include "AssetRequestor.h"
#include "ImageItem.h"
#include "RegionSurfaceItem.h"
#include "TMWaitList.h"
#include "VersionAsset.h"
#include "ViewImage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>

class ImageMasterAsset;
class ReadyWait;
#include "ViewFrame.h"

// The cursor modes and limits the item's tools go by.
namespace imageitem {

constexpr int kClickWhite = 2;
constexpr int kCircle = 6;
constexpr int kPolygon = 7;
constexpr int kCurve = 8;
constexpr int kBrush = 9;
constexpr int kCurvesWhite = 100;
constexpr int kCurvesGrey = 101;
constexpr int kCurvesBlack = 102;
// Brush strokes above the other regions while the brush is chosen, below them otherwise.
constexpr qreal kBrushAbove = 10000;
constexpr qreal kBrushBelow = -10000;
// Regions of a layer, and circular clones of the heal and clone layer.
constexpr int kRegionLimit = 11;
constexpr int kCircleCloneLimit = 40;
// Samples darker than this (of 65535) give no white balance.
constexpr int kDarkestSample = 384;

inline bool regionMode(int mode)
{
    return mode >= kCircle && mode <= kBrush;
}

inline QString tr(const char *text)
{
    return QCoreApplication::translate("ImageItem", text);
}

} // namespace imageitem

// Holds the assets an item waits for before it shows its version, and its preview, as a
// requestor at the priority of the GUI thread's own waits, and tells the item (by a queued call)
// when one of them completes: the GUI thread waits for none of them.
class ImageItemSetupWatcher : public AssetRequestor
{
public:
    explicit ImageItemSetupWatcher(ImageItem *item) : m_item(item) { setBasePriority(GuiRequestor::kBasePriority); }
    ~ImageItemSetupWatcher() override { releaseAll(); }

    // Whether the asset can be read without waiting: valid, or its run ended with an error.
    static bool settled(const BaseAssetPtr &asset)
    {
        if (asset.isNull() || asset->valid())
            return true;
        const TMWaitList *list = asset->waitList();
        return list->isComplete() && list->error() != 0;
    }
    // True when the asset must be waited for: it is then held (once) and started.
    bool mustWaitFor(const BaseAssetPtr &asset)
    {
        if (settled(asset))
            return false;
        if (!m_held.contains(asset)) {
            m_held << asset;
            addAsset(asset, 0);
        }
        startAsset(asset);
        // It may have completed before it was held, when no notice comes.
        return !settled(asset);
    }
    void releaseAll()
    {
        for (const BaseAssetPtr &asset : std::exchange(m_held, {}))
            removeAsset(asset);
    }
    void assetComplete(const BaseAssetPtr &, int) override
    {
        QMetaObject::invokeMethod(m_item, &ImageItem::continueSetImage, Qt::QueuedConnection);
    }

private:
    ImageItem *m_item;
    QList<BaseAssetPtr> m_held;
};

class ImageItem::Private
{
public:
    virtual ~Private()
    {
        watcher.reset();
        if (viewImage)
            viewImage->delayedDelete();
    }

    AssetPtr<VersionAsset> version;
    ViewImage *viewImage = nullptr;
    // The master's file bytes, asked for as soon as the master is there and held until the view
    // image holds them (setVersion) or the item is set to another version.
    BaseAssetPtr fileAhead;
    ImageViewportItem *viewport = nullptr;
    RegionSurfaceItem *regionSurface = nullptr;
    bool animationMode = false;
    bool painted = false;
    bool active = true;
    QSize imageSize;
    int orientation = 0;
    QSize previousImageSize;
    int previousOrientation = 0;
    double previousRotateAngle = 0;
    bool previousCropMode = false;
    QRectF bounds;
    QRect imageRect;
    bool cropMode = false;
    double rotateAngle = 0;
    QTransform viewportTransform;
    QSize viewportSize;
    ReadyWait *readyWait = nullptr;
    AssetPtr<ViewFrame> paintedFrame;
    // Why the file's raw data is not developed, as its raw data assets remember it; the item
    // says it over the preview it shows instead.
    QString refusal;
    // Set up: the version, master, reader, EXIF, settings and stack were there and the view
    // image shows the version; until then the item shows nothing.
    bool setUp = false;
    // The master's file as the set-up last read it (read: once the master was there). A change
    // notice of the master sets the version up again, letting the frames in flight go, only
    // when the file is no longer this one.
    struct MasterFile
    {
        QString path;
        bool exists = false;
        QString camera;
        QSize size;
        bool operator==(const MasterFile &) const = default;
    };
    static MasterFile fileOf(ImageMasterAsset &master);
    MasterFile masterFile;
    bool masterFileRead = false;
    std::unique_ptr<ImageItemSetupWatcher> watcher;
    // The version's preview until it is handed to the view image, at the first paint after it
    // came (the paint knows the size it is shown at).
    BaseAssetPtr preview;
    // What the item itself holds as requestor of the shown version.
    QList<BaseAssetPtr> held;

    // --- regions, snooped changes and the profiler ---
    // The shown version as the change hub's callbacks read it on the poster's thread.
    QMutex snoopLock;
    AssetPtr<VersionAsset> snoopVersion; // guarded by snoopLock
    std::unique_ptr<ArgyllCameraProfiler> profiler;
};
