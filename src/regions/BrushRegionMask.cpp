// A brush region's mask in a pipeline tile: the strokes that reach the padded tile are composited
// (eraser strokes removing what the strokes before them painted) over the part of the tile they
// reach, and that coverage is combined into the layer's alpha.

#include "BrushRegion.h"

#include "AlphaCombine.h"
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
    {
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
