#include "ImageItem.h"
#include "ImageItemPrivate.h"

#include "CameraReaderAsset.h"
#include "CursorMode.h"
#include "ExifAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "ImageViewportItem.h"
#include "MAssert.h"
#include "OptionList.h"
#include "RawDataAsset.h"
#include "RawRefusalNotice.h"
#include "ReadyWait.h"
#include "RegionSurfaceItem.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "VersionPreviewAsset.h"
#include "ViewFrame.h"
#include "ViewImage.h"
#include "ViewTile.h"
#include "ViewTileList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDebug>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTimer>

#include <cmath>

namespace {

ImageItem::ToolItemMakers &toolItemMakers()
{
    static ImageItem::ToolItemMakers s_makers;
    return s_makers;
}

int waitFor(const BaseAssetPtr &asset)
{
    if (asset.isNull())
        return -1;
    AutoUser user;
    return asset->waitBlock(user);
}

// W shifted in device pixels so that the rectangle's mapped bounding box starts at the origin.
QTransform startingAtOrigin(const QTransform &world, const QRectF &rect, QPointF &topLeft)
{
    topLeft = world.mapRect(rect).topLeft();
    return world * QTransform::fromTranslate(-topLeft.x(), -topLeft.y());
}

} // namespace

ImageItem::Private::MasterFile ImageItem::Private::fileOf(ImageMasterAsset &master)
{
    return {master.filePathName().qstring(), master.fileExists(), master.getCamera().qstring(),
            QSize(int(master.getFileWidth()), int(master.getFileHeight()))};
}

void ImageItem::setToolItemMakers(ToolItemMakers makers)
{
    toolItemMakers() = std::move(makers);
}

ImageItem::ImageItem() : d(new Private), m_changeTimer(new QTimer(this))
{
    m_changeTimer->setSingleShot(true);
    connect(m_changeTimer, &QTimer::timeout, this, &ImageItem::sendChange);
    setAcceptHoverEvents(true);
    setFlag(ItemIsFocusable);
    setBasePriority(kBasePriority);
    d->regionSurface = new RegionSurfaceItem(this);
    setupToolsAndProfiler();
    connect(&RawRefusalNotice::instance(), &RawRefusalNotice::refused, this, &ImageItem::rawRefused);
}

QString ImageItem::refusal() const
{
    return d->refusal;
}

void ImageItem::rawRefused(const QString &path)
{
    if (d->version.isNull() || !d->setUp)
        return;
    const AssetPtr<ImageMasterAsset> master = d->version->imageMaster();
    if (master.isNull() || QFileInfo(master->filePathName().qstring()).absoluteFilePath() != path)
        return;
    d->refusal = rawRefusal(master);
    update();
}

ImageItem::~ImageItem()
{
    // The change hub's callbacks read the private state: no post may run while it goes.
    m_snooping.end();
    cleanupRegions();
    if (d->readyWait) {
        if (d->viewImage)
            d->viewImage->setSettingsMoving(false);
        releaseChangeRequest();
    }
    delete m_changeTimer;
    m_changeTimer = nullptr;
    delete d;
}

AssetPtr<VersionAsset> ImageItem::version() const
{
    return d->version;
}

ViewImage *ImageItem::viewImage() const
{
    return d->viewImage;
}

QSize ImageItem::imageSize() const
{
    return d->imageSize;
}

int ImageItem::orientation() const
{
    return d->orientation;
}

bool ImageItem::cropMode() const
{
    return d->cropMode;
}

bool ImageItem::painted() const
{
    return d->painted;
}

bool ImageItem::holdsChangeRequest() const
{
    return d->readyWait != nullptr;
}

AssetPtr<ViewFrame> ImageItem::paintedFrame() const
{
    return d->paintedFrame;
}

bool ImageItem::isActive() const
{
    return d->active;
}

QGraphicsItem *ImageItem::regionSurface() const
{
    return d->regionSurface;
}

QRectF ImageItem::boundingRect() const
{
    return d->bounds;
}

QSize ImageItem::stackSize() const
{
    // No stack (a version that cannot be developed) shows as an image without area.
    if (d->version.isNull())
        return QSize(0, 0);
    const AssetPtr<TileStack> stack = d->version->tileStack(0, !d->cropMode);
    if (stack.isNull())
        return QSize(0, 0);
    AutoUser user;
    stack->waitBlock(user);
    return stack->size();
}

bool ImageItem::versionCropped() const
{
    if (d->version.isNull() || d->cropMode)
        return false;
    const AssetPtr<TileStack> cropped = d->version->tileStack(0, true);
    const AssetPtr<TileStack> whole = d->version->tileStack(0, false);
    if (cropped.isNull() || whole.isNull())
        return false;
    AutoUser user;
    cropped->waitBlock(user);
    whole->waitBlock(user);
    return cropped->size() != whole->size();
}

void ImageItem::readFileAhead(const AssetPtr<ImageMasterAsset> &master)
{
    // The first frame's decode waited for the file's read, which started only once the camera
    // reader, the EXIF and the stack's plan were there and the version was set (decision 3810).
    if (!d->fileAhead.isNull())
        return;
    d->fileAhead = ViewImage::fileBytesFirstFrameReads(master);
    if (d->fileAhead.isNull())
        return;
    addAsset(d->fileAhead, 0);
    startAsset(d->fileAhead);
}

void ImageItem::releaseFileAhead()
{
    if (d->fileAhead.isNull())
        return;
    removeAsset(d->fileAhead);
    d->fileAhead.clear();
}

void ImageItem::setImage(const AssetPtr<VersionAsset> &version)
{
    for (const BaseAssetPtr &asset : std::exchange(d->held, {}))
        removeAsset(asset);
    releaseFileAhead();
    if (d->watcher)
        d->watcher->releaseAll();
    d->setUp = false;
    d->masterFileRead = false;
    d->preview = BaseAssetPtr();
    d->refusal.clear();
    d->version = version;
    {
        QMutexLocker locker(&d->snoopLock);
        d->snoopVersion = version;
    }
    cleanupRegions();
    // The old version's preview must not stand in for the new one.
    if (d->viewImage)
        d->viewImage->setAltImage(AssetPtr<TileStack>());
    if (version.isNull())
        return;
    if (!d->watcher)
        d->watcher = std::make_unique<ImageItemSetupWatcher>(this);
    continueSetImage();
}

bool ImageItem::isSetUp() const
{
    return d->setUp;
}

void ImageItem::continueSetImage()
{
    const AssetPtr<VersionAsset> version = d->version;
    if (version.isNull() || !d->watcher)
        return;
    if (d->setUp) {
        // The preview came: the next paint hands it to the view image.
        if (!d->preview.isNull())
            update();
        return;
    }
    // What can be asked for is asked for at once, so that the workers make it side by side; a
    // step asks only for what the one before made sure of. A missing asset is waited for without
    // blocking and this runs again when it completes; the waits below then find their assets
    // there.
    ImageItemSetupWatcher &watcher = *d->watcher;
    if (watcher.mustWaitFor(BaseAssetPtr(version.get())))
        return;
    // The preview is read meanwhile; the first paint after it came hands it on.
    if (d->preview.isNull()) {
        d->preview = version->preview();
        if (!d->preview.isNull())
            watcher.mustWaitFor(d->preview);
    }
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    bool waiting = watcher.mustWaitFor(BaseAssetPtr(settings.get()));
    if (!master.isNull()) {
        if (watcher.mustWaitFor(BaseAssetPtr(master.get())))
            return;
        d->masterFile = Private::fileOf(*master.get());
        d->masterFileRead = true;
        // Making the stack works out its first plan, which reads the camera reader and EXIF.
        waiting = watcher.mustWaitFor(BaseAssetPtr(master->cameraReaderAsset().get())) || waiting;
        waiting = watcher.mustWaitFor(BaseAssetPtr(master->exifAsset().get())) || waiting;
        // After those two, which the set-up waits for and which outrank the read.
        readFileAhead(master);
    }
    if (waiting)
        return;
    const bool willCrop = d->cropMode || CursorMode::current() == CursorMode::eCrop;
    if (watcher.mustWaitFor(BaseAssetPtr(version->tileStack(0, !willCrop).get())))
        return;
    watcher.releaseAll();
    if (!d->preview.isNull() && !ImageItemSetupWatcher::settled(d->preview))
        watcher.mustWaitFor(d->preview);
    d->setUp = true;
    // A refusal met before (in the browser, by another view) is said at once; one met later
    // comes through the refusal notice.
    d->refusal = rawRefusal(master);

    startUpdateImageParameters();
    // Settings without a main layer or its options are a damaged catalog, not a reason to stop
    // the program: the image is shown unturned.
    const SettingsLayer *mainLayer = settings.isNull() ? nullptr : settings->settings()->layerByID(0);
    if (!mainLayer || !mainLayer->options()) {
        qDebug() << "ImageItem::setImage: the settings have no main layer with options; shown unturned";
        d->orientation = 0;
    } else {
        bool found = false;
        const int turns = mainLayer->options()->getInt(QStringLiteral("autorotate"), 0, found);
        d->orientation = found ? turns : 0;
    }

    if (d->active)
        d->held << BaseAssetPtr(version.get());
    if (!settings.isNull())
        d->held << BaseAssetPtr(settings.get());
    if (!master.isNull())
        d->held << BaseAssetPtr(master.get());
    for (const BaseAssetPtr &asset : std::as_const(d->held))
        addAsset(asset, 0);

    if (!d->viewImage) {
        d->viewImage = new ViewImage;
        d->viewImage->setBasePriority(kBasePriority);
        connect(d->viewImage, &ViewImage::betterFrameAvailable, this, &ImageItem::doRepaint);
    }

    const int mode = CursorMode::current();
    if (mode == CursorMode::eCrop && !m_cropItem) {
        m_cropItem = makeToolItem(true);
        d->cropMode = true;
    } else if (mode == CursorMode::eStraighten && !m_straightenItem) {
        m_straightenItem = makeToolItem(false);
    }

    d->imageSize = stackSize();
    d->imageRect = QRect(QPoint(0, 0), d->imageSize);
    updateImageParameters();

    d->viewImage->setVersion(version);
    // The view image holds the read now, or reads nothing of the file.
    releaseFileAhead();
    if (waitFor(BaseAssetPtr(settings.get())) == 0)
        updateRegions(version, settings, settings->settings(), false);
    updateSurface();
    // The decode starts now rather than at the paint that update() brings.
    if (d->viewport)
        d->viewport->startImageFrame();
    update();
}

void ImageItem::paintRefusal(QPainter *painter, const QRectF &shown, bool previewShown) const
{
    // Drawn in device pixels at the foot of the picture as shown, so that it reads the same at
    // every zoom; a repaint of part of the item redraws the part of the box it covers.
    const QString text =
        previewShown ? QCoreApplication::translate("ImageItem", "This file cannot be developed: %1. Its embedded preview is "
                                                                "shown, and the adjustments cannot act on it.")
                           .arg(d->refusal)
                     : QCoreApplication::translate("ImageItem", "This file cannot be developed: %1.").arg(d->refusal);
    // The application's font, whatever the paint set before (the large "No Image Available").
    QFont font;
    font.setPointSizeF(std::max(font.pointSizeF(), 10.0));
    painter->setFont(font);
    const QRectF area = shown.adjusted(12, 12, -12, -12);
    if (area.width() < 40 || area.height() < 20)
        return;
    const QRectF needed =
        painter->boundingRect(QRectF(0, 0, area.width() - 20, area.height()), Qt::AlignLeft | Qt::TextWordWrap, text);
    const QRectF box(area.left(), area.bottom() - needed.height() - 16, area.width(), needed.height() + 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 200));
    painter->drawRoundedRect(box, 6, 6);
    painter->setPen(Qt::white);
    painter->drawText(box.adjusted(10, 8, -10, -8), Qt::AlignLeft | Qt::TextWordWrap, text);
}

void ImageItem::offerPreview(const QSize &shown)
{
    if (d->preview.isNull())
        return;
    // Still coming, or let go by a reset since it came: asked for again, and offered once there.
    if (d->watcher->mustWaitFor(d->preview))
        return;
    const BaseAssetPtr preview = std::exchange(d->preview, BaseAssetPtr());
    d->watcher->releaseAll();
    auto *previewAsset = dynamic_cast<VersionPreviewAsset *>(preview.asset());
    // A frame of the version that is there already is better than any stand-in.
    if (!previewAsset || !preview->valid() || !d->viewImage->readyFrame().isNull())
        return;
    // The camera's own preview is the whole frame: stretched into a cropped version's bounds it
    // would show another picture until the version's first frame comes.
    if (previewAsset->mode() == VersionPreviewAsset::Embedded && versionCropped())
        return;
    // Decoded no larger than it is shown, unless it is all there is to show (the file is gone).
    const AssetPtr<TileStack> stack = previewAsset->tileStack(d->viewImage->previewOnly() ? QSize() : shown);
    if (!stack.isNull())
        d->viewImage->setAltImage(stack);
}

QGraphicsItem *ImageItem::makeToolItem(bool crop)
{
    const auto &maker = crop ? toolItemMakers().crop : toolItemMakers().straighten;
    QGraphicsItem *item = maker ? maker(*this) : nullptr;
    if (item) {
        item->setParentItem(this);
        item->setPos(0, 0);
    }
    return item;
}

void ImageItem::setMenuChooser(std::function<QAction *(QMenu &menu)> chooser)
{
    s_menuChoice = std::move(chooser);
}

std::function<QAction *(QMenu &menu)> ImageItem::s_menuChoice;

void ImageItem::startUpdateImageParameters()
{
    d->previousImageSize = d->imageSize;
    d->previousOrientation = d->orientation;
    d->previousRotateAngle = d->rotateAngle;
    d->previousCropMode = d->cropMode;
}

void ImageItem::updateImageParameters()
{
    if (d->bounds.toRect().size() != d->imageSize) {
        prepareGeometryChange();
        d->bounds = QRectF(QPointF(0, 0), QSizeF(d->imageSize));
        if (d->viewport)
            d->viewport->imageGeometryChanged();
        update();
    }
    if (d->orientation != d->previousOrientation) {
        if (d->viewport)
            d->viewport->imageOrientationChanged(d->orientation);
        if (d->viewImage)
            d->viewImage->setOrientation(d->orientation);
        update();
    }
    // A new view image starts unturned: it learns the orientation whatever the previous one was.
    if (d->viewImage)
        d->viewImage->setOrientation(d->orientation);
    if (d->rotateAngle != d->previousRotateAngle)
        update();
    if (d->cropMode != d->previousCropMode) {
        if (d->viewImage)
            d->viewImage->setCrop(d->cropMode);
        update();
    }
}

void ImageItem::setImageViewportItem(ImageViewportItem *viewport)
{
    d->viewport = viewport;
    if (viewport)
        viewport->imageOrientationChanged(d->orientation);
}

void ImageItem::viewportChanged(const QSize &size, const QTransform &transform)
{
    d->viewportSize = size;
    d->viewportTransform = transform;
    setupRoi();
}

QVariant ImageItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionHasChanged || change == ItemTransformHasChanged)
        setupRoi();
    return QGraphicsItem::itemChange(change, value);
}

void ImageItem::setActive(bool on)
{
    if (on == d->active)
        return;
    d->active = on;
    // An item still being set up takes the version as it is then.
    if (d->version.isNull() || !d->setUp)
        return;
    const BaseAssetPtr version(d->version.get());
    if (on) {
        d->held << version;
        addAsset(version, 0);
        if (d->viewImage)
            d->viewImage->settingsUpdated();
    } else if (d->held.removeOne(version)) {
        removeAsset(version);
    }
}

void ImageItem::setAnimationMode(bool on)
{
    if (on == d->animationMode)
        return;
    d->animationMode = on;
    if (on) {
        if (d->viewImage)
            d->viewImage->setAnimationMode(true);
    } else {
        update();
    }
}

void ImageItem::guiSettingsChanged()
{
    if (d->viewImage)
        d->viewImage->settingsUpdated();
}

void ImageItem::doRepaint()
{
    update();
}

namespace {

// Draws a complete frame of another zoom in the displayed pixels of this one, whose image corner
// lies at -origin.
void drawScaled(QPainter *painter, const ViewFrame &frame, QPoint origin, double zoom)
{
    const ViewTileList *list = frame.tileList();
    if (!list)
        return;
    const double scale = zoom / list->spec().m_zoom;
    const int tileSize = list->info().m_tileSize;
    painter->save();
    painter->translate(-origin);
    painter->scale(scale, scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (ViewTile *tile : frame.tiles())
        painter->drawImage(tile->position(), tile->image(), QRect(0, 0, tileSize, tileSize));
    painter->restore();
}

} // namespace

void ImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!widget || !d->viewImage || !d->setUp)
        return;
    painter->save();
    const QTransform world = painter->worldTransform();
    const double zoom = std::sqrt(world.m11() * world.m11() + world.m12() * world.m12());
    QPointF topLeft;
    const QTransform device = startingAtOrigin(world, d->bounds, topLeft);
    const QRectF exposed = device.mapRect(option ? option->exposedRect : d->bounds);
    // From here on whole device pixels: tiles are drawn unscaled.
    painter->setWorldTransform(QTransform::fromTranslate(std::round(topLeft.x()), std::round(topLeft.y())));
    if (exposed.width() < 1 || exposed.height() < 1) {
        painter->restore();
        return;
    }
    painter->setClipRect(exposed, Qt::ReplaceClip);
    QPointF imageTopLeft;
    const QTransform imageDevice = startingAtOrigin(world, QRectF(d->imageRect), imageTopLeft);
    const QPoint origin = imageDevice.mapRect(QRectF(d->imageRect)).topLeft().toPoint();
    const QRect frameRect = exposed.translated(origin).toAlignedRect();

    if (d->viewport && d->viewport->dryPaint()) {
        d->viewImage->prepareFrame(frameRect, zoom, false);
        painter->restore();
        return;
    }

    if (!d->preview.isNull())
        offerPreview(QSize(int(std::ceil(d->imageSize.width() * zoom)), int(std::ceil(d->imageSize.height() * zoom))));
    // The paint never waits for tiles the workers still compute: it draws the frame when it is
    // complete, else the last complete one scaled to this zoom, and the view image's notice of
    // the frame's completion repaints.
    AssetPtr<ViewFrame> frame = d->viewImage->paintFrame(frameRect, zoom, false);
    const bool complete = frame->valid();
    if (!complete)
        frame = d->viewImage->readyFrame();
    d->paintedFrame = frame;
    if (!complete) {
        if (!frame.isNull())
            drawScaled(painter, *frame.get(), origin, zoom);
    } else if (frame->waitList()->error() != 0) {
        painter->restore();
        QFont font;
        font.setPointSize(kNoImagePointSize);
        painter->setFont(font);
        painter->drawText(d->bounds, Qt::AlignCenter, QCoreApplication::translate("ImageItem", "No Image Available"));
        painter->save();
        // Back to device pixels: the refusal's box below is laid out in them, and under the
        // item's own transform it came scaled by the zoom into a corner.
        painter->setWorldTransform(QTransform::fromTranslate(std::round(topLeft.x()), std::round(topLeft.y())));
        painter->setClipRect(exposed, Qt::ReplaceClip);
    } else if (const ViewTileList *list = frame->tileList()) {
        const int tileSize = list->info().m_tileSize;
        for (ViewTile *tile : frame->tiles())
            painter->drawImage(tile->position() - origin, tile->image(), QRect(0, 0, tileSize, tileSize));
    }
    if (!d->refusal.isEmpty())
        paintRefusal(painter, device.mapRect(d->bounds), !frame.isNull() && frame->waitList()->error() == 0);
    painter->restore();
    d->painted = true;
    if (d->readyWait) {
        d->viewImage->setSettingsMoving(false);
        releaseChangeRequest();
    }
    if (!d->animationMode)
        d->viewImage->setAnimationMode(false);
}

void ImageItem::releaseChangeRequest()
{
    ReadyWait *wait = std::exchange(d->readyWait, nullptr);
    wait->submitState(this, ReadyWait::ReadyNow);
}

void ImageItem::assetWantsToChange(const BaseAssetPtr &, ReadyWait *wait)
{
    M_ASSERT(d->readyWait == nullptr,
             "d->readyWait == NULL && \"Can not be readywaiting on more than one asset at a time\"");
    if (d->painted) {
        wait->submitState(this, ReadyWait::ReadyNow);
        return;
    }
    d->readyWait = wait;
    if (d->viewImage)
        d->viewImage->setSettingsMoving(true);
    wait->submitState(this, ReadyWait::NotReady);
}

void ImageItem::assetChanged(const BaseAssetPtr &asset)
{
    if (d->version.isNull())
        return;
    if (asset.asset() == d->version.get()) {
        d->painted = false;
        if (d->viewImage) {
            d->viewImage->settingsUpdated();
            d->viewImage->updateLastFrame();
        }
    } else if (const AssetPtr<ImageMasterAsset> master = d->version->imageMaster();
               !master.isNull() && asset.asset() == master.get()) {
        // Only another file sets the version up again, which lets the frames in flight go. The
        // master also announces what changes no frame: the file it found on its load (a notice
        // that may come after the set-up read the same), a thumbnail or preview of it that
        // landed, its metadata read again. A set-up that has not read the master yet reads it
        // as it is when it gets there.
        if (!d->masterFileRead || Private::fileOf(*master.get()) == d->masterFile) {
            if (d->setUp)
                update();
            return;
        }
        setImage(AssetPtr<VersionAsset>(d->version));
        update();
    }
}

void ImageItem::scheduleChange()
{
    m_changeTimer->start(kChangeDelayMs);
}

void ImageItem::sendChange()
{
    if (d->version.isNull())
        return;
    waitFor(BaseAssetPtr(d->version.get()));
    const AssetPtr<SettingsAsset> settings = d->version->settingsAsset();
    if (settings.isNull() || waitFor(BaseAssetPtr(settings.get())) != 0)
        return;
    Settings change(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(0);
    change.addLayer(layer);
    change.setForceReset(true);
    settings->changeSettings(&change);
}
