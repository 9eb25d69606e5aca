// The image item's click tools: a left press takes a white balance or a curves point from the
// spot, or adds a region to the current layer, each as one undoable settings change.

#include "ImageItem.h"
#include "ImageItemPrivate.h"

#include "BezierCloneRegion.h"
#include "BezierRegion.h"
#include "BrushRegion.h"
#include "CGammaLut.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CircularCloneRegion.h"
#include "CircularSettingsRegion.h"
#include "Commander.h"
#include "CurveArrays.h"
#include "CursorMode.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeFilter.h"
#include "PolygonCloneRegion.h"
#include "PolygonRegion.h"
#include "Prompter.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "StackTile.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "Zezurude.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QtDebug>

#include <cmath>

using namespace imageitem;

namespace {

// A function-local static, built on first use and shared by all image items. Handing out a
// reference lets the setter replace the function and the release handler call it. It is empty
// until set, so it has to be tested before the call.
std::function<void()> &cursorModeRestore()
{
    static std::function<void()> s_restore;
    return s_restore;
}

// A null asset answers -1, so callers need only the one test against 0 to catch both a missing
// asset and a failed wait.
int waitOn(const BaseAssetPtr &asset, AutoUser &user)
{
    return asset.isNull() ? -1 : asset->waitBlock(user);
}

// The processing settings snapshot, given back on every path.
class SettingsSnapshot
{
public:
    explicit SettingsSnapshot(const AssetPtr<VersionAsset> &version)
        : m_version(version), m_settings(version->processingSettingsAcquire())
    {
    }
    // The snapshot keeps its own pointer to the version, so the version is still there when the
    // settings go back to it.
    ~SettingsSnapshot()
    {
        if (m_settings)
            m_version->processingSettingsRelease(m_settings);
    }
    // A copy would give the same settings back twice.
    SettingsSnapshot(const SettingsSnapshot &) = delete;
    SettingsSnapshot &operator=(const SettingsSnapshot &) = delete;

    // The current layer, or null.
    SettingsLayer *currentLayer() const
    {
        // The layer belongs to the acquired settings, so the pointer may be used only while this
        // snapshot lives.
        return m_settings ? m_settings->layerByID(m_settings->currentLayer()) : nullptr;
    }

private:
    AssetPtr<VersionAsset> m_version;
    ProcessingSettings *m_settings;
};

// The change of one layer like the given one (id and position), holding the options or the
// region; the command takes it.
Settings *partialChange(const SettingsLayer &like, OptionList *options, SettingsRegion *region)
{
    // The click tools pass options and no region, addRegion() a region and no options. A null
    // region leaves the map empty and the current region unset.
    QMap<int, SettingsRegion *> regions;
    if (region)
        regions.insert(region->regionID(), region);
    auto *layer = new SettingsLayer(options, regions);
    layer->setLayerID(like.layerID());
    layer->setLayerPos(like.layerPos());
    if (region)
        layer->setCurrentRegion(region->regionID());
    auto *change = new Settings(false);
    change->setCurrentLayer(like.layerID());
    change->addLayer(layer, -1);
    return change;
}

bool push(const AssetPtr<VersionAsset> &version, Settings *change, const QString &caption)
{
    return Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, caption, {}));
}

} // namespace

void ImageItem::setCursorModeRestore(std::function<void()> restore)
{
    // Replaces the function for every image item at once; passing an empty one switches the
    // restore off.
    cursorModeRestore() = std::move(restore);
}

int ImageItem::sampleRadius()
{
    // Preferences 0, 1 and 2 give radii 8, 6 and 4, which sample() turns into squares of 17, 13
    // and 9 pixels a side. A larger preference thus means a smaller square, and without globals
    // the largest is used.
    const int clickSize = globals ? std::clamp(globals->preferences().clickSize, 0, 2) : 0;
    return 8 - 2 * clickSize;
}

QGraphicsItem *ImageItem::getBrushItem() const
{
    // The surface may hold children of other kinds, hence the cast. With several brush regions the
    // first in child order is returned.
    for (QGraphicsItem *child : d->regionSurface->childItems())
        if (auto *region = dynamic_cast<RegionSurfaceChild *>(child); region && region->regionType() == SettingsRegion::Brush)
            return child;
    return nullptr;
}

void ImageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A press begins anew: a stroke whose release never came ends here.
    m_forwardedBrush = kNoRegion;
    // The computed assets stay in use until the press is done, so that no allocator purges them.
    PressOutcome outcome = PressOutcome::Default;
    const int mode = CursorMode::current();
    const bool tool = mode == kClickWhite || (mode >= kCurvesWhite && mode <= kCurvesBlack) || regionMode(mode);
    // This test guards the tools below: clickWhiteBalance() and curvesPoint() reach sample(),
    // which uses the version without testing it.
    if (event->button() == Qt::LeftButton && tool && d->version.isNull()) {
        // Nothing to act on: no default handling either.
        outcome = PressOutcome::None;
    } else if (event->button() == Qt::LeftButton) {
        // The range tests rely on the curves modes having consecutive values, and the region modes
        // too. A mode outside them leaves the outcome at Default.
        if (mode == kClickWhite)
            outcome = clickWhiteBalance(event);
        else if (mode >= kCurvesWhite && mode <= kCurvesBlack)
            outcome = curvesPoint(event, mode);
        else if (mode >= kCircle && mode <= kBrush)
            outcome = addRegion(event, mode);
    }
    m_lastPress = outcome;
    // Stroke means that the press went into an existing brush region and pushed no change from
    // here, so only Changed posts the settings.
    if (outcome == PressOutcome::Changed || outcome == PressOutcome::Stroke) {
        if (outcome == PressOutcome::Changed)
            postPatchSettings();
        // Accepted, so that the scene sends this item the stroke's moves and release.
        event->accept();
    } else if (outcome != PressOutcome::None) {
        // Default and Refused come here. The base class ignores a press on an item that is neither
        // selectable nor movable, which lets the scene offer it to items below.
        QGraphicsItem::mousePressEvent(event);
    }
}

void ImageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The release ends the stroke even when the region's item has gone, and is not passed on to
    // the base class in either case.
    if (m_forwardedBrush != kNoRegion) {
        forwardStrokeEvent(event);
        m_forwardedBrush = kNoRegion;
        return;
    }
    const int mode = CursorMode::current();
    // Runs on release whether or not the press found anything to set, so a curves tool is left
    // after one click.
    if (mode >= kCurvesWhite && mode <= kCurvesBlack && cursorModeRestore())
        cursorModeRestore()();
    QGraphicsItem::mouseReleaseEvent(event);
}

void ImageItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // When the region's item has gone, forwardStrokeEvent() clears the id and answers false, so
    // this same move still gets the default handling.
    if (m_forwardedBrush != kNoRegion && forwardStrokeEvent(event))
        return;
    QGraphicsItem::mouseMoveEvent(event);
}

bool ImageItem::beginForwardedStroke(int regionId, QGraphicsSceneMouseEvent *event)
{
    // A region pushed a moment ago by addRegion() may not have its item yet, and the lookup below
    // would miss it.
    makeRegionItemsNow();
    if (!m_regionItems.value(m_regionLayer).value(regionId))
        return false;
    // Set before forwarding, because forwardStrokeEvent() finds its target through this id.
    m_forwardedBrush = regionId;
    return forwardStrokeEvent(event);
}

bool ImageItem::forwardStrokeEvent(QGraphicsSceneMouseEvent *event)
{
    // Looked up afresh for each event instead of keeping a pointer, since the item can be
    // destroyed between two moves. A missing layer or region yields null.
    QGraphicsItem *target = m_regionItems.value(m_regionLayer).value(m_forwardedBrush);
    if (!target || !scene()) {
        // The region's item went (the layer changed, or the region was undone) mid-stroke.
        m_forwardedBrush = kNoRegion;
        return false;
    }
    // The event as the scene would have sent it to the item: its positions in the item's own
    // coordinates, which the brush paints in.
    QGraphicsSceneMouseEvent copy(event->type());
    copy.setWidget(event->widget());
    copy.setScenePos(event->scenePos());
    copy.setScreenPos(event->screenPos());
    copy.setLastScenePos(event->lastScenePos());
    copy.setLastScreenPos(event->lastScreenPos());
    // The event's own pos() is in this item's coordinates, so the target's position has to be
    // mapped from the scene position.
    copy.setPos(target->mapFromScene(event->scenePos()));
    copy.setLastPos(target->mapFromScene(event->lastScenePos()));
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        copy.setButtonDownScenePos(button, event->buttonDownScenePos(button));
        copy.setButtonDownScreenPos(button, event->buttonDownScreenPos(button));
        copy.setButtonDownPos(button, target->mapFromScene(event->buttonDownScenePos(button)));
    }
    copy.setButtons(event->buttons());
    copy.setButton(event->button());
    copy.setModifiers(event->modifiers());
    copy.setTimestamp(event->timestamp());
    // Delivered directly and at once, so the copy may live on the stack. The scene itself keeps
    // sending the stroke to this item, which took the press.
    scene()->sendEvent(target, &copy);
    // The original is accepted whatever the region's item made of the copy; true means delivered,
    // not painted.
    event->accept();
    return true;
}

// Averages the pixels around the point, at the pipeline step the tool needs, into 16-bit-scale
// levels. False means the assets or the step could not be had; true does not promise that any
// pixel was read, as m_lastSampleCount tells.
bool ImageItem::sample(const QPointF &at, bool curves, float rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    // Cleared first, so that an early return does not leave the previous press's sample behind.
    m_lastSample = {0, 0, 0};
    m_lastSampleCount = 0;
    const AssetPtr<VersionAsset> version = d->version;
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (waitOn(BaseAssetPtr(master.get()), user) != 0)
        return false;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (waitOn(BaseAssetPtr(readerAsset.get()), user) != 0 || !readerAsset->cameraReader())
        return false;
    const AssetPtr<TileStack> stack = version->tileStack(0);
    if (waitOn(BaseAssetPtr(stack.get()), user) != 0)
        return false;
    const ImagePipeline &pipe = stack->pipe();
    const PipeFilter *filter = pipe.filter(curves ? QStringLiteral("Curves") : QStringLiteral("SpatialDistortion"));
    if (!filter) {
        qDebug() << "ImageItem: the pipeline has no step to sample for" << (curves ? "the curves" : "the white balance");
        return false;
    }
    // Curves are sampled one step ahead of their own, so that the level read is not one they have
    // already altered. With Curves at step 5 this is step 4; at step 0 it would be -1, which the
    // range test turns away.
    const int step = filter->step() - (curves ? 1 : 0);
    if (step < 0 || step > pipe.lastStep())
        return false;
    // Qt applies the left factor first: the point goes back from the last step to the common
    // coordinates, then on to the sampled step. If the last step is at half scale and the sampled
    // one at full, (100, 50) becomes (200, 100).
    const QTransform toStep = stack->transform(pipe.lastStep()).inverted() * stack->transform(step);
    const QPointF mapped = toStep.map(at);
    const QPoint centre(int(std::lround(mapped.x())), int(std::lround(mapped.y())));
    const int radius = sampleRadius();
    const QRect square(centre.x() - radius, centre.y() - radius, 2 * radius + 1, 2 * radius + 1);
    // A square wholly outside this rectangle still answers true, with rgb and the count at 0;
    // whiteBalanceMultipliers() then refuses the zero channels.
    const QRect image(QPoint(0, 0), stack->size(step));
    if (!square.intersects(image))
        return true;

    QList<AssetPtr<StackTile>> tiles = stack->tilesIn(square & image, step);
    // A failed wait does not end the sampling; it only costs the pixels of that tile.
    for (const AssetPtr<StackTile> &tile : tiles)
        waitOn(BaseAssetPtr(tile.get()), user);
    double sums[3] = {0, 0, 0};
    int count = 0;
    // QRect's right() and bottom() are the last pixels inside, so both loops include them.
    for (int x = square.left(); x <= square.right(); ++x)
        for (int y = square.top(); y <= square.bottom(); ++y) {
            if (!image.contains(x, y))
                continue;
            // One holder is asked for per pixel, so a pixel counts once even where tiles overlap.
            // It is then matched by origin to the list above, because only those tiles have been
            // waited on.
            const AssetPtr<StackTile> holder = stack->tileAtXY(x, y, step);
            if (holder.isNull())
                continue;
            const StackTile *tile = nullptr;
            for (const AssetPtr<StackTile> &candidate : tiles)
                if (candidate->x() == holder->x() && candidate->y() == holder->y()) {
                    tile = candidate.get();
                    break;
                }
            // A tile that failed (its file went meanwhile) has no image: its pixels are left out.
            const MImage *pixels = tile ? tile->image() : nullptr;
            if (!pixels || pixels->bytesPerChannel() != 2)
                continue;
            const uint16_t *row = pixels->scanLine16(y - tile->y());
            if (!row)
                continue;
            // Both strides count 16-bit words, which serves interleaved and planar images alike.
            // With nextPixel() 3 and planeWords() 1, the pixel at offset 10 in its row is read
            // from words 30, 31 and 32.
            const uint16_t *pixel = row + std::ptrdiff_t(x - tile->x()) * pixels->nextPixel();
            const std::ptrdiff_t plane = pixels->planeWords();
            for (int k = 0; k < 3; ++k)
                sums[k] += pixel[k * plane];
            ++count;
        }
    // Divides by the pixels really read, so a square cut by the image edge or a failed tile is not
    // darkened. With none read, rgb stays 0.
    if (count > 0)
        for (int k = 0; k < 3; ++k)
            rgb[k] = float(sums[k] / count);
    m_lastSample = {rgb[0], rgb[1], rgb[2]};
    m_lastSampleCount = count;
    return true;
}

// Finds the multipliers that make the sampled spot neutral, starting from the as-shot ones r0, g0
// and b0. On false the three results are left untouched.
bool ImageItem::whiteBalanceMultipliers(const float rgb[3], float r0, float g0, float b0, float &red, float &green,
                                        float &blue)
{
    const float R = rgb[0], G = rgb[1], B = rgb[2];
    const int luminance = int(std::lround(0.299 * R + 0.587 * G + 0.114 * B));
    // The luminance test alone would let a bright spot with one empty channel through, and R and B
    // are divisors below.
    if (luminance < kDarkestSample || R == 0 || G == 0 || B == 0)
        return false;
    // With neutral as-shot values plain ratios do: a sample of 2000, 3000, 1500 gives red 1.5,
    // green 1 and blue 2.
    if (r0 == 1.0f && g0 == 1.0f && b0 == 1.0f) {
        red = G / R;
        green = 1;
        blue = G / B;
        return true;
    }
    // In this order, so that the float results are those the white-balance panel computes.
    float r = g0 / r0, b = g0 / b0;
    // On paper red comes to r0 * G / R and blue to b0 * G / B. For the sample 2000, 3000, 1500
    // with as-shot 2, 1, 1.5, R and B both scale to 1000, and red and blue both come to 3.
    r = R * r;
    b = B * b;
    r = G / r;
    b = G / b;
    red = g0 * r;
    blue = g0 * b;
    green = g0;
    return true;
}

// Rows 1 to 3 are the red, green and blue curves, and column 0 of cn holds each one's point count.
// Row 0 is not touched, nor is a curve with a count other than 2 or 3.
void ImageItem::greyPoint(int2Array &cx, int2Array &cy, int2Array &cn, const unsigned short mapped[3])
{
    for (int row = 1; row <= 3; ++row)
        if (cn.get(0, row) == 2) {
            // The end point moves from index 1 to 2, which frees index 1 for the grey point.
            cx.set(2, row, cx.get(1, row));
            cy.set(2, row, cy.get(1, row));
            cn.set(0, row, 3);
        }
    // Takes the curves just widened and those that already had three points, so a second click
    // moves the middle point instead of adding another.
    for (int row = 1; row <= 3; ++row)
        if (cn.get(0, row) == 3) {
            cx.set(1, row, mapped[row - 1]);
            // Every channel is sent to the green level, which makes the spot neutral: mapped
            // levels 120, 100, 90 give the points (120, 100), (100, 100) and (90, 100).
            cy.set(1, row, mapped[1]);
        }
}

ImageItem::PressOutcome ImageItem::clickWhiteBalance(QGraphicsSceneMouseEvent *event)
{
    const AssetPtr<VersionAsset> version = d->version;
    float rgb[3];
    if (!sample(event->pos(), false, rgb))
        return PressOutcome::Default;
    // Needs no null test: sample() answered true only after finding this camera reader.
    CameraReader *reader = version->imageMaster()->cameraReaderAsset()->cameraReader();
    float r0 = 1, g0 = 1, b0 = 1;
    reader->getWB(r0, g0, b0, CameraReader::eWbAsShot);
    float red = 1, green = 1, blue = 1;
    if (!whiteBalanceMultipliers(rgb, r0, g0, b0, red, green, blue))
        return PressOutcome::Default;
    int kelvin = 0, tint = 0;
    // The change stores a temperature and tint, not multipliers, so a result that cannot be
    // converted leaves the settings alone.
    if (!reader->calcTemp(red, green, blue, &kelvin, &tint))
        return PressOutcome::Default;

    // Has to last until the change is built, since partialChange() reads the layer's id and
    // position from it.
    SettingsSnapshot snapshot(version);
    SettingsLayer *layer = snapshot.currentLayer();
    if (!layer || !layer->enabled())
        return PressOutcome::Default;
    auto *options = new OptionList(true);
    // The three names get the same temperature, and the next loop does likewise for the tint, so
    // that they agree.
    for (const char *name : {"kelvin", "ckelvin", "lkelvin"})
        options->setInt(QLatin1String(name), 0, kelvin);
    for (const char *name : {"tint", "ctint", "ltint"})
        options->setInt(QLatin1String(name), 0, tint);
    options->setInt(QStringLiteral("whitetype"), 0, 6);
    for (const char *name : {"whiteauto", "optionchanged", "hasSettings"})
        options->setBool(QLatin1String(name), 0, true);
    push(version, partialChange(*layer, options, nullptr), tr("Set Click White Balance"));
    return PressOutcome::Changed;
}

ImageItem::PressOutcome ImageItem::curvesPoint(QGraphicsSceneMouseEvent *event, int mode)
{
    const AssetPtr<VersionAsset> version = d->version;
    float rgb[3];
    if (!sample(event->pos(), true, rgb))
        return PressOutcome::Default;
    const uint16_t *gamma = Zezurude::sRgbLut()->gammaLut();
    unsigned short mapped[3];
    // The average is cut to a whole number, 1234.9 to 1234, to index the table. A mean of 16-bit
    // values stays within 65535, so the cast loses nothing more.
    for (int k = 0; k < 3; ++k)
        mapped[k] = gamma[static_cast<uint16_t>(static_cast<int>(rgb[k]))];

    SettingsSnapshot snapshot(version);
    SettingsLayer *layer = snapshot.currentLayer();
    if (!layer || !layer->enabled())
        return PressOutcome::Default;
    const OptionList *own = layer->options();
    // Reads the whole array, so that entries the click does not set go back into the change as
    // they were.
    const auto read = [own](const char *name) {
        bool found = false;
        // The layer's list answers the factory default for an option it does not hold.
        const OptionList fallback(true);
        return (own ? own : &fallback)->getVariant(QLatin1String(name), 0, found).value<int2Array>();
    };
    auto *options = new OptionList(true);
    QString caption;
    if (mode == kCurvesWhite || mode == kCurvesBlack) {
        const char *name = mode == kCurvesWhite ? "curves_m_ihi" : "curves_m_ilo";
        int2Array levels = read(name);
        // Only column 0 of the three channel rows is replaced; row 0 keeps what was read.
        for (int row = 1; row <= 3; ++row)
            levels.set(0, row, mapped[row - 1]);
        options->setVariant(QLatin1String(name), 0, QVariant::fromValue(levels));
        caption = mode == kCurvesWhite ? tr("Set Curves White Point") : tr("Set Curves Black Point");
    } else {
        // Points and counts are read, altered and stored together, because a count that disagreed
        // with the points would describe another curve.
        int2Array cx = read("curves_m_cx"), cy = read("curves_m_cy"), cn = read("curves_m_cn");
        greyPoint(cx, cy, cn, mapped);
        for (const char *name : {"curves_m_cx", "curves_m_cy", "curves_m_cn"})
            options->add(options->idFromName(QLatin1String(name), 0), 0);
        options->setVariant(QStringLiteral("curves_m_cx"), 0, QVariant::fromValue(cx));
        options->setVariant(QStringLiteral("curves_m_cy"), 0, QVariant::fromValue(cy));
        options->setVariant(QStringLiteral("curves_m_cn"), 0, QVariant::fromValue(cn));
        caption = tr("Set Curves Gray Point");
    }
    options->setBool(options->idFromName(QStringLiteral("optionchanged"), 0), 0, true, false);
    options->setBool(options->idFromName(QStringLiteral("hasSettings"), 0), 0, true, false);
    // Switches the curves on with the point, for a layer that had them off.
    options->setBool(QStringLiteral("curveson"), 0, true);
    push(version, partialChange(*layer, options, nullptr), caption);
    return PressOutcome::Changed;
}

// Works in two stages: what it needs from the layer is copied out under the lock, then the region
// is built and pushed without it.
ImageItem::PressOutcome ImageItem::addRegion(QGraphicsSceneMouseEvent *event, int mode)
{
    const AssetPtr<VersionAsset> version = d->version;
    if (version.isNull())
        return PressOutcome::None;
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (settings.isNull())
        return PressOutcome::None;
    const QPointF onSurface = d->regionSurface->mapFromScene(event->scenePos());
    const QPoint at(int(std::lround(onSurface.x())), int(std::lround(onSurface.y())));
    // Carries the layer's id and position past the locked block, after which the layer pointer is
    // no longer used.
    SettingsLayer like;
    int regionCount = 0, circleClones = 0, nextId = 0, nextPos = 0;
    // The layer's brush region a brush press paints into: the current region when it is one,
    // else the latest; kNoRegion when the layer has none.
    int brushId = kNoRegion;
    {
        AutoUser user;
        // Declared after the user, so it is destroyed first: the lock goes before the asset's use
        // ends.
        MMutexLocker locker;
        if (GuiRequestor::block(BaseAssetPtr(settings.get()), user, &locker) != 0)
            return PressOutcome::None;
        Settings *own = settings->settings();
        SettingsLayer *layer = own->layerByID(own->currentLayer());
        if (!layer || !layer->enabled())
            return PressOutcome::Default;
        // Regions need a layer of their own: a sole layer, or a current one whose id is 0 or
        // below, takes none.
        if (own->numLayers() < 2 || layer->layerID() <= 0) {
            update();
            return PressOutcome::Default;
        }
        like.setLayerID(layer->layerID());
        like.setLayerPos(layer->layerPos());
        regionCount = layer->numRegions();
        for (SettingsRegion *region : layer->regionsByID())
            circleClones += region->type() == SettingsRegion::CircleClone;
        // Read under the same lock as the counts, so that id, position and limits describe one
        // state of the layer.
        nextId = layer->nextRegionID();
        nextPos = layer->nextRegionPos();
        int latestPos = -1;
        for (SettingsRegion *region : layer->regionsByID()) {
            if (region->type() != SettingsRegion::Brush)
                continue;
            // The current region wins at once, whatever was noted before it. Otherwise the highest
            // position does: of brush regions at 0 and 3, the one at 3.
            if (region->regionID() == layer->currentRegion()) {
                brushId = region->regionID();
                break;
            }
            if (region->regionPos() > latestPos) {
                latestPos = region->regionPos();
                brushId = region->regionID();
            }
        }
    }
    // The lock is let go before the change is pushed: the command waits on the settings asset
    // again, which must not happen under its data lock.
    const bool cloneLayer = like.layerID() == Settings::kCloneLayerID;
    // A brush press on a layer with a brush region (the one the hover made, its item not there
    // yet) paints into it: a second region would take the strokes and leave the first empty.
    if (mode == kBrush && !cloneLayer && brushId != kNoRegion)
        return beginForwardedStroke(brushId, event) ? PressOutcome::Stroke : PressOutcome::Default;
    // A circle on the clone layer is held only to the circle clone limit, all else to the region
    // limit. Painting into an existing brush region has returned by now, so a full layer can still
    // be painted.
    const bool refused = cloneLayer && mode == kCircle ? circleClones >= kCircleCloneLimit : regionCount >= kRegionLimit;
    if (refused) {
        Prompter::current()->tellCritical(tr("Region Limit"), tr("You've reached the maximum number of regions allowed."));
        return PressOutcome::Refused;
    }

    SettingsRegion *region = nullptr;
    QString caption;
    switch (mode) {
    case kCircle: {
        CircularSettingsRegion *circle = cloneLayer ? new CircularCloneRegion : new CircularSettingsRegion;
        if (!cloneLayer) {
            circle->setRad1(75);
            circle->setRad2(200);
        }
        circle->setPoint(at);
        region = circle;
        caption = tr("Add Circular Region");
        break;
    }
    case kPolygon:
    case kCurve: {
        CShapeRegion *shape = nullptr;
        // The cast to the base lets both arms of the conditional settle on CShapeRegion.
        if (mode == kCurve)
            shape = cloneLayer ? static_cast<CShapeRegion *>(new BezierCloneRegion) : new CBezierRegion;
        else
            shape = cloneLayer ? static_cast<CShapeRegion *>(new PolygonCloneRegion) : new CPolygonRegion;
        shape->setPos(at);
        shape->setFeatherRadius(40);
        // Points are relative to the region's position, so the first one, at the origin, lies on
        // the clicked spot.
        shape->addPoint(QPoint(0, 0), -1);
        region = shape;
        caption = mode == kCurve ? tr("Add Curved Region") : tr("Add Polygonal Region");
        break;
    }
    case kBrush: {
        if (cloneLayer)
            return PressOutcome::Default;
        // Spans the whole image from its origin; the clicked spot enters through the forwarded
        // stroke, not through the position.
        auto *brush = new CBrushRegion(d->imageSize);
        brush->setPos(QPoint(0, 0));
        brush->setFeatherRadius(40);
        region = brush;
        caption = tr("Add Brush Region");
        break;
    }
    default:
        // Leaves before the region, still null here, is used.
        return PressOutcome::Default;
    }
    // Comes before the id, position and name, so nothing it loads can replace them.
    region->loadPrefs();
    region->setRegionID(nextId);
    region->setRegionPos(nextPos);
    // Positions count from 0 and names from 1: the region at position 0 ends in "1".
    region->setName(MString(QStringLiteral("%1 %2").arg(QString(region->genericName())).arg(nextPos + 1)));
    push(version, partialChange(like, nullptr, region), caption);
    settings->closeCurrentHistory();
    update();
    // The press that made a brush region paints its first stroke there.
    if (mode == kBrush)
        beginForwardedStroke(nextId, event);
    // Stays Changed even if the first stroke could not begin, since the region itself has been
    // pushed.
    return PressOutcome::Changed;
}
