#include "MImageMedian.h"

#include "MImage.h"
#include "MImageKernels.h"
#include "MedianNetworks.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <emmintrin.h>

namespace {

// Inside the filters a sample is held as sample - 32768 (its top bit flipped), so that signed
// 16-bit minima and maxima, which SSE2 has, order the samples as unsigned values.
constexpr uint16_t kBias = 0x8000;

// One position of a window relative to the output sample, in the wire order of its network.
struct Tap
{
    int8_t dy;
    int8_t dx;
};

template <std::size_t N, const auto &Net>
struct Window
{
    static constexpr const auto &network = Net;
    int reach;
    std::array<Tap, N> taps;
};

constexpr Window<9, mediannetworks::kMedian9> kSquare3{
    1, {{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}}};

constexpr Window<13, mediannetworks::kMedian13> kDiamond13{
    2,
    {{{-2, 0}, {0, 2}, {0, -2}, {2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}}};

constexpr Window<25, mediannetworks::kMedian25> kDiamond25{
    3, {{{-3, 0}, {-2, -1}, {-2, 0}, {-2, 1}, {0, 3},  {-1, -2}, {-1, -1}, {-1, 0}, {-1, 1},
         {-1, 2}, {0, -2},  {0, -1}, {0, 0},  {0, 1},  {0, 2},   {1, -2},  {1, -1}, {1, 0},
         {1, 1},  {1, 2},   {0, -3}, {2, -1}, {2, 0},  {2, 1},   {3, 0}}}};

inline void exchange16(__m128i &a, __m128i &b)
{
    const __m128i low = _mm_min_epi16(a, b);
    b = _mm_max_epi16(a, b);
    a = low;
}

inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// Stores the first n (1 to 8) lanes; lanes past the row's last sample are never written.
inline void storeLanes(uint16_t *out, __m128i v, int n)
{
    if (n >= 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
        return;
    }
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
    std::memcpy(out, lanes, std::size_t(n) * sizeof(uint16_t));
}

// The median of n biased values, taken plainly.
inline int16_t plainMedian(int16_t *values, int n)
{
    std::nth_element(values, values + n / 2, values + n);
    return values[n / 2];
}

// n samples of a padded row, biased, into the ring.
void biasedCopy(int16_t *to, const uint16_t *from, int n)
{
    const __m128i bias = _mm_set1_epi16(int16_t(kBias));
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i),
                         _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)), bias));
    for (; i < n; ++i)
        to[i] = int16_t(from[i] ^ kBias);
}

// One output row of a window filter: rows[i] is window row i (source row y - reach + i) at
// column 0, out the output row at column 0.
template <const auto &Win>
void windowRowSse2(const int16_t *const *rows, uint16_t *out, int width)
{
    constexpr auto &net = Win.network;
    const __m128i bias = _mm_set1_epi16(int16_t(kBias));
    for (int x = 0; x < width; x += 8) {
        __m128i wires[net.wires];
        for (std::size_t i = 0; i < net.wires; ++i)
            wires[i] = load8(rows[Win.taps[i].dy + Win.reach] + x + Win.taps[i].dx);
        mediannetworks::run<net>(wires, exchange16);
        storeLanes(out + x, _mm_xor_si128(wires[net.median], bias), width - x);
    }
}

template <const auto &Win>
void windowRowScalar(const int16_t *const *rows, uint16_t *out, int width)
{
    constexpr int n = int(Win.taps.size());
    for (int x = 0; x < width; ++x) {
        int16_t values[n];
        for (int i = 0; i < n; ++i)
            values[i] = rows[Win.taps[i].dy + Win.reach][x + Win.taps[i].dx];
        out[x] = uint16_t(plainMedian(values, n)) ^ kBias;
    }
}

bool vectorsEnabled() { return MImage::m_snSIMDVersion >= 2 && mimagekernels::vectorKernelsEnabled(); }

// The checks every filter makes before it touches the image.
bool filterable(const MImage &image, int plane, int reach, const char *who)
{
    if (image.isNull() || image.bytesPerChannel() != 2 || !image.planer()) {
        qDebug("%s: only planar 16-bit images are filtered", who);
        return false;
    }
    if (plane < 0 || plane >= image.numChannels()) {
        qDebug("%s: the image has no plane %d", who, plane);
        return false;
    }
    if (image.pad() < reach) {
        qDebug("%s: a pad of at least %d is needed, the image has %d", who, reach, image.pad());
        return false;
    }
    return true;
}

// Padded row k (image row k - pad) of the plane, at its left pad edge.
inline uint16_t *paddedRow(const MImage &image, int plane, int k)
{
    return image.data16() + plane * image.planeWords() + std::ptrdiff_t(k) * image.rowWords();
}

// A window filter on one strip. The working buffer has rows of rowWords() words: row 0 unused,
// rows 1 .. 2 x reach + 1 the ring, one spare row after it, so that the loads of the last group
// of a row, which may reach up to seven words past the row's samples, stay inside the buffer.
// Their values only reach lanes that are not stored.
template <const auto &Win>
void windowMedian(MImage &image, int plane, volatile bool &cancel, int16_t *lent)
{
    const int reach = Win.reach;
    const int windowRows = 2 * reach + 1;
    const int rowWords = image.rowWords();
    const int width = image.width();
    const int height = image.height();
    const int pad = image.pad();
    const int paddedWidth = image.paddedWidth();
    if (width < 1 || height < 1)
        return;
    std::unique_ptr<int16_t[]> own;
    int16_t *buffer = lent;
    if (!buffer) {
        own.reset(new int16_t[std::size_t(windowRows + 2) * std::size_t(rowWords)]());
        buffer = own.get();
    }
    const auto rowKernel = vectorsEnabled() ? windowRowSse2<Win> : windowRowScalar<Win>;

    // rows[i] holds source row y - reach + i: the window's rows top to bottom, since the windows
    // that are not square take different columns from each row. Moving down replaces the top
    // row's ring row and rotates the references, never the row data.
    int16_t *rows[windowRows];
    for (int i = 0; i < windowRows; ++i) {
        rows[i] = buffer + std::ptrdiff_t(i + 1) * rowWords;
        biasedCopy(rows[i], paddedRow(image, plane, pad - reach + i), paddedWidth);
    }
    for (int y = 0; y < height; ++y) {
        const int16_t *atColumn0[windowRows];
        for (int i = 0; i < windowRows; ++i)
            atColumn0[i] = rows[i] + pad;
        rowKernel(atColumn0, paddedRow(image, plane, pad + y) + pad, width);
        if (cancel)
            return;
        if (y + 1 < height) {
            int16_t *oldest = rows[0];
            std::copy(rows + 1, rows + windowRows, rows);
            rows[windowRows - 1] = oldest;
            biasedCopy(oldest, paddedRow(image, plane, pad + y + reach + 1), paddedWidth);
        }
    }
}

// The separable filters' two passes. The row pass turns a biased source row (at column 0) into
// its row medians; the column pass takes the median of the ring rows' medians and removes the
// bias. The vector row pass writes whole groups of eight into the ring, whose rows have room.
template <const auto &Net>
void rowPassSse2(const int16_t *source, int16_t *medians, int width)
{
    constexpr int h = int(Net.wires / 2);
    for (int x = 0; x < width; x += 8) {
        __m128i wires[Net.wires];
        for (std::size_t k = 0; k < Net.wires; ++k)
            wires[k] = load8(source + x - h + int(k));
        mediannetworks::run<Net>(wires, exchange16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(medians + x), wires[Net.median]);
    }
}

template <const auto &Net>
void columnPassSse2(const int16_t *const *ring, uint16_t *out, int width)
{
    const __m128i bias = _mm_set1_epi16(int16_t(kBias));
    for (int x = 0; x < width; x += 8) {
        __m128i wires[Net.wires];
        for (std::size_t k = 0; k < Net.wires; ++k)
            wires[k] = load8(ring[k] + x);
        mediannetworks::run<Net>(wires, exchange16);
        storeLanes(out + x, _mm_xor_si128(wires[Net.median], bias), width - x);
    }
}

template <const auto &Net>
void rowPassScalar(const int16_t *source, int16_t *medians, int width)
{
    constexpr int n = int(Net.wires);
    for (int x = 0; x < width; ++x) {
        int16_t values[n];
        std::copy(source + x - n / 2, source + x - n / 2 + n, values);
        medians[x] = plainMedian(values, n);
    }
}

template <const auto &Net>
void columnPassScalar(const int16_t *const *ring, uint16_t *out, int width)
{
    constexpr int n = int(Net.wires);
    for (int x = 0; x < width; ++x) {
        int16_t values[n];
        for (int k = 0; k < n; ++k)
            values[k] = ring[k][x];
        out[x] = uint16_t(plainMedian(values, n)) ^ kBias;
    }
}

// A separable filter on one strip. Working buffer: row 0 the scratch row for the source row
// coming in, rows 1 .. N the ring of row medians, in rotating order (a median does not depend
// on the order of its inputs). Rows are 16 words longer than the image's so that whole groups
// of eight fit at every width and pad.
template <const auto &Net>
void separableMedian(MImage &image, int plane, volatile bool &cancel)
{
    constexpr int taps = int(Net.wires);
    constexpr int h = taps / 2;
    const int width = image.width();
    const int height = image.height();
    const int pad = image.pad();
    const int paddedWidth = image.paddedWidth();
    if (width < 1 || height < 1)
        return;
    const std::ptrdiff_t stride = std::ptrdiff_t(image.rowWords()) + 16;
    std::unique_ptr<int16_t[]> buffer(new int16_t[std::size_t(taps + 1) * std::size_t(stride)]());
    const bool vectors = vectorsEnabled();
    const auto rowPass = vectors ? rowPassSse2<Net> : rowPassScalar<Net>;
    const auto columnPass = vectors ? columnPassSse2<Net> : columnPassScalar<Net>;

    int16_t *scratch = buffer.get();
    const int16_t *ring[taps];
    for (int k = 0; k < taps; ++k)
        ring[k] = buffer.get() + (k + 1) * stride + pad;
    auto bringIn = [&](int paddedRowIndex, int ringRow) {
        biasedCopy(scratch, paddedRow(image, plane, paddedRowIndex), paddedWidth);
        rowPass(scratch + pad, const_cast<int16_t *>(ring[ringRow]), width);
    };
    // The first window runs from image row -h, wherever the pad starts.
    for (int k = 0; k < taps; ++k)
        bringIn(pad - h + k, k);
    int oldest = 0;
    for (int y = 0; y < height; ++y) {
        columnPass(ring, paddedRow(image, plane, pad + y) + pad, width);
        if (cancel)
            return;
        if (y + 1 < height) {
            bringIn(pad + y + h + 1, oldest);
            oldest = (oldest + 1) % taps;
        }
    }
}

// Entry, checks and strips, shared by every filter.
template <typename Body>
void filterPlane(MImage &image, int plane, volatile bool &cancel, int reach, const char *who, Body body)
{
    if (cancel)
        return;
    if (!filterable(image, plane, reach, who))
        return;
    if (image.strips() > 1) {
        for (int i = 0; i < image.strips(); ++i) {
            if (cancel)
                return;
            body(*image.subImages()[i]);
        }
        return;
    }
    body(image);
}

} // namespace

void medPlane3(MImage &image, int plane, int, volatile bool &cancel)
{
    filterPlane(image, plane, cancel, kSquare3.reach, "medPlane3",
                [&](MImage &strip) { windowMedian<kSquare3>(strip, plane, cancel, nullptr); });
}

void medPlane5(MImage &image, int plane, int, volatile bool &cancel)
{
    filterPlane(image, plane, cancel, kDiamond25.reach, "medPlane5",
                [&](MImage &strip) { windowMedian<kDiamond25>(strip, plane, cancel, nullptr); });
}

void medPlane13(MImage &image, int plane, int, volatile bool &cancel, short *buffer)
{
    filterPlane(image, plane, cancel, kDiamond13.reach, "medPlane13",
                [&](MImage &strip) { windowMedian<kDiamond13>(strip, plane, cancel, buffer); });
}

void medPlane7(MImage &image, int plane, int, volatile bool &cancel)
{
    filterPlane(image, plane, cancel, 4, "medPlane7",
                [&](MImage &strip) { separableMedian<mediannetworks::kMedian9>(strip, plane, cancel); });
}

void medPlane7l(MImage &image, int plane, int, volatile bool &cancel)
{
    filterPlane(image, plane, cancel, 3, "medPlane7l",
                [&](MImage &strip) { separableMedian<mediannetworks::kMedian7>(strip, plane, cancel); });
}

void medPlane5l(MImage &image, int plane, int, volatile bool &cancel)
{
    filterPlane(image, plane, cancel, 2, "medPlane5l",
                [&](MImage &strip) { separableMedian<mediannetworks::kMedian5>(strip, plane, cancel); });
}
