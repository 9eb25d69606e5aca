#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

// The process-wide allocator of image memory.
//
// On creation it reserves one region of equal blocks sized from the tile geometry (TileSize):
// 12 bytes for every pixel of a padded tile plus 80 bytes for every padded row, so that tiles,
// image buffers and the strips of raw-data buffers recycle the same memory instead of going to
// the system allocator for megabytes at a time. A request is served by
//   - a whole block, for requests of at least half a block;
//   - a piece of a block cut buddy-wise into halves, quarters or eighths, for smaller ones;
//   - the system allocator, for requests larger than a block or much smaller than one.
// Every block and piece starts with a 32-byte tag (state, cut level, the offset of its buddy and
// five guard words) that is checked whenever the piece is cut or released; a damaged tag stops
// the program. When the region is used up, whole blocks come from the system allocator one at a
// time: allocation never waits and never reports the pool as exhausted. Every address handed
// out is 16-byte aligned.
//
// One recursive mutex guards the pool; while holding it the pool calls nothing but the system
// allocator, so it is a leaf of the program's lock order.
class MImagePool
{
public:
    // The header in front of every block and piece. The buddy is kept as the byte distance from
    // this tag to the buddy's tag (0: none), so the tag stays 32 bytes with 64-bit addresses.
    struct Tag {
        static constexpr uint32_t kInUse = 0xBEEFEEEE;
        static constexpr uint32_t kFree = 0xFEEDF00D;

        uint32_t m_state;
        uint32_t m_cut;
        int32_t m_buddy;
        uint32_t m_pad1;
        uint32_t m_pad2;
        uint32_t m_pad3;
        uint32_t m_pad4;
        uint32_t m_pad5;

        Tag(int32_t buddyOffset, uint32_t cut)
            : m_state(kFree), m_cut(cut), m_buddy(buddyOffset), m_pad1(111), m_pad2(222), m_pad3(333),
              m_pad4(444), m_pad5(555)
        {
        }
        void setInUse(bool inUse) { m_state = inUse ? kInUse : kFree; }
        bool inUse() const { return m_state == kInUse; }
        bool isValid() const { return m_state == kInUse || m_state == kFree; }
        bool hasBuddy() const { return m_buddy != 0; }
        Tag *buddy() { return m_buddy ? reinterpret_cast<Tag *>(reinterpret_cast<char *>(this) + m_buddy) : nullptr; }
        uint32_t cut() const { return m_cut; }
    };

    static constexpr std::size_t kTagSize = 32;
    static constexpr int CUT_FACTOR = 4;
    // Entry k: the tags a piece needs inside itself so that it can be cut k more times.
    static constexpr uint32_t interiorTags[5] = {0, 2, 6, 14, 30};
    // The block's own tag and the tags of all its possible pieces.
    static constexpr std::size_t kBlockOverhead = (interiorTags[CUT_FACTOR - 1] + 1) * kTagSize;
    // What a block's size is a multiple of, so that the pieces of every level keep 16-byte
    // alignment: a piece of level k holds the block's size shifted right by k.
    static constexpr uint32_t kPieceAlignment = 16u << (CUT_FACTOR - 1);

    // The pool, created on first use from the tile geometry (TileSize) and the memory manager's
    // size factor.
    static MImagePool *instance();

    static void *allocate(std::size_t size) { return instance()->allocate_p(size); }
    static void free(void *address) { instance()->free_p(address); }
    static uint32_t blockSize() { return instance()->m_blockSize; }
    static uint32_t count() { return instance()->m_count; }

    void *allocate_p(std::size_t size);
    void free_p(void *address);
    // Writes every page of blocks of the region that were never handed out and puts them first in
    // line, so that the next `count` requests are served from resident memory (free blocks used
    // before count towards them); returns how many it wrote. Nothing once every block has been used: the region never gives pages back.
    // For a thread that waits anyway, ahead of allocations others make on a critical path (a
    // process's fresh pages cost a fault each, several microseconds on a virtual machine).
    int warmBlocks(int count);
    static int warm(int count) { return instance()->warmBlocks(count); }
    // Makes sure that a free piece of the level exists (0 to 3). Called with m_mutex held.
    void makeAvailable(int level);

    // Block size for a tile geometry, and block count for a block size and size factor:
    // half of (64 + 320 x factor) MiB, whole blocks only, capped at 4 GiB of blocks.
    static uint32_t blockSizeFor(uint32_t width, uint32_t height, int pad);
    static uint32_t blockCountFor(uint32_t blockSize, double sizeFactor);
    // Usable bytes behind the tag of a piece of the level.
    static std::size_t usableSize(uint32_t blockSize, int level)
    {
        return (std::size_t(blockSize) >> level) + interiorTags[CUT_FACTOR - 1 - level] * kTagSize;
    }

    // A pool of its own; the process uses instance(), tests build small ones.
    MImagePool(uint32_t blockSize, uint32_t count);
    // Only test pools are destroyed; the region goes back to the system.
    ~MImagePool();
    MImagePool(const MImagePool &) = delete;
    MImagePool &operator=(const MImagePool &) = delete;

    // --- inspection, for diagnostics and tests ---
    uint32_t poolBlockSize() const { return m_blockSize; }
    uint32_t poolCount() const { return m_count; }
    // Requests below this many bytes go to the system allocator (it wraps for small blocks).
    uint32_t smallRequestLimit() const { return (m_blockSize >> 4) - 16384u; }
    bool inRegion(const void *address) const;
    std::size_t availableBlocks() const;
    std::size_t freePieces(int level) const;
    std::size_t mallockedCount() const;
    std::size_t fallbackBlocks() const;
    // -1 for a plain system allocation, else the cut level of the piece handed out at address.
    int levelOf(const void *address) const;

private:
    char *takeWholeBlock(); // tag address, or null when the system allocator fails
    static void checkReleasedTag(const Tag &tag);

    uint32_t m_blockSize;
    std::size_t m_taggedBlockSize;
    uint32_t m_count;
    char *m_memory = nullptr;
    std::size_t m_memorySize = 0;
    std::vector<char *> m_available;
    // The first m_neverUsed entries of m_available are blocks of the region never handed out or
    // written: blocks leave from the back and come back to it, so those stay at the front.
    std::size_t m_neverUsed = 0;
    std::set<char *> m_cutAvailable[CUT_FACTOR];
    std::set<void *> m_mallocked;
    std::size_t m_fallbackBlocks = 0;
    mutable std::recursive_mutex m_mutex;
};

static_assert(sizeof(MImagePool::Tag) == MImagePool::kTagSize, "the pool's tags are 32 bytes");
