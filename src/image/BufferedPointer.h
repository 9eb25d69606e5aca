#pragma once

#include "MAssert.h"
#include "MImagePool.h"

#include <QFileDevice>
#include <QIODevice>
#include <QMutex>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The counter shared by all buffered pointers that hold one set of strips.
class Reffer
{
public:
    Reffer() = default;
    Reffer(const Reffer &) = delete;
    Reffer &operator=(const Reffer &) = delete;

    // Adds one; true when the count is non-zero afterwards.
    bool ref() { return m_count.fetch_add(1, std::memory_order_acq_rel) + 1 != 0; }
    // Drops one; true when counts remain.
    bool deref() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0; }
    QMutex &lock() { return m_mutex; }
    int refCount() const { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_count{1};
    QMutex m_mutex;
};

// One strip of a buffered pointer: size elements taken from the image pool, the first of which
// is element `offset` of the whole array.
template <typename T>
class TBufferedStrip
{
public:
    TBufferedStrip(std::size_t size, std::size_t offset) : m_size(size), m_offset(offset)
    {
        m_buffer = static_cast<T *>(MImagePool::allocate(size * sizeof(T)));
        if (!m_buffer)
            throw std::bad_alloc();
    }
    ~TBufferedStrip() { dealloc(); }
    TBufferedStrip(const TBufferedStrip &) = delete;
    TBufferedStrip &operator=(const TBufferedStrip &) = delete;

    void dealloc()
    {
        MImagePool::free(m_buffer);
        m_buffer = nullptr;
        m_size = 0;
        m_offset = 0;
    }
    T *buffer() const { return m_buffer; }
    std::size_t size() const { return m_size; }
    std::size_t offset() const { return m_offset; }

    void copy(std::size_t stripIdx, const T *src, std::size_t n)
    {
        M_ASSERT(stripIdx < m_size && stripIdx + n <= m_size, "Copy index out of bounds.");
        std::memcpy(m_buffer + stripIdx, src, n * sizeof(T));
    }
    void copyTo(T *dst, std::size_t n, std::size_t stripIdx) const
    {
        M_ASSERT(stripIdx < m_size && stripIdx + n <= m_size, "Copy index out of bounds.");
        std::memcpy(dst, m_buffer + stripIdx, n * sizeof(T));
    }

private:
    T *m_buffer = nullptr;
    std::size_t m_size;
    std::size_t m_offset;
};

namespace bufferedpointer {
// Borrows (pin) or returns (unpin) room for count tiles from the allocator registered as
// "StackTile"; nothing happens when there is none.
void pinTiles(int count);
void unpinTiles(int count);

// Most of a large read into fresh memory is the kernel's first touch of each page, which goes on
// side by side on a few threads; more of them only queue on the memory's locks.
inline constexpr int kReadThreads = 6;

// Bytes of a file at pos, to be read into memory at dst.
struct FileRange {
    char *dst;
    qint64 pos;
    std::size_t bytes;
};
// Reads the ranges from the descriptor with pread, on up to maxThreads threads at once (fewer for
// a small read), each a run of ranges in their order; the cancel flag is tested before each range.
// Returns the bytes read from the first range on, up to and with the first range read short.
std::ptrdiff_t readRanges(int fd, const std::vector<FileRange> &ranges, const std::atomic<bool> *cancel,
                          int maxThreads = kReadThreads);
} // namespace bufferedpointer

// A raw array of n elements stored in strips of the image memory pool, so that a raw file of
// tens of megabytes needs no contiguous allocation, together with a cursor that moves like a
// pointer and clamps at both ends: moving past the last element parks the cursor on it with
// nothing available. Copies share the strips through a Reffer and keep cursors of their own;
// the last copy to go frees the strips. When a span (an image row) is set, strips hold whole
// spans, so a row never crosses a strip and can be taken as a plain pointer after seekSpan.
//
// allocate, copying and releasing take the shared counter's mutex; cursor moves and element
// access take no lock, so copies may read the same strips on different threads at once.
// Instantiated for unsigned char and unsigned short.
template <typename T>
class TBufferedPointer
{
public:
    using Strip = TBufferedStrip<T>;

    TBufferedPointer()
    {
        m_pReffer = new Reffer;
        allocate(0, -1);
    }
    TBufferedPointer(const TBufferedPointer &other)
    {
        if (other.m_pReffer) {
            other.m_pReffer->ref();
            copy(other);
        } else {
            allocate(0, -1);
        }
    }
    TBufferedPointer &operator=(const TBufferedPointer &other)
    {
        if (&other == this)
            return *this;
        M_ASSERT(other.m_pReffer != nullptr, "Copying a dealloced Buffer. BAD!!!");
        other.m_pReffer->ref();
        deref();
        copy(other);
        return *this;
    }
    ~TBufferedPointer() { deref(); }

    void dealloc() { deref(); }
    // Resets every field without releasing anything: no counter, no strips, size 0.
    void init()
    {
        m_pReffer = nullptr;
        m_strips.clear();
        m_nSize = 0;
        m_nSpanSize = -1;
        resetCursor();
    }

    // Gives the buffer n new elements in strips of whole spans (span <= 0: no span). Needs sole
    // ownership. Throws std::bad_alloc when the pool has no memory.
    void allocate(std::size_t n, std::ptrdiff_t span);

    std::size_t size() const { return m_nSize; }
    std::size_t position() const { return m_stripStart + m_inStrip; }
    // Elements from the cursor to the end of the current strip; 0 when parked at the end.
    std::size_t available() const { return m_left; }
    std::size_t totalAvailable() const { return m_nSize - position(); }
    // True when the cursor was moved past the last element and parks on it.
    bool parked() const { return m_nSize > 0 && m_left == 0; }
    std::ptrdiff_t spanSize() const { return m_nSpanSize; }
    std::size_t stripSize() const { return m_nStripSize; }
    std::size_t stripCount() const { return m_strips.size(); }
    Strip *stripAt(std::size_t i) const
    {
        if (m_nStripSize == 0)
            return nullptr;
        const std::size_t index = i / m_nStripSize;
        return index < m_strips.size() ? m_strips[index] : nullptr;
    }
    static uint32_t blockSize() { return MImagePool::blockSize(); }
    const Reffer *reffer() const { return m_pReffer; }

    void seek(std::size_t i);
    void seekSpan(std::size_t k)
    {
        M_ASSERT(m_nSpanSize > 0, "Span size is not set properly, it must be at least bigger than zero.");
        seek(k * std::size_t(m_nSpanSize));
    }
    void increment(std::ptrdiff_t d);
    TBufferedPointer &operator+=(std::ptrdiff_t d) { increment(d); return *this; }
    TBufferedPointer &operator-=(std::ptrdiff_t d) { increment(-d); return *this; }
    TBufferedPointer &operator++() { fastInc(); return *this; }
    TBufferedPointer &operator--() { increment(-1); return *this; }
    void fastInc()
    {
        if (m_left >= 2) {
            ++m_inStrip;
            --m_left;
            return;
        }
        if (m_nSize == 0)
            return;
        seek(position() + 1);
    }

    T &operator*() const
    {
        M_ASSERT(m_pCurrStrip != nullptr, "Bad juju! The sky is falling!");
        return m_pCurrStrip->buffer()[m_inStrip];
    }
    operator T *() const
    {
        M_ASSERT(m_pCurrStrip != nullptr, "Bad juju! The sky is falling!");
        return m_pCurrStrip->buffer() + m_inStrip;
    }
    T &operator[](std::ptrdiff_t d) const;

    // n elements from src written at the cursor, and n elements at the cursor read into dst;
    // the cursor does not move.
    void copy(const T *src, std::size_t n);
    T *copyTo(T *dst, std::size_t n) const;
    // Makes this buffer share other's strips; the caller has raised other's count.
    void copy(const TBufferedPointer &other);

    // Byte input. Reads up to n bytes from the device at pos into the buffer from the cursor on,
    // strip by strip, testing the cancel flag after each further strip; returns the bytes read.
    // The cursor does not move.
    std::ptrdiff_t read(QIODevice *device, qint64 pos, std::size_t n, const std::atomic<bool> *cancel);
    // The same read on a few threads at once, with pread on the file's descriptor (read() when it
    // has none); the cancel flag is tested before each strip.
    std::ptrdiff_t readConcurrently(QFileDevice *file, qint64 pos, std::size_t n, const std::atomic<bool> *cancel);
    // The memory the n elements from the cursor on occupy, strip by strip, each piece paired with
    // its place in a file whose bytes from pos on they are to hold; the cursor does not move.
    void appendFileRanges(qint64 pos, std::size_t n, std::vector<bufferedpointer::FileRange> &ranges) const;
    // The same through a libtiff handle's client read procedure, from its current position.
    std::ptrdiff_t read(TIFF *tiff, std::size_t n, const std::atomic<bool> *cancel);
    // A raw strip of a TIFF at the cursor; libtiff's result (-1 on error). Never writes past the
    // end of the buffer.
    tmsize_t readRawStrip(TIFF *tiff, uint32_t strip, std::size_t n);
    // Copies n elements (no more than remain) into dst and advances; returns how far the cursor
    // moved (n - 1 when the read ends on the last element, where the cursor parks).
    std::size_t read(T *dst, std::size_t n);
    // A big-endian 16-bit value from two bytes, advancing by two.
    unsigned read16_Big()
    {
        const unsigned first = **this;
        fastInc();
        const unsigned second = **this;
        fastInc();
        return first * 256 + second;
    }

    // Test seam: strips of this many elements instead of one pool block (0 restores).
    static void setStripElementsForTesting(std::size_t n) { s_testStripElements.store(n, std::memory_order_relaxed); }

private:
    void doDealloc();
    void deref();
    void resetCursor()
    {
        m_inStrip = 0;
        m_stripStart = 0;
        m_left = 0;
        m_pCurrStrip = nullptr;
    }
    std::size_t stripIndexOfCurrent() const { return m_nStripSize ? m_stripStart / m_nStripSize : 0; }
    int pinCount() const
    {
        if (m_nStripSize == 0)
            return 0;
        const std::size_t full = m_nSize / m_nStripSize, rest = m_nSize % m_nStripSize;
        return int(full + (rest >= m_nStripSize / 2 && rest > 0 ? 1 : 0));
    }
    template <typename Reader>
    std::ptrdiff_t readInto(std::size_t n, const std::atomic<bool> *cancel, Reader reader);

    std::size_t m_nSize = 0;
    std::size_t m_nStripSize = 0;
    std::size_t m_inStrip = 0;
    std::size_t m_stripStart = 0;
    std::size_t m_left = 0;
    std::ptrdiff_t m_nSpanSize = -1;
    Strip *m_pCurrStrip = nullptr;
    // Strip i starts at element i x m_nStripSize.
    std::vector<Strip *> m_strips;
    Reffer *m_pReffer = nullptr;

    // Read by every allocation on any thread, so a test may set it while workers still run.
    static inline std::atomic<std::size_t> s_testStripElements{0};
};

template <typename T>
void TBufferedPointer<T>::allocate(std::size_t n, std::ptrdiff_t span)
{
    if (!m_pReffer)
        m_pReffer = new Reffer;
    QMutexLocker locker(&m_pReffer->lock());
    M_ASSERT(m_pReffer->refCount() == 1, "Can't allocate when reffed by others");
    doDealloc();
    m_nSize = n;
    m_nSpanSize = span;
    m_inStrip = 0;
    m_stripStart = 0;

    const std::size_t testStrip = s_testStripElements.load(std::memory_order_relaxed);
    m_nStripSize = testStrip ? testStrip : MImagePool::blockSize() / sizeof(T);
    M_ASSERT(span < std::ptrdiff_t(m_nStripSize), "Span size is too large! You're using it wrong.");
    if (span > 0)
        m_nStripSize = m_nStripSize / std::size_t(span) * std::size_t(span);
    if (n == 0)
        return;

    const std::size_t full = n / m_nStripSize, rest = n % m_nStripSize;
    const int pinned = pinCount();
    bufferedpointer::pinTiles(pinned);
    try {
        m_strips.assign(full + (rest ? 1 : 0), nullptr);
        if (rest)
            m_strips[full] = new Strip(rest, full * m_nStripSize);
        for (std::size_t i = full; i-- > 0;)
            m_strips[i] = new Strip(m_nStripSize, i * m_nStripSize);
    } catch (...) {
        for (Strip *strip : m_strips)
            delete strip;
        m_strips.clear();
        bufferedpointer::unpinTiles(pinned);
        m_nSize = 0;
        resetCursor();
        throw;
    }
    m_pCurrStrip = m_strips.front();
    m_left = m_pCurrStrip->size();
}

template <typename T>
void TBufferedPointer<T>::doDealloc()
{
    for (Strip *strip : m_strips)
        delete strip;
    m_strips.clear();
    if (m_nSize > 0)
        bufferedpointer::unpinTiles(pinCount());
    m_nSize = 0;
    resetCursor();
}

template <typename T>
void TBufferedPointer<T>::deref()
{
    if (!m_pReffer)
        return;
    Reffer *reffer = m_pReffer;
    bool freed = false;
    {
        QMutexLocker locker(&reffer->lock());
        if (!reffer->deref()) {
            doDealloc();
            freed = true;
        }
        m_pReffer = nullptr;
        m_strips.clear();
        m_nSize = 0;
        resetCursor();
    }
    if (freed)
        delete reffer;
}

template <typename T>
void TBufferedPointer<T>::copy(const TBufferedPointer &other)
{
    QMutexLocker locker(&other.m_pReffer->lock());
    m_pReffer = other.m_pReffer;
    m_nSize = other.m_nSize;
    m_nStripSize = other.m_nStripSize;
    m_nSpanSize = other.m_nSpanSize;
    m_strips = other.m_strips;
    resetCursor();
    if (m_nSize)
        seek(0);
}

template <typename T>
void TBufferedPointer<T>::seek(std::size_t i)
{
    if (m_nSize == 0)
        return;
    bool park = false;
    if (i >= m_nSize) {
        i = m_nSize - 1;
        park = true;
    }
    Strip *strip = stripAt(i);
    M_ASSERT(strip != nullptr, "Bad juju!");
    m_stripStart = strip->offset();
    m_inStrip = i - m_stripStart;
    m_left = park ? 0 : strip->size() - m_inStrip;
    m_pCurrStrip = strip;
}

template <typename T>
void TBufferedPointer<T>::increment(std::ptrdiff_t d)
{
    // A parked cursor has nothing available although it stands on the last element, so the
    // in-strip arithmetic (available = strip size - index) does not hold for it: it moves as a
    // seek does, and a move by nothing leaves it parked.
    if (d == 0 || m_nSize == 0)
        return;
    if (m_pCurrStrip && !parked() && d < std::ptrdiff_t(m_left) && d >= -std::ptrdiff_t(m_inStrip)) {
        m_inStrip = std::size_t(std::ptrdiff_t(m_inStrip) + d);
        m_left = std::size_t(std::ptrdiff_t(m_left) - d);
        return;
    }
    const std::ptrdiff_t p = std::ptrdiff_t(position()) + d;
    seek(p < 0 ? 0 : std::size_t(p));
}

template <typename T>
T &TBufferedPointer<T>::operator[](std::ptrdiff_t d) const
{
    const std::ptrdiff_t a = std::ptrdiff_t(m_stripStart + m_inStrip) + d;
    if (m_pCurrStrip && a >= std::ptrdiff_t(m_stripStart) && a < std::ptrdiff_t(m_stripStart + m_pCurrStrip->size()))
        return m_pCurrStrip->buffer()[a - std::ptrdiff_t(m_stripStart)];
    M_ASSERT(a >= 0 && std::size_t(a) < m_nSize, "Index out of bounds");
    Strip *strip = stripAt(std::size_t(a));
    M_ASSERT(strip != nullptr, "Bad juju!");
    return strip->buffer()[std::size_t(a) - strip->offset()];
}

template <typename T>
void TBufferedPointer<T>::copy(const T *src, std::size_t n)
{
    M_ASSERT(position() + n <= m_nSize, "Copy size too large.");
    if (!src || n == 0)
        return;
    std::size_t index = m_inStrip;
    for (std::size_t s = stripIndexOfCurrent(); n > 0; ++s, index = 0) {
        Strip *strip = s < m_strips.size() ? m_strips[s] : nullptr;
        M_ASSERT(strip != nullptr, "Strip should not be NULL.");
        const std::size_t count = std::min(n, strip->size() - index);
        strip->copy(index, src, count);
        src += count;
        n -= count;
    }
}

template <typename T>
T *TBufferedPointer<T>::copyTo(T *dst, std::size_t n) const
{
    M_ASSERT(position() + n <= m_nSize, "Copy size too large.");
    if (!dst || n == 0)
        return dst;
    T *out = dst;
    std::size_t index = m_inStrip;
    for (std::size_t s = stripIndexOfCurrent(); n > 0; ++s, index = 0) {
        Strip *strip = s < m_strips.size() ? m_strips[s] : nullptr;
        M_ASSERT(strip != nullptr, "Strip should not be NULL.");
        const std::size_t count = std::min(n, strip->size() - index);
        strip->copyTo(out, count, index);
        out += count;
        n -= count;
    }
    return dst;
}

template <typename T>
template <typename Reader>
std::ptrdiff_t TBufferedPointer<T>::readInto(std::size_t n, const std::atomic<bool> *cancel, Reader reader)
{
    if (!m_pCurrStrip)
        return 0;
    std::ptrdiff_t total = 0;
    std::size_t remaining = n;
    // The current strip from the cursor, then whole strips. A short read ends the transfer: the
    // bytes of a further read would land at the wrong place.
    const std::size_t first = std::min(remaining, m_left);
    if (first > 0) {
        const qint64 got = reader(reinterpret_cast<char *>(m_pCurrStrip->buffer() + m_inStrip), first * sizeof(T));
        if (got > 0)
            total += got;
        if (got < qint64(first * sizeof(T)))
            return total;
        remaining -= first;
    }
    for (std::size_t s = stripIndexOfCurrent() + 1; remaining > 0 && s < m_strips.size(); ++s) {
        Strip *strip = m_strips[s];
        const std::size_t count = std::min(remaining, strip->size());
        const qint64 got = reader(reinterpret_cast<char *>(strip->buffer()), count * sizeof(T));
        if (got > 0)
            total += got;
        if (got < qint64(count * sizeof(T)))
            break;
        remaining -= count;
        if (cancel && *cancel)
            break;
    }
    return total;
}

template <typename T>
std::ptrdiff_t TBufferedPointer<T>::read(QIODevice *device, qint64 pos, std::size_t n, const std::atomic<bool> *cancel)
{
    if (!device)
        return 0;
    device->seek(pos);
    return readInto(n, cancel, [device](char *dst, std::size_t bytes) { return device->read(dst, qint64(bytes)); });
}

template <typename T>
void TBufferedPointer<T>::appendFileRanges(qint64 pos, std::size_t n, std::vector<bufferedpointer::FileRange> &ranges) const
{
    if (!m_pCurrStrip)
        return;
    std::size_t remaining = std::min(n, totalAvailable());
    std::size_t inStrip = m_inStrip;
    for (std::size_t s = stripIndexOfCurrent(); remaining > 0 && s < m_strips.size(); ++s) {
        Strip *strip = m_strips[s];
        const std::size_t count = std::min(remaining, strip->size() - inStrip);
        const std::size_t bytes = count * sizeof(T);
        ranges.push_back({reinterpret_cast<char *>(strip->buffer() + inStrip), pos, bytes});
        pos += qint64(bytes);
        remaining -= count;
        inStrip = 0;
    }
}

template <typename T>
std::ptrdiff_t TBufferedPointer<T>::readConcurrently(QFileDevice *file, qint64 pos, std::size_t n,
                                                      const std::atomic<bool> *cancel)
{
    if (!file)
        return 0;
    const int fd = file->handle();
    if (fd < 0)
        return read(file, pos, n, cancel);
    std::vector<bufferedpointer::FileRange> ranges;
    appendFileRanges(pos, n, ranges);
    return bufferedpointer::readRanges(fd, ranges, cancel);
}

template <typename T>
std::ptrdiff_t TBufferedPointer<T>::read(TIFF *tiff, std::size_t n, const std::atomic<bool> *cancel)
{
    if (!tiff)
        return 0;
    TIFFReadWriteProc proc = TIFFGetReadProc(tiff);
    thandle_t client = TIFFClientdata(tiff);
    return readInto(n, cancel, [proc, client](char *dst, std::size_t bytes) {
        return qint64(proc(client, dst, tmsize_t(bytes)));
    });
}

template <typename T>
tmsize_t TBufferedPointer<T>::readRawStrip(TIFF *tiff, uint32_t strip, std::size_t n)
{
    if (!tiff || !m_pCurrStrip)
        return 0;
    // A strip length from the file never writes past the buffer.
    n = std::min(n, totalAvailable() * sizeof(T));
    if (n <= m_left * sizeof(T))
        return TIFFReadRawStrip(tiff, strip, m_pCurrStrip->buffer() + m_inStrip, tmsize_t(n));
    std::unique_ptr<unsigned char[]> temp(new unsigned char[n]);
    const tmsize_t got = TIFFReadRawStrip(tiff, strip, temp.get(), tmsize_t(n));
    if (got > 0)
        copy(reinterpret_cast<const T *>(temp.get()), std::size_t(got) / sizeof(T));
    return got;
}

template <typename T>
std::size_t TBufferedPointer<T>::read(T *dst, std::size_t n)
{
    if (m_nSize == 0)
        return 0;
    // Never more than remains, so a short file cannot read past the buffer.
    n = std::min(n, parked() ? 0 : totalAvailable());
    copyTo(dst, n);
    const std::size_t before = position();
    increment(std::ptrdiff_t(n));
    return position() - before;
}

extern template class TBufferedPointer<unsigned char>;
extern template class TBufferedPointer<unsigned short>;
