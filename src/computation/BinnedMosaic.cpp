#include "BinnedMosaic.h"

#include <algorithm>

BinnedMosaic::BinnedMosaic(const Geometry &geometry, int mip) : m_geometry(geometry), m_mip(std::clamp(mip, 1, 15))
{
    m_geometry.clip = geometry.clip.intersected(QRect(0, 0, std::max(geometry.rawWidth, 0), std::max(geometry.rawHeight, 0)));
    m_size = m_geometry.clip.isEmpty() ? QSize(0, 0)
                                       : QSize(m_geometry.clip.width() >> m_mip, m_geometry.clip.height() >> m_mip);
    m_planes = std::make_unique_for_overwrite<uint16_t[]>(std::size_t(3) * std::size_t(m_size.width()) * std::size_t(m_size.height()));
}

void BinnedMosaic::binRows(const TBufferedPointer<unsigned short> &samples, int firstRow, int endRow)
{
    if (m_size.isEmpty())
        return;
    const int s = 1 << m_mip, top = m_geometry.clip.y();
    // Level row Y is made by the call whose rows hold its block's last row, top + s (Y + 1) - 1.
    const int from = firstRow <= top ? 0 : (firstRow - top) / s;
    const int to = std::min(endRow <= top ? 0 : (endRow - top) / s, m_size.height());
    if (to <= from)
        return;
    TBufferedPointer<unsigned short> raw(samples);
    std::vector<uint16_t> line(std::size_t(m_size.width()) * std::size_t(s));
    std::vector<uint32_t> sums(std::size_t(m_size.width()) * 3);
    for (int y = from; y < to; ++y)
        binRow(raw, y, line, sums);
    m_rowsBinned.fetch_add(to - from, std::memory_order_acq_rel);
}

void BinnedMosaic::binRow(TBufferedPointer<unsigned short> &samples, int y, std::vector<uint16_t> &line,
                          std::vector<uint32_t> &sums)
{
    const int s = 1 << m_mip, width = m_size.width();
    const int left = m_geometry.clip.x();
    // The phase as CameraReader::cfaChannel reads it: red rows hold red and, in the phase
    // column, green; the other rows green and, in the phase column, blue.
    const int redRow = m_geometry.gry > 0 ? 1 : 0, phaseColumn = m_geometry.grx > 0 ? 1 : 0;
    // Every block is whole, so each holds s * s / 4 reds and blues and s * s / 2 greens.
    const uint32_t quarter = uint32_t(s) * uint32_t(s) / 4, half = 2 * quarter;
    std::fill(sums.begin(), sums.end(), 0u);
    // Whether the block's even columns (from its first) are the phase column's.
    const bool evenIsPhase = (left & 1) == phaseColumn;
    for (int d = 0; d < s; ++d) {
        const int row = m_geometry.clip.y() + y * s + d;
        samples.seek(std::size_t(row) * std::size_t(m_geometry.rawWidth) + std::size_t(left));
        samples.copyTo(line.data(), line.size());
        const bool red = (row & 1) == redRow;
        // A block starts on an even offset from the clip (s is even), so its even and odd
        // columns keep one colour each across the row.
        const int evenColour = red ? (evenIsPhase ? 1 : 0) : (evenIsPhase ? 2 : 1);
        const int oddColour = red ? (evenIsPhase ? 0 : 1) : (evenIsPhase ? 1 : 2);
        const uint16_t *in = line.data();
        for (int k = 0; k < width; ++k, in += s) {
            uint32_t even = 0, odd = 0;
            for (int e = 0; e < s; e += 2) {
                even += in[e];
                odd += in[e + 1];
            }
            sums[std::size_t(k) * 3 + std::size_t(evenColour)] += even;
            sums[std::size_t(k) * 3 + std::size_t(oddColour)] += odd;
        }
    }
    const uint32_t counts[3] = {quarter, half, quarter};
    for (int c = 0; c < 3; ++c) {
        uint16_t *out = m_planes.get() + (std::size_t(c) * std::size_t(m_size.height()) + std::size_t(y)) * std::size_t(width);
        const uint32_t n = counts[c];
        for (int k = 0; k < width; ++k)
            out[k] = uint16_t((sums[std::size_t(k) * 3 + std::size_t(c)] + n / 2) / n);
    }
}
