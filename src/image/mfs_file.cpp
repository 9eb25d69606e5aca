/*
 * Keeps two fixed tables of slots, one for plain byte buffers and one for buffered tile pointers,
 * and reaches them through integer handles that are indexes into the table. Opening, closing and
 * destroying change a slot's state under one mutex, while reads, writes and seeks go straight to
 * the slot. Writes and seeks on a memory file use grow and extendTo to keep position, logical end
 * and capacity consistent. The libtiff callbacks turn their client data back into a handle and
 * call the memory file functions, so a TIFF and direct calls on the same handle share one
 * position.
 */
#include "mfs_file.h"
#include "tif_qt.h"

#include <QDebug>

#include <QMutex>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kFree = -1;
constexpr int kOpen = 0;
constexpr int kClosed = -2;
constexpr int kInitialSize = 32768;
constexpr int kSlack = 32768;

struct MemoryFile {
    char *buf = nullptr;
    int off = 0;      // position
    // Never above size. The position passes it only in a file opened for reading, because a seek
    // in the other modes extends the data up to the new position.
    int max = 0;      // logical end
    int size = 0;     // capacity
    int state = kFree;
    int mode = 0;
    bool own = false; // the file allocated the buffer and may grow it
};

struct TileFile {
    TBufferedPointer<unsigned char> *data = nullptr;
    std::size_t base = 0;
    int state = kFree;
    int mode = 0;
    bool own = false;
};

QMutex &mfsLock()
{
    // Local to the function, so the mutex is built on first use, whatever order static objects are
    // initialised in.
    static QMutex lock;
    return lock;
}

MemoryFile g_files[kMemoryFileSlots];
TileFile g_tiles[kMemoryFileSlots];

bool validHandle(int fd) { return fd >= 0 && fd < kMemoryFileSlots; }
MemoryFile *openFile(int fd) { return validHandle(fd) && g_files[fd].state == kOpen ? &g_files[fd] : nullptr; }
TileFile *openTile(int fd) { return validHandle(fd) && g_tiles[fd].state == kOpen ? &g_tiles[fd] : nullptr; }

// Makes room for `end` bytes in a buffer the file owns: a new buffer with slack, holding the
// logical contents, the rest zeroed.
bool grow(MemoryFile &f, int64_t end)
{
    if (end <= f.size)
        return true;
    // Keeps end + kSlack within int. Writing 10 bytes at 32760 into the initial 32768 gives an end
    // of 32770 and a new capacity of 65538.
    if (end > INT_MAX - kSlack)
        return false;
    const int newSize = int(end) + kSlack;
    // One zeroed byte beyond the recorded capacity is never written, so a zero follows the data
    // even in a full buffer. On failure the old buffer and its contents stay in place.
    char *bigger = new (std::nothrow) char[std::size_t(newSize) + 1]();
    if (!bigger)
        return false;
    std::memcpy(bigger, f.buf, std::size_t(f.max));
    delete[] f.buf;
    f.buf = bigger;
    f.size = newSize;
    return true;
}

// Sets the logical end to `end` when it lies beyond it; the bytes in between become zeros.
void extendTo(MemoryFile &f, int end)
{
    if (end > f.max) {
        // Bytes past the logical end may hold old contents, for instance in a caller's buffer
        // opened with "a", so they are cleared before they count as data.
        std::memset(f.buf + f.max, 0, std::size_t(end - f.max));
        f.max = end;
    }
}

// A parked pointer counts as standing just past the last byte, so a read of one byte or more finds
// nothing left.
std::size_t tilePosition(const TBufferedPointer<unsigned char> &p) { return p.parked() ? p.size() : p.position(); }

} // namespace

int mfs_open(void *buffer, int capacity, int logicalEnd, const char *mode)
{
    if (!mode)
        return -1;
    const char m = mode[0];
    if (m != 'r' && m != 'w' && m != 'a')
        return -1;
    if (buffer && (capacity < 0 || logicalEnd < 0 || logicalEnd > capacity))
        return -1;
    if (m == 'r' && !buffer)
        return -1;

    QMutexLocker locker(&mfsLock());
    int fd = 0;
    // Search and claim happen under the same lock, so two threads cannot take one slot. A closed
    // slot is not free yet and is passed over until mfs_destroy resets it.
    while (fd < kMemoryFileSlots && g_files[fd].state != kFree)
        ++fd;
    if (fd == kMemoryFileSlots)
        return -1;

    // Filled in locally and copied into the table last, so a failed allocation leaves the slot
    // free.
    MemoryFile f;
    f.mode = m;
    if (buffer) {
        f.buf = static_cast<char *>(buffer);
        f.size = capacity;
        f.max = m == 'a' ? 0 : logicalEnd;
    } else {
        f.buf = new (std::nothrow) char[kInitialSize + 1]();
        if (!f.buf)
            return -1;
        f.size = kInitialSize;
        f.own = true;
    }
    f.state = kOpen;
    g_files[fd] = f;
    return fd;
}

int mfs_read(int fd, void *dst, int count)
{
    MemoryFile *f = openFile(fd);
    if (!f || count < 0 || (!dst && count > 0))
        return -1;
    // All or nothing: with 10 bytes left, a request for 12 copies nothing and leaves the position
    // alone. The sum is 64-bit so that a large count cannot overflow it.
    if (int64_t(f->off) + count > f->max)
        return 0;
    std::memcpy(dst, f->buf + f->off, std::size_t(count));
    f->off += count;
    return count;
}

int mfs_write(int fd, const void *src, int count)
{
    MemoryFile *f = openFile(fd);
    if (!f || f->mode == 'r' || count < 0 || (!src && count > 0))
        return -1;
    const int64_t end = int64_t(f->off) + count;
    if (end > f->size) {
        if (!f->own) {
            qDebug("mfs_write: no room for %d bytes at %d in a buffer of %d bytes", count, f->off, f->size);
            return -1;
        }
        if (!grow(*f, end))
            return -1;
    }
    extendTo(*f, f->off);
    std::memcpy(f->buf + f->off, src, std::size_t(count));
    // The narrowing is lossless: end is either within the capacity or was accepted by grow, which
    // stays below INT_MAX.
    f->off = int(end);
    f->max = std::max(f->max, f->off);
    return count;
}

int mfs_lseek(int fd, int offset, int whence)
{
    MemoryFile *f = openFile(fd);
    if (!f)
        return -1;
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(f->off) + offset; break;
    // The offset is subtracted: with a logical end of 100, an offset of 10 leads to 90.
    case 2: target = int64_t(f->max) - offset; break;
    default: return 0;
    }
    if (target < 0 || target > INT_MAX)
        return -1;
    if (f->mode == 'r') {
        // Reading never turns bytes past the logical end into data; a read there returns 0.
        f->off = int(target);
        return f->off;
    }
    if (target > f->size) {
        if (!f->own) {
            qDebug("mfs_lseek: position %lld is past the caller's buffer of %d bytes", (long long)target, f->size);
            return -1;
        }
        if (!grow(*f, target))
            return -1;
    }
    // Moving forward in a writable file turns the gap into zeros at once, even if no write
    // follows, so mfs_size grows with the seek.
    extendTo(*f, int(target));
    f->off = int(target);
    return f->off;
}

int mfs_tell(int fd)
{
    return validHandle(fd) ? g_files[fd].off : -1;
}

unsigned int mfs_size(int fd)
{
    if (!validHandle(fd) || g_files[fd].state == kFree)
        return static_cast<unsigned int>(-1);
    return unsigned(g_files[fd].max);
}

int mfs_map(int fd, char **bytes, unsigned long *length)
{
    MemoryFile *f = openFile(fd);
    if (!f)
        return -1;
    // This pointer lasts only until a later write or seek makes grow replace the buffer; map again
    // after either.
    if (bytes)
        *bytes = f->buf;
    if (length)
        *length = unsigned(f->max);
    return 0;
}

int mfs_close(int fd)
{
    QMutexLocker locker(&mfsLock());
    MemoryFile *f = openFile(fd);
    if (!f)
        return -1;
    // Only the state changes: the buffer and logical end survive, so the size of a finished TIFF
    // can still be asked for until mfs_destroy.
    f->state = kClosed;
    return 0;
}

int mfs_destroy(int fd, bool freeBuffer)
{
    QMutexLocker locker(&mfsLock());
    if (!validHandle(fd) || g_files[fd].state != kClosed) {
        qDebug("Mfs bad destroy");
        return -1;
    }
    if (freeBuffer)
        delete[] g_files[fd].buf;
    g_files[fd] = MemoryFile();
    return 0;
}

bool mfs_readWordB(int fd, unsigned short &word)
{
    unsigned char bytes[2];
    if (mfs_read(fd, bytes, 2) != 2)
        return false;
    // The first byte is the high one: 0x12 followed by 0x34 gives 0x1234.
    word = static_cast<unsigned short>(bytes[0] << 8 | bytes[1]);
    return true;
}

// libtiff callbacks over a memory file; the handle travels as the client data.
namespace {

int handleOf(thandle_t client) { return int(reinterpret_cast<intptr_t>(client)); }

// libtiff wants the count read, 0 at the end, like read(2); it adds the result to its byte
// count before it checks it, so a -1 for a read past the end would make it clear memory in front
// of its buffer. A read that runs past the end therefore gives the bytes that are there.
tmsize_t memRead(thandle_t client, void *buf, tmsize_t size)
{
    const int fd = handleOf(client);
    const MemoryFile *f = openFile(fd);
    if (!f || size <= 0)
        return 0;
    const int64_t left = std::max<int64_t>(0, int64_t(f->max) - f->off);
    // mfs_read refuses a request that runs past the end, so the count is cut to what remains
    // first: 1024 asked for with 10 left reads 10.
    const int count = int(std::min<int64_t>(size, left));
    return std::max(0, mfs_read(fd, buf, count));
}

tmsize_t memWrite(thandle_t client, void *buf, tmsize_t size)
{
    if (size < 0 || size > INT_MAX)
        return -1;
    return mfs_write(handleOf(client), buf, int(size));
}

toff_t memSeek(thandle_t client, toff_t offset, int whence)
{
    // toff_t is unsigned, so a step back of 4 arrives as a huge value; the signed conversion makes
    // it -4 again. The range check then keeps the cast to int from changing it.
    const int64_t signedOffset = int64_t(offset);
    if (offset == toff_t(-1) || signedOffset > INT_MAX || signedOffset < INT_MIN)
        return toff_t(-1);
    const int result = mfs_lseek(handleOf(client), int(signedOffset), whence);
    return result < 0 ? toff_t(-1) : toff_t(result);
}

int memClose(thandle_t client) { return mfs_close(handleOf(client)); }

toff_t memSize(thandle_t client)
{
    const unsigned size = mfs_size(handleOf(client));
    // Maps the error value of mfs_size to an empty file; otherwise libtiff would see a size of
    // about 4 GB.
    return size == unsigned(-1) ? 0 : toff_t(size);
}

} // namespace

TIFF *TIFFMemOpen(int fd, const char *name, const char *mode)
{
    if (!openFile(fd))
        return nullptr;
    return TIFFClientOpen(name, mode, reinterpret_cast<thandle_t>(intptr_t(fd)), memRead, memWrite, memSeek,
                          memClose, memSize, TIFFNoMapProc, TIFFNoUnmapProc);
}

int mfstile_open(TBufferedPointer<unsigned char> &data, const char *mode)
{
    if (!mode)
        return -1;
    const char m = mode[0];
    if (m != 'r' && m != 'w' && m != 'a')
        return -1;
    if (m == 'r' && data.size() == 0)
        return -1;

    QMutexLocker locker(&mfsLock());
    int fd = 0;
    while (fd < kMemoryFileSlots && g_tiles[fd].state != kFree)
        ++fd;
    if (fd == kMemoryFileSlots)
        return -1;

    TileFile t;
    t.mode = m;
    // Only writing over an empty pointer makes a pointer object of the file's own. In every other
    // case the file moves the caller's object, which must therefore outlive the slot.
    if (m == 'w' && data.size() == 0) {
        auto *own = new TBufferedPointer<unsigned char>;
        own->allocate(kInitialSize + 1, -1);
        t.data = own;
        t.own = true;
        t.base = 0;
    } else {
        t.data = &data;
        t.base = tilePosition(data);
    }
    t.state = kOpen;
    g_tiles[fd] = t;
    return fd;
}

int mfstile_read(int fd, void *dst, int count)
{
    TileFile *t = openTile(fd);
    if (!t || count < 0 || (!dst && count > 0))
        return -1;
    TBufferedPointer<unsigned char> &p = *t->data;
    if (tilePosition(p) + std::size_t(count) > p.size())
        return 0;
    if (count == 0)
        return 0;
    p.copyTo(static_cast<unsigned char *>(dst), std::size_t(count));
    p.increment(count);
    return count;
}

bool mfstile_readWordB(int fd, unsigned short &word)
{
    unsigned char bytes[2];
    if (mfstile_read(fd, bytes, 2) != 2)
        return false;
    word = static_cast<unsigned short>(bytes[0] << 8 | bytes[1]);
    return true;
}

int mfstile_lseek(int fd, int offset, int whence)
{
    TileFile *t = openTile(fd);
    if (!t)
        return -1;
    TBufferedPointer<unsigned char> &p = *t->data;
    int64_t target;
    switch (whence) {
    case 0:
        if (offset < 0)
            return -1;
        target = int64_t(t->base) + offset;
        break;
    case 1: target = int64_t(tilePosition(p)) + offset; break;
    // Counts back from the last byte, not from the end: with a size of 100, offset 0 leads to 99.
    // The base plays no part.
    case 2: target = int64_t(p.size()) - 1 - offset; break;
    default: return 0;
    }
    if (target < 0)
        return -1;
    p.seek(std::size_t(target));
    // Taken from where the pointer ended up, not from the target. With a base of 20 and a size of
    // 100, a target of 150 parks the pointer, which counts as 100, and 80 is returned.
    return int(std::clamp<int64_t>(int64_t(tilePosition(p)) - int64_t(t->base), INT_MIN, INT_MAX));
}

int mfstile_close(int fd)
{
    QMutexLocker locker(&mfsLock());
    TileFile *t = openTile(fd);
    if (!t)
        return -1;
    t->state = kClosed;
    return 0;
}

int mfstile_destroy(int fd, bool freeBuffer)
{
    QMutexLocker locker(&mfsLock());
    if (!validHandle(fd) || g_tiles[fd].state != kClosed) {
        qDebug("Mfs bad destroy");
        return -1;
    }
    if (freeBuffer && g_tiles[fd].own)
        delete g_tiles[fd].data;
    g_tiles[fd] = TileFile();
    return 0;
}

int mfstile_map(int fd, TBufferedPointer<unsigned char> **data)
{
    if (!validHandle(fd))
        return -1;
    // Open and closed slots both give their pointer, so data written to a file can be fetched
    // after mfstile_close; a free slot gives null.
    if (data)
        *data = g_tiles[fd].data;
    return 0;
}
