/*
 * Paints marker rectangles into tiles to make the pipeline's geometry visible. createPolygons lays
 * them out in a reference step's image, maps them into this step's coordinates and keeps those
 * that touch the tile; run then tests each pixel of the padded tile against them. Neither method
 * keeps state between calls.
 */
#include "TransformDebugFilter.h"

#include "GeometryTiles.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "TileStack.h"

#include <QRegion>
#include <QTransform>

QString TransformDebugFilter::name() const
{
    return QStringLiteral("TransformDebugFilter");
}

bool TransformDebugFilter::needsToRun(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QList<QPair<QPolygon, QColor>> TransformDebugFilter::createPolygons(const PipeSettings &pipe, StackTile &tile) const
{
    const AssetPtr<TileStack> stack = tile.stack();
    const PipeFilter *mip = stack->pipe().filter(QStringLiteral("Mip"));
    // Without a mip step the rectangles stand in the first step's image.
    const int reference = std::min(mip ? mip->step() + 1 : 0, stack->pipe().count() - 1);
    // The clamp above keeps the index valid when "Mip" is the last step: at step 4 of 5 it gives
    // 4, not 5.
    const QSize size = stack->size(reference);
    const QRect tileRect = geometrytiles::paddedRect(tile, pipe);
    const QTransform transform = stack->transform(step());

    // At mip 2 the scale is 0.25, so a rectangle spans 75 x 25 and the inset is 50.
    const double scale = 1.0 / double(1 << pipe.mip());
    const int inset = 200 >> pipe.mip();
    QPolygon base;
    base << QPoint(0, 0) * scale << QPoint(300, 0) * scale << QPoint(300, 100) * scale << QPoint(0, 100) * scale
         << QPoint(0, 0) * scale;
    // QPolygon's integer bounding box counts both end points, so bw is 301 at mip 0. In an image
    // 4000 wide the right-hand rectangles start at 3499 and end at 3799, leaving 200 pixels
    // beyond.
    const QRect bounds = base.boundingRect();
    const int bw = bounds.width();
    const int bh = bounds.height();
    const QPoint places[5] = {
        QPoint(inset, inset),
        QPoint(size.width() - bw - inset, inset),
        QPoint(inset, size.height() - bh - inset),
        QPoint(size.width() - bw - inset, size.height() - bh - inset),
        QPoint(size.width() / 2 - bw / 2, size.height() / 2 - bh / 2),
    };
    QList<QPair<QPolygon, QColor>> list;
    for (int i = 0; i < 5; ++i) {
        const QPolygon mapped = transform.map(base.translated(places[i]));
        if (QRegion(mapped, Qt::OddEvenFill).intersects(tileRect))
            list.append({mapped, QColor(i < 4 ? Qt::red : Qt::blue)});
    }
    return list;
}

void TransformDebugFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    const QList<QPair<QPolygon, QColor>> polygons = createPolygons(pipe, tile);
    MImage *image = tile.image();
    // The writes below assume 16-bit samples in at least three separate planes; a tile in another
    // format is left as it is.
    if (polygons.isEmpty() || !image || image->bytesPerChannel() != 2 || !image->planer() || image->numChannels() < 3)
        return;
    const int pad = image->pad();
    for (int row = 0; row < image->paddedHeight(); ++row)
        for (int column = 0; column < image->paddedWidth(); ++column) {
            // Column 0 is the left edge of the padding: a tile at x 512 with a pad of 8 starts at
            // image x 504.
            const QPoint point(tile.x() - pad + column, tile.y() - pad + row);
            // The loop does not stop at the first hit, so where rectangles overlap the last in the
            // list shows.
            for (const auto &[polygon, colour] : polygons) {
                if (!polygon.containsPoint(point, Qt::OddEvenFill))
                    continue;
                const std::ptrdiff_t at = std::ptrdiff_t(row) * image->rowWords() + column;
                // Full intensity becomes 255 * 256 = 65280, which still fits 16 bits.
                image->data16()[at] = quint16(colour.red() * 256);
                image->data16()[image->planeWords() + at] = quint16(colour.green() * 256);
                image->data16()[2 * image->planeWords() + at] = quint16(colour.blue() * 256);
            }
        }
}
