#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

// One row of an incremental raster: how many consumers declared they will read it, its buffer
// while it holds one, and whether a thread is computing it.
struct JIncrScanline {
    int refCount = 0;
    std::unique_ptr<float[]> buffer;
    float *data = nullptr;
    bool computing = false;
    // Why the last computation of the row failed, for the threads that waited for it.
    std::exception_ptr error;
};

// The base of every image filter of the engine: a raster whose rows are computed on demand from
// rows of other rasters, so nobody holds a whole image. A consumer first references the rows
// it will read (refScanline), then fetches them (getScanline) and releases them (unrefScanline).
// A row is computed by the first thread that fetches it and kept while it is referenced; when
// the last reference goes, its buffer returns to the raster's pool and is reused, newest first.
//
// Rows carry a mirrored border of `reflection` pixels on each side, then four zero floats and
// spare room, so vector code may read and write whole groups of four pixels past the end.
// Rows above and below the raster stand for mirrored rows (reflectIdx).
//
// Any number of threads may reference, fetch and release rows at once. The raster's lock
// guards the counts, buffers, flags and pool and is never held while a row is computed, so a
// computation may fetch rows of any raster, its own included. A thread that finds a row being
// computed waits, blocked, until it is ready; when that computation throws, the waiting threads
// receive its exception at once. Reflection, data type and turbo are set while the graph is
// built, before rows are requested.
class JIncrRaster
{
public:
    enum DataType {
        FloatData = 0, // one float per pixel
        RGBXData = 1,  // four floats per pixel: R, G, B, X
    };

    // width and height must be at least 1.
    JIncrRaster(int width, int height);
    virtual ~JIncrRaster();
    JIncrRaster(const JIncrRaster &) = delete;
    JIncrRaster &operator=(const JIncrRaster &) = delete;

    // Writes the row's width pixels at out. The base writes nothing.
    virtual void computeScanline(int row, float *out);
    // References every row (of the sources, or of this raster) that computing row will read.
    virtual void refDependencies(int row) = 0;
    // The row, computed first if it has no data; fetches of one row by several threads compute
    // it once.
    virtual float *getScanline(int row);

    void setDataType(DataType type);
    // States what a source must deliver; checks nothing.
    void requireDataType(DataType, JIncrRaster &) {}
    void setTurbo(bool turbo) { m_turbo = turbo; }
    bool turbo() const { return m_turbo; }
    // Asks for at least n mirrored pixels on each side of every row.
    void requestReflection(int n);
    // The row within 0 .. height - 1 that row i stands for: -1 is 1, height is height - 2.
    int reflectIdx(int i) const;

    void refScanline(int row);
    void unrefScanline(int row);
    void freeScanlineBufs();
    // For one-float rasters: copies row's floats from `reflection` before pixel 0 to 16 past
    // its right border into the same places around dst.
    void copyScanline(int row, float *dst);
    // As copyScanline, with the mean of two rows.
    void avgScanlines(int row1, int row2, float *dst);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int reflection() const { return m_reflection; }
    DataType dataType() const { return m_dataType; }

private:
    void allocScanlineBuf(JIncrScanline *line);
    void fillBorders(float *data) const;
    int floatsPerPixel() const { return m_dataType == RGBXData ? 4 : 1; }

    std::mutex m_lock;
    std::condition_variable m_rowDone;
    std::vector<JIncrScanline> m_rows;
    int m_reflection = 0;
    int m_width;
    int m_height;
    bool m_turbo = false;
    DataType m_dataType = FloatData;
    std::vector<std::unique_ptr<float[]>> m_pool;
};

// The index within 0 .. n - 1 that i stands for when a line of n values is mirrored at both
// ends without repeating the end values: -1 is 1, n is n - 2, 2n - 1 is 0.
inline int mirrorIndex(int i, int n)
{
    if (i >= 0 && i < n)
        return i;
    const int m = i < 0 ? -i : i + 1;
    const int q = m / n;
    const int r = m % n;
    return q % 2 == 0 ? r : n - r - 1;
}
