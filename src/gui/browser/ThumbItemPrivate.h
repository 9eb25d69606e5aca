#pragma once

#include "ThumbItem.h"

#include "ImageMasterAsset.h"
#include "ThumbQImageAsset.h"
#include "VersionAsset.h"
#include "VersionThumbAsset.h"

#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <atomic>

// The state of a thumbnail item, shared by its data and its painting. GUI thread only, except
// imageAsset (under mutex) and imageRequested (atomic), which the background loader reaches.
class ThumbItem::Private
{
public:
    Private(ThumbController *controller, const HID &hid) : controller(controller), hid(hid) {}

    ThumbController *controller;
    AssetPtr<VersionAsset> version;
    AssetPtr<ImageMasterAsset> master;
    QString name;
    // Not recursive: serialises startImage on a worker with the GUI thread's use of imageAsset.
    QMutex mutex;
    QImage image;
    // The picture scaled and turned as drawn, inside its one-pixel black outline, and the target
    // size (tw, th) it was made for.
    QPixmap displayPixmap;
    QSize displaySize;
    bool imageIsNull = false;
    int autorotate = 0;
    int renderedRotation = 0;
    int rating = 0;
    int tag = 0;
    int label = 0;
    unsigned stackCount = 0;
    bool isMasterVersion = false;
    bool masterIsReference = false;
    bool settingsKnown = false;
    bool edited = false;
    bool cropped = false;
    bool metadataDirty = false;
    bool fileExists = true;
    QPixmap namePixmap;
    QPixmap countPixmap;
    bool hovered = false;
    StackItem *stackItem = nullptr;
    HID hid;
    AssetPtr<ThumbQImageAsset> imageAsset;
    AssetPtr<VersionThumbAsset> thumbAsset;
    double alpha = 1.0;
    QRectF boundingRect;
    bool selected = false;
    bool hot = false;
    std::atomic<bool> imageRequested{false};
    bool nameDirty = true;
    bool countDirty = true;
    // From a press to the next release or context menu: the press hit a feature the view handled.
    bool featureClicked = false;
    // From a double click outside the features to the next release.
    bool doubleClicked = false;
    // Where the left button went down, for the drag distance.
    QPointF pressPosition;
    // From a press to its release: the press became a drag, whose release selects nothing (a
    // dragged selection stays whole).
    bool dragStarted = false;

    // The picture's rectangle in an image area, which its outline is drawn on and its pixels fill
    // the inside of: the image's size turned by the orientation, fitted into the area, on the
    // area's bottom edge and centred. The fitted size goes to target when asked; null for an
    // empty image. Painting passes the area in device pixels, the mouse in item coordinates.
    static QRect pictureRect(const QRectF &area, QSize imageSize, int orientation, QSize *target = nullptr);
};
