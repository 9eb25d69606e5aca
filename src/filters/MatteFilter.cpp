/*
 * Surrounds the image with a black border whose width follows one option, or crops it when the
 * option is negative. borderFor turns the option into a growth and an offset for the pipe's mip
 * level, and the size, the transform, the tiles requested and the copy all derive from it. They
 * agree only as long as each passes it the same input size, because the size decides whether the
 * border is dropped.
 */
#include "MatteFilter.h"

#include "GeometryTiles.h"
#include "MError.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "Settings.h"
#include "TileStack.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLargestSide = 65535;

// The constructor of this static object registers the maker during static initialisation, so no
// other code here has to call it.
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
    // Only NaN differs from itself; it would pass through the clamp, and converting it to int is
    // undefined.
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
    const double amount = matteOptions(settings).getDouble(optionid::exposureval, 0, found);
    Border border;
    if (!found)
        return border;
    // Growth and offset are truncated and shifted separately, so the sides can differ by a pixel:
    // an amount of 0.03125 at mip 2 gives a growth of 12 >> 2 = 3 and an offset of 6 >> 2 = 1,
    // leaving 1 pixel before the image and 2 after it.
    border.growth = truncated(400 * amount) >> pipe.mip();
    border.offset = truncated(200 * amount) >> pipe.mip();
    // The sum is made in 64 bits because growth may lie at the end of the int range.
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
    // An amount of 0.001 still runs the step, though its border truncates to nothing and the
    // result is a plain copy.
    return options.contains(optionid::exposureval, 0) && options.getDouble(optionid::exposureval, 0, found) != 0;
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
    // The limits are checked against the size of the step before, as in run; this tile's own step
    // already includes the growth.
    const Border border = borderFor(settings, pipe, tile.stack()->size(step() - 1));
    // Output pixel x comes from input pixel x - offset, so the padded rectangle moves back by the
    // offset to find the input tiles that run will read.
    const QRect needed = geometrytiles::paddedRect(tile, pipe).translated(-border.offset, -border.offset);
    return geometrytiles::sourceTiles(tile, step() - 1, needed);
}

void MatteFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    const QSize source = tile.stack()->size(step() - 1);
    // With an offset of 25, output column 25 reads input column 0, and columns 0 to 24 fall
    // outside the source rectangle and become border.
    const int offset = borderFor(settings, pipe, source).offset;
    // The input's samples, black around them.
    geometrytiles::copyShifted(tile, pipe, step() - 1, QPoint(-offset, -offset), QRect(QPoint(0, 0), source));
}
