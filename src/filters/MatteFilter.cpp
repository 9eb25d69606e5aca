#include "MatteFilter.h"

#include "GeometryTiles.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "Settings.h"
#include "TileMapper.h"
#include "TileStack.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMatteOption = 46;
constexpr int kLargestSide = 65535;

const struct MatteRegistration {
    MatteRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Matte"), [](bool) -> PipeFilter * { return new MatteFilter; });
    }
} s_matteRegistration;

const OptionList &matteOptions(const ProcessingSettings &settings)
{
    const SettingsLayer *main = settings.layerByID(0);
    if (!main)
        THROW_MERROR(QCoreApplication::translate("MatteFilter", "Current settings layer is NULL"), MError::eNullLayer);
    if (!main->options())
        THROW_MERROR(QCoreApplication::translate("MatteFilter", "Current option list is NULL"),
                     MError::eNullOptionList);
    return *main->options();
}

// A product beyond the int range counts as that range's end; it is refused by the size check.
int truncated(double value)
{
    if (!(value == value))
        return 0;
    return int(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

struct Border {
    int growth = 0; // added to each side's length
    int offset = 0; // where the input's origin lands
};

// The border at the pipe's mip level for an input of the size; none when the result would leave
// 1 .. 65535 pixels a side.
Border borderFor(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input)
{
    bool found = false;
    const double amount = matteOptions(settings).getDouble(kMatteOption, 0, found);
    Border border;
    if (!found)
        return border;
    border.growth = truncated(400 * amount) >> pipe.mip();
    border.offset = truncated(200 * amount) >> pipe.mip();
    const qint64 width = qint64(input.width()) + border.growth;
    const qint64 height = qint64(input.height()) + border.growth;
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
        return Border();
    return border;
}

} // namespace

QString MatteFilter::name() const
{
    return QStringLiteral("Matte");
}

bool MatteFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    const OptionList &options = matteOptions(settings);
    bool found = false;
    return options.contains(kMatteOption, 0) && options.getDouble(kMatteOption, 0, found) != 0;
}

bool MatteFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

bool MatteFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QSize MatteFilter::size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const
{
    const Border border = borderFor(settings, pipe, input);
    return QSize(input.width() + border.growth, input.height() + border.growth);
}

QTransform MatteFilter::transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const
{
    const Border border = borderFor(settings, pipe, size);
    return QTransform::fromTranslate(border.offset, border.offset);
}

QList<BaseAssetPtr> MatteFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                               StackTile &tile) const
{
    const AssetPtr<TileStack> stack = tile.stack();
    const Border border = borderFor(settings, pipe, stack->size(step() - 1));
    const int pad = pipe.tilePad();
    const QSize tileSize = pipe.tileSize();
    const QRect padded(tile.x() - pad - border.offset, tile.y() - pad - border.offset,
                       tileSize.width() + 2 * pad, tileSize.height() + 2 * pad);
    QList<BaseAssetPtr> list;
    for (const AssetPtr<StackTile> &sourceTile : stack->tilesIn(padded, step() - 1))
        list << BaseAssetPtr(sourceTile.get());
    return list;
}

void MatteFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    MImage *image = geometrytiles::tileImage(tile, pipe);
    AutoUser user;
    geometrytiles::awaitPrerequisites(tile, user);
    const TileMapper mapper(tile.prerequisites(), pipe.mip());

    const int sourceStep = step() - 1;
    const QSize source = tile.stack()->size(sourceStep);
    const int offset = borderFor(settings, pipe, source).offset;
    const int pad = pipe.tilePad();
    const int tileWidth = pipe.tileSize().width();
    const int tileHeight = pipe.tileSize().height();
    const int width = tileWidth + 2 * pad;
    const int left = tile.x() - pad - offset; // source column of the first padded column
    const std::ptrdiff_t planeWords = image->planeWords();
    for (int row = 0; row < tileHeight + 2 * pad; ++row) {
        quint16 *out = image->data16() + std::ptrdiff_t(row) * image->rowWords();
        for (int k = 0; k < 3; ++k)
            std::fill_n(out + k * planeWords, width, quint16(0));
        const int sy = tile.y() - pad + row - offset;
        if (sy < 0 || sy >= source.height())
            continue;
        const int sourceRow = sy / tileHeight;
        const int oy = sy - sourceRow * tileHeight;
        // The source columns inside the input, in runs of one source tile each.
        int sx = std::max(left, 0);
        const int end = std::min(left + width, source.width());
        while (sx < end) {
            const int sourceCol = sx / tileWidth;
            const int count = std::min(end, (sourceCol + 1) * tileWidth) - sx;
            const MImage *in = mapper.imageAt(sourceCol, sourceRow, sourceStep, -1);
            const quint16 *from = in->data16() + std::ptrdiff_t(oy + in->pad()) * in->rowWords()
                                  + (sx - sourceCol * tileWidth) + in->pad();
            for (int k = 0; k < 3; ++k)
                std::memcpy(out + k * planeWords + (sx - left), from + k * in->planeWords(), std::size_t(count) * 2);
            sx += count;
        }
    }
}
