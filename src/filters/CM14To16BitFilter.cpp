/*
 * Multiplies samples by four in place, clamping at 65535, through a scalar loop and an SSE2 loop
 * that give equal results. A static object hands PipeFilterMakers a factory for the filter during
 * static initialisation. Chunky images end in the scalar loop whichever entry point they come
 * through, and a tile without an image is left alone.
 */
#include "CM14To16BitFilter.h"

#include "CameraReader.h"
#include "MImage.h"
#include "Pipes.h"
#include "PipeSettings.h"

#include <emmintrin.h>

namespace {

const struct Scale14To16Registration {
    Scale14To16Registration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("CM14To16BitFilter"),
                                        [](bool) -> PipeFilter * { return new CM14To16BitFilter; });
    }
} s_scale14To16Registration;

} // namespace

QString CM14To16BitFilter::name() const
{
    return QStringLiteral("CM14To16BitFilter");
}

bool CM14To16BitFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return pipe.fileType() == 2;
}

void CM14To16BitFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    if (CameraReader::m_snSIMDVersion >= 2)
        run14to16BitSIMD(settings, pipe, tile);
    else
        run14to16Bit(settings, pipe, tile);
}

void CM14To16BitFilter::run14to16Bit(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const
{
    if (MImage *image = tile.image())
        scaleImage(*image);
}

void CM14To16BitFilter::run14to16BitSIMD(const ProcessingSettings &settings, const PipeSettings &pipe,
                                         StackTile &tile) const
{
    MImage *image = tile.image();
    if (!image)
        return;
    if (!image->planer()) {
        run14to16Bit(settings, pipe, tile);
        return;
    }
    scaleImageSse(*image);
}

void CM14To16BitFilter::scaleImage(MImage &image)
{
    // The three samples of a pixel lie a plane apart when planar and side by side when chunky.
    const std::ptrdiff_t channelStep = image.planer() ? image.planeWords() : 1;
    // With four chunky channels the step is 4 and the samples sit at offsets 0, 1 and 2, so the
    // fourth channel is not touched.
    const int pixelStep = image.planer() ? 1 : image.numChannels();
    for (int y = 0; y < image.paddedHeight(); ++y) {
        uint16_t *row = image.data16() + std::ptrdiff_t(y) * image.rowWords();
        for (int x = 0; x < image.paddedWidth(); ++x) {
            uint16_t *pixel = row + std::ptrdiff_t(x) * pixelStep;
            for (int c = 0; c < 3; ++c)
                pixel[c * channelStep] = scaleSample(pixel[c * channelStep]);
        }
    }
}

void CM14To16BitFilter::scaleImageSse(MImage &image)
{
    // Callable without run14to16BitSIMD, so the layout is tested here too: the plane offsets below
    // hold for planar data only.
    if (!image.planer()) {
        scaleImage(image);
        return;
    }
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    const __m128i limit = _mm_set1_epi16(short(0xBFFF));
    const int width = image.paddedWidth();
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.paddedHeight(); ++y) {
            uint16_t *row = image.data16() + c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords();
            int x = 0;
            // Whole groups of eight only: at width 20 they start at 0 and 8, and samples 16 to 19
            // go to the scalar loop.
            for (; x < width - 7; x += 8) {
                // The aligned load needs an address that is a multiple of 16 bytes, so each row of
                // a plane must start on one; steps of eight samples keep it.
                const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i *>(row + x));
                // Biased to signed, 16384 and above compare greater than 0xBFFF (-16385).
                const __m128i saturated = _mm_cmpgt_epi16(_mm_add_epi16(s, bias), limit);
                // The shift drops the top bits of a large sample and the all-ones mask covers
                // that: 20000 shifts to 14464 and becomes 65535, while 16383 has a zero mask and
                // becomes 65532.
                _mm_store_si128(reinterpret_cast<__m128i *>(row + x), _mm_or_si128(_mm_slli_epi16(s, 2), saturated));
            }
            for (; x < width; ++x)
                row[x] = scaleSample(row[x]);
        }
}
