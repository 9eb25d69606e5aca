// A brush region's mask in a pipeline tile: the strokes that reach the padded tile are composited
// (eraser strokes removing what the strokes before them painted) over the part of the tile they
// reach, and that coverage is combined into the layer's alpha. Under a whole-pixel shift the
// composite is the region's own loop; under any other step the painter resamples the strokes.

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
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// x / 255 rounded, as the raster engine's byte multiply rounds.
inline uint32_t divideBy255(uint32_t x)
{
    return (x + (x >> 8) + 0x80u) >> 8;
}

// A stroke's coverage drawn at an integer place into the composite, whose top-left lies at
// origin: source-over for a normal stroke, destination-out for an eraser. The raster engine's
// arithmetic to the bit (a test compares the two), without its conversions through ARGB for
// every span, which cost most of the time of a tile with many strokes.
void composite(QImage &coverage, QPoint origin, const QImage &stroke, QPoint at, bool eraser)
{
    const QRect overlap = QRect(at, stroke.size()) & QRect(origin, coverage.size());
    if (overlap.isEmpty())
        return;
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        const uchar *source = stroke.constScanLine(y - at.y()) + (overlap.left() - at.x());
        uchar *target = coverage.scanLine(y - origin.y()) + (overlap.left() - origin.x());
        for (int i = 0; i < overlap.width(); ++i) {
            const uint32_t s = source[i];
            if (s == 0)
                continue;
            const uint32_t kept = divideBy255(uint32_t(target[i]) * (255u - s));
            target[i] = uchar(eraser ? kept : (s == 255 ? 255u : s + kept));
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
        for (const std::shared_ptr<CBrushStroke> &stroke : kept)
            composite(coverage, reached.topLeft(), stroke->image(), stroke->boundingRect().topLeft() + offset,
                      stroke->paintMode() == Eraser);
    } else {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.translate(-reached.topLeft());
        painter.setTransform(step, true);
        for (const std::shared_ptr<CBrushStroke> &stroke : kept) {
            painter.setCompositionMode(stroke->paintMode() == Eraser ? QPainter::CompositionMode_DestinationOut
                                                                     : QPainter::CompositionMode_SourceOver);
            painter.drawImage(stroke->boundingRect().topLeft(), stroke->image());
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
