/*
 * Blends pixels of the previous step's result into the clone regions of a tile. prerequisites()
 * plans the work by listing source tiles, region assets and the previous tile at the same place;
 * run() takes its sources from that stored list, so a tile not listed there cannot be read. run()
 * first resets the image to the previous step's tile, then passes each enabled region with alpha
 * in the tile to cloneRegion(). Planning and blending both use calculateROI(), which keeps the
 * listed tiles and the pixels read in agreement.
 */
#include "CloneLayerFilter.h"

#include "AlphaBlend.h"
#include "LayerFilter.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "SettingsRegion.h"
#include "StackTile.h"
#include "StepAssetWait.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "TileProcessingRect.h"
#include "TileStack.h"

#include <QDebug>
#include <QTransform>

#include <algorithm>
#include <memory>

namespace {

// Registers the maker while the file's statics are initialised, before any code has to name the
// class.
const struct CloneLayerRegistration {
    CloneLayerRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("CloneLayer"), [](bool) -> PipeFilter * { return new CloneLayerFilter; });
    }
} s_cloneLayerRegistration;

// Drops null assets and keeps the first of equal ones, since regions with nearby sources often
// share tiles.
void appendOnce(QList<BaseAssetPtr> &list, const BaseAssetPtr &asset)
{
    if (asset && !list.contains(asset))
        list.append(asset);
}

// The tile's image in the step's format, made (and the old one deleted) when it has another.
MImage *stepImage(const PipeSettings &pipe, StackTile &tile)
{
    const QSize size = pipe.tileSize();
    MImage *image = tile.image();
    // The old image is deleted only after setImage() has put the new one in place, so the tile is
    // not left pointing at freed memory. A new image gets no pixels here; run() fills it from the
    // previous step.
    if (!image || !image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad())) {
        MImage *previous = image;
        image = new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
        tile.setImage(image, true);
        delete previous;
    }
    image = tile.image();
    if (!image)
        THROW_MERROR(QStringLiteral("Tile image is NULL"), MError::eNullImage);
    return image;
}

} // namespace

QString CloneLayerFilter::name() const
{
    return QStringLiteral("CloneLayer");
}

// A null region gives null too, because dynamic_cast of a null pointer is null.
ICloneRegion *CloneLayerFilter::cloneOfMode(SettingsRegion *region, int mode)
{
    auto *clone = dynamic_cast<ICloneRegion *>(region);
    return clone && int(clone->compositionMode()) == mode ? clone : nullptr;
}

ICloneRegion *CloneLayerFilter::enabledCloneOfMode(SettingsRegion *region, int mode)
{
    return region && region->enabled() ? cloneOfMode(region, mode) : nullptr;
}

// Null entries are passed over here, whereas addDependentTiles() and run() throw for them.
bool CloneLayerFilter::holdsRegionsOfMode(const SettingsLayer &layer, int mode)
{
    if (layer.layerID() != Settings::kCloneLayerID || !layer.enabled() || layer.numRegions() == 0)
        return false;
    for (SettingsRegion *region : layer.regionsByID())
        if (cloneOfMode(region, mode))
            return true;
    return false;
}

SettingsLayer *CloneLayerFilter::layerWithRegionsOfMode(const ProcessingSettings &settings, int mode)
{
    SettingsLayer *layer = settings.layerByID(Settings::kCloneLayerID);
    return layer && holdsRegionsOfMode(*layer, mode) ? layer : nullptr;
}

// With nothing but disabled clone regions the step still runs, and its result is then a plain copy
// of the previous step's tile.
bool CloneLayerFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    return layerWithRegionsOfMode(settings, kCloneMode) != nullptr;
}

bool CloneLayerFilter::isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return needsToRun(settings, pipe);
}

// Without a region this is the destination rectangle, with one the source rectangle of the same
// size. A tile at 256, 0 with active size 256 x 256 and pad 8 gives 248, -8 and 272 x 272; a
// region offset of 100, -40 at mip 1 is halved to 50, -20 and moves the corner to 298, -28.
QRect CloneLayerFilter::calculateROI(const PipeSettings &pipe, StackTile &tile, ICloneRegion *region) const
{
    const int pad = pipe.tilePad();
    const QSize active = tile.activeSize();
    const QRect padded(tile.x() - pad, tile.y() - pad, active.width() + 2 * pad, active.height() + 2 * pad);
    if (!region)
        return padded;
    const double scale = double(1 << pipe.mip());
    const QPoint offset = region->offset();
    // A translation maps an integer rectangle by rounding its corner, keeping its size.
    return QTransform::fromTranslate(offset.x() / scale, offset.y() / scale).mapRect(padded);
}

void CloneLayerFilter::addDependentTiles(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                         QList<BaseAssetPtr> &list) const
{
    if (settings.numLayers() < 2)
        return;
    SettingsLayer *layer = settings.layerByID(Settings::kCloneLayerID);
    if (!layer)
        return;
    const AssetPtr<TileStack> stack = tile.stack();
    for (SettingsRegion *region : layer->regionsByID()) {
        if (!region)
            THROW_MERROR(QStringLiteral("Region is NULL"), MError::eNullRegion);
        ICloneRegion *clone = cloneOfMode(region, kCloneMode);
        // A disabled region still names its sources, so that enabling it finds them kept.
        if (!clone || !region->alphaInTile(tile, layer, pipe))
            continue;
        for (const BaseAssetPtr &asset : LayerFilter::regionDependencies(region, pipe.version()))
            appendOnce(list, asset);
        // Asks for the whole moved rectangle, not just the part under the region's alpha, because
        // the alpha is not rendered until run().
        for (const AssetPtr<StackTile> &source : stack->tilesIn(calculateROI(pipe, tile, clone), step() - 1))
            appendOnce(list, BaseAssetPtr(source.get()));
    }
}

QList<BaseAssetPtr> CloneLayerFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                    StackTile &tile) const
{
    if (!needsToRun(settings, pipe))
        return {};
    QList<BaseAssetPtr> list;
    addDependentTiles(settings, pipe, tile, list);
    // This tile is the starting image of run(), so it is needed even when no region reaches the
    // tile. If a region already listed it, it is not added twice.
    appendOnce(list, BaseAssetPtr(tile.stack()->tileAtXY(tile.x(), tile.y(), step() - 1).get()));
    return list;
}

void CloneLayerFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    M_ASSERT(needsToRun(settings, pipe), "CloneLayerFilter runs only for a clone layer");
    MImage *image = stepImage(pipe, tile);
    SettingsLayer *layer = settings.layerByID(Settings::kCloneLayerID);
    if (!layer)
        THROW_MERROR(QStringLiteral("NULL Layer"), MError::eNullLayer);
    if (!layer->enabled())
        return;

    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    AutoUser user;
    QList<AssetPtr<StackTile>> sources;
    const QList<BaseAssetPtr> prerequisites = tile.prerequisites();
    for (const BaseAssetPtr &asset : prerequisites) {
        // Keep this order: the use is taken first, then the wait list, then validity is tested.
        // The unlock below belongs to the valid case; an asset that is not valid goes to
        // throwWaitWithoutUses() instead.
        user.use(asset);
        TMWaitList *list = asset->waitRedispatch();
        if (!asset->valid())
            stepwait::throwWaitWithoutUses(asset, user);
        list->lock()->unlock();
        // Region assets are waited for like the rest, but only tiles can supply pixels.
        if (auto *source = dynamic_cast<StackTile *>(asset.asset()))
            sources.append(AssetPtr<StackTile>(source));
    }

    // Starting again from the previous step matters for reruns: cloneRegion() may throw a wait
    // after earlier regions were blended, and without this copy those would be blended twice.
    const AssetPtr<StackTile> before = tile.stack()->tileAtXY(tile.x(), tile.y(), step() - 1);
    if (!before || !before->image() || !image->copy(before->image()))
        THROW_MERROR(QStringLiteral("Tile image is NULL"), MError::eNullImage);

    const QSize size = pipe.tileSize();
    TileProcessingRect rect(sources, size, pipe.tilePad());
    // One 16-bit channel with the image's size and padding, so the same row and column address a
    // pixel and its alpha. The regions take turns with this buffer.
    MImage alpha(1, size.width(), size.height(), 1, 2, false, pipe.tilePad());
    for (SettingsRegion *region : layer->regionsByID()) {
        if (!region)
            THROW_MERROR(QStringLiteral("Region is NULL"), MError::eNullRegion);
        if (!enabledCloneOfMode(region, kCloneMode) || !region->alphaInTile(tile, layer, pipe))
            continue;
        // Without this, alpha of the region before would remain wherever renderAlpha() writes
        // nothing.
        alpha.clear(0, 0, 0);
        cloneRegion(pipe, tile, rect, region, &alpha, layer);
    }
}

void CloneLayerFilter::cloneRegion(const PipeSettings &pipe, StackTile &tile, TileProcessingRect &sources,
                                   SettingsRegion *region, MImage *alpha, SettingsLayer *layer) const
{
    M_ASSERT(region, "cloneRegion needs a region");
    ICloneRegion *clone = dynamic_cast<ICloneRegion *>(region);
    M_ASSERT(clone, "cloneRegion needs a clone region");
    // The status is checked before this region changes a pixel, and it is thrown as it is so that
    // the caller sees the wait.
    const TMReturnStatus status = region->renderAlpha(tile, alpha, pipe, false, layer);
    if (status.action() != TmTask::Complete) {
        qDebug() << "Throwing from CloneLayerFilter::cloneRegion - Region asset wasn't ready. :-(";
        throw status;
    }

    const QRect source = calculateROI(pipe, tile, clone);
    const QRect destination = calculateROI(pipe, tile, nullptr);
    const QSize bounds = tile.stack()->size(step() - 1);
    // Positions outside the image repeat its edge: at width 1000, column 1005 reads column 999.
    // The lower limit of 0 keeps the range valid for std::clamp when the size is empty.
    const int maxX = std::max(bounds.width() - 1, 0), maxY = std::max(bounds.height() - 1, 0);
    const int pad = pipe.tilePad();
    const int tileWidth = pipe.tileSize().width();
    MImage *image = tile.image();
    const std::ptrdiff_t planeWords = image->planeWords();
    const int rows = std::min(destination.height(), source.height());
    const int columns = std::min(destination.width(), source.width());
    for (int r = 0; r < rows; ++r) {
        const int sy = std::clamp(source.y() + r, 0, maxY);
        uint16_t *out = image->data16() + std::ptrdiff_t(r) * image->rowWords();
        const uint16_t *a = alpha->data16() + std::ptrdiff_t(r) * alpha->rowWords();
        // Looked up afresh in each row, since the input pointer below addresses a single row of
        // one tile.
        const MImage *from = nullptr;
        const uint16_t *in = nullptr;
        int fromX = 0;
        for (int c = 0; c < columns; ++c) {
            // Besides saving work, this means that a source tile is demanded only where the region
            // shows.
            if (a[c] == 0)
                continue;
            const int sx = std::clamp(source.x() + c, 0, maxX);
            // Searches again only when the column leaves the tile found last: with that tile at
            // 256 and width 256, columns 256 to 511 reuse it and 512 does not.
            if (!from || sx < fromX || sx >= fromX + tileWidth) {
                const AssetPtr<StackTile> found = sources.tileAtXY(sx, sy);
                M_ASSERT(found && found->image(), "a clone source tile is missing");
                from = found->image();
                // The row inside the tile counts its padding: sy 300 in a tile at y 256 with pad 8
                // is row 52.
                fromX = found->x();
                in = from->data16() + std::ptrdiff_t(sy - found->y() + pad) * from->rowWords();
            }
            for (int k = 0; k < 3; ++k) {
                // The target's present value is one side of the blend, so a later region covers an
                // earlier one in proportion to its alpha. Each image is indexed with its own plane
                // stride.
                uint16_t &d = out[k * planeWords + c];
                d = blendExact(d, in[k * from->planeWords() + sx - fromX + pad], a[c]);
            }
        }
    }
}
