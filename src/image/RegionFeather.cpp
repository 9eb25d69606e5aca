#include "RegionFeather.h"

#include <algorithm>
#include <vector>

namespace regionfeather {

namespace {

constexpr int kColumnStrip = 32;

// In place: each value becomes the sum of the values within radius of it, the outside counting 0.
// prefix is scratch of n + 1 entries.
void boxSum(long long *values, int n, int radius, std::vector<long long> &prefix)
{
    prefix[0] = 0;
    for (int i = 0; i < n; ++i)
        prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + values[i];
    for (int i = 0; i < n; ++i)
        values[i] = prefix[std::size_t(std::min(i + radius, n - 1)) + 1] - prefix[std::size_t(std::max(i - radius, 0))];
}

void tripleBoxSum(long long *values, int n, int radius, std::vector<long long> &prefix)
{
    for (int pass = 0; pass < 3; ++pass)
        boxSum(values, n, radius, prefix);
}

// a / b rounded to nearest, halves up; a >= 0, b > 0.
uint16_t roundedQuotient(long long a, long long b)
{
    return uint16_t(std::min((2 * a + b) / (2 * b), 65535LL));
}

} // namespace

int boxRadius(int featherRadius)
{
    if (featherRadius <= 0)
        return 0;
    return std::min(int(5LL * featherRadius / 12), kMaxBoxRadius);
}

void featherMask(const uint8_t *mask, std::ptrdiff_t maskStride, int width, int height, int boxRadius,
                 uint16_t *alpha, std::ptrdiff_t alphaStride)
{
    if (width <= 0 || height <= 0)
        return;
    boxRadius = std::clamp(boxRadius, 0, kMaxBoxRadius);
    const long long w = 2LL * boxRadius + 1;
    const long long weight = w * w * w; // the triple box's total weight in one direction
    std::vector<long long> line(std::size_t(std::max(width, height)));
    std::vector<long long> prefix(line.size() + 1);

    // Rows: the inside counts 1, so a row's sums are exact and at most the weight.
    std::vector<uint16_t> rows(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = mask + y * maskStride;
        for (int x = 0; x < width; ++x)
            line[std::size_t(x)] = in[x] != 0 ? 1 : 0;
        tripleBoxSum(line.data(), width, boxRadius, prefix);
        uint16_t *out = rows.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = roundedQuotient(65535 * line[std::size_t(x)], weight);
    }

    // Columns, a strip at a time so the rows are read in runs.
    std::vector<long long> strip(std::size_t(height) * kColumnStrip);
    for (int x0 = 0; x0 < width; x0 += kColumnStrip) {
        const int count = std::min(kColumnStrip, width - x0);
        for (int y = 0; y < height; ++y) {
            const uint16_t *in = rows.data() + std::size_t(y) * std::size_t(width) + x0;
            for (int k = 0; k < count; ++k)
                strip[std::size_t(k) * std::size_t(height) + std::size_t(y)] = in[k];
        }
        for (int k = 0; k < count; ++k)
            tripleBoxSum(strip.data() + std::size_t(k) * std::size_t(height), height, boxRadius, prefix);
        for (int y = 0; y < height; ++y) {
            uint16_t *out = alpha + y * alphaStride + x0;
            for (int k = 0; k < count; ++k)
                out[k] = roundedQuotient(strip[std::size_t(k) * std::size_t(height) + std::size_t(y)], weight);
        }
    }
}

} // namespace regionfeather
