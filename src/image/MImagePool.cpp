#include "MImagePool.h"

#include "MemoryManager.h"
#include "MAssert.h"
#include "TileSize.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Region and fallback blocks start on a cache line; plain requests on 16 bytes, which is what
// image buffers need.
void *systemAllocate(std::size_t size, std::size_t alignment)
{
    void *p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
    return p;
}

} // namespace

uint32_t MImagePool::blockSizeFor(uint32_t width, uint32_t height, int pad)
{
    const uint64_t w = uint64_t(width) + 2 * uint64_t(pad > 0 ? pad : 0);
    const uint64_t h = uint64_t(height) + 2 * uint64_t(pad > 0 ? pad : 0);
    // Two padded tiles of three 16-bit planes, or four of three 8-bit planes (a rendered file's
    // source tiles), each with its row table: an 8-bit tile that missed a quarter by its row table
    // took a half, so a 24-MP JPEG's kept source tiles held twice their bytes. A quarter is taken
    // for requests below a quarter of the block, and an 8-bit tile asks for its planes (rows
    // rounded to 16 bytes), 24 bytes, its row table (one pointer a row and one more) and 15 bytes
    // of alignment.
    const uint64_t eightBitTile = ((w + 15) / 16 * 16) * h * 3 + 24 + 8 * (h + 1) + 15;
    uint64_t size = std::max(w * h * 12 + h * 80, 4 * eightBitTile + 16);
    // Every piece down to an eighth keeps the 16-byte alignment of the block: the piece's size is
    // the block's shifted by its level, so the block is a multiple of 16 x 8 (of 16 only, an
    // eighth's tag and data lay 2 bytes off, and a piece's samples were read unaligned).
    size = (size + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
    M_ASSERT(size <= 0x7fffffffu, "Tile geometry too large for the image pool");
    return uint32_t(size);
}

uint32_t MImagePool::blockCountFor(uint32_t blockSize, double sizeFactor)
{
    M_ASSERT(blockSize > 0, "The image pool needs a block size");
    double mib = 64.0 + 320.0 * sizeFactor;
    if (!(mib > 0))
        mib = 0;
    // Half of M MiB; a budget of 4 GiB or more is capped just below it.
    uint64_t budget = uint64_t(mib) * 524288ull;
    if (budget > 0xffffffffull)
        budget = 0xffffffffull;
    return uint32_t(budget / blockSize);
}

MImagePool *MImagePool::instance()
{
    static MImagePool *const s_pool = [] {
        // The memory manager sets the size factor when it is created; at start-up it exists by
        // now. Its instance() is not called here, since the stack-tile allocator creates the
        // pool while the manager is being built.
        const uint32_t block = blockSizeFor(TileSize::width(), TileSize::height(), int(TileSize::pad()));
        return new MImagePool(block, blockCountFor(block, MemoryManager::sizeFactor()));
    }();
    return s_pool;
}

MImagePool::MImagePool(uint32_t blockSize, uint32_t count)
    : m_blockSize(blockSize), m_taggedBlockSize(std::size_t(blockSize) + kBlockOverhead), m_count(count)
{
    M_ASSERT(blockSize % kPieceAlignment == 0, "Image pool blocks must keep every piece 16-byte aligned");
    while (m_count > 0) {
        m_memorySize = std::size_t(m_count) * m_taggedBlockSize;
        m_memory = static_cast<char *>(systemAllocate(m_memorySize, 64));
        if (m_memory)
            break;
        // Less and less, down to no region at all: then every block is a fallback block.
        m_count = m_count > 100 ? m_count - 100 : 0;
    }
    if (!m_memory)
        m_memorySize = 0;
    qDebug() << "Created" << m_count << "buffers of" << m_blockSize;

    // A block's tag is written when the block is first handed out (takeWholeBlock), not here:
    // writing every tag up front touched a page of each block, several megabytes resident in
    // every process whether its blocks were ever used or not.
    m_available.reserve(m_count);
    for (uint32_t i = 0; i < m_count; ++i)
        m_available.push_back(m_memory + std::size_t(i) * m_taggedBlockSize);
    m_neverUsed = m_available.size();
}

MImagePool::~MImagePool()
{
    std::free(m_memory);
}

bool MImagePool::inRegion(const void *address) const
{
    const char *a = static_cast<const char *>(address);
    return m_memory && a >= m_memory && a < m_memory + m_memorySize;
}

char *MImagePool::takeWholeBlock()
{
    char *tag;
    if (!m_available.empty()) {
        tag = m_available.back();
        m_available.pop_back();
        m_neverUsed = std::min(m_neverUsed, m_available.size());
    } else {
        tag = static_cast<char *>(systemAllocate(m_taggedBlockSize, 64));
        if (!tag)
            return nullptr;
        ++m_fallbackBlocks;
    }
    Tag *t = new (tag) Tag(0, 0);
    // A whole block is marked in use while it is handed out or cut, so that releasing it twice
    // is caught.
    t->setInUse(true);
    return tag;
}

void *MImagePool::allocate_p(std::size_t size)
{
    if (size > m_blockSize || size < smallRequestLimit()) {
        void *p = systemAllocate(size, 16);
        if (!p)
            return nullptr;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_mallocked.insert(p);
        return p;
    }

    int level = 0;
    std::size_t s = m_blockSize;
    while (s > 2 * size && level < CUT_FACTOR - 1) {
        ++level;
        s >>= 1;
    }

    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (level == 0) {
        char *tag = takeWholeBlock();
        return tag ? tag + kTagSize : nullptr;
    }

    makeAvailable(level);
    std::set<char *> &free = m_cutAvailable[level];
    if (free.empty()) // only when the system allocator failed to give a fallback block to cut
        return nullptr;
    char *address = *free.begin();
    free.erase(free.begin());
    Tag &tag = *reinterpret_cast<Tag *>(address);
    M_ASSERT(tag.isValid() && tag.hasBuddy(), "oops");
    M_ASSERT(tag.m_pad1 == 111, "damaged image pool tag");
    tag.setInUse(true);
    return address + kTagSize;
}

int MImagePool::warmBlocks(int count)
{
    std::vector<char *> blocks;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Only as many as the next `count` requests would take from never-used blocks: freed
        // blocks (and those warmed before) go first. Warming more each time a caller waits left
        // written blocks behind the ones released since, and over a browse's previews every block
        // of the region became resident (725 MB against 268).
        const std::size_t resident = m_available.size() - m_neverUsed;
        const std::size_t wanted = std::size_t(std::max(count, 0));
        const std::size_t n = wanted > resident ? std::min(m_neverUsed, wanted - resident) : 0;
        if (n == 0)
            return 0;
        // The never-used blocks nearest the back, which would have gone next among them.
        const auto last = m_available.begin() + std::ptrdiff_t(m_neverUsed);
        blocks.assign(last - std::ptrdiff_t(n), last);
        m_available.erase(last - std::ptrdiff_t(n), last);
        m_neverUsed -= n;
    }
    // Written outside the lock: the other threads' requests go on meanwhile, from other blocks.
    // One write a page: the blocks start anywhere in a page, so the last byte is written too.
    const std::size_t page = 4096;
    for (char *block : blocks) {
        for (std::size_t at = 0; at < m_taggedBlockSize; at += page)
            block[at] = 0;
        block[m_taggedBlockSize - 1] = 0;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Last out of the available blocks: the next whole blocks handed out or cut.
    m_available.insert(m_available.end(), blocks.rbegin(), blocks.rend());
    return int(blocks.size());
}

void MImagePool::makeAvailable(int level)
{
    if (level <= 0 || !m_cutAvailable[level].empty())
        return;
    makeAvailable(level - 1);

    char *parent;
    if (level == 1) {
        parent = takeWholeBlock();
        if (!parent)
            return; // the system allocator failed; the caller finds the set empty
    } else {
        std::set<char *> &above = m_cutAvailable[level - 1];
        if (above.empty())
            return;
        parent = *above.begin();
        above.erase(above.begin());
        reinterpret_cast<Tag *>(parent)->setInUse(true);
    }

    const Tag &ttag = *reinterpret_cast<Tag *>(parent);
    M_ASSERT(ttag.m_pad1 == 111, "damaged image pool tag");
    M_ASSERT(ttag.m_pad2 == 222, "damaged image pool tag");
    M_ASSERT(ttag.m_pad3 == 333, "damaged image pool tag");
    M_ASSERT(ttag.m_pad4 == 444, "damaged image pool tag");
    M_ASSERT(ttag.m_pad5 == 555, "damaged image pool tag");
    M_ASSERT(ttag.m_cut < CUT_FACTOR, "damaged image pool tag");

    char *p = parent + kTagSize;
    const std::size_t half = usableSize(m_blockSize, level);
    char *q = p + kTagSize + half;
    const int32_t distance = int32_t(q - p);
    new (p) Tag(distance, uint32_t(level));
    new (q) Tag(-distance, uint32_t(level));
    m_cutAvailable[level].insert(p);
    m_cutAvailable[level].insert(q);
}

void MImagePool::checkReleasedTag(const Tag &tag)
{
    M_ASSERT(tag.m_pad1 == 111, "damaged image pool tag");
    M_ASSERT(tag.m_pad2 == 222, "damaged image pool tag");
    M_ASSERT(tag.m_pad3 == 333, "damaged image pool tag");
    M_ASSERT(tag.m_pad4 == 444, "damaged image pool tag");
    M_ASSERT(tag.m_pad5 == 555, "damaged image pool tag");
    M_ASSERT(tag.m_cut < CUT_FACTOR, "damaged image pool tag");
    M_ASSERT(tag.inUse(), "Image memory released twice");
}

void MImagePool::free_p(void *address)
{
    if (!address)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    char *a = static_cast<char *>(address);
    const bool inside = inRegion(a);
    if (!inside) {
        const auto it = m_mallocked.find(address);
        if (it != m_mallocked.end()) {
            m_mallocked.erase(it);
            std::free(address);
            return;
        }
    }

    char *tagAddress = a - kTagSize;
    Tag &tag = *reinterpret_cast<Tag *>(tagAddress);
    checkReleasedTag(tag);

    if (tag.m_cut == 0) {
        tag.setInUse(false);
        if (inside) {
            m_available.push_back(tagAddress);
        } else {
            --m_fallbackBlocks;
            std::free(tagAddress);
        }
        return;
    }

    Tag *buddy = tag.buddy();
    M_ASSERT(buddy != nullptr && buddy->isValid() && buddy->m_cut == tag.m_cut, "damaged image pool buddy");
    std::set<char *> &free = m_cutAvailable[tag.m_cut];
    if (buddy->inUse()) {
        tag.setInUse(false);
        free.insert(tagAddress);
        return;
    }
    char *buddyAddress = reinterpret_cast<char *>(buddy);
    free.erase(buddyAddress);
    // The parent's usable bytes start at the lower of the two halves.
    free_p(std::min(tagAddress, buddyAddress));
}

std::size_t MImagePool::availableBlocks() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_available.size();
}

std::size_t MImagePool::freePieces(int level) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_cutAvailable[level].size();
}

std::size_t MImagePool::mallockedCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_mallocked.size();
}

std::size_t MImagePool::fallbackBlocks() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_fallbackBlocks;
}

int MImagePool::levelOf(const void *address) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_mallocked.count(const_cast<void *>(address)))
        return -1;
    const Tag *tag = reinterpret_cast<const Tag *>(static_cast<const char *>(address) - kTagSize);
    return int(tag->m_cut);
}
