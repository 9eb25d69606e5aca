#include "ViewTileSampler.h"

#include "MImage.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kBlackPixel = 0xff000000u;

inline uint32_t packRgb(uint32_t red, uint32_t green, uint32_t blue)
{
    return kBlackPixel | (red << 16) | (green << 8) | blue;
}

// One run of positions of a line that lie in the same stack tile, nearest sampling. 16-bit
// samples keep their high byte; 8-bit samples stand for the sample times 256, so their result is
// the same without the shift.
template <typename Sample>
void nearestRun(const MImage &image, int rowOffset, const int *offsets, int count, uint32_t *out, std::ptrdiff_t stride)
{
    constexpr int shift = sizeof(Sample) == 2 ? 8 : 0;
    const int step = image.nextPixel();
    const std::ptrdiff_t plane = image.planeBytes() / std::ptrdiff_t(sizeof(Sample));
    const std::ptrdiff_t rowLength = image.rowBytes() / std::ptrdiff_t(sizeof(Sample));
    const auto *origin = reinterpret_cast<const Sample *>(image.data8() + image.originOffset());
    const Sample *row = origin + std::ptrdiff_t(rowOffset) * rowLength;
    for (int i = 0; i < count; ++i, out += stride) {
        const Sample *p = row + std::ptrdiff_t(offsets[i]) * step;
        *out = packRgb(uint32_t(p[0]) >> shift, uint32_t(p[plane]) >> shift, uint32_t(p[2 * plane]) >> shift);
    }
}

// The horizontal half of the bilinear filter over one run, on one source row of one stack tile:
// wx0 * left + wx1 * right for each channel, into sums (three planes of the line's length,
// indexed from the run's first position). A right neighbour past the tile's last column lies in
// the next tile: its part is left for addColumnZero, and the run's positions that wait for it are
// flagged in pending. The pad around a tile is never read: a step may leave it as it was (a
// plug-in's routine that does only its tile's own pixels), and the picture would show it as a
// line of the step's input along every tile edge.
template <typename Sample>
bool horizontalRun(const MImage &image, int rowOffset, int tileWidth, const int *offsets, const uint16_t *weights,
                   const uint8_t *pastEdge, int count, uint32_t *sums, std::ptrdiff_t planeLength, uint8_t *pending)
{
    const int step = image.nextPixel();
    const std::ptrdiff_t plane = image.planeBytes() / std::ptrdiff_t(sizeof(Sample));
    const std::ptrdiff_t rowLength = image.rowBytes() / std::ptrdiff_t(sizeof(Sample));
    const auto *origin = reinterpret_cast<const Sample *>(image.data8() + image.originOffset());
    const Sample *row = origin + std::ptrdiff_t(rowOffset) * rowLength;
    const Sample *red = row, *green = row + plane, *blue = row + 2 * plane;
    uint32_t *redSums = sums, *greenSums = sums + planeLength, *blueSums = sums + 2 * planeLength;
    bool anyPending = false;
    for (int i = 0; i < count; ++i) {
        const int x0 = offsets[i];
        const uint32_t wx1 = weights[i];
        const uint32_t wx0 = 128 - wx1;
        const bool lastColumn = x0 + 1 >= tileWidth;
        const bool nextTile = lastColumn && !pastEdge[i];
        pending[i] = nextTile ? 1 : 0;
        anyPending = anyPending || nextTile;
        // At the picture's last column the weight of the right neighbour is 0.
        const std::ptrdiff_t a = std::ptrdiff_t(x0) * step;
        const std::ptrdiff_t b = lastColumn ? a : a + step;
        const uint32_t right = nextTile ? 0u : wx1;
        redSums[i] = wx0 * red[a] + right * red[b];
        greenSums[i] = wx0 * green[a] + right * green[b];
        blueSums[i] = wx0 * blue[a] + right * blue[b];
    }
    return anyPending;
}

// Adds the right neighbours that lie in the next tile: its first column at the row.
template <typename Sample>
void addColumnZero(const MImage &image, int rowOffset, const uint16_t *weights, const uint8_t *pending, int count,
                   uint32_t *sums, std::ptrdiff_t planeLength)
{
    const std::ptrdiff_t plane = image.planeBytes() / std::ptrdiff_t(sizeof(Sample));
    const std::ptrdiff_t rowLength = image.rowBytes() / std::ptrdiff_t(sizeof(Sample));
    const auto *origin = reinterpret_cast<const Sample *>(image.data8() + image.originOffset());
    const Sample *row = origin + std::ptrdiff_t(rowOffset) * rowLength;
    for (int i = 0; i < count; ++i) {
        if (!pending[i])
            continue;
        for (int c = 0; c < 3; ++c)
            sums[c * planeLength + i] += uint32_t(weights[i]) * row[c * plane];
    }
}

// The horizontal half of the bilinear filter along one line, on one source row (its tile row
// and the row in it): three planes of sums, one a position, for the positions inside the
// picture. The runs of positions in one stack tile are read under its hold, then the next
// tile's first column for the right neighbours past their tile's edge. shift is set to the final
// shift of the tiles' samples.
ViewTileSampler::Access horizontalSums(ViewTileSampler::Source &source, int tileRow, int rowOffset, int tileWidth,
                                       const std::vector<int> &columns, const std::vector<int> &offsets,
                                       const std::vector<uint16_t> &weights, const std::vector<uint8_t> &pastEdge,
                                       std::vector<uint32_t> &sums, std::vector<uint8_t> &pending, int &shift)
{
    const int n = int(columns.size());
    for (int j = 0; j < n;) {
        const int column = columns[size_t(j)];
        int end = j + 1;
        while (end < n && columns[size_t(end)] == column)
            ++end;
        if (column < 0) {
            j = end;
            continue;
        }
        const MImage *tile = nullptr;
        ViewTileSampler::Access access = source.acquire(column, tileRow, &tile);
        if (access != ViewTileSampler::Ready)
            return access;
        const bool wide = tile->bytesPerChannel() == 2;
        shift = wide ? 8 : 0;
        uint32_t *first = sums.data() + j;
        const bool anyPending =
                wide ? horizontalRun<uint16_t>(*tile, rowOffset, tileWidth, offsets.data() + j, weights.data() + j,
                                               pastEdge.data() + j, end - j, first, n, pending.data() + j)
                     : horizontalRun<uint8_t>(*tile, rowOffset, tileWidth, offsets.data() + j, weights.data() + j,
                                              pastEdge.data() + j, end - j, first, n, pending.data() + j);
        source.release();
        if (anyPending) {
            access = source.acquire(column + 1, tileRow, &tile);
            if (access != ViewTileSampler::Ready)
                return access;
            if (tile->bytesPerChannel() == 2)
                addColumnZero<uint16_t>(*tile, rowOffset, weights.data() + j, pending.data() + j, end - j, first, n);
            else
                addColumnZero<uint8_t>(*tile, rowOffset, weights.data() + j, pending.data() + j, end - j, first, n);
            source.release();
        }
        j = end;
    }
    return ViewTileSampler::Ready;
}

} // namespace

ViewTileSampler::Source::~Source() = default;

ViewTileSampler::ViewTileSampler(const Geometry &geometry) : m_geometry(geometry)
{
    const QTransform &m = geometry.association;
    // The source steps per output column and per output row: the linear part of the transform.
    const QPointF perColumn(m.m11(), m.m12());
    const QPointF perRow(m.m21(), m.m22());
    m_origin = m.map(QPointF(geometry.position));
    m_columns = perColumn.x() == 0;
    m_a = float(m_columns ? perRow.x() : perColumn.x());
    m_b = float(m_columns ? perColumn.y() : perRow.y());
    // Compared by size, whichever way the walk runs: a turned view that minifies is filtered as an
    // unturned one is.
    m_bilinear = !(std::fabs(m_a) <= 1.0f && std::fabs(m_b) <= 1.0f);
}

ViewTileSampler::Access ViewTileSampler::sample(Source &source, QImage &image) const
{
    const int n = m_geometry.tileSize;
    const int tileWidth = m_geometry.stackTile.width();
    const int tileHeight = m_geometry.stackTile.height();
    const float lastX = float(m_geometry.sourceSize.width() - 1);
    const float lastY = float(m_geometry.sourceSize.height() - 1);

    // The positions along a line, the same for every line.
    const auto count = static_cast<size_t>(n);
    std::vector<int> columns(count), offsets(count);
    std::vector<uint16_t> weights(count);
    // Whether a position's right neighbour lies past the picture's last column.
    std::vector<uint8_t> pastEdge(count, 0);
    float x = float(m_origin.x());
    for (int j = 0; j < n; ++j, x += m_a) {
        if (x >= 0.0f && x <= lastX) {
            const int whole = int(x);
            columns[size_t(j)] = whole / tileWidth;
            offsets[size_t(j)] = whole - columns[size_t(j)] * tileWidth;
            weights[size_t(j)] = m_bilinear ? uint16_t(int((x - float(whole)) * 128.0f)) : 0;
            pastEdge[size_t(j)] = float(whole + 1) > lastX ? 1 : 0;
        } else {
            columns[size_t(j)] = -1;
            offsets[size_t(j)] = 0;
            weights[size_t(j)] = 0;
        }
    }

    // The positions inside the picture: one run, since the walk along a line goes one way.
    int inFirst = 0;
    while (inFirst < n && columns[size_t(inFirst)] < 0)
        ++inFirst;
    int inEnd = inFirst;
    while (inEnd < n && columns[size_t(inEnd)] >= 0)
        ++inEnd;

    // The bilinear filter's horizontal sums of a source row, kept with the row they are of: the
    // row below of one line is most often the row of the next line (a minifying zoom of less than
    // 2 steps one row at a time), whose sums are then taken as they are instead of worked out again.
    struct RowSums {
        std::vector<uint32_t> sums;
        int tileRow = -1;
        int offset = -1;
        int shift = 8;
        bool of(int r, int o) const { return tileRow == r && offset == o; }
    };
    RowSums kept[2];
    if (m_bilinear)
        for (RowSums &sums : kept)
            sums.sums.resize(3 * count);
    std::vector<uint8_t> pending(count, 0);
    auto sumsOf = [&](RowSums &target, int tileRow, int offset) {
        const Access access = horizontalSums(source, tileRow, offset, tileWidth, columns, offsets, weights, pastEdge,
                                             target.sums, pending, target.shift);
        // Sums left half done belong to no row.
        target.tileRow = access == Ready ? tileRow : -1;
        target.offset = access == Ready ? offset : -1;
        return access;
    };
    // A line as the filter writes it before it goes to the image's line or column.
    std::vector<uint32_t> packed(m_bilinear && m_columns ? count : 0);

    auto *bits = reinterpret_cast<uint32_t *>(image.bits());
    const std::ptrdiff_t line = image.bytesPerLine() / 4;
    const std::ptrdiff_t stride = m_columns ? line : 1;
    float y = float(m_origin.y());
    for (int i = 0; i < n; ++i, y += m_b) {
        uint32_t *out = m_columns ? bits + i : bits + i * line;
        if (!(y >= 0.0f && y <= lastY)) {
            for (int j = 0; j < n; ++j)
                out[j * stride] = kBlackPixel;
            continue;
        }
        const int whole = int(y);
        const int row = whole / tileHeight;
        const int rowOffset = whole - row * tileHeight;
        if (!m_bilinear) {
            for (int j = 0; j < n;) {
                const int column = columns[size_t(j)];
                int end = j + 1;
                while (end < n && columns[size_t(end)] == column)
                    ++end;
                if (column < 0) {
                    for (int k = j; k < end; ++k)
                        out[k * stride] = kBlackPixel;
                } else {
                    const MImage *tile = nullptr;
                    const Access access = source.acquire(column, row, &tile);
                    if (access != Ready)
                        return access;
                    if (tile->bytesPerChannel() == 2)
                        nearestRun<uint16_t>(*tile, rowOffset, offsets.data() + j, end - j, out + j * stride, stride);
                    else
                        nearestRun<uint8_t>(*tile, rowOffset, offsets.data() + j, end - j, out + j * stride, stride);
                    source.release();
                }
                j = end;
            }
            continue;
        }
        const uint32_t wy1 = uint32_t(int((y - float(whole)) * 128.0f));
        const uint32_t wy0 = 128 - wy1;
        // The row below lies in this tile, in the tile below, or past the picture's last row,
        // where its weight is 0 and this row stands for it.
        int belowRow = row;
        int belowOffset = rowOffset;
        if (float(whole + 1) <= lastY) {
            belowOffset = rowOffset + 1;
            if (belowOffset >= tileHeight) {
                belowRow = row + 1;
                belowOffset = 0;
            }
        }
        const bool sameRow = belowRow == row && belowOffset == rowOffset;
        // Either kept row may be either row of this line (the walk goes up the picture in a half
        // turn); a row not kept goes into the slot the other row does not take.
        auto keptOf = [&](int r, int o) -> RowSums * {
            for (RowSums &sums : kept)
                if (sums.of(r, o))
                    return &sums;
            return nullptr;
        };
        auto other = [&](const RowSums *taken) { return taken == &kept[0] ? &kept[1] : &kept[0]; };
        RowSums *upper = keptOf(row, rowOffset);
        RowSums *lower = sameRow ? upper : keptOf(belowRow, belowOffset);
        if (!upper) {
            upper = other(lower);
            const Access above = sumsOf(*upper, row, rowOffset);
            if (above != Ready)
                return above;
            if (sameRow)
                lower = upper;
        }
        if (!lower) {
            lower = other(upper);
            const Access below = sumsOf(*lower, belowRow, belowOffset);
            if (below != Ready)
                return below;
        }
        const RowSums &second = *lower;
        const int shift = second.shift;
        const uint32_t *u = upper->sums.data();
        const uint32_t *d = second.sums.data();
        const std::ptrdiff_t plane = std::ptrdiff_t(count);
        uint32_t *target = m_columns ? packed.data() : out;
        for (int j = 0; j < inFirst; ++j)
            target[j] = kBlackPixel;
        for (int j = inFirst; j < inEnd; ++j) {
            const uint32_t red = ((u[j] * wy0 + d[j] * wy1) >> 14) >> shift;
            const uint32_t green = ((u[plane + j] * wy0 + d[plane + j] * wy1) >> 14) >> shift;
            const uint32_t blue = ((u[2 * plane + j] * wy0 + d[2 * plane + j] * wy1) >> 14) >> shift;
            target[j] = packRgb(red, green, blue);
        }
        for (int j = inEnd; j < n; ++j)
            target[j] = kBlackPixel;
        if (m_columns)
            for (int j = 0; j < n; ++j)
                out[j * stride] = packed[size_t(j)];
    }
    return Ready;
}
