/*
 * Scales pixels by a gain that depends on their distance from the frame's centre. needsToRun uses
 * the sign of the amount to let at most one of the two registered steps run, and run checks the
 * tile's format before applyGain walks the pixels directly. applyGain measures in frame
 * coordinates rather than tile coordinates, so neighbouring tiles agree on the gain of a pixel
 * they share through their pads.
 */
#include "VignetteFilter.h"

#include "GeometryTiles.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "TileStack.h"

#include <algorithm>
#include <cmath>

namespace {

const struct VignetteRegistration {
    VignetteRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Positive Vignette"),
                                        [](bool) -> PipeFilter * { return new VignetteFilter(true); });
        PipeFilterMakers::registerMaker(QStringLiteral("Negative Vignette"),
                                        [](bool) -> PipeFilter * { return new VignetteFilter(false); });
    }
} s_vignetteRegistration;

} // namespace

VignetteFilter::VignetteFilter(bool positive) : m_positive(positive) {}

QString VignetteFilter::name() const
{
    return m_positive ? QStringLiteral("Positive Vignette") : QStringLiteral("Negative Vignette");
}

bool VignetteFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    if (!options || (!m_positive && !pipe.crop()))
        return false;
    if (!geometrytiles::boolOption(*options, optionid::vignetteon, false))
        return false;
    const float amount = float(geometrytiles::doubleOption(*options, optionid::vignetteamt, 0));
    // An amount of 0 starts neither step; 0.3 starts only the positive one.
    return m_positive ? amount > 0 : amount < 0;
}

bool VignetteFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

QSize VignetteFilter::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    return input;
}

void VignetteFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    const OptionList &options = geometrytiles::requireMainOptions(settings);
    MImage *image = tile.image();
    if (!image)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    // applyGain indexes three padded 16-bit planes without further checks, so another layout has
    // to stop here.
    if (!image->isFormat(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 2, true, pipe.tilePad()))
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    const int radius = geometrytiles::intOption(options, optionid::vignetterad, 50);
    const float amount = float(geometrytiles::doubleOption(options, optionid::vignetteamt, 0.5));
    applyGain(*image, tile.x(), tile.y(), tile.stack()->size(step()), radius, amount);
}

void VignetteFilter::applyGain(MImage &image, int x, int y, const QSize &frame, int radius, float amount)
{
    // Radius 50 gives 0.5, 0 gives 1.5 and 100 gives -0.5. The falloff term below then becomes
    // t^3, t^5 and t, so a larger radius carries the effect further in toward the centre.
    const float exponent = float((2 * (100 - radius) - 50) * 0.01);
    const int cx = frame.width() / 2;
    const int cy = frame.height() / 2;
    const double w = frame.width();
    const double h = frame.height();
    const float halfDiagonal = float(0.5 * std::sqrt(w * w + h * h));
    const float q = 1.0f / (halfDiagonal * halfDiagonal);
    const int pad = image.pad();
    const std::ptrdiff_t planeWords = image.planeWords();
    for (int row = 0; row < image.paddedHeight(); ++row) {
        const float dy = float(y + row - pad - cy);
        quint16 *line = image.data16() + std::ptrdiff_t(row) * image.rowWords();
        for (int column = 0; column < image.paddedWidth(); ++column) {
            const float dx = float(x + column - pad - cx);
            const float t = (dx * dx + dy * dy) * q;
            // Above radius 75 the exponent is negative; at t 0 the power would be infinite and its
            // product with 0 not a number.
            if (t == 0.0f)
                continue; // the centre keeps its samples
            const float t2 = t * t;
            // At a corner t is 1, so amount 0.5 gives g 1.5 and gain 2.25. A negative g, such as
            // -0.5 for amount -1.5, becomes gain 0, because squaring it would make the pixel
            // brighter again.
            const float g = float(1.0 + double(t2 * amount) * std::pow(double(t2), double(exponent)));
            // A gain that overflows (a radius far outside its range) would make a black sample
            // 0 x infinity; any gain from 65535 up saturates every other sample all the same.
            const float gain = g > 0 ? std::min(g * g, 65535.0f) : 0.0f;
            for (int k = 0; k < 3; ++k) {
                quint16 &v = line[k * planeWords + column];
                const float scaled = float(double(v) * double(gain));
                v = quint16(std::clamp(scaled, 0.0f, 65535.0f));
            }
        }
    }
}
