/*
 * Resamples the image of the step before onto square pixels, bilinearly, with the factors the
 * camera reader gives. Everything starts at scaleFactors, which first has the reader set up from
 * EXIF; the decision to run, the output size, the tiles asked for and the resampling all derive
 * from its answer, so they agree with one another. run works backwards: it divides the stretch out
 * of an output position and blends the four source samples around the result. ScaleSource serves
 * those samples from the tiles that prerequisites named, so that list must cover whatever run
 * reads. The filter keeps no state of its own, while the reader is shared between threads and
 * guarded by its lock.
 */
#include "PreScalingFilter.h"

#include "AssetRequestor.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "StepAssetWait.h"
#include "TileMapper.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Constructing this object during static initialisation enters the maker in the registry. The
// maker ignores its bool argument and returns a new filter at each call.
const struct PreScalingRegistration {
    PreScalingRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("PreScalingFilter"),
                                        [](bool) -> PipeFilter * { return new PreScalingFilter; });
    }
} s_preScalingRegistration;

// The source tile of the pixels being read: kept from pixel to pixel while they stay inside it.
class ScaleSource
{
public:
    // Holds a reference to the mapper and later a bare image pointer, but no share in a tile. It
    // must therefore not outlive the mapper and the prerequisite list that run keeps.
    ScaleSource(const TileMapper &tiles, int step) : m_tiles(tiles), m_step(step) {}

    // The sample (x, y) of plane c, inside the image before.
    uint16_t at(int x, int y, int c)
    {
        // A null image means that nothing was fetched yet, so the test comes before holds(). A
        // position outside the current tile's active area replaces the current tile, which also
        // changes what row(), x() and y() refer to.
        if (!m_image || !holds(x, y))
            fetch(x, y);
        return row(y)[std::ptrdiff_t(c) * m_image->planeWords() + (x - m_x)];
    }
    // Row y of the image before in the current tile's plane 0, its padding included, at the
    // tile's column 0.
    const uint16_t *row(int y) const
    {
        return m_image->data16() + std::ptrdiff_t(y - m_y + m_pad) * m_image->rowWords() + m_pad;
    }
    // Whether the tile's padded area holds (x, y), so its padding may be read.
    bool padded(int x, int y) const
    {
        // Needs a fetched tile, so at() must have run before. It measures the full image width and
        // height, not the active size; callers clamp their positions to the image first, so the
        // unused part of an edge tile is not asked for.
        return x >= m_x - m_pad && x < m_x + m_image->width() + m_pad && y >= m_y - m_pad
               && y < m_y + m_image->height() + m_pad;
    }
    const MImage &image() const { return *m_image; }
    int x() const { return m_x; }
    int y() const { return m_y; }

private:
    bool holds(int x, int y) const { return x >= m_x && x < m_x + m_w && y >= m_y && y < m_y + m_h; }
    void fetch(int x, int y)
    {
        const AssetPtr<StackTile> tile = m_tiles.tileAtXY(x, y, m_step, -1);
        MImage *image = tile->image();
        if (!image || image->numChannels() < 3 || image->bytesPerChannel() != 2 || !image->planer()
            || image->nextPixel16() != 1)
            THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
        m_image = image;
        m_x = tile->x();
        m_y = tile->y();
        m_w = tile->activeSize().width();
        m_h = tile->activeSize().height();
        // Padding of rows and columns alike, as tiles have.
        m_pad = std::min(image->pad(), (image->paddedHeight() - image->height()) / 2);
        // row() and padded() use one padding for both directions. An image with fewer padding rows
        // than pad() would be addressed wrongly, so it fails the tile here.
        if (m_pad != image->pad())
            THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    }

    const TileMapper &m_tiles;
    const int m_step;
    const MImage *m_image = nullptr;
    int m_x = 0, m_y = 0, m_w = 0, m_h = 0, m_pad = 0;
};

} // namespace

QString PreScalingFilter::name() const
{
    return QStringLiteral("PreScalingFilter");
}

void PreScalingFilter::validateCameraReader(const PipeSettings &pipe)
{
    auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset());
    if (!asset) {
        qDebug() << "PreScalingFilter::needsToRun() - no camera reader";
        return;
    }
    // Keeps the asset alive through the waits below, as the plain pointer above has no share in
    // it.
    const BaseAssetPtr held = pipe.cameraReader();
    AutoUser user;
    if (!asset->valid())
        M_ASSERT(GuiRequestor::isGuiThread(), "oops, wrong thread");
    asset->waitBlock(user);
    // Every raw tile comes here: once the reader is set up, its geometry is only read.
    if (asset->isSetUp())
        return;
    {
        std::lock_guard<TMMutex> lock(asset->readerLock());
        // No reader: nothing to set up.
        if (!asset->cameraReader())
            return;
    }
    auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
    const AssetPtr<ImageMasterAsset> master = version ? version->imageMaster() : AssetPtr<ImageMasterAsset>();
    const AssetPtr<ExifAsset> exif = master ? master->exifAsset() : AssetPtr<ExifAsset>();
    if (!exif) {
        qDebug() << "PreScalingFilter::needsToRun() - no exif";
        return;
    }
    // The reader's lock was released before this wait and is taken again after it, so other
    // threads can use the reader while the EXIF data is being loaded.
    exif->waitBlock(user);
    std::lock_guard<TMMutex> lock(asset->readerLock());
    // Another thread may have set it up meanwhile; the set-up itself does nothing then.
    if (exif->exifList())
        asset->parseMakerAndSetupFromExif(exif->exifList());
}

QPointF PreScalingFilter::scaleFactors(const PipeSettings &pipe)
{
    validateCameraReader(pipe);
    auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset());
    if (!asset || !asset->valid())
        return QPointF(1.0, 1.0);
    // A factor that is not a number, not positive or absurdly large would make sizes overflow:
    // such a reader's pixels are taken as square.
    const auto usable = [](double factor) {
        // Written as a test for the good range so that a NaN, which fails both comparisons, also
        // ends up as 1. A factor of 0.05 does too, being below 0.0625.
        if (factor >= 1.0 / 16 && factor <= 16.0)
            return factor;
        qDebug() << "PreScalingFilter: scale factor" << factor << "ignored";
        return 1.0;
    };
    // Every plan asks, on the GUI thread too: once the reader is set up, without its lock.
    CameraReaderAsset::SetUpGeometry geometry;
    if (asset->setUpGeometry(geometry))
        return QPointF(usable(geometry.scaleX), usable(geometry.scaleY));
    // Without set-up geometry the factors come from the reader itself, under the lock the set-up
    // also takes, so the two cannot be read from different stages of it.
    std::lock_guard<TMMutex> lock(asset->readerLock());
    const CameraReader *reader = asset->cameraReader();
    if (!reader)
        return QPointF(1.0, 1.0);
    return QPointF(usable(reader->scaleX()), usable(reader->scaleY()));
}

bool PreScalingFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    // May block, since the factors wait for the reader. The exact comparison works for rejected
    // factors because they are replaced by exactly 1.0.
    const QPointF s = scaleFactors(pipe);
    return s.x() != 1.0 || s.y() != 1.0;
}

bool PreScalingFilter::isLargeRadius(const ProcessingSettings &, const PipeSettings &) const
{
    // A stretched tile reads from a different place of the image before, so its source tiles are
    // shared with its neighbours. The answer is constant and does not wait for the reader.
    return true;
}

bool PreScalingFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QTransform PreScalingFilter::stretchTransform(const QSize &size, double sx, double sy)
{
    const int w = size.width(), h = size.height();
    QTransform inner;
    // QTransform applies the operation added last to a point first: subtract floor(w / 2), scale,
    // add half the growth, then add floor(w / 2) back. For an even width the shifts cancel out.
    // For w = 101 and sx = 1.5 the offset is 25.25 + 50 - 75 = 0.25.
    inner.translate((w * sx - w) * 0.5, (h * sy - h) * 0.5);
    inner.scale(sx, sy);
    QTransform result;
    result.translate(w / 2, h / 2);
    result = inner * result;
    result.translate((-w) / 2, (-h) / 2);
    return result;
}

QTransform PreScalingFilter::createTransform(const ProcessingSettings &, const PipeSettings &pipe,
                                             const QSize &size) const
{
    const QPointF s = scaleFactors(pipe);
    return stretchTransform(size, s.x(), s.y());
}

QSize PreScalingFilter::size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const
{
    return createTransform(settings, pipe, input).mapRect(QRect(QPoint(0, 0), input)).size();
}

QList<BaseAssetPtr> PreScalingFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                    StackTile &tile) const
{
    const AssetPtr<TileStack> stack = tile.stack();
    const int pad = pipe.tilePad();
    const QRect area(tile.x() - pad, tile.y() - pad, pipe.paddedWidth(), pipe.paddedHeight());
    // The area includes the padding because run computes that too. With sx = 1.5, an even width, a
    // tile at x = 300 and a pad of 6, the area starts at 294 and maps back to 196. Growing it by 2
    // gives 194 and leaves room for the right and lower bilinear neighbours and for the rounding
    // of the mapped rectangle.
    const QTransform back = createTransform(settings, pipe, stack->size(step() - 1)).inverted();
    QList<BaseAssetPtr> list;
    for (const AssetPtr<StackTile> &before : stack->tilesIn(back.mapRect(area).adjusted(-2, -2, 2, 2), step() - 1))
        list.append(BaseAssetPtr(before));
    return list;
}

void PreScalingFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    const QSize tileSize = pipe.tileSize();
    const int pad = pipe.tilePad();
    MImage *image = tile.image();
    if (!image || !image->isFormat(1, tileSize.width(), tileSize.height(), 3, 2, true, pad)) {
        image = new MImage(1, tileSize.width(), tileSize.height(), 3, 2, true, pad);
        MImage *old = tile.image();
        tile.setImage(image, true);
        delete old;
    }

    const QList<BaseAssetPtr> prerequisites = tile.prerequisites();
    AutoUser user;
    for (const BaseAssetPtr &asset : prerequisites)
        stepwait::awaitAsset(asset, user);

    const QSize before = tile.stack()->size(step() - 1);
    // An empty image would make lastX or lastY -1, and std::clamp requires its lower bound not to
    // exceed the upper one.
    if (before.isEmpty())
        THROW_MERROR(QStringLiteral("The image before the stretch is empty"), StackTile::kFailed);
    // The stretch is a scale and a shift; undone by division, a whole source position stays whole.
    const QTransform stretch = createTransform(settings, pipe, before);
    const TileMapper tiles(prerequisites, pipe.mip());
    ScaleSource source(tiles, step() - 1);
    const int lastX = before.width() - 1, lastY = before.height() - 1;

    // Padding pixels are resampled from their own positions like the others, so they match the
    // pixels a neighbouring tile computes there.
    for (int r = 0; r < image->paddedHeight(); ++r) {
        const int Y = tile.y() - pad + r;
        for (int c = 0; c < image->paddedWidth(); ++c) {
            const int X = tile.x() - pad + c;
            // With sx = 1.5 and no offset, X = 4 gives u = 2.667, so columns 2 and 3 are blended
            // with fx = 0.667. X = -1 gives u = -0.667 and both columns clamp to 0, so the blend
            // returns the edge sample whatever fx is. Clamping is done in double, before the
            // conversion to int.
            const double u = (X - stretch.dx()) / stretch.m11(), v = (Y - stretch.dy()) / stretch.m22();
            // Outside the image before, its nearest edge is read.
            const double fu = std::floor(u), fv = std::floor(v);
            const int i0 = int(std::clamp(fu, 0.0, double(lastX))), i1 = int(std::clamp(fu + 1.0, 0.0, double(lastX)));
            const int j0 = int(std::clamp(fv, 0.0, double(lastY))), j1 = int(std::clamp(fv + 1.0, 0.0, double(lastY)));
            const double fx = u - fu, fy = v - fv;
            uint16_t corner[3][4];
            // Called for its side effect, the returned sample being dropped: it makes the tile
            // holding (i0, j0) current, which padded() and row() below rely on.
            source.at(i0, j0, 0);
            if (source.padded(i1, j1)) {
                // The neighbours lie in the same tile or its padding.
                const MImage &in = source.image();
                const uint16_t *row0 = source.row(j0), *row1 = source.row(j1);
                const int x0 = i0 - source.x(), x1 = i1 - source.x();
                for (int p = 0; p < 3; ++p) {
                    const std::ptrdiff_t plane = std::ptrdiff_t(p) * in.planeWords();
                    corner[p][0] = row0[plane + x0];
                    corner[p][1] = row0[plane + x1];
                    corner[p][2] = row1[plane + x0];
                    corner[p][3] = row1[plane + x1];
                }
            } else {
                for (int p = 0; p < 3; ++p) {
                    corner[p][0] = source.at(i0, j0, p);
                    corner[p][1] = source.at(i1, j0, p);
                    corner[p][2] = source.at(i0, j1, p);
                    corner[p][3] = source.at(i1, j1, p);
                }
            }
            for (int p = 0; p < 3; ++p) {
                // The four weights are not negative and sum to 1, so the result lies between the
                // corner samples and the clamp catches no more than rounding. The fraction is cut
                // off, not rounded: halfway between 100 and 101 gives 100.
                const double value = (1.0 - fy) * ((1.0 - fx) * corner[p][0] + fx * corner[p][1])
                                     + fy * ((1.0 - fx) * corner[p][2] + fx * corner[p][3]);
                image->data16()[std::ptrdiff_t(p) * image->planeWords() + std::ptrdiff_t(r) * image->rowWords() + c] =
                    uint16_t(std::clamp(std::trunc(value), 0.0, 65535.0));
            }
        }
    }
}
