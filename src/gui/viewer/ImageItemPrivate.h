#pragma once

// The private state of ImageItem, shared by the item's source files.

#include "ArgyllCameraProfiler.h"
#include "ImageItem.h"
#include "RegionSurfaceItem.h"
#include "VersionAsset.h"
#include "ViewImage.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRect>
#include <QTransform>

#include <memory>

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

class ImageItem::Private
{
public:
    virtual ~Private()
    {
        if (viewImage)
            viewImage->delayedDelete();
    }

    AssetPtr<VersionAsset> version;
    ViewImage *viewImage = nullptr;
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

    // --- regions, snooped changes and the profiler ---
    // The shown version as the change hub's callbacks read it on the poster's thread.
    QMutex snoopLock;
    AssetPtr<VersionAsset> snoopVersion; // guarded by snoopLock
    std::unique_ptr<ArgyllCameraProfiler> profiler;
};
