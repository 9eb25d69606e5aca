#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>

class MImage;

// The histogram of an image and the levels stretch it drives.
//
// The bins: 256 each of red, green, blue and luminance, in that order in one array, with the
// number of pixels counted. A sample of the data's bit depth falls in bin sample >> (bits - 8)
// (samples above the depth's top in the last bin). The data is tabulated either from the samples
// as they are (linear) or from their encoded values through a tone table such as sRGB's; the
// luminance of linear samples weighs red, green and blue 0.2126, 0.7152 and 0.0722 (linear RGB),
// that of encoded samples 0.299, 0.587 and 0.114 (encoded RGB), in integer arithmetic rounded to
// nearest.
//
// The stretch: samples from a low input level to a high one are spread over the histogram's bit
// range (low becomes 0, high 2^bits - 1), values above high go on along the same line up to
// 65535, values below low become 0. apply() finds the two levels in the luminance bins from the
// percentages of pixels to clip and, for encoded bins, turns them back into linear levels
// through the inverse table, since the image it stretches holds linear samples.
//
// A plain value type: the histogram asset tabulates one and hands out copies. The tables it is
// given are the program's shared tone tables, which live as long as the program. The stretch
// keeps no state and runs on the caller's thread, which holds the image exclusively.
class HistogramAssetData
{
public:
    static constexpr int kDefaultBits = 14;
    static constexpr int kBins = 256;

    // The SIMD level, filled while the program's statics are made; 2 or more selects the SSE
    // stretch.
    static int m_snSIMDVersion;

    int bits() const { return m_bits; }
    // The histogram's bit depth, limited to 8..16.
    void setBits(int bits);
    // From a sample of the bit depth to its bin.
    int shift() const { return m_bits - 8; }
    // Whether the bins hold the samples as they are rather than encoded values.
    bool linearGamma() const { return m_gamma == nullptr; }

    // The red, green, blue and luminance bins, 256 each, one after the other.
    const uint32_t *r() const { return m_bins; }
    const uint32_t *g() const { return m_bins + kBins; }
    const uint32_t *b() const { return m_bins + 2 * kBins; }
    const uint32_t *s() const { return m_bins + 3 * kBins; }
    // The number of pixels tabulated.
    uint32_t samples() const { return m_samples; }

    // --- tabulating ---
    // Empties the bins for data of the bit depth (limited to 8..16). With tables (65536 entries
    // each, indexed by a 16-bit value: linear to encoded, encoded to linear) the bins hold the
    // encoded values; without them, the samples as they are.
    void reset(int bits, const uint16_t *gamma = nullptr, const uint16_t *deGamma = nullptr);
    // Counts the pixels of the area (in image coordinates, pads outside) of a planar image of
    // three or more 16-bit channels. False, with a debug line and nothing counted, for another
    // image or an area outside the padded image.
    bool tabulate(const MImage &image, const QRect &area);

    // --- the levels ---
    // The input black level that clips the percentage of pixels: with target = trunc(samples x
    // percent x 0.01) in single precision, 0 when the target is 0, else k << shift() of the first
    // luminance bin k, counting up, at which the running count exceeds the target (0 when none).
    int calculatedInLow(float percent) const;
    // The input white level: the same target; (256 << shift()) - 1 when it is 0, else
    // ((k + 1) << shift()) - 1 of the first bin k, counting down from 255, at which the running
    // count exceeds it (the top when none).
    int calculatedInHigh(float percent) const;
    // Auto-levels the region (as applyData takes it) in place between calculatedInLow of the low
    // percentage and calculatedInHigh of the high one, turned into linear levels for encoded
    // bins: the level shifted up to 16 bits, through the inverse table, shifted back. The
    // answer of applyDataSIMD; false with the image unchanged also when the levels meet or cross
    // (clip percentages that add up to more than the image, or every pixel in one bin of 8-bit
    // data).
    bool apply(MImage *image, QSize size, float lowPercent, float highPercent) const;

    // Stretches, in place, the first size.width() samples of the first size.height() rows of
    // every plane of a planar 16-bit image of one strip, counted from the top-left pad corner
    // (the caller passes the padded tile size, so pads are stretched too). Each sample s becomes
    // (s - low) x (2^bits - 1) / (high - low), in single precision, limited to 0..65535 and
    // rounded to nearest (ties to even). True when done; false, with a debug line and the image
    // unchanged, for another image, a region larger than the padded image, levels that are not
    // 0 <= low < high <= 65535 or bits outside 1..16.
    //
    // applyDataSIMD takes eight samples a step in SSE2 and finishes each row with applyData's
    // arithmetic; applyData is its scalar twin. They give the same bits. applyDataSIMD hands
    // over to applyData when m_snSIMDVersion is below 2 or mimagekernels::setVectorKernelsEnabled
    // (false) switched the vector kernels off.
    bool applyData(MImage *image, QSize size, int low, int high, int bits) const;
    bool applyDataSIMD(MImage *image, QSize size, int low, int high, int bits) const;

    // One sample of the stretch: the scale is (2^bits - 1) / (high - low) in single precision.
    // The clamps behave as maxps and minps do, so a scale that is not a number gives 0.
    static uint16_t stretchSample(uint16_t sample, int low, float scale);
    static float stretchScale(int low, int high, int bits);

private:
    static bool stretchable(const MImage *image, QSize size, int low, int high, int bits, const char *who);
    // The clip target of a percentage: trunc(samples x percent x 0.01), 0 .. samples.
    uint32_t clipTarget(float percent) const;
    // A level of the bit depth through the inverse table, for encoded bins.
    int toLinear(int level) const;

    int m_bits = kDefaultBits;
    uint32_t m_bins[4 * kBins] = {};
    uint32_t m_samples = 0;
    const uint16_t *m_gamma = nullptr;
    const uint16_t *m_deGamma = nullptr;
};
