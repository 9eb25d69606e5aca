/*
 * Resamples a tile from the tiles of the step before, applying lens correction, colour plane
 * scaling and rotation together. The options become coefficients and an angle, from which
 * WarpGeometry maps each output position to a source position. That mapping is used twice: the two
 * ROI methods apply it to the tile's outline to estimate which source tiles to wait for, and
 * radialWarp() applies it to every padded pixel. The estimate may miss a tile, in which case the
 * pass asks for it and is queued again.
 */
#include "SpatialDistortionFilter.h"

#include "FreeRotation.h"
#include "GeometryTiles.h"
#include "LensDB.h"
#include "LensRecords.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "TileStack.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// A sample whose radius lies beyond the limit is sent this far out, outside the source.
constexpr double kBeyondLimit = 1000;

// Constructing this object registers the maker as a side effect of static initialisation; nothing
// else here refers to it.
const struct SpatialDistortionRegistration {
    SpatialDistortionRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("SpatialDistortion"),
                                        [](bool) -> PipeFilter * { return new SpatialDistortionFilter; });
    }
} s_spatialDistortionRegistration;

[[noreturn]] void throwNullOptions()
{
    THROW_MERROR(QCoreApplication::translate("SpatialDistortionFilter", "Option list is NULL"),
                 MError::eNullOptionList);
}

bool has(const OptionList &options, int id)
{
    return options.contains(id, 0);
}

// The comparison is exact, so terms that merely lie close to 1 are still resampled plane by plane.
bool isIdentity(const warpCoeff_tag &k)
{
    return k.a == 0 && k.b == 0 && k.c == 0 && k.dRed == 1 && k.dGreen == 1 && k.dBlue == 1;
}

float exactNearZero(float value)
{
    return std::abs(value) < 1e-6f ? 0.0f : value;
}

// The mapping of output positions to source positions for one source frame and angle.
struct WarpGeometry {
    WarpGeometry(const QSize &source, float angle, const warpCoeff_tag &k)
        : width(source.width()), height(source.height()), a(k.a), b(k.b), c(k.c),
          lensOff(k.a == 0 && k.b == 0 && k.c == 0), rotated(angle != 0)
    {
        const double w = width, h = height;
        // The lower bound of 1 keeps the divisions below defined for an empty source.
        const double shorter = std::max(1.0, std::min(w, h));
        const double diagonal = std::sqrt(w * w + h * h);
        // The middle of the pixel positions, so that a turn maps the frame of positions onto
        // itself: about width / 2, a quarter turn read one row past the image into the first
        // output column and never showed row 0.
        cx = float((width - 1) * 0.5);
        cy = float((height - 1) * 0.5);
        // Radius 1 lies at half the shorter side. For a 4000 x 3000 source the scale is 2 / 3000,
        // so an offset of 1500 pixels gives r = 1. The corner, 2500 pixels out, has r = 1.67, and
        // rLimit is twice that, 3.33.
        scale = float(2 / shorter);
        rLimit = float(2 * diagonal / shorter);
        const double theta = std::atan2(h, w);
        const double alpha = angle;
        const double rotatedWidth = diagonal * std::max(std::cos(theta - alpha), std::cos(-theta - alpha));
        const double rotatedHeight =
            diagonal * std::max(std::abs(std::sin(theta - alpha)), std::abs(std::sin(-theta - alpha)));
        // Half of what the rotated frame gains on each axis, negative where it shrinks. A quarter
        // turn of 4000 x 3000 gives a 3000 x 4000 frame, so mx = -500 and my = 500.
        mx = float((rotatedWidth - w) / 2);
        my = float((rotatedHeight - h) / 2);
        // The angle reaches the step in single precision, so a quarter turn's cosine comes out
        // near 4e-8 instead of 0 and a position a hair below its pixel; the exact values keep
        // quarter and half turns whole-pixel moves.
        cosA = exactNearZero(float(std::cos(alpha)));
        sinA = exactNearZero(float(std::sin(alpha)));
        // Once one term is exactly zero the other must be exactly 1 or -1, or its rounding error
        // would scale the positions.
        if (cosA == 0)
            sinA = sinA > 0 ? 1.0f : -1.0f;
        if (sinA == 0)
            cosA = cosA > 0 ? 1.0f : -1.0f;
    }

    // The source position of output (X, Y) for the plane's constant term d.
    void map(int X, int Y, double d, float &px, float &py) const
    {
        // The offset runs from the output position to the centre, which is why the results below
        // are subtracted from cx and cy. Example: a positive quarter turn of 4000 x 3000 has cosA
        // = 0 and sinA = 1. Output (0, 0) gives u = 1499.5 - 0 and v = 1999.5, hence px = 1999.5 -
        // 1999.5 = 0 and py = 1499.5 + 1499.5 = 2999, the source's bottom left pixel.
        const float u = cx - (float(X) - mx);
        const float v = cy - (float(Y) - my);
        double s = d;
        if (!lensOff) {
            const float r = scale * std::sqrt(u * u + v * v);
            // The cubic is not followed beyond the limit, where it could bend back into the
            // picture; such positions land outside and receive the fill value.
            s = r <= rLimit ? ((a * r + b) * r + c) * r + d : kBeyondLimit;
        }
        const float us = float(u * s);
        const float vs = float(v * s);
        if (rotated) {
            px = cx - us * cosA - vs * sinA;
            py = cy + us * sinA - vs * cosA;
        } else {
            px = cx - us;
            py = cy - vs;
        }
    }

    int width, height;
    double a, b, c;
    bool lensOff, rotated;
    float cx, cy, scale, rLimit, mx, my, cosA, sinA;
};

} // namespace

QString SpatialDistortionFilter::name() const
{
    return QStringLiteral("SpatialDistortion");
}

bool SpatialDistortionFilter::isWarpOn(const OptionList *options)
{
    if (!options)
        throwNullOptions();
    using geometrytiles::boolOption;
    using geometrytiles::doubleOption;
    // A switch that is on with all its coefficients at zero counts as off. The chromatic pair is
    // looked at only when the lens part does nothing, so zero lens terms with a non-zero warpcarc
    // still give true.
    bool warp = has(*options, optionid::warpon) && boolOption(*options, optionid::warpon, false);
    if (warp && doubleOption(*options, optionid::warpa, 0) == 0 && doubleOption(*options, optionid::warpb, 0) == 0
        && doubleOption(*options, optionid::warpc, 0) == 0)
        warp = false;
    if (!warp) {
        warp = has(*options, optionid::warpcaon) && boolOption(*options, optionid::warpcaon, false);
        if (warp && doubleOption(*options, optionid::warpcarc, 0) == 0 && doubleOption(*options, optionid::warpcaby, 0) == 0)
            warp = false;
    }
    return warp;
}

double SpatialDistortionFilter::rotateAngleRadians(const OptionList *options)
{
    if (!options)
        throwNullOptions();
    return options->contains(optionid::rotateangle, 0) ? freerotation::angleRadians(options) : 0;
}

QTransform SpatialDistortionFilter::createTransform(double angle, const QSize &size)
{
    // The untransformed case is answered here, so an unrotated image keeps its exact size.
    if (angle == 0)
        return QTransform();
    return freerotation::createTransform(angle, size);
}

warpCoeff_tag SpatialDistortionFilter::coefficients(const OptionList &options, const QSize &source)
{
    using geometrytiles::boolOption;
    using geometrytiles::doubleOption;
    warpCoeff_tag k;
    if (has(options, optionid::warpon) && boolOption(options, optionid::warpon, false)) {
        k.a = doubleOption(options, optionid::warpa, 0);
        k.b = doubleOption(options, optionid::warpb, 0);
        k.c = doubleOption(options, optionid::warpc, 0);
        // This constant makes s(1) = 1, so points at half the shorter side stay where they are
        // before any rescaling. With b = 0.02 and a = c = 0, d is 0.98, and at r = 0.5 the factor
        // is 0.02 x 0.25 + 0.98 = 0.985, a source position slightly nearer the centre.
        k.dRed = k.dGreen = k.dBlue = 1 - (k.a + k.b + k.c);
        if (has(options, optionid::warpresize) && boolOption(options, optionid::warpresize, false))
            LensDB::calcResizeRadius(k, source.width(), source.height());
    }
    // Added after the rescale, which therefore works on three equal plane terms. Green is the
    // reference and has no offset; a warpcarc of 2 adds 0.01 to the red term.
    if (has(options, optionid::warpcaon) && boolOption(options, optionid::warpcaon, false)) {
        k.dRed += 0.005 * doubleOption(options, optionid::warpcarc, 0);
        k.dBlue += 0.005 * doubleOption(options, optionid::warpcaby, 0);
    }
    // Coefficients that are not numbers would map every sample nowhere; they do nothing instead.
    for (const double value : {k.a, k.b, k.c, k.dRed, k.dGreen, k.dBlue})
        if (!std::isfinite(value))
            return warpCoeff_tag();
    return k;
}

bool SpatialDistortionFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    // A missing list means there is nothing to do, and testing it first keeps the two calls from
    // throwing.
    return options && (isWarpOn(options) || rotateAngleRadians(options) != 0);
}

bool SpatialDistortionFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool SpatialDistortionFilter::isLargeRadius(const ProcessingSettings &settings, const PipeSettings &) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    // Rotation alone does not count as a large radius; a lens or chromatic correction does.
    return options && isWarpOn(options);
}

bool SpatialDistortionFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

QTransform SpatialDistortionFilter::transform(const ProcessingSettings &settings, const PipeSettings &,
                                              const QSize &size) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    if (!options)
        return QTransform();
    return createTransform(rotateAngleRadians(options), size);
}

QSize SpatialDistortionFilter::size(const ProcessingSettings &settings, const PipeSettings &pipe,
                                    const QSize &input) const
{
    // Only the rotation enters the transform, so lens correction never changes the image size.
    const QRectF box = transform(settings, pipe, input).mapRect(QRectF(0, 0, input.width(), input.height()));
    return box.size().toSize();
}

QRect SpatialDistortionFilter::rotateROI(const PipeSettings &pipe, StackTile &tile, const OptionList &options) const
{
    // Rotation alone keeps straight edges straight, so the four corners of the padded area bound
    // all its source positions. The right and bottom corners lie one past the last pixel, which
    // widens the region a little.
    const QSize source = tile.stack()->size(step() - 1);
    const WarpGeometry geometry(source, float(rotateAngleRadians(&options)), warpCoeff_tag());
    const int pad = pipe.tilePad();
    const int left = tile.x() - pad;
    const int top = tile.y() - pad;
    const int right = left + pipe.paddedWidth();
    const int bottom = top + pipe.paddedHeight();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const QPoint corner : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)}) {
        float px, py;
        geometry.map(corner.x(), corner.y(), 1.0, px, py);
        // Truncation: a position just left of or above the source rounds into it, which only
        // widens the region.
        const int ix = int(std::clamp(px, -1e9f, 1e9f));
        const int iy = int(std::clamp(py, -1e9f, 1e9f));
        x0 = std::min(x0, ix);
        x1 = std::max(x1, ix);
        y0 = std::min(y0, iy);
        y1 = std::max(y1, iy);
    }
    // A tile in an empty corner of the rotated frame gives an empty rectangle here.
    return QRect(QPoint(x0, y0), QPoint(x1, y1)) & QRect(QPoint(0, 0), source);
}

QRect SpatialDistortionFilter::warpROI(const PipeSettings &pipe, StackTile &tile, const OptionList &options) const
{
    // A cubic bends the tile's edges, so corners alone would not bound the region and the whole
    // outline is mapped instead.
    const QSize source = tile.stack()->size(step() - 1);
    const warpCoeff_tag k = coefficients(options, source);
    // Narrowed to float exactly as run() does, so that the estimate and the pass use the same
    // angle.
    const float angle = float(rotateAngleRadians(&options));
    const QRect padded = geometrytiles::paddedRect(tile, pipe);
    // Nothing is resampled in this case, so source and output positions coincide.
    if (isIdentity(k) && angle == 0)
        return padded;
    const WarpGeometry geometry(source, angle, k);
    // The planes with the largest and the smallest term reach furthest out and least far.
    const double largest = k.dRed > k.dGreen ? std::max(k.dRed, k.dBlue) : std::max(k.dGreen, k.dBlue);
    // For a given pixel the source position moves along a straight line as d changes, so within
    // the radius limit the remaining plane falls between these two extremes and needs no walk of
    // its own.
    const double smallest = k.dRed < k.dGreen ? std::min(k.dRed, k.dBlue) : std::min(k.dGreen, k.dBlue);
    const int L = padded.left(), T = padded.top(), PW = padded.width(), PH = padded.height();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    const auto visit = [&](double d, int X, int Y) {
        float px, py;
        geometry.map(X, Y, d, px, py);
        // The clamp keeps the value within int, since converting an out-of-range float is
        // undefined. Floor matches radialWarp(): -0.5 becomes -1, outside the source.
        const int ix = int(std::floor(std::clamp(px, -1e9f, 1e9f)));
        const int iy = int(std::floor(std::clamp(py, -1e9f, 1e9f)));
        x0 = std::min(x0, ix);
        x1 = std::max(x1, ix);
        y0 = std::min(y0, iy);
        y1 = std::max(y1, iy);
    };
    for (const double d : {largest, smallest}) {
        // The four loops go once round the outline, each starting just after the corner where the
        // previous one ended, so no position is mapped twice. A padded area of 264 x 264 costs 2 x
        // (264 + 264) = 1056 positions per term.
        for (int X = L + 1; X <= L + PW; ++X)
            visit(d, X, T);
        for (int Y = T + 1; Y <= T + PH; ++Y)
            visit(d, L + PW, Y);
        for (int X = L + PW - 1; X >= L; --X)
            visit(d, X, T + PH);
        for (int Y = T + PH - 1; Y >= T; --Y)
            visit(d, L, Y);
        // With equal terms, as without a chromatic correction, the second walk would repeat the
        // first.
        if (largest == smallest)
            break;
    }
    return QRect(QPoint(x0, y0), QPoint(x1, y1)) & QRect(QPoint(0, 0), source);
}

QList<BaseAssetPtr> SpatialDistortionFilter::prerequisites(const ProcessingSettings &settings,
                                                           const PipeSettings &pipe, StackTile &tile) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    if (!options)
        throwNullOptions();
    const QRect region = isWarpOn(options) ? warpROI(pipe, tile, *options) : rotateROI(pipe, tile, *options);
    // An empty region means that no source tile is requested in advance; the pass then writes the
    // fill value wherever a position falls outside.
    return region.isEmpty() ? QList<BaseAssetPtr>() : geometrytiles::sourceTiles(tile, step() - 1, region);
}

void SpatialDistortionFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    if (!options)
        throwNullOptions();
    geometrytiles::tileImage(tile, pipe);
    // The pass waits for the source tiles itself, and returns at once when it would change nothing.
    radialWarp(pipe, tile, coefficients(*options, tile.stack()->size(step() - 1)), 1.0f,
               float(rotateAngleRadians(options)));
}

void SpatialDistortionFilter::radialWarp(const PipeSettings &pipe, StackTile &tile, warpCoeff_tag k, float scale,
                                         float angle) const
{
    if (isIdentity(k) && angle == 0)
        return;
    MImage *image = tile.image();
    if (!image)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    AutoUser user;
    // The wait has to come before the source images are looked up below.
    geometrytiles::awaitPrerequisites(tile, user);
    k.dRed *= scale;
    k.dGreen *= scale;
    k.dBlue *= scale;

    const int sourceStep = step() - 1;
    const QSize source = tile.stack()->size(sourceStep);
    const int tileWidth = pipe.tileSize().width();
    const int tileHeight = pipe.tileSize().height();
    const geometrytiles::SourceImages sources(tile, sourceStep);
    const WarpGeometry geometry(source, angle, k);
    const quint16 fill = pipe.fileType() == PipeSettings::RawFile ? 3507 : 32768;
    // Tested after scaling, so a scale other than 1 leads to the three-plane path.
    const bool rotationOnly = isIdentity(k);
    const int pad = pipe.tilePad();
    const std::ptrdiff_t planeWords = image->planeWords();

    // The source tile of a position inside the source, or a requeue with the tile added when the
    // region estimate missed it.
    const MImage *in = nullptr;
    // The last tile used is remembered, because neighbouring pixels mostly read the same one. The
    // start value of -1 matches no real tile, which forces a lookup for the first sample.
    int inColumn = -1, inRow = -1;
    const auto sourceTile = [&](int ix, int iy) {
        // Both positions have passed the inside test and are not negative, so integer division
        // rounds down as needed: with 256-pixel tiles, ix = 300 is in column 1.
        const int column = ix / tileWidth, row = iy / tileHeight;
        if (column == inColumn && row == inRow)
            return;
        in = sources.find(column, row);
        if (!in) {
            qDebug().noquote() << (rotationOnly ? "<<<<<<<<<<\nRotation Prerequisite Failure\n>>>>>>>>>>"
                                                : "<<<<<<<<<<\nExtreme Warping!\n>>>>>>>>>>");
            // Control must not come back from this call, because the image pointer is still null
            // and would be dereferenced by the next sample.
            sources.requeueFor(column, row);
        }
        inColumn = column;
        inRow = row;
    };
    const auto sample = [&](int plane, int ix, int iy, float fx, float fy) {
        // Converts a source position to one inside the tile's padded image. With 256-pixel tiles
        // and a pad of 4, ix = 300 in column 1 becomes 48. At ix = 511 the right neighbour is
        // column 260, in the pad, so source tiles need at least one valid pad column and row.
        const int ox = ix - inColumn * tileWidth + in->pad();
        const int oy = iy - inRow * tileHeight + in->pad();
        const quint16 *p = in->data16() + plane * in->planeWords() + std::ptrdiff_t(oy) * in->rowWords() + ox;
        // The neighbours beyond the last column and row are the picture's own edge: the tile's
        // pad there holds no picture, and reading it drew a hairline along the turned edges.
        const std::ptrdiff_t right = ix + 1 < source.width() ? 1 : 0;
        const std::ptrdiff_t down = iy + 1 < source.height() ? in->rowWords() : 0;
        // Written as a start value plus a weighted difference, so that a fraction of 0 returns the
        // source sample exactly; whole-pixel moves depend on this.
        const float top = float(p[0]) + (float(p[right]) - float(p[0])) * fx;
        const float bottom = float(p[down]) + (float(p[down + right]) - float(p[down])) * fx;
        const float value = top + (bottom - top) * fy;
        // The fraction is dropped, not rounded: 100.75 is stored as 100.
        return quint16(std::floor(std::clamp(value, 0.0f, 65535.0f)));
    };

    const double terms[3] = {k.dRed, k.dGreen, k.dBlue};
    // Under pure rotation the three planes share one position, so a single pass maps each pixel
    // once and writes all three. Otherwise each plane has its own term and needs its own mapping.
    const int planes = rotationOnly ? 1 : 3;
    for (int pass = 0; pass < planes; ++pass) {
        for (int row = 0; row < pipe.paddedHeight(); ++row) {
            // Row 0 is the first pad row, so a tile at y = 256 with a pad of 4 starts at Y = 252,
            // and one at the image's top starts at -4.
            const int Y = tile.y() - pad + row;
            quint16 *out = image->data16() + std::ptrdiff_t(row) * image->rowWords();
            for (int column = 0; column < pipe.paddedWidth(); ++column) {
                const int X = tile.x() - pad + column;
                float px, py;
                geometry.map(X, Y, rotationOnly ? 1.0 : terms[pass], px, py);
                const float fxFloor = std::floor(px), fyFloor = std::floor(py);
                // Decided on floats before any conversion to int, so far-out positions are never
                // converted, and a NaN fails the comparisons and gets the fill. For a width of
                // 4000, px = 3999.7 is inside, while px = -0.2 floors to -1 and is not.
                const bool inside = fxFloor >= 0 && fxFloor < float(source.width()) && fyFloor >= 0
                                    && fyFloor < float(source.height());
                if (!inside) {
                    if (rotationOnly)
                        for (int p = 0; p < 3; ++p)
                            out[p * planeWords + column] = fill;
                    else
                        out[pass * planeWords + column] = fill;
                    continue;
                }
                const int ix = int(fxFloor), iy = int(fyFloor);
                const float fx = px - fxFloor, fy = py - fyFloor;
                // Must run before sample(), which reads the tile pointer, column and row set here.
                sourceTile(ix, iy);
                if (rotationOnly)
                    for (int p = 0; p < 3; ++p)
                        out[p * planeWords + column] = sample(p, ix, iy, fx, fy);
                else
                    out[pass * planeWords + column] = sample(pass, ix, iy, fx, fy);
            }
        }
    }
}
