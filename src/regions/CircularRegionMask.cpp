// The circular region's mask in pipeline tiles: which tiles it reaches and its radial fall-off.

#include "CircularSettingsRegion.h"

#include "LayerMaskOptions.h"
#include "MAssert.h"
#include "MImage.h"
#include "MImageTile.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "TMTask.h"
#include "TileStack.h"

#include <QPolygonF>
#include <QRect>
#include <QTransform>

#include <cmath>
#include <cstdint>

namespace {

// The disc at one mip level: radii and centre divided by 2^mip, truncating toward zero.
struct LevelDisc {
    int inner;
    int outer;
    QPoint centre;
};

LevelDisc levelDisc(QPoint centre, int inner, int outer, int mip)
{
    // Below 31 the division is exact; beyond, every value truncates to 0.
    const int shift = std::max(0, std::min(mip, 31));
    const qint64 scale = qint64(1) << shift;
    return {int(inner / scale), int(outer / scale), QPoint(int(centre.x() / scale), int(centre.y() / scale))};
}

// The tile with its pads, in the step's coordinates: everything renderAlpha writes.
QRect paddedTileRect(const StackTile &tile, const PipeSettings &pipe)
{
    return QRect(tile.x() - pipe.tilePad(), tile.y() - pipe.tilePad(), pipe.paddedWidth(), pipe.paddedHeight());
}

bool isShift(const QTransform &transform)
{
    return transform.type() <= QTransform::TxTranslate;
}

// Whether the disc of the level, carried by the step's transform, can change a sample of the
// rectangle. Under a shift this is exact; otherwise the rectangle is carried back and the test
// takes its bounds (one pixel more for the rounding), which may say yes for a tile the disc only
// nearly reaches: rendering it then changes nothing.
bool discReaches(const LevelDisc &disc, const QTransform &step, QRect rect)
{
    if (disc.outer <= 0)
        return false;
    QPoint centre = disc.centre;
    if (isShift(step)) {
        centre = step.map(centre);
    } else {
        bool invertible = false;
        const QTransform back = step.inverted(&invertible);
        if (!invertible)
            return false;
        rect = back.map(QPolygonF(QRectF(rect))).boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return Check_Intersect(&rect, &centre, disc.outer);
}

inline qint64 square(qint64 value)
{
    return value * value;
}

} // namespace

bool Check_Intersect(QRect *rect, QPoint *centre, int radius)
{
    rect->translate(-*centre);
    // In 64 bits: coordinates run up to the preference clamp plus the image, whose squares pass
    // the int range.
    const qint64 r2 = square(radius);
    const qint64 left = rect->left(), top = rect->top();
    const qint64 right = left + rect->width() - 1, bottom = top + rect->height() - 1;
    if (right < 0) {
        if (bottom < 0)
            return square(right) + square(bottom) < r2;
        if (top > 0)
            return square(right) + square(top) < r2;
        return -right < radius;
    }
    if (left > 0) {
        if (bottom < 0)
            return square(left) + square(bottom) < r2;
        if (top > 0)
            return square(left) + square(top) < r2;
        return left < radius;
    }
    if (bottom < 0)
        return -bottom < radius;
    if (top > 0)
        return top < radius;
    return true;
}

bool CircularSettingsRegion::alphaInTile(StackTile &tile, SettingsLayer *layer, const PipeSettings &pipe)
{
    if (!enabled())
        return false;
    if (layerMaskOptions(layer).invertRegions)
        return true;
    const LevelDisc disc = levelDisc(m_centre, m_radius1, m_radius2, pipe.mip());
    return discReaches(disc, tile.stack()->transform(tile.step()), paddedTileRect(tile, pipe));
}

bool CircularSettingsRegion::alphaInTile(MImageTileAsset *tile, Settings *settings, int layerId, int, int mip)
{
    if (!enabled() || !tile)
        return false;
    if (settings && layerMaskOptions(settings->layerByID(layerId)).invertRegions)
        return true;
    const LevelDisc disc = levelDisc(m_centre, m_radius1, m_radius2, mip);
    QRect rect(tile->x(), tile->y(), tile->width(), tile->height());
    QPoint centre = disc.centre;
    return Check_Intersect(&rect, &centre, disc.outer);
}

TMReturnStatus CircularSettingsRegion::renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe,
                                                   bool invert, SettingsLayer *layer)
{
    const TMReturnStatus complete(TmTask::Complete, nullptr);
    // Read once: the GUI thread may move the live region meanwhile.
    const LevelDisc disc = levelDisc(m_centre, m_radius1, m_radius2, pipe.mip());
    const QTransform step = tile.stack()->transform(tile.step());
    if (!alpha || !discReaches(disc, step, paddedTileRect(tile, pipe)))
        return complete;

    M_ASSERT(layer != nullptr, "Region must have a Layer.");
    M_ASSERT(layer->options() != nullptr, "Layer must have options.");
    const double opacity = layerMaskOptions(layer).opacity;
    const bool add = (blendMode() == Additive) != invert;

    const bool shift = isShift(step);
    const QTransform back = step.inverted();
    const QPoint centre = shift ? step.map(disc.centre) : disc.centre;
    const int inner = disc.inner, outer = disc.outer;
    const int band = outer - inner;
    const int width = std::min(pipe.paddedWidth(), alpha->paddedWidth());
    const int height = std::min(pipe.paddedHeight(), alpha->paddedHeight());
    const int left = tile.x() - pipe.tilePad(), top = tile.y() - pipe.tilePad();

    for (int r = 0; r < height; ++r) {
        uint16_t *row = alpha->data16() + std::ptrdiff_t(r) * alpha->rowWords();
        const int y = top + r;
        for (int c = 0; c < width; ++c) {
            const int x = left + c;
            qint64 dx, dy;
            if (shift) {
                dx = qint64(x) - centre.x();
                dy = qint64(y) - centre.y();
            } else {
                // Measured in the level's own geometry, so a rotated or scaled step still gets a
                // circle of the region's radii.
                const QPoint source = back.map(QPoint(x, y));
                dx = qint64(source.x()) - centre.x();
                dy = qint64(source.y()) - centre.y();
            }
            // Squares in 64 bits: in 32 they overflow once a side passes 46340 px.
            const float sum = float(dx * dx) + float(dy * dy);
            const double root = std::sqrt(double(sum));
            if (root >= double(outer))
                continue;
            const int distance = int(root);
            const int t = distance - inner;
            float a = 65535.0f;
            if (t > 0 && band != 0) {
                a = (float(band - t) / float(band)) * 65535.0f;
                if (a > 65535.0f)
                    a = 65535.0f;
            }
            uint16_t &sample = row[std::ptrdiff_t(c) * alpha->nextPixel16()];
            if (add) {
                const float value = float(double(a) * opacity);
                if (value > float(sample))
                    sample = uint16_t(value);
            } else {
                const float value = float(double(65535.0f - a) * opacity);
                if (float(sample) > value)
                    sample = uint16_t(value);
            }
        }
    }
    return complete;
}
