/*
 * Runs a pipeline step on a tile layer by layer and mixes the result of each further layer into
 * the tile through a 16-bit coverage image. The tile's alpha state goes from NoAlpha to
 * AlphaAllocated to AlphaRendered: prerequisites() or run(), whichever comes first, allocates the
 * coverage images, and run() renders the regions into them before any layer runs. Waits are
 * thrown, so run() can be left early and entered again; the state and the list of completed
 * regions, both kept on the tile, let it go on from there.
 */
#include "LayerFilter.h"

#include "AlphaBlend.h"
#include "CameraReader.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "SettingsRegion.h"
#include "StepAssetWait.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "TileStack.h"

#include <algorithm>
#include <mutex>

namespace {

// The callback and the mutex that guards it. Readers copy the callback under the lock and call the
// copy after releasing it.
struct RegionDependencySlot {
    std::mutex lock;
    LayerFilter::RegionDependencies dependencies;
};

RegionDependencySlot &regionDependencySlot()
{
    // Never deleted, so a thread still working while the program exits finds a valid mutex.
    static RegionDependencySlot *const s_slot = new RegionDependencySlot;
    return *s_slot;
}

// Hands the pointer back so that the check can stand inside an expression.
SettingsLayer *requireLayer(SettingsLayer *layer)
{
    if (!layer)
        THROW_MERROR(QStringLiteral("Layer is NULL"), MError::eNullLayer);
    return layer;
}

SettingsRegion *requireRegion(SettingsRegion *region)
{
    if (!region)
        THROW_MERROR(QStringLiteral("Region is NULL"), MError::eNullRegion);
    return region;
}

// A further layer that can act: it has options and is enabled.
bool layerActs(const SettingsLayer *layer)
{
    return layer->options() && layer->enabled();
}

// The further layers (not id 0) that can act, in id order; a missing one throws.
QList<SettingsLayer *> actingFurtherLayers(const ProcessingSettings &settings)
{
    QList<SettingsLayer *> layers;
    for (auto it = settings.layersByID().cbegin(); it != settings.layersByID().cend(); ++it)
        if (it.key() != 0 && layerActs(requireLayer(it.value())))
            layers.append(it.value());
    return layers;
}

// An inverted layer applies outside its regions; a plain layer without regions applies everywhere
// and counts as inverted.
bool layerInverted(const SettingsLayer *layer)
{
    bool found = false;
    const bool invert = layer->options()->getBool(optionid::invertRegions, 0, found);
    return invert || layer->regionsByID().isEmpty();
}

bool tileFormatIs(const MImage *image, const PipeSettings &pipe, int channels, bool planar)
{
    // Two bytes per sample; a null image counts as the wrong format, which makes run() allocate
    // one.
    const QSize size = pipe.tileSize();
    return image && image->isFormat(1, size.width(), size.height(), channels, 2, planar, pipe.tilePad());
}

// The kept tile of the step before at the tile's place, waited for: its image is read under its
// wait-list lock and a use.
AssetPtr<StackTile> awaitTileBefore(const StackTile &tile, AutoUser &user)
{
    // The tile's step must be at least 1. The use goes into the caller's AutoUser, so it outlasts
    // this function.
    AssetPtr<StackTile> before = tile.stack()->tileAt(tile.col(), tile.row(), tile.step() - 1);
    stepwait::awaitAsset(BaseAssetPtr(before), user);
    return before;
}

} // namespace

bool LayerFilter::needsMainLayerCopy() const
{
    // While this answers false, needsOriginalImage returns at once and run() makes no copy for the
    // main layer.
    return false;
}

bool LayerFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    // Without a main layer that has options the step does not run, whatever the further layers ask
    // for.
    const SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options())
        return false;
    // Every layer is asked, so that one without options throws whatever its place.
    bool any = false;
    // The call stands to the left of the || so that it is made even when any is already true.
    for (SettingsLayer *layer : settings.layersByID())
        any = needsToRunLayer(settings, pipe, layer) || any;
    return any;
}

QList<BaseAssetPtr> LayerFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                               StackTile &tile) const
{
    QList<BaseAssetPtr> assets;
    // Allocation happens once per tile; run() repeats this test for a tile that arrives there
    // without coverage images. Once the regions are rendered, no layer assets are asked for.
    if (tile.alphaState() == StackTile::NoAlpha) {
        allocateAlphaImages(settings, pipe, tile);
        tile.setAlphaState(StackTile::AlphaAllocated);
    }
    if (tile.alphaState() == StackTile::AlphaAllocated)
        addLayerAssets(settings, pipe, tile, assets);
    return assets;
}

void LayerFilter::addLayerAssets(const ProcessingSettings &settings, const PipeSettings &, StackTile &,
                                 QList<BaseAssetPtr> &) const
{
    // This version adds nothing to the list. It walks the further layers only to throw on a null
    // layer or region before the step runs.
    if (settings.numLayers() <= 1)
        return;
    for (auto it = settings.layersByID().cbegin(); it != settings.layersByID().cend(); ++it) {
        if (it.key() == 0)
            continue;
        for (SettingsRegion *region : requireLayer(it.value())->regionsByID())
            requireRegion(region);
    }
}

// Gives a coverage image only to layers that reach this tile; run() takes a missing image as the
// sign to skip the layer.
void LayerFilter::allocateAlphaImages(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const
{
    if (settings.numLayers() <= 1)
        return;
    const QSize size = pipe.tileSize();
    for (SettingsLayer *layer : actingFurtherLayers(settings)) {
        const bool inverted = layerInverted(layer);
        bool found = false;
        double opacity = 1.0;
        // A layer without the option is fully opaque.
        if (layer->options()->contains(optionid::layerOpacity, 0))
            opacity = layer->options()->getDouble(optionid::layerOpacity, 0, found);
        // An opacity outside 0 .. 1 (or not a number) would wrap the coverage.
        if (!(opacity >= 0.0))
            opacity = 0.0;
        // The negated test above also catches a value that is not a number, since every comparison
        // with it is false. With 1.7 cut to 1 here, the fill cannot exceed 65535.
        opacity = std::min(opacity, 1.0);
        const auto allocate = [&] {
            // Called for each region with alpha in the tile; the first call allocates and later
            // ones find the image.
            if (tile.alphaImage(layer->layerPos()))
                return;
            auto *alpha = new MImage(1, size.width(), size.height(), 1, 2, false, pipe.tilePad());
            // An inverted layer starts covered and a plain one starts empty: at opacity 0.5 the
            // fill is 32767 for the first and 0 for the second.
            const uint16_t fill = inverted ? uint16_t(65535.0 * opacity) : 0;
            std::fill(alpha->data16(), alpha->data16() + alpha->totalBytes() / 2, fill);
            tile.setAlphaImage(layer->layerPos(), alpha);
            if (tile.alphaImage(layer->layerPos()) != alpha)
                delete alpha; // a position outside the tile's slots
        };
        // No region could ask for the image here, yet the layer covers every tile.
        if (layer->regionsByID().isEmpty())
            allocate();
        for (SettingsRegion *region : layer->regionsByID())
            if (requireRegion(region)->alphaInTile(tile, layer, pipe))
                allocate();
    }
}

// Can be entered again after a throw: regions already listed on the tile are skipped, so a run
// stopped in the third region does not render the first two into the same image again.
void LayerFilter::renderAlphaImages(const ProcessingSettings &settings, const PipeSettings &pipe,
                                    StackTile &tile) const
{
    if (settings.numLayers() < 2)
        return;
    RegionDependencies dependencies;
    {
        // Copied out so that the lock is not held while the callback or the rendering runs.
        RegionDependencySlot &slot = regionDependencySlot();
        std::lock_guard<std::mutex> lock(slot.lock);
        dependencies = slot.dependencies;
    }
    for (SettingsLayer *layer : actingFurtherLayers(settings)) {
        const bool inverted = layerInverted(layer);
        for (SettingsRegion *region : layer->regionsByPos()) {
            requireRegion(region);
            const QPair<int, int> done(layer->layerID(), region->regionPos());
            if (!region->alphaInTile(tile, layer, pipe) || tile.completedRegions().contains(done))
                continue;
            MImage *alpha = tile.alphaImage(layer->layerPos());
            if (!alpha) {
                // The settings changed since the allocation: allocate again on the next run.
                qDebug() << "Layer alpha image shouldn't be NULL.";
                // Going back to NoAlpha makes the next run allocate again; images that exist are
                // kept, because the allocation skips them.
                tile.setAlphaState(StackTile::NoAlpha);
                throw TMReturnStatus(TmTask::Requeue, nullptr);
            }
            // The uses are held by the tile, not by this call, so they are still there when an
            // unfinished status is thrown below. They are cleared only when the region is
            // complete.
            if (dependencies)
                for (const BaseAssetPtr &asset : dependencies(region, pipe.version()))
                    tile.regionUser().use(asset);
            const TMReturnStatus status = region->renderAlpha(tile, alpha, pipe, inverted, layer);
            // Thrown before the region is listed as completed, so the next run calls renderAlpha
            // for it again.
            if (status.action() != TmTask::Complete)
                throw status;
            tile.regionUser().clear();
            tile.completedRegions().append(done);
        }
    }
}

// The copy is wanted only when an enabled further layer has coverage in this tile; otherwise no
// layer would be there to read it.
bool LayerFilter::needsOriginalImage(const ProcessingSettings &settings, const StackTile &tile) const
{
    if (!needsMainLayerCopy())
        return false;
    for (SettingsLayer *layer : settings.layersByID()) {
        requireLayer(layer);
        if (layer->layerPos() >= 1 && tile.alphaImage(layer->layerPos()) && layer->enabled())
            return true;
    }
    return false;
}

void LayerFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    // The tile's image must be three planar 16-bit channels of the tile size with its padding;
    // anything else is replaced, and its samples are not carried over.
    if (!tileFormatIs(tile.image(), pipe, 3, true)) {
        // The layers fill it: the main layer's run, or the copy from the step before.
        const QSize size = pipe.tileSize();
        MImage *old = tile.image();
        tile.setImage(new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()), true);
        // Deleted last, so that the tile does not point to a freed image in between.
        delete old;
    }

    const QList<BaseAssetPtr> prerequisites = tile.prerequisites();
    // One AutoUser takes the version, the prerequisites and, if needed, the tile before. It lives
    // until run() returns or throws. All these waits come before the coverage work, so a wait here
    // leaves the alpha state untouched.
    AutoUser user;
    stepwait::awaitAsset(pipe.version(), user);
    for (const BaseAssetPtr &asset : prerequisites)
        stepwait::awaitAsset(asset, user);

    if (tile.alphaState() == StackTile::NoAlpha) {
        allocateAlphaImages(settings, pipe, tile);
        tile.setAlphaState(StackTile::AlphaAllocated);
    }
    // The state moves on only when renderAlphaImages returns. A throw from it leaves
    // AlphaAllocated, or NoAlpha when an image was missing, and the next run starts from that.
    if (tile.alphaState() == StackTile::AlphaAllocated) {
        renderAlphaImages(settings, pipe, tile);
        tile.setAlphaState(StackTile::AlphaRendered);
    }

    const bool largeRadius = isLargeRadius(settings, pipe);
    // This has to happen before any layer runs, because the layers change the tile's image. For a
    // large radius the untouched samples are in the kept tile of the step before; otherwise they
    // are in the tile's own image.
    if (needsOriginalImage(settings, tile)) {
        if (largeRadius) {
            const AssetPtr<StackTile> before = awaitTileBefore(tile, user);
            std::lock_guard<TMMutex> lock(*before->waitList()->lock());
            M_ASSERT(before->image() != nullptr, "Can't copy a NULL image.");
            tile.copyIntoMainLayerImage(before->image());
        } else {
            M_ASSERT(tile.image() != nullptr, "Can't copy a NULL image.");
            tile.copyIntoMainLayerImage(tile.image());
        }
    }

    SettingsLayer *main = settings.mainLayer();
    // When the main layer does run, it fills the image itself, so the tile before is brought in
    // only when it does not.
    if (largeRadius && !(main && needsToRunLayer(settings, pipe, main))) {
        // A large-radius step starts the tile's run, so its input is the kept tile before it.
        const AssetPtr<StackTile> before = awaitTileBefore(tile, user);
        std::lock_guard<TMMutex> lock(*before->waitList()->lock());
        if (!before->image())
            THROW_MERROR(QStringLiteral("Can't copy a NULL image."), MError::eNullImage);
        tile.setImage(before->image(), false);
    }

    // Each further layer is mixed into the result of the layers before it, so the order of the ids
    // shows in the picture.
    for (auto it = settings.layersByID().cbegin(); it != settings.layersByID().cend(); ++it) {
        SettingsLayer *layer = requireLayer(it.value());
        const int position = layer->layerPos();
        // The main layer needs no coverage image. Any other position without one does not reach
        // this tile.
        if (position >= 1 && (!tile.alphaImage(position) || !layer->enabled()))
            continue;
        if (!needsToRunLayer(settings, pipe, layer))
            continue;
        // Reset for each layer, so that a request to blend made during one runLayer call does not
        // carry over to the next layer.
        tile.setAlphaBlending(false);
        runLayer(settings, pipe, tile, layer);
        if (it.key() != 0 && tile.alphaImage(position) && tile.doAlphaBlending())
            blendImagesWithAlpha(tile.image(), tile.tempImage(), tile.alphaImage(position));
    }
}

namespace {

// The step between planes of an image, in samples.
std::ptrdiff_t planeStep(const MImage &image)
{
    // In an interleaved image the next channel is simply the next sample.
    return image.planer() ? image.planeWords() : 1;
}

// Checks the three images of a blend and answers the destination's padded size.
QSize blendArea(const MImage *destination, const MImage *layer, const MImage *alpha)
{
    if (!destination || !layer || !alpha || destination->isNull() || layer->isNull() || alpha->isNull())
        THROW_MERROR(QStringLiteral("NULL image"), MError::eNullImage);
    // The padding is blended along with the tile. The layer and alpha images may be larger than
    // the destination but not smaller, since rows and columns are walked by the destination's
    // size.
    const int width = destination->paddedWidth();
    const int height = destination->paddedHeight();
    if (layer->paddedWidth() < width || layer->paddedHeight() < height || alpha->paddedWidth() < width
        || alpha->paddedHeight() < height || destination->numChannels() < 3 || layer->numChannels() < 3
        || destination->bytesPerChannel() != 2 || layer->bytesPerChannel() != 2 || alpha->bytesPerChannel() != 2)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    return QSize(width, height);
}

// One row of one plane; steps are the images' pixel steps.
void blendRowScalar(uint16_t *d, int dp, const uint16_t *s, int sp, const uint16_t *a, int ap, int from, int width)
{
    // Starts at from, so it can finish a row that the vector loop began. For d 1000, s 3000 and a
    // coverage of 32768 the sample becomes 2000.
    for (int x = from; x < width; ++x)
        if (const uint16_t w = a[x * ap])
            d[x * dp] = blendExact(d[x * dp], s[x * sp], w);
}

void blendImages(MImage *destination, const MImage *layer, const MImage *alpha, bool simd)
{
    const QSize area = blendArea(destination, layer, alpha);
    const int dp = destination->nextPixel16(), sp = layer->nextPixel16(), ap = alpha->nextPixel16();
    // Eight pixels a step only where all three images hold their samples side by side.
    const bool vectors = simd && dp == 1 && sp == 1 && ap == 1;
    for (int y = 0; y < area.height(); ++y) {
        // One coverage row serves all three channels of the same image row.
        const uint16_t *a = alpha->data16() + std::ptrdiff_t(y) * alpha->rowWords();
        for (int c = 0; c < 3; ++c) {
            uint16_t *d = destination->data16() + c * planeStep(*destination) + std::ptrdiff_t(y) * destination->rowWords();
            const uint16_t *s = layer->data16() + c * planeStep(*layer) + std::ptrdiff_t(y) * layer->rowWords();
            // Carried from the vector loop into the scalar one: at width 20 the vectors cover 0 to
            // 15 and the scalar loop 16 to 19. Without vectors the scalar loop does the whole row.
            int x = 0;
            if (vectors) {
                for (; x + 8 <= area.width(); x += 8) {
                    // Unaligned loads and stores, so neither row starts nor strides need to be
                    // multiples of 16 bytes.
                    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
                    // Alpha 0 keeps the destination anyway; skipping spares the work outside regions.
                    if (_mm_movemask_epi8(_mm_cmpeq_epi16(w, _mm_setzero_si128())) == 0xFFFF)
                        continue;
                    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x));
                    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), blendExact8(dv, sv, w));
                }
            }
            blendRowScalar(d, dp, s, sp, a, ap, x, area.width());
        }
    }
}

} // namespace

// Changes the destination in place, one sample at a time.
void LayerFilter::doAlphaBlending(MImage *destination, const MImage *layer, const MImage *alpha)
{
    blendImages(destination, layer, alpha, false);
}

// Gives the same samples as the scalar form, and falls back to it for images whose samples are not
// side by side.
void LayerFilter::doAlphaBlendingSIMD(MImage *destination, const MImage *layer, const MImage *alpha)
{
    blendImages(destination, layer, alpha, true);
}

void LayerFilter::blendImagesWithAlpha(MImage *destination, const MImage *layer, const MImage *alpha)
{
    // The detected level changes only the speed, because both paths round alike.
    blendImages(destination, layer, alpha, CameraReader::m_snSIMDVersion >= 2);
}

void LayerFilter::setRegionDependencies(RegionDependencies dependencies)
{
    RegionDependencySlot &slot = regionDependencySlot();
    // A renderAlphaImages call already under way keeps the copy it took; the new callback counts
    // from the next one on.
    std::lock_guard<std::mutex> lock(slot.lock);
    slot.dependencies = std::move(dependencies);
}

// Answers an empty list while no callback is set.
QList<BaseAssetPtr> LayerFilter::regionDependencies(SettingsRegion *region, const BaseAssetPtr &version)
{
    RegionDependencies dependencies;
    {
        RegionDependencySlot &slot = regionDependencySlot();
        std::lock_guard<std::mutex> lock(slot.lock);
        dependencies = slot.dependencies;
    }
    return dependencies ? dependencies(region, version) : QList<BaseAssetPtr>();
}

// For code that steps through each plane one sample at a time: a null or empty image is refused as
// well as an interleaved one.
void requirePlanarRgb16(const MImage *image)
{
    if (image && !image->isNull() && image->numChannels() == 3 && image->bytesPerChannel() == 2 && image->planer()
        && image->nextPixel16() == 1)
        return;
    THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
}
