#pragma once

#include <QSize>

#include <cstdint>

class MImage;

// The levels stretch of an image's histogram data: samples from a low input level to a high one
// are spread over the histogram's bit range (low becomes 0, high 2^bits - 1), values above high
// go on along the same line up to 65535, values below low become 0.
//
// A plain value type: the histogram asset holds one and finds the two levels in its bins. The
// stretch itself keeps no state and runs on the caller's thread, which holds the image
// exclusively.
class HistogramAssetData
{
public:
    static constexpr int kDefaultBits = 14;

    // The SIMD level, filled while the program's statics are made; 2 or more selects the SSE
    // stretch.
    static int m_snSIMDVersion;

    int bits() const { return m_bits; }
    // The histogram's bit depth, limited to 8..16.
    void setBits(int bits);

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
    bool applyData(MImage *image, QSize size, int low, int high, int bits);
    bool applyDataSIMD(MImage *image, QSize size, int low, int high, int bits);

    // One sample of the stretch: the scale is (2^bits - 1) / (high - low) in single precision.
    // The clamps behave as maxps and minps do, so a scale that is not a number gives 0.
    static uint16_t stretchSample(uint16_t sample, int low, float scale);
    static float stretchScale(int low, int high, int bits);

private:
    static bool stretchable(const MImage *image, QSize size, int low, int high, int bits, const char *who);

    int m_bits = kDefaultBits;
};
