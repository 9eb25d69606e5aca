#include "CropFilter.h"

#include "GeometryTiles.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "TileMapper.h"
#include "TileStack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kCropOn = 97;
constexpr int kCropWidth = 100;
constexpr int kCropHeight = 101;
constexpr int kCropLeft = 102;
constexpr int kCropTop = 103;
constexpr int kCropStyle = 104;
constexpr int kCropDpi = 105;
constexpr int kCropPercent = 106;

const struct CropRegistration {
    CropRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Crop"), [](bool) -> PipeFilter * { return new CropFilter; });
    }
} s_cropRegistration;

bool cropOn(const ProcessingSettings &settings, const PipeSettings &pipe)
{
    if (!pipe.crop())
        return false;
    const OptionList *options = geometrytiles::mainOptions(settings);
    return options && geometrytiles::boolOption(*options, kCropOn, false);
}

// Halves round upwards.
double roundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

} // namespace

QString CropFilter::name() const
{
    return QStringLiteral("Crop");
}

bool CropFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return cropOn(settings, pipe);
}

bool CropFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

bool CropFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QRectF CropFilter::cropRect(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const
{
    const QRectF whole(0, 0, input.width(), input.height());
    if (!cropOn(settings, pipe) || input.isEmpty())
        return whole;
    const OptionList &options = *geometrytiles::mainOptions(settings);
    using namespace geometrytiles;
    const double m = std::ldexp(1.0, pipe.mip());
    const double fullWidth = input.width() * m;
    const double fullHeight = input.height() * m;
    const int style = intOption(options, kCropStyle, 0);
    const double left = doubleOption(options, kCropLeft, -1);
    const double top = doubleOption(options, kCropTop, -1);
    const double width = doubleOption(options, kCropWidth, 3);
    const double height = doubleOption(options, kCropHeight, 2);
    double perUnit = doubleOption(options, kCropDpi, -1);
    if (perUnit < 0 && style == 0 && width != 0 && height != 0) {
        const double percent = doubleOption(options, kCropPercent, 1);
        perUnit = width > height ? fullWidth * percent / width : fullHeight * percent / height;
    }

    QRectF r;
    if (style == 0)
        r.setSize(QSizeF(width * perUnit, height * perUnit));
    else
        r.setSize(QSizeF(width, height));
    // Options that give no area (or no number) leave the image whole rather than make an empty
    // or undefined image.
    if (!(r.width() > 0 && r.height() > 0) || !std::isfinite(r.width()) || !std::isfinite(r.height())
        || !std::isfinite(left) || !std::isfinite(top))
        return whole;
    if (left == -1 && top == -1) {
        r.moveCenter(QPointF(fullWidth * 0.5, fullHeight * 0.5));
    } else {
        r.moveTop(fullHeight * top);
        r.moveLeft(fullWidth * left);
    }
    const double fit = std::max(r.width() / fullWidth, r.height() / fullHeight);
    if (fit > 1) {
        r.setHeight(r.height() / fit);
        r.setWidth(r.width() / fit);
    }
    // Back inside, as far as the edge it crossed: a crop reaching the far edge keeps it.
    if (r.top() < 0)
        r.translate(0, -r.top());
    if (r.top() + r.height() > fullHeight)
        r.translate(0, fullHeight - (r.top() + r.height()));
    if (r.left() < 0)
        r.translate(-r.left(), 0);
    if (r.left() + r.width() > fullWidth)
        r.translate(fullWidth - (r.left() + r.width()), 0);

    // At the mip level, whole pixels inside the input.
    const int x = std::clamp(int(roundHalfUp(r.left() / m)), 0, input.width() - 1);
    const int y = std::clamp(int(roundHalfUp(r.top() / m)), 0, input.height() - 1);
    const int w = std::clamp(int(roundHalfUp(r.width() / m)), 1, input.width() - x);
    const int h = std::clamp(int(roundHalfUp(r.height() / m)), 1, input.height() - y);
    return QRectF(x, y, w, h);
}

QSize CropFilter::size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const
{
    if (!pipe.crop())
        return input;
    return cropRect(settings, pipe, input).toRect().size();
}

QTransform CropFilter::transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const
{
    if (!pipe.crop())
        return QTransform();
    const QRectF crop = cropRect(settings, pipe, size);
    return QTransform::fromTranslate(-crop.left(), -crop.top());
}

QList<BaseAssetPtr> CropFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                              StackTile &tile) const
{
    const AssetPtr<TileStack> stack = tile.stack();
    const QSize source = stack->size(step() - 1);
    const int pad = pipe.tilePad();
    const QSize tileSize = pipe.tileSize();
    const QRect padded(tile.x() - pad, tile.y() - pad, tileSize.width() + 2 * pad, tileSize.height() + 2 * pad);
    const QRect needed = transform(settings, pipe, source).inverted().mapRect(padded);
    QList<BaseAssetPtr> list;
    for (const AssetPtr<StackTile> &sourceTile : stack->tilesIn(needed, step() - 1))
        list << BaseAssetPtr(sourceTile.get());
    return list;
}

void CropFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    MImage *image = geometrytiles::tileImage(tile, pipe);
    AutoUser user;
    geometrytiles::awaitPrerequisites(tile, user);
    const TileMapper mapper(tile.prerequisites(), pipe.mip());

    const int sourceStep = step() - 1;
    const QSize source = tile.stack()->size(sourceStep);
    const int pad = pipe.tilePad();
    const int tileWidth = pipe.tileSize().width();
    const int tileHeight = pipe.tileSize().height();
    const int lastCol = (source.width() + tileWidth - 1) / tileWidth - 1;
    const int lastRow = (source.height() + tileHeight - 1) / tileHeight - 1;
    const QRect crop = cropRect(settings, pipe, source).toRect();

    const int width = tileWidth + 2 * pad;
    const int left = tile.x() - pad + crop.left(); // source column of the first padded column
    const std::ptrdiff_t planeWords = image->planeWords();
    for (int row = 0; row < tileHeight + 2 * pad; ++row) {
        quint16 *out = image->data16() + std::ptrdiff_t(row) * image->rowWords();
        const int sy = tile.y() - pad + row + crop.top();
        if (sy < -pad || sy > crop.bottom() + pad) {
            for (int k = 0; k < 3; ++k)
                std::fill_n(out + k * planeWords, width, quint16(0));
            continue;
        }
        const int sourceRow = std::min(sy / tileHeight, lastRow);
        const int oy = sy - sourceRow * tileHeight;
        int column = 0;
        while (column < width) {
            const int sx = left + column;
            if (sx < -pad || sx > crop.right() + pad) {
                for (int k = 0; k < 3; ++k)
                    out[k * planeWords + column] = 0;
                ++column;
                continue;
            }
            // A run of columns from one source tile: up to its last column, or its padding for
            // the last tile column, and no further than the crop's padding.
            const int sourceCol = std::min(sx / tileWidth, lastCol);
            const int tileEnd = sourceCol == lastCol ? crop.right() + pad : (sourceCol + 1) * tileWidth - 1;
            const int runEnd = std::min({tileEnd, crop.right() + pad, left + width - 1});
            const int count = runEnd - sx + 1;
            const MImage *in = mapper.imageAt(sourceCol, sourceRow, sourceStep, -1);
            const int ox = sx - sourceCol * tileWidth;
            const quint16 *from = in->data16() + std::ptrdiff_t(oy + in->pad()) * in->rowWords() + ox + in->pad();
            for (int k = 0; k < 3; ++k)
                std::memcpy(out + k * planeWords + column, from + k * in->planeWords(), std::size_t(count) * 2);
            column += count;
        }
    }
}
