// A brush region's mask in a pipeline tile: the strokes that reach the padded tile are composited
// (eraser strokes removing what the strokes before them painted) over the part of the tile they
// reach, and that coverage is combined into the layer's alpha. The strokes' coverage comes from
// their cells (BrushStrokeCells), only those under the tile. Under a whole-pixel shift the cells
// are composited at their places; under any other step each sample is read bilinearly through the
// inverted step at the sample's own place, so a sample never depends on the tile it falls in.

#include "BrushRegion.h"

#include "CombineAlpha.h"
#include "BrushStroke.h"
#include "LayerMaskOptions.h"
#include "MAssert.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "QImageTile.h"
#include "Settings.h"
#include "StackTile.h"
#include "TMTask.h"
#include "TileStack.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// x / 255 rounded, as the raster engine's byte multiply rounds.
inline uint32_t divideBy255(uint32_t x)
{
    return (x + (x >> 8) + 0x80u) >> 8;
}

// One coverage sample s laid over the composite's: source-over for a normal stroke,
// destination-out for an eraser, in the raster engine's arithmetic to the bit (a test compares
// the two), without its conversions through ARGB for every span, which cost most of the time of
// a tile with many strokes.
inline void compositeSample(uchar &target, uint32_t s, bool eraser)
{
    if (s == 0)
        return;
    const uint32_t kept = divideBy255(uint32_t(target) * (255u - s));
    target = uchar(eraser ? kept : (s == 255 ? 255u : s + kept));
}

// A piece of a stroke's coverage at an integer place in the composite, whose top-left lies at
// origin.
void composite(QImage &coverage, QPoint origin, const QImage &stroke, QPoint at, bool eraser)
{
    const QRect overlap = QRect(at, stroke.size()) & QRect(origin, coverage.size());
    if (overlap.isEmpty())
        return;
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        const uchar *source = stroke.constScanLine(y - at.y()) + (overlap.left() - at.x());
        uchar *target = coverage.scanLine(y - origin.y()) + (overlap.left() - origin.x());
        for (int i = 0; i < overlap.width(); ++i)
            compositeSample(target[i], source[i], eraser);
    }
}

// A stroke's coverage resampled through the step into the part of the composite it reaches:
// each sample at (x, y) reads the coverage bilinearly at the inverted step's image of (x, y),
// worked out afresh for every sample (not stepped along the row), so that neighbouring tiles
// agree where they meet.
void compositeResampled(QImage &coverage, QPoint origin, CBrushStroke &stroke, const QRect &reach,
                        const QTransform &back, bool eraser)
{
    const QRect bounds = stroke.boundingRect();
    const QRect area = back.mapRect(QRectF(reach)).toAlignedRect().adjusted(-1, -1, 1, 1) & bounds;
    if (area.isEmpty())
        return;
    const QImage source = stroke.coverage(area);
    if (source.isNull())
        return;
    const int width = source.width(), height = source.height();
    const auto at = [&](int i, int j) -> double {
        return i < 0 || j < 0 || i >= width || j >= height ? 0.0 : double(source.constScanLine(j)[i]);
    };
    for (int y = reach.top(); y <= reach.bottom(); ++y) {
        uchar *row = coverage.scanLine(y - origin.y());
        for (int x = reach.left(); x <= reach.right(); ++x) {
            const QPointF place = back.map(QPointF(x, y));
            const double u = place.x() - area.left(), w = place.y() - area.top();
            const double fu = std::floor(u), fw = std::floor(w);
            if (fu < -1 || fw < -1 || fu >= width || fw >= height)
                continue;
            const int i = int(fu), j = int(fw);
            const double fx = u - fu, fy = w - fw;
            const double value = (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy)
                                 + (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
            compositeSample(row[x - origin.x()], uint32_t(std::min(value + 0.5, 255.0)), eraser);
        }
    }
}

} // namespace

bool CBrushRegion::alphaInTile(MImageTileAsset *, Settings *, int, int, int)
{
    return inputMode() != eCreateShape && enabled();
}

bool CBrushRegion::alphaInTile(StackTile &, SettingsLayer *, const PipeSettings &)
{
    return inputMode() != eCreateShape && enabled();
}

QList<BaseAssetPtr> CBrushRegion::dependencies(const AssetPtr<VersionAsset> &)
{
    return {};
}

TMReturnStatus CBrushRegion::renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe, bool invert,
                                         SettingsLayer *layer)
{
    const TMReturnStatus complete(TmTask::Complete, nullptr);
    // Every call for a layer passes the same value: written once, so the workers rendering the
    // layer's other tiles at the same moment only read it.
    if (invertsAlpha() != invert)
        setInvertsAlpha(invert);
    if (!alpha)
        return complete;
    auto *level = dynamic_cast<CBrushRegion *>(getMipShape(std::clamp(pipe.mip(), 0, 30)));
    if (!level)
        return complete;

    const QRect target(tile.x() - pipe.tilePad(), tile.y() - pipe.tilePad(),
                       std::min(pipe.paddedWidth(), alpha->paddedWidth()),
                       std::min(pipe.paddedHeight(), alpha->paddedHeight()));
    const QTransform step = tile.stack()->transform(tile.step());
    // Only the strokes whose mapped rectangles reach the tile, over the union of those
    // rectangles within it.
    QList<std::shared_ptr<CBrushStroke>> kept;
    QRect reached;
    for (const std::shared_ptr<CBrushStroke> &stroke : level->strokes()) {
        const QRect bounds = stroke->boundingRect();
        if (bounds.isEmpty())
            continue;
        const QRect mapped = step.mapRect(QRectF(bounds)).toAlignedRect();
        if (!mapped.intersects(target))
            continue;
        kept.append(stroke);
        reached |= mapped & target;
    }
    if (kept.isEmpty())
        return complete;

    M_ASSERT(layer != nullptr, "Region must have a Layer.");
    M_ASSERT(layer->options() != nullptr, "Layer must have options.");
    const uint32_t opacity = uint32_t(65536.0 * layerMaskOptions(layer).opacity);
    const bool add = (blendMode() == Additive) != invert;

    // Coverage only: the colour never reaches the mask.
    QImage coverage(reached.size(), QImage::Format_Alpha8);
    if (coverage.isNull())
        return complete;
    QImageTile::fastZero(&coverage);
    const bool shift = step.type() <= QTransform::TxTranslate && step.dx() == std::floor(step.dx())
                       && step.dy() == std::floor(step.dy());
    if (shift) {
        const QPoint offset(int(step.dx()), int(step.dy()));
        for (const std::shared_ptr<CBrushStroke> &stroke : kept) {
            const bool eraser = stroke->paintMode() == Eraser;
            stroke->forEachCell(reached.translated(-offset), [&](const QRect &rect, const QImage &pixels) {
                composite(coverage, reached.topLeft(), pixels, rect.topLeft() + offset, eraser);
            });
        }
    } else {
        bool invertible = false;
        const QTransform back = step.inverted(&invertible);
        if (!invertible)
            return complete;
        for (const std::shared_ptr<CBrushStroke> &stroke : kept) {
            const QRect reach = step.mapRect(QRectF(stroke->boundingRect())).toAlignedRect() & reached;
            compositeResampled(coverage, reached.topLeft(), *stroke, reach, back, stroke->paintMode() == Eraser);
        }
    }

    // Full coverage (255) is full effect: a x 257 reaches 65535.
    const int left = reached.x() - target.x(), top = reached.y() - target.y();
    const std::ptrdiff_t next = alpha->nextPixel16();
    for (int k = 0; k < reached.height(); ++k) {
        const uchar *source = coverage.constScanLine(k);
        uint16_t *row = alpha->data16() + std::ptrdiff_t(top + k) * alpha->rowWords() + std::ptrdiff_t(left) * next;
        for (int i = 0; i < reached.width(); ++i)
            combineAlpha(row[std::ptrdiff_t(i) * next], uint32_t(source[i]) * 257u, opacity, add);
    }
    return complete;
}
