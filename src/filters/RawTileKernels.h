#pragma once

#include "BufferedPointer.h"

#include <QRect>

#include <cstddef>
#include <cstdint>

class BinnedMosaic;
class CameraReader;
class MImage;
class StackTile;

// Filling a tile's first image from decoded raw samples (rawWidth samples a line; three-sample
// data holds a row's three channel lines one after the other). Positions are in the step's image
// at the tile's mip level: (x, y) is the tile's origin, pad the pipe settings' tile pad, and the
// clip rectangle (in data coordinates) is the part of the data that forms the image.
namespace rawtile {

struct RawGeometry {
    int rawWidth = 0;
    QRect clip;
    int grx = 0; // the reader's colour-filter phase at the data's origin
    int gry = 0;
};

// The reader's data geometry; read it under the reader's lock.
RawGeometry geometryOf(const CameraReader &reader);

// v mirrored into 0 .. extent - 1 without repeating the edge before 0 and repeating it after the
// end: -1 reads 1, extent reads extent - 1.
int mirrorIndex(int v, int extent);

// Three-sample data: at mip 0 the region's rows and columns read the data at (x - pad + k,
// y - pad + i), mirrored against the clip size, inside runs copied as blocks; at mip m > 0 each
// output sample is the one sample at the centre of its 2^m block. The region is the tile's
// active size plus the image's padding on each side, bounded by the padded image; the rest of the
// image is not written.
void copyRgb(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, MImage &image, int x, int y, int pad,
             const QSize &active, int mip);

// Where a mosaic window goes: width x height samples from origin on, rows rowStep samples apart
// and a row's samples pixelStep apart.
struct WindowTarget {
    uint16_t *origin = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStep = 0;
    std::ptrdiff_t pixelStep = 1;
};

// Mosaic data at mip 0: the tile's window offset by the clip origin, its top-left sample the data
// at (clip x + x - pad, clip y + y - pad), copied row by row. Positions beyond an edge of the
// decoded frame mirror about that edge (-k reads k, E - 1 + k reads E - 1 - k), so each keeps its
// colour-filter site. Without data the window is zero.
void extractWindow(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, const WindowTarget &target,
                   int x, int y, int pad);
// The window of a one-channel image: its padded area, with the image's own pad.
void extractWindow(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, MImage &image, int x, int y);

// Mosaic data at mip m >= 1: each output pixel of the three-plane image averages, per colour, the
// samples of its 2^m x 2^m block (red; both greens; blue), rounded to nearest. Blocks start at
// (clip origin + 2^m X, ...) for output pixel X; coordinates outside the clip rectangle are
// mirrored into it keeping their colour-filter parity. Fills the whole padded image.
// With a level binned as the raster decoded (its mip and geometry this data's), the pixels of
// its whole blocks are copied from it and only the rest binned here: the same values.
void binMosaic(TBufferedPointer<unsigned short> raw, const RawGeometry &geometry, MImage &image, int x, int y,
               int pad, int mip, const BinnedMosaic *level = nullptr);

// Whether a binned level was made from this data's raster at this mip level.
bool levelMatches(const BinnedMosaic &level, const RawGeometry &geometry, std::size_t samples, int mip);

// binMosaic into the tile's three-plane image at the tile's place and mip level; false when the
// tile has no such image or there is no data. A level that does not match is not used.
bool binTile(const RawGeometry &geometry, TBufferedPointer<unsigned short> raw, StackTile &tile,
             const BinnedMosaic *level = nullptr);

} // namespace rawtile
