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

// One run of positions of a line that lie in the same stack tile. 16-bit samples keep their high
// byte; 8-bit samples stand for the sample times 256, so their result is the same without the
// shift.
template <typename Sample, bool Bilinear>
void sampleRun(const MImage &image, int rowOffset, uint32_t wy1, const int *offsets, const uint16_t *weights, int count,
               uint32_t *out, std::ptrdiff_t stride)
{
    constexpr int shift = sizeof(Sample) == 2 ? 8 : 0;
    const int step = image.nextPixel();
    const std::ptrdiff_t plane = image.planeBytes() / std::ptrdiff_t(sizeof(Sample));
    const std::ptrdiff_t rowLength = image.rowBytes() / std::ptrdiff_t(sizeof(Sample));
    const int padLines = (image.paddedHeight() - image.height()) / 2;
    const int lastRow = image.height() - 1 + padLines;
    const int lastColumn = image.width() - 1 + image.pad();
    const auto *origin = reinterpret_cast<const Sample *>(image.data8() + image.originOffset());
    const Sample *row0 = origin + std::ptrdiff_t(std::min(rowOffset, lastRow)) * rowLength;
    // The neighbour below the tile's last row comes from the pad that surrounds every tile.
    const Sample *row1 = rowOffset + 1 <= lastRow ? row0 + rowLength : row0;
    const uint32_t wy0 = 128 - wy1;
    for (int i = 0; i < count; ++i, out += stride) {
        const int x0 = std::min(offsets[i], lastColumn);
        if constexpr (!Bilinear) {
            const Sample *p = row0 + std::ptrdiff_t(x0) * step;
            *out = packRgb(uint32_t(p[0]) >> shift, uint32_t(p[plane]) >> shift, uint32_t(p[2 * plane]) >> shift);
        } else {
            const std::ptrdiff_t a = std::ptrdiff_t(x0) * step;
            const std::ptrdiff_t b = std::ptrdiff_t(x0 < lastColumn ? x0 + 1 : x0) * step;
            const uint32_t wx1 = weights[i];
            const uint32_t wx0 = 128 - wx1;
            uint32_t rgb[3];
            for (int c = 0; c < 3; ++c) {
                const Sample *p0 = row0 + c * plane;
                const Sample *p1 = row1 + c * plane;
                rgb[c] = (((wx0 * p0[a] + wx1 * p0[b]) * wy0 + (wx0 * p1[a] + wx1 * p1[b]) * wy1) >> 14) >> shift;
            }
            *out = packRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
}

void sampleImageRun(const MImage &image, bool bilinear, int rowOffset, uint32_t wy1, const int *offsets,
                    const uint16_t *weights, int count, uint32_t *out, std::ptrdiff_t stride)
{
    if (image.bytesPerChannel() == 2) {
        if (bilinear)
            sampleRun<uint16_t, true>(image, rowOffset, wy1, offsets, weights, count, out, stride);
        else
            sampleRun<uint16_t, false>(image, rowOffset, wy1, offsets, weights, count, out, stride);
    } else {
        if (bilinear)
            sampleRun<uint8_t, true>(image, rowOffset, wy1, offsets, weights, count, out, stride);
        else
            sampleRun<uint8_t, false>(image, rowOffset, wy1, offsets, weights, count, out, stride);
    }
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
    float x = float(m_origin.x());
    for (int j = 0; j < n; ++j, x += m_a) {
        if (x >= 0.0f && x <= lastX) {
            const int whole = int(x);
            columns[size_t(j)] = whole / tileWidth;
            offsets[size_t(j)] = whole - columns[size_t(j)] * tileWidth;
            weights[size_t(j)] = m_bilinear ? uint16_t(int((x - float(whole)) * 128.0f)) : 0;
        } else {
            columns[size_t(j)] = -1;
            offsets[size_t(j)] = 0;
            weights[size_t(j)] = 0;
        }
    }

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
        const uint32_t wy1 = m_bilinear ? uint32_t(int((y - float(whole)) * 128.0f)) : 0;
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
                sampleImageRun(*tile, m_bilinear, rowOffset, wy1, offsets.data() + j, weights.data() + j, end - j,
                               out + j * stride, stride);
                source.release();
            }
            j = end;
        }
    }
    return Ready;
}
