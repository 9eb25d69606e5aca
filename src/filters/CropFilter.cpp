/*
 * Turns the main layer's crop options into one whole-pixel rectangle at the pipe's mip level and
 * copies that part of the previous step's image to the origin. Size, transform, tile requests and
 * the copy itself all derive from cropRect, so they agree as long as each is given the same input
 * size.
 */
#include "CropFilter.h"

#include "GeometryTiles.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "TileStack.h"

#include <algorithm>
#include <cmath>

namespace {

// The constructor of this static object registers the maker during static initialisation, with no
// explicit call.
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
    return options && geometrytiles::boolOption(*options, optionid::cropon, false);
}

// Halves round upwards.
double roundHalfUp(double value)
{
    // Unlike std::round, this takes -2.5 to -2, not -3.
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

bool CropFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

QRectF CropFilter::cropRect(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const
{
    const QRectF whole(0, 0, input.width(), input.height());
    // An empty input must leave here: the fit below divides by its size, and the final clamps need
    // an upper bound no smaller than the lower.
    if (!cropOn(settings, pipe) || input.isEmpty())
        return whole;
    // cropOn has already found this pointer non-null.
    const OptionList &options = *geometrytiles::mainOptions(settings);
    using namespace geometrytiles;
    // Placement is worked out at full resolution, so the options mean the same at every mip level:
    // at mip 2, an input 1000 wide counts as 4000.
    const double m = std::ldexp(1.0, pipe.mip());
    const double fullWidth = input.width() * m;
    const double fullHeight = input.height() * m;
    const int style = intOption(options, optionid::cropstyle, 0);
    const double left = doubleOption(options, optionid::cropleft, -1);
    const double top = doubleOption(options, optionid::croptop, -1);
    const double width = doubleOption(options, optionid::cropwidth, 3);
    const double height = doubleOption(options, optionid::cropheight, 2);
    double perUnit = doubleOption(options, optionid::cropdpi, -1);
    // In style 0 width and height are in units of perUnit pixels. A negative value is replaced by
    // one that makes the longer side the given fraction of the image: 3 x 2 at fraction 1 in 6000
    // x 4000 gives 2000 per unit.
    if (perUnit < 0 && style == 0 && width != 0 && height != 0) {
        const double percent = doubleOption(options, optionid::croppercent, 1);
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
    // Only both at -1 mean centred. Otherwise they are fractions of the full size, and a lone -1
    // ends at edge 0 through the shifts below.
    if (left == -1 && top == -1) {
        r.moveCenter(QPointF(fullWidth * 0.5, fullHeight * 0.5));
    } else {
        r.moveTop(fullHeight * top);
        r.moveLeft(fullWidth * left);
    }
    // Shrinking by the larger ratio keeps the proportions: 9000 x 3000 in 6000 x 4000 becomes 6000
    // x 2000. It must precede the shifts, which can't bring an oversized rectangle inside.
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
    // Position and size round separately and could overshoot together: left 10.5 and width 89.5 in
    // 100 give 11 and 90, so the width is cut to 89. At least one pixel remains.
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
    const QSize source = tile.stack()->size(step() - 1);
    // The inverse leads from output back to input: with the crop at (100, 50), output pixel (0, 0)
    // reads input (100, 50).
    const QRect needed = transform(settings, pipe, source).inverted().mapRect(geometrytiles::paddedRect(tile, pipe));
    return geometrytiles::sourceTiles(tile, step() - 1, needed);
}

void CropFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    // The edges are already whole numbers, so toRect loses nothing.
    const QRect crop = cropRect(settings, pipe, tile.stack()->size(step() - 1)).toRect();
    // Source samples as far as the padding beyond the crop, zeros further out.
    const int pad = pipe.tilePad();
    geometrytiles::copyShifted(tile, pipe, step() - 1, crop.topLeft(), crop.adjusted(-pad, -pad, pad, pad));
}
