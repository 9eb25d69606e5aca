#pragma once

#include "BufferedPointer.h"

#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// A master's mosaic binned to one mip level while its raster is decoded, so that a view at that
// level finds it made when the last row lands instead of binning the whole raster after it. It
// holds the level's whole blocks only: output pixel (X, Y) averages, per colour, the samples of
// the 2^mip x 2^mip block at (clip x + 2^mip X, clip y + 2^mip Y) (red; both greens; blue),
// rounded to nearest, for X < clip width >> mip and Y < clip height >> mip, which is what the
// tiles' binning (rawtile::binMosaic) gives there; the pixels a tile reaches beyond them (its
// pad, a part block at the edge) mirror and are binned by the tile from the raster.
class BinnedMosaic
{
public:
    struct Geometry {
        int rawWidth = 0;
        int rawHeight = 0;
        QRect clip; // bounded by the raster
        int grx = 0;
        int gry = 0;
    };

    // The clip is bounded by the raster here. mip from 1 to 15.
    BinnedMosaic(const Geometry &geometry, int mip);

    const Geometry &geometry() const { return m_geometry; }
    int mip() const { return m_mip; }
    // clip size >> mip.
    QSize size() const { return m_size; }

    // Raster rows [firstRow, endRow) are final, and every row above them: bins the level's rows
    // whose blocks end in them. Calls for rows apart may run at once; each row is told once.
    void binRows(const TBufferedPointer<unsigned short> &samples, int firstRow, int endRow);
    // Every row of the level binned.
    bool complete() const { return m_rowsBinned.load(std::memory_order_acquire) == m_size.height(); }

    // Row Y of plane c (0 red, 1 green, 2 blue), size().width() samples.
    const uint16_t *row(int c, int y) const
    {
        return m_planes.get() + (std::size_t(c) * std::size_t(m_size.height()) + std::size_t(y)) * std::size_t(m_size.width());
    }

private:
    void binRow(TBufferedPointer<unsigned short> &samples, int y, std::vector<uint16_t> &line,
                std::vector<uint32_t> &sums);

    Geometry m_geometry;
    int m_mip = 1;
    QSize m_size;
    // Left unwritten until its rows are binned: zeroing a level of nine megabytes took the one
    // thread that sets the decode up 4 ms before its threads started, and a row is read only once
    // the level is complete.
    std::unique_ptr<uint16_t[]> m_planes;
    std::atomic<int> m_rowsBinned{0};
};
