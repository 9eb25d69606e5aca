/*
 * Computes raster rows on demand and shares the results between threads. A row moves through three
 * states under the lock: empty (data is null), in progress (data set, computing true) and ready
 * (data set, computing false). getScanline drives these steps and wakes waiting threads after
 * success and failure alike, while the reference counts decide when a ready row becomes empty
 * again.
 */
#include "JIncrRaster.h"

#include "JEx.h"

#include <cstdint>
#include <cstring>

JIncrRaster::JIncrRaster(int width, int height) : m_width(width), m_height(height)
{
    if (width < 1 || height < 1)
        throw JEx("Invalid raster size");
    m_rows.resize(std::size_t(height));
}

JIncrRaster::~JIncrRaster() = default;

void JIncrRaster::computeScanline(int, float *) {}

void JIncrRaster::setDataType(DataType type)
{
    m_dataType = type;
}

void JIncrRaster::requestReflection(int n)
{
    std::lock_guard lock(m_lock);
    if (n > m_reflection)
        m_reflection = n;
    // Pooled buffers were sized for the old border, so they must not be handed out again.
    m_pool.clear();
}

int JIncrRaster::reflectIdx(int i) const
{
    return mirrorIndex(i, m_height);
}

void JIncrRaster::refScanline(int row)
{
    row = reflectIdx(row);
    bool first;
    {
        std::lock_guard lock(m_lock);
        first = m_rows[std::size_t(row)].refCount++ == 0;
    }
    // Called after the lock is released, because it may reference rows of this same raster and the
    // mutex is not recursive.
    if (first)
        refDependencies(row);
}

void JIncrRaster::unrefScanline(int row)
{
    row = reflectIdx(row);
    std::lock_guard lock(m_lock);
    JIncrScanline &line = m_rows[std::size_t(row)];
    // A row still being computed (fetched without a reference) keeps its buffer until then.
    if (--line.refCount == 0 && line.buffer && !line.computing) {
        m_pool.push_back(std::move(line.buffer));
        line.data = nullptr;
    }
}

void JIncrRaster::freeScanlineBufs()
{
    std::lock_guard lock(m_lock);
    m_pool.clear();
}

void JIncrRaster::allocScanlineBuf(JIncrScanline *line)
{
    const std::size_t f = std::size_t(floatsPerPixel());
    const std::size_t border = std::size_t(m_reflection) * f;
    if (!m_pool.empty()) {
        line->buffer = std::move(m_pool.back());
        m_pool.pop_back();
    } else {
        // The 48 spare floats cover the shift of up to 3 floats made by the alignment below, the
        // four zeros, and the 16 floats past the border that copyScanline reads.
        line->buffer = std::make_unique_for_overwrite<float[]>(std::size_t(m_width) * f + 2 * border + 48);
    }
    const auto start = reinterpret_cast<std::uintptr_t>(line->buffer.get() + border);
    // Rounds pixel 0, not the border, up to a 16-byte boundary: address 0x1004 becomes 0x1010.
    line->data = reinterpret_cast<float *>((start + 15) & ~std::uintptr_t(15));
}

void JIncrRaster::fillBorders(float *data) const
{
    const int f = floatsPerPixel();
    const std::size_t pixelBytes = std::size_t(f) * sizeof(float);
    // Mirrored like the rows: pixel -1 is pixel 1. Each border pixel is taken from within the
    // row even when the row is narrower than its border.
    for (int k = 1; k <= m_reflection; ++k) {
        // In a row of 5 pixels, k = 2 fills place -2 and place 6, both from pixel 2.
        std::memcpy(data - k * f, data + mirrorIndex(-k, m_width) * f, pixelBytes);
        const int right = m_width - 1 + k;
        std::memcpy(data + right * f, data + mirrorIndex(right, m_width) * f, pixelBytes);
    }
    std::memset(data + (m_width + m_reflection) * f, 0, 4 * sizeof(float));
}

float *JIncrRaster::getScanline(int row)
{
    row = reflectIdx(row);
    std::unique_lock lock(m_lock);
    JIncrScanline &line = m_rows[std::size_t(row)];
    bool waited = false;
    while (line.data && line.computing) {
        m_rowDone.wait(lock);
        waited = true;
    }
    if (line.data)
        return line.data;
    // Only a thread that waited gets the stored error; a later fetch finds the row empty and
    // computes it afresh.
    if (waited && line.error)
        std::rethrow_exception(line.error);

    allocScanlineBuf(&line);
    // Set before the lock is released, so that other threads wait and unrefScanline leaves the
    // buffer alone.
    line.computing = true;
    line.error = nullptr;
    float *data = line.data;
    lock.unlock();
    try {
        computeScanline(row, data);
        fillBorders(data);
    } catch (...) {
        lock.lock();
        line.computing = false;
        line.error = std::current_exception();
        // The row must be empty again before the waiting threads wake, or they would take the
        // unfinished buffer for a ready row.
        m_pool.push_back(std::move(line.buffer));
        line.data = nullptr;
        lock.unlock();
        m_rowDone.notify_all();
        throw;
    }
    lock.lock();
    line.computing = false;
    lock.unlock();
    m_rowDone.notify_all();
    return data;
}

void JIncrRaster::copyScanline(int row, float *dst)
{
    const float *src = getScanline(row);
    const int count = m_width + 2 * m_reflection + 16;
    std::memcpy(dst - m_reflection, src - m_reflection, std::size_t(count) * sizeof(float));
}

void JIncrRaster::avgScanlines(int row1, int row2, float *dst)
{
    const float *a = getScanline(row1) - m_reflection;
    const float *b = getScanline(row2) - m_reflection;
    float *out = dst - m_reflection;
    const int count = m_width + 2 * m_reflection + 16;
    for (int i = 0; i < count; ++i)
        out[i] = (a[i] + b[i]) * 0.5f;
}
