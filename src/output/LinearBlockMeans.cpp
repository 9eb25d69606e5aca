#include "LinearBlockMeans.h"

#include "TonnixMatrixKernels.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <immintrin.h>

namespace {

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
struct CurveCloser {
    void operator()(cmsToneCurve *curve) const { cmsFreeToneCurve(curve); }
};

std::uint32_t scaled(double linear)
{
    const double v = linear * double(LinearBlockMeans::kOne);
    if (!(v > 0.0))
        return 0;
    return v < double(LinearBlockMeans::kOne) ? std::uint32_t(std::lround(v)) : LinearBlockMeans::kOne;
}

} // namespace

LinearBlockMeans::LinearBlockMeans()
{
    // Codes as they are, in units of 1 / 65536 of a code: a mean is then exact, and one half-way
    // between two codes goes up, as a rounded mean of the codes does.
    for (Channel &ch : m_channels) {
        for (std::uint32_t k = 0; k < 256; ++k)
            ch.decode[k] = k << 16;
        for (std::uint32_t k = 0; k < 255; ++k)
            ch.halfway[k] = (2 * k + 1) << 15;
    }
    makeStarts();
}

bool LinearBlockMeans::init(const QByteArray &icc)
{
    std::unique_ptr<void, ProfileCloser> profile;
    std::unique_ptr<cmsToneCurve, CurveCloser> srgb;
    const cmsToneCurve *curves[3] = {};
    if (icc.isEmpty()) {
        // IEC 61966-2-1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
        const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        srgb.reset(cmsBuildParametricToneCurve(nullptr, 4, parameters));
        curves[0] = curves[1] = curves[2] = srgb.get();
    } else {
        profile.reset(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
        if (!profile || cmsGetColorSpace(static_cast<cmsHPROFILE>(profile.get())) != cmsSigRgbData)
            return false;
        const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c)
            curves[c] = static_cast<const cmsToneCurve *>(cmsReadTag(static_cast<cmsHPROFILE>(profile.get()), tags[c]));
    }
    std::array<Channel, 3> channels;
    for (int c = 0; c < 3; ++c) {
        if (!curves[c])
            return false;
        Channel &ch = channels[std::size_t(c)];
        // Little CMS evaluates a tabulated curve through 16-bit input and output, which in sRGB's
        // shadows is a twentieth of a code; its table is interpolated here instead.
        const cmsToneCurve *curve = curves[c];
        const bool tabulated = cmsGetToneCurveParametricType(curve) == 0;
        const cmsUInt32Number entries = tabulated ? cmsGetToneCurveEstimatedTableEntries(curve) : 0;
        const cmsUInt16Number *table = tabulated ? cmsGetToneCurveEstimatedTable(curve) : nullptr;
        if (tabulated && (entries < 2 || !table))
            return false;
        double last = -1.0;
        const auto at = [&](double encoded) {
            double v;
            if (tabulated) {
                const double position = encoded * double(entries - 1);
                const cmsUInt32Number i = std::min(cmsUInt32Number(position), entries - 2);
                const double t = position - double(i);
                v = (double(table[i]) * (1.0 - t) + double(table[i + 1]) * t) / 65535.0;
            } else {
                v = double(cmsEvalToneCurveFloat(curve, cmsFloat32Number(encoded)));
            }
            const bool rises = v >= last;
            last = v;
            return rises ? v : std::nan("");
        };
        // The codes and the half-way points in the order they lie on the encoded scale, so that a
        // curve falling anywhere shows.
        for (unsigned k = 0; k < 256; ++k) {
            const double code = at(double(k) / 255.0);
            if (std::isnan(code))
                return false;
            ch.decode[k] = scaled(code);
            if (k == 255)
                break;
            const double half = at((double(k) + 0.5) / 255.0);
            if (std::isnan(half))
                return false;
            ch.halfway[k] = scaled(half);
        }
        // A curve that never rises holds no tones to average by.
        if (ch.decode[255] <= ch.decode[0])
            return false;
    }
    for (int c = 0; c < 3; ++c) {
        m_channels[std::size_t(c)].decode = channels[std::size_t(c)].decode;
        m_channels[std::size_t(c)].halfway = channels[std::size_t(c)].halfway;
    }
    makeStarts();
    m_linear = true;
    return true;
}

std::shared_ptr<const LinearBlockMeans> LinearBlockMeans::forProfile(const QByteArray &icc)
{
    // A handful of profiles at most are in use at once (the working spaces, an output's own);
    // the first few are kept for the program's life, and one past them is made for its caller.
    constexpr std::size_t kKept = 8;
    static std::mutex mutex;
    static std::vector<std::pair<QByteArray, std::shared_ptr<const LinearBlockMeans>>> kept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &entry : kept)
            if (entry.first == icc)
                return entry.second;
    }
    auto means = std::make_shared<LinearBlockMeans>();
    means->init(icc);
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &entry : kept)
        if (entry.first == icc)
            return entry.second;
    if (kept.size() < kKept)
        kept.emplace_back(icc, means);
    return means;
}

std::uint32_t LinearBlockMeans::leastOf(std::size_t bucket)
{
    // Bucket b holds the means m with 2^e (1 + j / 256) <= m + 1 < 2^e (1 + (j + 1) / 256), for
    // e = b / 256 and j = b % 256.
    const int e = int(bucket >> kBucketBits);
    const double low = std::ldexp(double((std::size_t(1) << kBucketBits) + (bucket & ((1u << kBucketBits) - 1))),
                                  e - kBucketBits);
    const double least = std::ceil(low) - 1.0;
    return least > double(kOne) ? kOne + 1 : std::uint32_t(least);
}

void LinearBlockMeans::makeStarts()
{
    m_steps = 0;
    for (Channel &ch : m_channels) {
        for (std::size_t k = 0; k < 255; ++k)
            ch.past[k] = std::max(ch.halfway[k], ch.decode[k] + 1);
        ch.past[255] = std::numeric_limits<std::uint32_t>::max();
        // The codes of each bucket's least and greatest mean, walked up together: the buckets and
        // the codes both rise.
        const auto codeFrom = [&ch](unsigned code, std::uint32_t mean) {
            while (mean >= ch.past[code])
                ++code;
            return code;
        };
        unsigned code = 0;
        std::uint32_t least = leastOf(0);
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t next = b + 1 < kBuckets ? leastOf(b + 1) : kOne + 1;
            const std::uint32_t from = std::min(least, kOne);
            code = codeFrom(code, from);
            ch.start[b] = static_cast<std::uint8_t>(code);
            // A bucket no mean falls in (the first octaves' narrower than one mean) adds no steps.
            if (next > least)
                m_steps = std::max(m_steps, int(codeFrom(code, std::min(next - 1, kOne)) - code));
            least = std::max(least, next);
        }
    }
}

template <int Shift>
void LinearBlockMeans::addBlocks(const unsigned char *in, std::uint32_t *sums, int columns) const
{
    const std::uint32_t *r = m_channels[0].decode.data();
    const std::uint32_t *g = m_channels[1].decode.data();
    const std::uint32_t *b = m_channels[2].decode.data();
    constexpr int kBlock = 1 << Shift;
    // A block's values are summed in registers and its column's sums touched once a line; the
    // block's width a constant, so that its loop unrolls.
    for (int x = 0; x < columns; ++x, sums += 3, in += 3 * kBlock) {
        std::uint32_t sr = 0, sg = 0, sb = 0;
        for (int i = 0; i < kBlock; ++i) {
            sr += r[in[3 * i]];
            sg += g[in[3 * i + 1]];
            sb += b[in[3 * i + 2]];
        }
        sums[0] += sr;
        sums[1] += sg;
        sums[2] += sb;
    }
}

void LinearBlockMeans::addLine(const unsigned char *in, std::uint32_t *sums, int columns, int shift) const
{
    switch (shift) {
    case 0:
        addBlocks<0>(in, sums, columns);
        break;
    case 1:
        addBlocks<1>(in, sums, columns);
        break;
    case 2:
        addBlocks<2>(in, sums, columns);
        break;
    case 3:
        addBlocks<3>(in, sums, columns);
        break;
    case 4:
        addBlocks<4>(in, sums, columns);
        break;
    default: {
        const std::uint32_t *r = m_channels[0].decode.data();
        const std::uint32_t *g = m_channels[1].decode.data();
        const std::uint32_t *b = m_channels[2].decode.data();
        const int block = 1 << shift;
        for (int x = 0; x < columns; ++x, sums += 3) {
            for (int i = 0; i < block; ++i, in += 3) {
                sums[0] += r[in[0]];
                sums[1] += g[in[1]];
                sums[2] += b[in[2]];
            }
        }
        break;
    }
    }
}

// Eight means at a time, each lane as nearest() takes it: its bucket from the bits of mean + 1
// in single precision (exact: at most 2^24), the bucket's first code gathered from its channel's
// table, then the steps past each half-way point. The three channels' tables lie a Channel apart,
// so one base and a lane's channel offset reach each; the sums run R, G, B, so the offsets of a
// group of 24 repeat every three vectors. Gathered, a thumbnail's codes took about two thirds of
// the time the scalar loop's two dependent loads a sample took.
__attribute__((target("avx2"))) int LinearBlockMeans::encodeLineAvx2(std::uint32_t *sums, unsigned char *out,
                                                                       int values, int bits) const
{
    constexpr int kChannel = int(sizeof(Channel));
    const char *startBase = reinterpret_cast<const char *>(m_channels[0].start.data());
    const char *pastBase = reinterpret_cast<const char *>(m_channels[0].past.data());
    const __m256i offsets[3] = {
        _mm256_setr_epi32(0, kChannel, 2 * kChannel, 0, kChannel, 2 * kChannel, 0, kChannel),
        _mm256_setr_epi32(2 * kChannel, 0, kChannel, 2 * kChannel, 0, kChannel, 2 * kChannel, 0),
        _mm256_setr_epi32(kChannel, 2 * kChannel, 0, kChannel, 2 * kChannel, 0, kChannel, 2 * kChannel),
    };
    const __m128i shift = _mm_cvtsi32_si128(bits);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i top = _mm256_set1_epi32(int(kOne));
    const __m256i exponentBias = _mm256_set1_epi32(127 << kBucketBits);
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    // Each lane's low byte to the first four bytes of its half.
    const __m256i pack = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const int steps = m_steps;
    int i = 0;
    for (; i + 24 <= values; i += 24) {
        for (int v = 0; v < 3; ++v) {
            std::uint32_t *at = sums + i + 8 * v;
            const __m256i mean = _mm256_srl_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), shift);
            const __m256i value = _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_min_epu32(mean, top), one)));
            const __m256i bucket = _mm256_sub_epi32(_mm256_srli_epi32(value, 23 - kBucketBits), exponentBias);
            __m256i code = _mm256_and_si256(
                _mm256_i32gather_epi32(reinterpret_cast<const int *>(startBase), _mm256_add_epi32(bucket, offsets[v]), 1),
                lowByte);
            for (int s = 0; s < steps; ++s) {
                const __m256i past = _mm256_i32gather_epi32(reinterpret_cast<const int *>(pastBase),
                                                            _mm256_add_epi32(_mm256_slli_epi32(code, 2), offsets[v]), 1);
                // mean >= past, unsigned: the larger of the two is the mean; all ones then, so
                // the subtraction adds one.
                code = _mm256_sub_epi32(code, _mm256_cmpeq_epi32(_mm256_max_epu32(mean, past), mean));
            }
            const __m256i bytes = _mm256_shuffle_epi8(code, pack);
            const std::uint32_t low = std::uint32_t(_mm256_extract_epi32(bytes, 0));
            const std::uint32_t high = std::uint32_t(_mm256_extract_epi32(bytes, 4));
            std::memcpy(out + i + 8 * v, &low, sizeof low);
            std::memcpy(out + i + 8 * v + 4, &high, sizeof high);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), _mm256_setzero_si256());
        }
    }
    return i;
}

void LinearBlockMeans::encodeLine(std::uint32_t *sums, unsigned char *out, int columns, int bits) const
{
    if (Tonnix::hasAvx2()) {
        const int done = encodeLineAvx2(sums, out, columns * 3, bits);
        sums += done;
        out += done;
        columns -= done / 3;
    }
    const Channel &r = m_channels[0];
    const Channel &g = m_channels[1];
    const Channel &b = m_channels[2];
    const int steps = m_steps;
    const auto encode = [bits, steps](const Channel &ch, std::uint32_t &sum) {
        const std::uint32_t mean = sum >> bits;
        sum = 0;
        return nearest(ch, mean, steps);
    };
    for (int x = 0; x < columns; ++x, sums += 3, out += 3) {
        out[0] = encode(r, sums[0]);
        out[1] = encode(g, sums[1]);
        out[2] = encode(b, sums[2]);
    }
}
