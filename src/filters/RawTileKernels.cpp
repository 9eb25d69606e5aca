#include "RawTileKernels.h"

#include "BinnedMosaic.h"
#include "CameraReader.h"
#include "MImage.h"
#include "T2DBuffer.h"

#include <algorithm>
#include <vector>

namespace rawtile {

namespace {

// One line of the data: n samples from index on, read across strips.
void readLine(TBufferedPointer<unsigned short> &raw, std::size_t index, std::size_t n, uint16_t *to)
{
    raw.seek(index);
    raw.copyTo(to, n);
}

uint16_t sampleAt(TBufferedPointer<unsigned short> &raw, std::size_t index)
{
    raw.seek(index);
    return *raw;
}

uint16_t *planeRow(const MImage &image, int c, int row)
{
    return image.data16() + std::ptrdiff_t(c) * image.planeWords() + std::ptrdiff_t(row) * image.rowWords();
}

// The mirrored data columns of a tile's blocks (s of them for each of its width output columns,
// from x - pad on), each counted from the first of them, and how many columns they span: a row is
// fetched from the data once, over that span.
struct BlockColumns {
    std::vector<int> columns;
    int first = 0;
    int count = 0;
};

BlockColumns blockColumns(const QRect &clip, int x, int pad, int width, int s)
{
    BlockColumns block;
    block.columns.resize(std::size_t(width) * s);
    for (int k = 0; k < width; ++k)
        for (int d = 0; d < s; ++d)
            block.columns[std::size_t(k) * s + d] = clip.x() + reflectWithoutRepeat((x - pad + k) * s + d, clip.width());
    const auto [lowest, highest] = std::minmax_element(block.columns.begin(), block.columns.end());
    block.first = *lowest;
    block.count = *highest - *lowest + 1;
    for (int &column : block.columns)
        column -= block.first;
    return block;
}

// The whole tile from the data, without a level.
void binFromRaster(TBufferedPointer<unsigned short> &raw, const RawGeometry &geometry, MImage &image, int x, int y,
                   int pad, int mip)
{
    const int R = geometry.rawWidth;
    const int rows = R > 0 ? int(raw.size() / std::size_t(R)) : 0;
    // The clip, bounded by the data.
    const QRect clip = geometry.clip.intersected(QRect(0, 0, R, rows));
    if (clip.isEmpty())
        return;
    const int s = 1 << mip;
    // The phase as CameraReader::cfaChannel reads it: red rows hold red and, in the phase
    // column, green; the other rows green and, in the phase column, blue.
    const int redRow = geometry.gry > 0 ? 1 : 0, phaseColumn = geometry.grx > 0 ? 1 : 0;
    const int width = image.paddedWidth();
    // Only the columns the tile reads are fetched from each row.
    const BlockColumns block = blockColumns(clip, x, pad, width, s);
    const std::vector<int> &columns = block.columns;
    const int first = block.first, count = block.count;
    std::vector<uint16_t> line(static_cast<std::size_t>(count));
    std::vector<uint32_t> sums(std::size_t(width) * 3), counts(std::size_t(width) * 3);
    for (int j = 0; j < image.paddedHeight(); ++j) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(counts.begin(), counts.end(), 0u);
        for (int d = 0; d < s; ++d) {
            const int row = clip.y() + reflectWithoutRepeat((y - pad + j) * s + d, clip.height());
            readLine(raw, std::size_t(row) * R + std::size_t(first), std::size_t(count), line.data());
            const bool red = (row & 1) == redRow;
            for (int k = 0; k < width; ++k)
                for (int e = 0; e < s; ++e) {
                    const int column = columns[std::size_t(k) * s + e];
                    const bool phase = ((column + first) & 1) == phaseColumn;
                    const int colour = red ? (phase ? 1 : 0) : (phase ? 2 : 1);
                    sums[std::size_t(k) * 3 + colour] += line[std::size_t(column)];
                    ++counts[std::size_t(k) * 3 + colour];
                }
        }
        for (int c = 0; c < 3; ++c) {
            uint16_t *out = planeRow(image, c, j);
            for (int k = 0; k < width; ++k) {
                const uint32_t n = counts[std::size_t(k) * 3 + c];
                out[k] = uint16_t(n ? (sums[std::size_t(k) * 3 + c] + n / 2) / n : 0);
            }
        }
    }
}

} // namespace

RawGeometry geometryOf(const CameraReader &reader)
{
    RawGeometry geometry;
    geometry.rawWidth = reader.rawWidth();
    geometry.clip = reader.rawClipRect();
    geometry.grx = reader.grx();
    geometry.gry = reader.gry();
    return geometry;
}

int mirrorIndex(int v, int extent)
{
    if (extent <= 0)
        return 0;
    // The two reflections (-v, and 2 extent - 1 - v) repeat with the period 2 extent - 1.
    const int period = 2 * extent - 1;
    v %= period;
    if (v < 0)
        v += period;
    return v < extent ? v : period - v;
}

void copyRgb(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, MImage &image, int x, int y, int pad,
             const QSize &active, int mip)
{
    const int W = geometry.clip.width(), H = geometry.clip.height(), R = geometry.rawWidth;
    if (W <= 0 || H <= 0 || R <= 0)
        return;
    const std::size_t lineSpan = std::size_t(3) * std::size_t(R);
    const std::size_t rows = raw.size() / lineSpan;
    if (rows == 0)
        return;
    const int w = std::min(active.width() + 2 * image.pad(), image.paddedWidth());
    const int h = std::min(active.height() + 2 * image.pad(), image.paddedHeight());
    // The data's own origin; rows and columns are bounded by the clip size and the data.
    const int Hd = std::min<std::size_t>(std::size_t(H), rows), Wd = std::min(W, R);
    if (mip == 0) {
        for (int i = 0; i < h; ++i) {
            const std::size_t rowStart = std::size_t(mirrorIndex(y - pad + i, Hd)) * lineSpan;
            for (int k = 0; k < w;) {
                const int column = x - pad + k;
                if (column < 0 || column >= Wd) {
                    const std::size_t at = rowStart + std::size_t(mirrorIndex(column, Wd));
                    for (int c = 0; c < 3; ++c)
                        planeRow(image, c, i)[k] = sampleAt(raw, at + std::size_t(c) * R);
                    ++k;
                    continue;
                }
                const int n = std::min(w - k, Wd - column);
                for (int c = 0; c < 3; ++c)
                    readLine(raw, rowStart + std::size_t(c) * R + std::size_t(column), std::size_t(n), planeRow(image, c, i) + k);
                k += n;
            }
        }
        return;
    }
    const int s = 1 << mip;
    std::vector<int> columns(static_cast<std::size_t>(std::max(w, 0)));
    for (int k = 0; k < w; ++k)
        columns[std::size_t(k)] = mirrorIndex((x - pad + k) * s + s / 2, Wd);
    if (columns.empty())
        return;
    // Only the columns the tile reads are fetched from each line.
    const auto [lowest, highest] = std::minmax_element(columns.begin(), columns.end());
    const int first = *lowest, count = *highest - *lowest + 1;
    std::vector<uint16_t> line(static_cast<std::size_t>(count));
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < h; ++j) {
            const int row = mirrorIndex((y - pad + j) * s + s / 2, Hd);
            readLine(raw, std::size_t(row) * lineSpan + std::size_t(c) * R + std::size_t(first), std::size_t(count),
                     line.data());
            uint16_t *out = planeRow(image, c, j);
            for (int k = 0; k < w; ++k)
                out[k] = line[std::size_t(columns[std::size_t(k)] - first)];
        }
}

void extractWindow(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, const WindowTarget &target,
                   int x, int y, int pad)
{
    const int R = geometry.rawWidth;
    const int rows = R > 0 ? int(raw.size() / std::size_t(R)) : 0;
    const int width = target.width;
    auto rowOf = [&](int i) { return target.origin + std::ptrdiff_t(i) * target.rowStep; };
    if (rows == 0) {
        for (int i = 0; i < target.height; ++i)
            for (int k = 0; k < width; ++k)
                rowOf(i)[std::ptrdiff_t(k) * target.pixelStep] = 0;
        return;
    }
    const int first = geometry.clip.x() + x - pad;
    // A window inside the frame is copied line by line; one crossing an edge reads the span of
    // its mirrored columns and picks from it.
    const bool inside = first >= 0 && first + width <= R;
    const bool contiguous = target.pixelStep == 1;
    std::vector<int> columns;
    int lowest = first;
    std::vector<uint16_t> line;
    if (!inside || !contiguous) {
        columns.resize(std::size_t(width));
        for (int k = 0; k < width; ++k)
            columns[std::size_t(k)] = inside ? first + k : reflectWithoutRepeat(first + k, R);
        const auto [low, high] = std::minmax_element(columns.begin(), columns.end());
        lowest = *low;
        line.resize(std::size_t(*high - *low + 1));
    }
    for (int i = 0; i < target.height; ++i) {
        uint16_t *out = rowOf(i);
        const std::size_t rowStart = std::size_t(reflectWithoutRepeat(geometry.clip.y() + y - pad + i, rows)) * std::size_t(R);
        if (inside && contiguous) {
            readLine(raw, rowStart + std::size_t(first), std::size_t(width), out);
            continue;
        }
        readLine(raw, rowStart + std::size_t(lowest), line.size(), line.data());
        for (int k = 0; k < width; ++k)
            out[std::ptrdiff_t(k) * target.pixelStep] = line[std::size_t(columns[std::size_t(k)] - lowest)];
    }
}

void extractWindow(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, MImage &image, int x, int y)
{
    WindowTarget target;
    target.origin = planeRow(image, 0, 0);
    target.width = image.paddedWidth();
    target.height = image.paddedHeight();
    target.rowStep = image.rowWords();
    extractWindow(raw, geometry, target, x, y, image.pad());
}

bool levelMatches(const BinnedMosaic &level, const RawGeometry &geometry, std::size_t samples, int mip)
{
    const BinnedMosaic::Geometry &made = level.geometry();
    const int R = geometry.rawWidth;
    const int rows = R > 0 ? int(samples / std::size_t(R)) : 0;
    return level.mip() == mip && made.rawWidth == R && made.rawHeight == rows &&
           made.clip == geometry.clip.intersected(QRect(0, 0, R, rows)) && (made.grx > 0) == (geometry.grx > 0) &&
           (made.gry > 0) == (geometry.gry > 0);
}

void binMosaic(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, MImage &image, int x, int y,
               int pad, int mip, const BinnedMosaic *level)
{
    const int R = geometry.rawWidth;
    const int rows = R > 0 ? int(raw.size() / std::size_t(R)) : 0;
    // The clip, bounded by the data.
    const QRect clip = geometry.clip.intersected(QRect(0, 0, R, rows));
    if (clip.isEmpty())
        return;
    if (level && !levelMatches(*level, geometry, raw.size(), mip))
        level = nullptr;
    if (!level) {
        binFromRaster(raw, geometry, image, x, y, pad, mip);
        return;
    }
    const int s = 1 << mip;
    // The phase as CameraReader::cfaChannel reads it: red rows hold red and, in the phase
    // column, green; the other rows green and, in the phase column, blue.
    const int redRow = geometry.gry > 0 ? 1 : 0, phaseColumn = geometry.grx > 0 ? 1 : 0;
    const int width = image.paddedWidth(), height = image.paddedHeight();
    const BlockColumns block = blockColumns(clip, x, pad, width, s);
    const std::vector<int> &columns = block.columns;
    const int first = block.first, count = block.count;
    std::vector<uint16_t> line(static_cast<std::size_t>(count));
    std::vector<uint32_t> sums(std::size_t(width) * 3), counts(std::size_t(width) * 3);
    // Output pixels [from, to) of row j from the data; only the columns they read are fetched
    // (a part row, beside a level's pixels, reads the span of its own columns).
    auto binRow = [&](int j, int from, int to) {
        if (to <= from)
            return;
        int low = 0, span = count;
        if (from > 0 || to < width) {
            const auto [a, b] = std::minmax_element(columns.begin() + std::ptrdiff_t(from) * s,
                                                    columns.begin() + std::ptrdiff_t(to) * s);
            low = *a;
            span = *b - *a + 1;
        }
        std::fill(sums.begin() + std::ptrdiff_t(from) * 3, sums.begin() + std::ptrdiff_t(to) * 3, 0u);
        std::fill(counts.begin() + std::ptrdiff_t(from) * 3, counts.begin() + std::ptrdiff_t(to) * 3, 0u);
        // Plain pointers and copies, so that the inner loop keeps them in registers.
        const uint16_t *const samples = line.data() - low;
        const int *const blockColumns = columns.data();
        uint32_t *const sum = sums.data();
        uint32_t *const n = counts.data();
        const int side = s, origin = first, phaseAt = phaseColumn;
        for (int d = 0; d < side; ++d) {
            const int row = clip.y() + reflectWithoutRepeat((y - pad + j) * side + d, clip.height());
            readLine(raw, std::size_t(row) * R + std::size_t(origin + low), std::size_t(span), line.data());
            const bool red = (row & 1) == redRow;
            for (int k = from; k < to; ++k)
                for (int e = 0; e < side; ++e) {
                    const int column = blockColumns[std::size_t(k) * side + e];
                    const bool phase = ((column + origin) & 1) == phaseAt;
                    const int colour = red ? (phase ? 1 : 0) : (phase ? 2 : 1);
                    sum[std::size_t(k) * 3 + colour] += samples[column];
                    ++n[std::size_t(k) * 3 + colour];
                }
        }
        for (int c = 0; c < 3; ++c) {
            uint16_t *out = planeRow(image, c, j);
            for (int k = from; k < to; ++k) {
                const uint32_t n = counts[std::size_t(k) * 3 + c];
                out[k] = uint16_t(n ? (sums[std::size_t(k) * 3 + c] + n / 2) / n : 0);
            }
        }
    };
    // The tile's pixels [k0, k1) x [j0, j1) are the level's whole blocks.
    int k0 = 0, k1 = 0, j0 = 0, j1 = 0;
    if (level) {
        k0 = std::clamp(pad - x, 0, width);
        k1 = std::clamp(level->size().width() - x + pad, k0, width);
        j0 = std::clamp(pad - y, 0, height);
        j1 = std::clamp(level->size().height() - y + pad, j0, height);
    }
    for (int j = 0; j < height; ++j) {
        if (j < j0 || j >= j1 || k1 <= k0) {
            binRow(j, 0, width);
            continue;
        }
        binRow(j, 0, k0);
        for (int c = 0; c < 3; ++c)
            std::copy_n(level->row(c, y - pad + j) + (x - pad + k0), k1 - k0, planeRow(image, c, j) + k0);
        binRow(j, k1, width);
    }
}

} // namespace rawtile
