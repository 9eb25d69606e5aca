#pragma once

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Means of blocks of 8-bit RGB samples taken in linear light: each code is decoded through its
// channel's tone curve, the block's values are summed, and the mean is encoded back to the
// nearest code (the code whose half-way points to its neighbours, on the encoded scale, hold the
// mean). The mean of the codes themselves is darker wherever a block's samples differ (a noisy
// shadow, fine texture, an edge), as the curve is concave; a mip level's binning, which the
// thumbnail once came from, averages linear values.
//
// A sum holds at most 256 samples of one channel (blocks up to 16 x 16).
class LinearBlockMeans
{
public:
    // The linear scale of a decoded sample: 256 of them fit 32 bits.
    static constexpr std::uint32_t kOne = (std::uint32_t(1) << 24) - 1;

    // Code means (the codes taken as they are), until init succeeds.
    LinearBlockMeans();

    // The tone curves of the ICC matrix/TRC RGB profile; sRGB's curve when the bytes are empty
    // (an untagged picture is read as sRGB). False, the means left as they were, for a profile
    // Little CMS cannot read, one that is not RGB or lacks a tone curve (a LUT profile), and a
    // curve that falls anywhere or never rises.
    bool init(const QByteArray &icc);
    bool isLinear() const { return m_linear; }

    // The means of a profile's bytes, initialised once and shared: every thumbnail of a browse
    // reduces in the same working space, and reading its curves again for each (opening the
    // profile, Little CMS sampling a parametric curve 4,096 times, the codes' 511 points) was
    // about 1 % of the processor a preview takes. When init fails the shared means are the code
    // means, as a fresh object's are then.
    static std::shared_ptr<const LinearBlockMeans> forProfile(const QByteArray &icc);

    // Adds the decoded values of the line's blocks of 2^shift RGB pixels to their columns' sums
    // (columns blocks, three sums each).
    void addLine(const unsigned char *in, std::uint32_t *sums, int columns, int shift) const;
    // The nearest code to the mean of a sum of 2^bits decoded samples of channel c.
    unsigned char code(int c, std::uint32_t sum, int bits) const
    {
        return nearest(m_channels[std::size_t(c)], sum >> bits, m_steps);
    }
    // The codes of a line of columns blocks from their sums of 2^bits samples each (as code
    // gives them), into out (three a column); the sums are cleared for the next line of blocks.
    void encodeLine(std::uint32_t *sums, unsigned char *out, int columns, int bits) const;

private:
    // The means are bucketed on a logarithmic scale, the bits of mean + 1 in single precision
    // (exact: at most 2^24) from its exponent's down to its mantissa's kBucketBits-th: a bucket
    // spans 1/256 of its octave, which on any curve that rises no faster than linear light
    // holds at most one half-way point (a bucket of the last octave spans half a code of a linear
    // curve; a power curve's codes lie further apart on this scale in the shadows). A bucket of
    // equal widths in linear light held six codes of a gamma 2.2 curve's shadows, and the search
    // past them, one data-dependent branch per sample, was mispredicted about every other time.
    static constexpr int kBucketBits = 8;
    static constexpr std::size_t kBuckets = (std::size_t(24) << kBucketBits) + 1;
    static unsigned bucketOf(std::uint32_t mean)
    {
        const float value = float(std::min(mean, kOne) + 1);
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return (bits >> (23 - kBucketBits)) - (127u << kBucketBits);
    }
    // The least mean of bucket b (past kOne for a bucket no mean reaches).
    static std::uint32_t leastOf(std::size_t bucket);
    struct Channel {
        // The decoded value of every code.
        std::array<std::uint32_t, 256> decode{};
        // halfway[k]: the decoded value half-way between codes k and k + 1 on the encoded scale.
        std::array<std::uint32_t, 255> halfway{};
        // past[k]: the least mean whose code is past k. A mean is past code k at its half-way
        // point, unless the curve is flat there (a table's shadows rounded to 0) and the mean is
        // k's own value; past[255] no mean reaches, so that a search stops at 255 by itself.
        std::array<std::uint32_t, 256> past{};
        // start[b]: the code of the bucket's least mean; three bytes past the last bucket, so
        // that a vector gather of four bytes at any bucket stays inside the table.
        std::array<std::uint8_t, kBuckets + 3> start{};
    };
    // The code of a mean: its bucket's first candidate, then on past each half-way point below
    // it, as many steps as the most any bucket needs (steps, one for the curves in use), each a
    // comparison added in rather than a branch; past[255] stops a step at 255.
    static unsigned char nearest(const Channel &ch, std::uint32_t mean, int steps)
    {
        unsigned code = ch.start[bucketOf(mean)];
        for (int s = 0; s < steps; ++s)
            code += mean >= ch.past[code] ? 1u : 0u;
        return static_cast<unsigned char>(code);
    }
    void makeStarts();
    // encodeLine's vector form: the values of whole groups of eight columns (24 sums), the rest
    // left for the scalar loop; answers how many sums it encoded.
    int encodeLineAvx2(std::uint32_t *sums, unsigned char *out, int values, int bits) const;
    template <int Shift>
    void addBlocks(const unsigned char *in, std::uint32_t *sums, int columns) const;

    std::array<Channel, 3> m_channels;
    // The most steps from a bucket's start to the code of any mean in it, over the channels.
    int m_steps = 0;
    bool m_linear = false;
};
