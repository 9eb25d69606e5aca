/*
 * Denoises tiles by giving an external noise engine a region around each tile and answering the
 * engine's row requests through callbacks. calculateROI fixes that region for both prerequisites
 * and runLayer, so the tiles a run waits for are the ones it named. runLayer packs the source
 * tiles, the region and the destination into a QZCallerData_tag that comes back with the
 * callbacks: reads gather a row across source tiles, writes keep what falls inside the padded
 * tile. Engine coordinates count from the region's corner, and the tiled callbacks add its offset.
 * The engine source is shared by all runs and guarded by a mutex.
 */
#include "QuietrixFilter.h"

#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "NoiseEngineAsset.h"
#include "NoiseEngineLibrary.h"
#include "NoiseProfileCallbacks.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Prompter.h"
#include "Pipes.h"
#include "Settings.h"
#include "StackTile.h"
#include "StepAssetWait.h"
#include "TileProcessingRect.h"
#include "TMWaitList.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProgressDialog>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Static initialisation registers the filter's maker and hands the engine asset the read, write
// and progress callbacks. The engine gets the tiled pair, which falls back to the plain scanline
// functions when the caller data has no processing rectangle.
const struct QuietrixRegistration {
    QuietrixRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Quietrix"), [](bool) -> PipeFilter * { return new QuietrixFilter; });
        NoiseEngineAsset::setCallbacks(
            {&QuietrixFilter::readTiledScanline, &QuietrixFilter::writeTiledScanline, &quietrixProgressStatus});
    }
} s_quietrixRegistration;

constexpr int kQuietrixGroup = 0;

// Beyond the tile's padding the engine sees this much of the image around it; coarse processing
// reaches further.
constexpr int kQuietrixMargin = 16;
// Both margins are added to the tile padding, so the outermost padding pixels also have real
// neighbours.
constexpr int kQuietrixCoarseMargin = 32;

// Must be held around every use of quietrixEngineSource(), which returns a reference to the shared
// function object. The function-local static is made on first use, so the order of static
// initialisation does not matter.
std::mutex g_quietrixSourceMutex;
QuietrixFilter::EngineSource &quietrixEngineSource()
{
    static QuietrixFilter::EngineSource source = QuietrixFilter::versionEngineSource();
    return source;
}

bool quietrixFlag(const OptionList &options, int id)
{
    // The found flag is dropped, so an absent option gives whatever getBool returns for it. Where
    // absence has to mean off, the callers test contains() first.
    bool found = false;
    return options.getBool(id, kQuietrixGroup, found);
}

float quietrixValue(const OptionList &options, int id)
{
    bool found = false;
    return float(options.getDouble(id, kQuietrixGroup, found));
}

// Once per process: noise reduction was asked for but cannot run.
void tellLibraryMissingOnce()
{
    static std::atomic<bool> told{false};
    // exchange sets the flag and returns its old value in one step, so of several threads arriving
    // together just one goes on to show the message.
    if (told.exchange(true))
        return;
    const QString text = QCoreApplication::translate(
        "QuietrixFilter", "Noise reduction is off: the noise-reduction library is not loaded (%1).")
                             .arg(QStringLiteral("Quietrix library not loaded"));
    qWarning().noquote() << text;
    Prompter::current()->showTransientMessage(text, 10.0);
}

// The layer's own "mqz_enabled": absent counts as off.
bool quietrixEnabled(const OptionList &options)
{
    return options.contains(optionid::mqz_enabled, kQuietrixGroup) && quietrixFlag(options, optionid::mqz_enabled);
}

// A contrast of 0 .. 20 bent towards its default 10: 5 .. 15 at full size, nearer 10 the smaller
// the image, since the engine's contrast acts on a wider area of a reduced image.
float reshapedContrast(float value, float mipFactor)
{
    // Squaring flattens the curve around 10 but loses the sign, which is put back separately. At
    // full size 20 gives 10 + 0.5 x 1 x 10 = 15, 0 gives 5 and 15 gives 11.25; with a mip factor
    // of 2 that last one becomes 10.625.
    const float deviation = (value - 10.0f) * 0.1f;
    const float sign = deviation < 0.0f ? -1.0f : 1.0f;
    return 10.0f + sign * 0.5f * deviation * deviation * 10.0f / mipFactor;
}

float quietrixMipFactor(int mip)
{
    // Levels 0 and 1 both count as full size; from there each level doubles the factor, so level 3
    // gives 4.
    return mip <= 1 ? 1.0f : float(1 << (mip - 1));
}

// Three 16-bit planes of the tile's format, as the step writes them.
bool isQuietrixTileImage(const MImage *image, const PipeSettings &pipe)
{
    const QSize size = pipe.tileSize();
    return image && image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
}

uint16_t *planeRow(const MImage &image, int paddedRow, int plane)
{
    // Row 0 is the first padding row, and the pointer stands at the first padding column, not at
    // the tile's column 0.
    return image.data16() + plane * image.planeWords() + std::ptrdiff_t(paddedRow) * image.rowWords();
}

// Rows of the padded tile that lie outside the region (above or below the image) take the
// nearest row the engine wrote.
void repeatEdgeRows(MImage &image, const QRect &roi, const QRect &tileRect, int pad)
{
    const int firstRow = tileRect.y() - pad;
    const int rows = tileRect.height() + 2 * pad;
    const std::size_t bytes = std::size_t(tileRect.width() + 2 * pad) * 2;
    for (int r = 0; r < rows; ++r) {
        const int y = firstRow + r;
        // For a tile at y = 0 with a pad of 8, row 0 lies at y = -8, clamps to 0 and so copies row
        // 8. Rows inside the region are their own nearest row and are skipped, so no source row is
        // overwritten. Whole padded rows are copied, which fills the corners as well, provided the
        // padding columns were written before.
        const int nearest = std::clamp(y, roi.top(), roi.bottom()) - firstRow;
        if (nearest == r)
            continue;
        for (int plane = 0; plane < 3; ++plane)
            std::memcpy(planeRow(image, r, plane), planeRow(image, nearest, plane), bytes);
    }
}

// The tile of the step before at the tile's place, out of those the run holds.
AssetPtr<StackTile> quietrixTileBefore(const StackTile &tile, const QList<AssetPtr<StackTile>> &tiles)
{
    for (const AssetPtr<StackTile> &before : tiles)
        if (before->x() == tile.x() && before->y() == tile.y())
            return before;
    // A null pointer tells the caller that the region's tiles do not include the tile's own place.
    return {};
}

QZCallerData_tag *callerDataOf(void *callerData)
{
    return static_cast<QZCallerData_tag *>(callerData);
}

// The word of the image at row y, column x of its first plane, by the caller data's addressing.
uint16_t *plainAddress(const MImage &image, bool bufferAddressing, int y, int x)
{
    const int pad = image.pad();
    // With buffer addressing (0, 0) is the first word of the buffer, padding included. Otherwise
    // (0, 0) is the first pixel inside the padding and coordinates start at -pad: with a pad of 8,
    // y = -8 is buffer row 0.
    const int first = bufferAddressing ? 0 : -pad;
    M_ASSERT(image.data16() != nullptr, "The image has no buffer.");
    M_ASSERT(y >= first && y < first + image.paddedHeight() && x >= first && x < first + image.paddedWidth(),
             "Requested scanline is out of bounds.");
    const int row = bufferAddressing ? y : y + pad;
    const int column = bufferAddressing ? x : x + pad;
    return image.data16() + std::ptrdiff_t(row) * image.rowWords() + std::ptrdiff_t(column) * image.nextPixel16();
}

std::ptrdiff_t planeStep(const MImage &image)
{
    // The distance from one channel to the next: a whole plane in a planar image, one word when
    // the channels lie side by side.
    return image.planer() ? image.planeWords() : 1;
}

void readImageRow(const MImage &image, bool bufferAddressing, int y, int leftX, int rightX, _QxPixel *pixels)
{
    M_ASSERT(leftX <= rightX, "Requested scanline is out of bounds.");
    // Called for its bounds check alone. Together with the check of leftX below it covers the
    // whole row before a sample is read.
    plainAddress(image, bufferAddressing, y, rightX);
    const int step = image.nextPixel16();
    const std::ptrdiff_t plane = planeStep(image);
    const uint16_t *at = plainAddress(image, bufferAddressing, y, leftX);
    for (int k = 0; k <= rightX - leftX; ++k, at += step)
        pixels[k] = _QxPixel{at[0], at[plane], at[2 * plane], 0};
}

uint16_t maskBlend(uint16_t old, uint16_t value, uint16_t alpha)
{
    // The two ends are taken apart because the shift divides by 65536, not 65535: full weight on
    // 65535 would come out as 65534. In between, the sum is at most 65535 x 65535 and fits 32
    // bits. Blending 1000 with 3000 at alpha 32768 gives 1999.
    if (alpha == 0)
        return old;
    if (alpha == 65535)
        return value;
    const uint32_t mixed = (uint32_t(old) * uint32_t(65535 - alpha) + uint32_t(value) * uint32_t(alpha)) >> 16;
    return uint16_t(std::min<uint32_t>(mixed, 65535));
}

} // namespace

void QuietrixFilter::setEngineSource(EngineSource source)
{
    std::lock_guard<std::mutex> lock(g_quietrixSourceMutex);
    // Later runs pick up the new source; a run that already copied the old one finishes with it.
    quietrixEngineSource() = std::move(source);
}

QuietrixFilter::EngineSource QuietrixFilter::versionEngineSource()
{
    return [](const ProcessingSettings &settings, const PipeSettings &pipe) {
        auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
        // Without a version the asset is null, which makes runLayer keep the tile's input instead
        // of failing.
        return version ? version->noiseEngineAsset(&settings, pipe.mip()) : AssetPtr<NoiseEngineAsset>();
    };
}

QString QuietrixFilter::name() const
{
    return QStringLiteral("Quietrix");
}

bool QuietrixFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool QuietrixFilter::isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    // The region reaches into neighbouring tiles only when the step runs, so an idle step does not
    // claim a large radius.
    return needsToRun(settings, pipe);
}

bool QuietrixFilter::needsMainLayerCopy() const
{
    // runLayer throws for a layer other than the main one when the tile has no main-layer image.
    return true;
}

bool QuietrixFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &, SettingsLayer *layer) const
{
    // A missing layer or option list is an error, not a quiet no. The library is asked about last,
    // so settings with noise reduction off never bring up the message.
    if (!layer)
        THROW_MERROR(QStringLiteral("Current settings layer is NULL"), MError::eNullLayer);
    const OptionList *options = layer->options();
    if (!options)
        THROW_MERROR(QStringLiteral("Current option list is NULL"), MError::eNullOptionList);
    if (!quietrixEnabled(*options))
        return false;
    // Settings from a preset, a sidecar or another machine may ask for noise reduction where the
    // library is missing. Throwing here would fail the plan of every stack of the version (view,
    // thumbnail, output), so the step stands aside and the user hears of it once.
    if (!NoiseEngineLibrary::loaded()) {
        tellLibraryMissingOnce();
        return false;
    }
    return true;
}

QRect QuietrixFilter::calculateROI(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    int extra = kQuietrixMargin;
    // One layer with the coarse option widens the region for all layers, and a layer's enabled
    // option is not consulted. The region thus depends on the settings and the tile, not on the
    // layer being run, as prerequisites has no single layer to go by.
    for (const SettingsLayer *layer : settings.layersByID())
        if (layer && layer->options() && layer->options()->contains(optionid::mqz_coarse, kQuietrixGroup)
            && quietrixFlag(*layer->options(), optionid::mqz_coarse))
            extra = kQuietrixCoarseMargin;
    const int margin = pipe.tilePad() + extra;
    // Image coordinates with inclusive right and bottom edges. A 256-pixel tile at x = 256 with a
    // pad of 8 and the normal margin spans 232 .. 535, which is 304 columns. A tile at x = 0 is
    // cut to 0 .. 279 if the image is wide enough.
    QRect roi = QRect(QPoint(tile.x(), tile.y()), tile.activeSize()).adjusted(-margin, -margin, margin, margin);
    roi.setLeft(std::max(roi.left(), 0));
    roi.setTop(std::max(roi.top(), 0));
    const QSize image = tile.stack()->size(step());
    roi.setRight(std::min(roi.right(), image.width() - 1));
    roi.setBottom(std::min(roi.bottom(), image.height() - 1));
    return roi;
}

QList<BaseAssetPtr> QuietrixFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                  StackTile &tile) const
{
    QList<BaseAssetPtr> assets = LayerFilter::prerequisites(settings, pipe, tile);
    // runLayer waits for the tiles of this same region, so the two calls must keep using the same
    // rectangle and step.
    for (const AssetPtr<StackTile> &before : tile.stack()->tilesIn(calculateROI(settings, pipe, tile), step() - 1))
        assets.append(BaseAssetPtr(before));
    return assets;
}

_QxQuietrixSettings QuietrixFilter::engineSettings(const OptionList &options, int mip, const QSize &region)
{
    const float mipFactor = quietrixMipFactor(mip);
    _QxQuietrixSettings settings{};
    settings.profilePath = nullptr; // the engine's contexts hold the profile
    settings.lumaStrength = quietrixValue(options, optionid::mqz_lstrength);
    settings.lumaSmoothness = quietrixValue(options, optionid::mqz_lsmooth);
    settings.lumaContrast = reshapedContrast(quietrixValue(options, optionid::mqz_lcontrast), mipFactor);
    settings.chromaStrength = quietrixValue(options, optionid::mqz_cstrength);
    settings.chromaSmoothness = quietrixValue(options, optionid::mqz_csmooth);
    settings.chromaContrast = reshapedContrast(quietrixValue(options, optionid::mqz_ccontrast), mipFactor);
    settings.usmAmount = quietrixValue(options, optionid::mqz_usmamount);
    // The radius is in pixels of the full image.
    settings.usmRadius = quietrixValue(options, optionid::mqz_usmradius) / mipFactor;
    settings.usmSuppressHalos = 1;
    settings.lowFreqFlag = quietrixFlag(options, optionid::mqz_coarse) ? 1 : 0;
    settings.numThreads = 0; // tiles denoise side by side instead
    settings.turbo = quietrixFlag(options, optionid::mqz_turbo) ? 1 : 0;
    // These must be the region's sizes, because the rectangle given to removeNoise and the bounds
    // checks in the read callback use the same region.
    settings.width = region.width();
    settings.height = region.height();
    return settings;
}

void QuietrixFilter::runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                              SettingsLayer *layer) const
{
    const OptionList *options = layer ? layer->options() : nullptr;
    if (!options)
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    if (!quietrixEnabled(*options))
        return;

    const QRect roi = calculateROI(settings, pipe, tile);
    const QList<AssetPtr<StackTile>> tiles = tile.stack()->tilesIn(roi, step() - 1);
    AutoUser user;
    // All source tiles are checked before the engine starts. The read callback steps one word per
    // pixel and one plane per channel without testing the format again, so an image of another
    // layout has to be refused here.
    for (const AssetPtr<StackTile> &before : tiles) {
        // A neighbour still being made reruns this tile once it is there.
        if (!stepwait::awaitAsset(BaseAssetPtr(before), user) || !before->image())
            THROW_MERROR(QStringLiteral("Quietrix is missing a tile around the region"), MError::eNullImage);
        requirePlanarRgb16(before->image());
    }

    const bool mainLayer = layer->layerID() == 0;
    const QRect tileRect(QPoint(tile.x(), tile.y()), tile.activeSize());
    // For the layers above the main one nothing needs copying: alpha blending has not been
    // switched on yet, and the temporary image has not been touched.
    const auto keepInput = [&] {
        // The main layer's run is the tile's only input of this step.
        if (!mainLayer)
            return;
        const AssetPtr<StackTile> before = quietrixTileBefore(tile, tiles);
        if (!before)
            THROW_MERROR(QStringLiteral("Can't copy a NULL image."), MError::eNullImage);
        // A kept tile's image is copied under its wait-list lock, as the layer loop copies it.
        std::lock_guard<TMMutex> lock(*before->waitList()->lock());
        tile.setImage(before->image(), false);
    };
    AssetPtr<NoiseEngineAsset> engine;
    {
        EngineSource source;
        {
            // The function is copied under the mutex but called outside it, so a slow engine
            // lookup does not hold up other tiles or setEngineSource.
            std::lock_guard<std::mutex> lock(g_quietrixSourceMutex);
            source = quietrixEngineSource();
        }
        if (source)
            engine = source(settings, pipe);
    }
    // No engine, or one whose profile cannot be read: the tile keeps its input.
    if (!engine || !stepwait::awaitAsset(BaseAssetPtr(engine), user)) {
        keepInput();
        return;
    }

    _QxQuietrixSettings block = engineSettings(*options, pipe.mip(), roi.size());
    // This object and the caller data live on the stack and the engine gets bare pointers to them,
    // so they are usable only until runLayer returns.
    TileProcessingRect processingRect(tiles, pipe.tileSize(), pipe.tilePad());
    QZCallerData_tag data;
    data.processingRect = &processingRect;
    data.sourceROI = roi;
    data.tileRect = tileRect;
    data.level = pipe.mip();
    data.padSize = pipe.tilePad();

    if (mainLayer) {
        if (!isQuietrixTileImage(tile.image(), pipe)) {
            const QSize size = pipe.tileSize();
            MImage *old = tile.image();
            tile.setImage(new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()), true);
            delete old;
        }
        // Source and destination may be the same image here: as processingRect is set, the
        // engine's reads come from the tiles of the step before, and writing does not change its
        // input.
        data.source = data.destination = tile.image();
    } else {
        // Another layer's result goes into the temporary image, and alpha blending is switched on
        // for the tile. It is switched off again if the engine fails.
        data.source = tile.hasMainLayerImage() ? tile.mainLayerImage() : nullptr;
        data.destination = tile.tempImage();
        tile.setAlphaBlending(true);
    }
    if (!data.source || !data.destination)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    // The write callback addresses three 16-bit planes over the whole padded tile. The main
    // layer's image was just brought into that format, so this test matters for the temporary
    // image.
    if (!isQuietrixTileImage(data.destination, pipe))
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);

    if (engine->removeNoise(&data, &block, _QxRect{0, 0, roi.width(), roi.height()}) != 0) {
        // What the engine left is no result: the tile fails rather than show it.
        tile.setAlphaBlending(false);
        THROW_MERROR(QStringLiteral("Quietrix failed to denoise the tile"), MError::eExternal);
    }
    // Has to follow the engine run, as it copies rows the write callback has filled, including
    // their padding columns.
    repeatEdgeRows(*data.destination, roi, tileRect, pipe.tilePad());
}

void QuietrixFilter::readTiledScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels)
{
    QZCallerData_tag *data = callerDataOf(callerData);
    if (!data)
        return;
    if (!data->processingRect) {
        quietrixReadScanline(callerData, y, leftX, rightX, pixels);
        return;
    }
    const QRect &roi = data->sourceROI;
    M_ASSERT(leftX >= 0 && leftX <= rightX && rightX < roi.width(), "Dimensions are bad.");
    M_ASSERT(y >= 0 && y < roi.height(), "Requested scanline is out of bounds.");
    // y and the column range count from the region's corner, with rightX inclusive; adding the
    // region's offset gives image coordinates.
    const int imageY = y + roi.top();
    const int tileWidth = data->processingRect->tileSize().width();
    AssetPtr<StackTile> current;
    const uint16_t *row = nullptr;
    std::ptrdiff_t plane = 0;
    int tileX = 0;
    int tileEnd = 0;
    const int first = leftX + roi.left();
    for (int k = 0; k <= rightX - leftX; ++k) {
        const int imageX = first + k;
        // Columns rise, so passing the tile's right end is the one reason to look up again. With
        // 256-pixel tiles, a row over image columns 232 .. 535 takes three lookups, at 232, 256
        // and 512.
        if (!row || imageX >= tileEnd) {
            // Only a row that crosses into the next tile looks one up.
            current = data->processingRect->tileAtXY(imageX, imageY);
            M_ASSERT(current, "No tile holds the requested pixel.");
            const MImage *image = current->image();
            M_ASSERT(image != nullptr, "The tile holds no image.");
            tileX = current->x();
            tileEnd = tileX + tileWidth;
            plane = image->planeWords();
            // Points at the tile's column 0, past the padding rows and columns, so imageX - tileX
            // indexes it directly. current keeps the tile referenced while the pointer is in use.
            row = image->data16() + std::ptrdiff_t(imageY - current->y() + image->pad()) * image->rowWords()
                  + image->pad();
        }
        const uint16_t *sample = row + (imageX - tileX);
        pixels[k] = _QxPixel{sample[0], sample[plane], sample[2 * plane], 0};
    }
}

void QuietrixFilter::writeTiledScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels)
{
    QZCallerData_tag *data = callerDataOf(callerData);
    if (!data)
        return;
    if (!data->processingRect) {
        quietrixWriteScanline(callerData, y, leftX, rightX, pixels);
        return;
    }
    const QRect &roi = data->sourceROI;
    const QRect &tileRect = data->tileRect;
    const int pad = data->padSize;
    const QSize tileSize = data->processingRect->tileSize();
    M_ASSERT(tileRect.width() <= tileSize.width() && tileRect.height() <= tileSize.height(),
             "The tile is larger than the tiles of its stack.");
    const int imageY = y + roi.top();
    const int firstRow = tileRect.y() - pad;
    // The engine also writes the margin it was given as context, and those rows are dropped. For a
    // tile at y = 256 with a pad of 8 and a region starting at 232, rows y = 0 .. 15 are ignored
    // and y = 16 becomes padded row 0.
    if (imageY < firstRow || imageY >= tileRect.y() + tileRect.height() + pad)
        return;
    MImage &destination = *data->destination;
    const int paddedRow = imageY - firstRow;
    M_ASSERT(paddedRow < destination.paddedHeight() && destination.pad() == pad, "The destination row is out of bounds.");
    uint16_t *red = planeRow(destination, paddedRow, 0);
    const std::ptrdiff_t plane = destination.planeWords();
    // The records cover image columns first .. last (inclusive). Padding columns outside the
    // image take the edge record, when these records hold that edge.
    const int first = roi.left() + leftX;
    const int last = roi.left() + rightX;
    const int firstColumn = tileRect.x() - pad;
    for (int c = 0; c < tileRect.width() + 2 * pad; ++c) {
        const int imageX = firstColumn + c;
        int k;
        // For a tile at x = 0 with a pad of 8, c = 0 is image column -8 and takes record 0, but
        // only from a call that starts at the region's left edge. Columns these records do not
        // reach are left alone, so a row may arrive in several pieces.
        if (imageX >= first && imageX <= last)
            k = imageX - first;
        else if (imageX < roi.left() && leftX == 0)
            k = 0;
        else if (imageX > roi.right() && rightX == roi.width() - 1)
            k = last - first;
        else
            continue;
        red[c] = pixels[k].r;
        red[c + plane] = pixels[k].g;
        red[c + 2 * plane] = pixels[k].b;
    }
}

void quietrixReadScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels)
{
    QZCallerData_tag *data = callerDataOf(callerData);
    // Without caller data or a source the pixels are left as they were. Coordinates here belong to
    // the image itself, and no region offset is added.
    if (!data || !data->source)
        return;
    readImageRow(*data->source, data->bufferAddressing, y, leftX, rightX, pixels);
}

void quietrixWriteScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels)
{
    QZCallerData_tag *data = callerDataOf(callerData);
    if (!data || !data->destination)
        return;
    MImage &destination = *data->destination;
    const bool buffer = data->bufferAddressing;
    M_ASSERT(leftX <= rightX, "Written scanline is out of bounds.");
    // Checks the right end before anything is written; the call for leftX checks the other end.
    plainAddress(destination, buffer, y, rightX);
    const int step = destination.nextPixel16();
    const std::ptrdiff_t plane = planeStep(destination);
    uint16_t *at = plainAddress(destination, buffer, y, leftX);
    // The mask is used only when source and destination are different images. It mixes the new
    // values with what the destination holds at that moment, so the picture to blend onto must
    // already be there.
    const MImage *mask = data->source != data->destination ? data->mask : nullptr;
    if (!mask) {
        for (int k = 0; k <= rightX - leftX; ++k, at += step) {
            at[0] = pixels[k].r;
            at[plane] = pixels[k].g;
            at[2 * plane] = pixels[k].b;
        }
        return;
    }
    // The mask shares the coordinates but may have its own pad and pixel step, so it is checked
    // and advanced separately.
    plainAddress(*mask, buffer, y, rightX);
    const int maskStep = mask->nextPixel16();
    const uint16_t *weight = plainAddress(*mask, buffer, y, leftX);
    for (int k = 0; k <= rightX - leftX; ++k, at += step, weight += maskStep) {
        const uint16_t alpha = *weight;
        at[0] = maskBlend(at[0], pixels[k].r, alpha);
        at[plane] = maskBlend(at[plane], pixels[k].g, alpha);
        at[2 * plane] = maskBlend(at[2 * plane], pixels[k].b, alpha);
    }
}

int quietrixProgressStatus(void *callerData, const char *, float fraction)
{
    QZCallerData_tag *data = callerDataOf(callerData);
    if (!data)
        return 0;
    // The cancel flag is reported even when there is no progress display; without caller data the
    // answer is 0.
    const int result = data->cancel && *data->cancel ? 1 : 0;
    if (!data->progress)
        return result;
    // A level spans 100 units and smaller images come first: level 4 covers 0 .. 100 and level 1
    // covers 300 .. 400, so level 3 at half way gives 150. A nonzero answer is stored in the
    // cancel flag, if there is one, so later calls return 1 as well.
    if (noiseProgressUpdate(data->progress, int((4 - data->level + fraction) * 100.0f))) {
        if (data->cancel)
            *data->cancel = true;
        return 1;
    }
    return result;
}
