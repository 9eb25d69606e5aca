/*
 * Files each record in two hash tables at once, one keyed by the cell of its top-left corner and
 * one by its colour cell, with the chains threaded through the records themselves. Queries hash
 * the cells around the query, walk those buckets through collect and test each record exactly,
 * since a bucket can also hold records of unrelated cells. The bucket is recomputed from the
 * record when it is removed, so its rectangle and colour must stay unchanged while it is filed.
 * The iterator walks the position table alone, which reaches every record.
 */
#include "JAutoSampleIndex.h"

#include <algorithm>
#include <cstring>

namespace {

// Keys are 32-bit integers, each as 4 little-endian bytes.
template <std::size_t N>
std::uint32_t hashOfInts(const std::int32_t (&values)[N])
{
    unsigned char bytes[N * 4];
    for (std::size_t i = 0; i < N; ++i) {
        // Negative cell numbers, which queries near the origin produce, wrap to two's complement:
        // -1 becomes four bytes of 0xFF.
        const auto v = std::uint32_t(values[i]);
        for (int k = 0; k < 4; ++k)
            bytes[i * 4 + std::size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
    }
    return elfHash(bytes, sizeof bytes);
}

// Collects the records of the listed buckets that match, visiting each bucket once, so a record
// is never listed twice.
template <typename Next, typename Match>
void collect(JAutoSampleRec *const *buckets, std::vector<unsigned> &visited, unsigned bucket, Next next,
             Match match, std::vector<JAutoSampleRec *> &out)
{
    // Two neighbouring cells can hash to the same bucket. The list holds at most a few dozen
    // entries in the colour search, so a linear search is enough.
    if (std::find(visited.begin(), visited.end(), bucket) != visited.end())
        return;
    visited.push_back(bucket);
    for (JAutoSampleRec *record = buckets[bucket]; record; record = next(record))
        if (match(*record))
            out.push_back(record);
}

// Unlinks record from the chain starting at head.
template <typename Link>
void unlink(JAutoSampleRec *&head, JAutoSampleRec *record, Link link)
{
    // slot points at the link that leads to the current record, be it the head or a predecessor's
    // field, so removing the first record needs no special case.
    for (JAutoSampleRec **slot = &head; *slot; slot = &link(**slot))
        if (*slot == record) {
            *slot = link(*record);
            return;
        }
}

} // namespace

std::uint32_t elfHash(const unsigned char *bytes, std::size_t n)
{
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < n; ++i) {
        h = (h << 4) + bytes[i];
        // Folding the top four bits back in and clearing them keeps h below 2^28, so the next
        // shift loses no bits. The key (1, 0) shows it: its first byte has moved up to 0x10000000
        // by the eighth, which folds to 0x10.
        if (const std::uint32_t g = h & 0xF0000000u) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}

JAutoSampleIndex::JAutoSampleIndex()
{
    init(4097, 128, 3.0f);
}

JAutoSampleIndex::~JAutoSampleIndex()
{
    clear();
}

void JAutoSampleIndex::init(int bucketCount, int posCellSize, float colorCellSize)
{
    // The old records must go while m_bucketCount still matches the old arrays. On the first call
    // the count is 0, so clear does not touch the null arrays. make_unique then sets every new
    // head to null.
    clear();
    m_bucketCount = bucketCount;
    m_posBuckets = std::make_unique<JAutoSampleRec *[]>(std::size_t(bucketCount));
    m_colorBuckets = std::make_unique<JAutoSampleRec *[]>(std::size_t(bucketCount));
    m_posCellSize = posCellSize;
    m_colorCellSize = colorCellSize;
    m_invColorCellSize = 1.0f / colorCellSize;
}

void JAutoSampleIndex::clear()
{
    for (int i = 0; i < m_bucketCount; ++i) {
        JAutoSampleRec *record = m_posBuckets[std::size_t(i)];
        while (record) {
            // The link is read before the record is deleted. Each record is also in a colour
            // chain, so deleting along the position chains frees everything once, and the colour
            // heads are merely reset.
            JAutoSampleRec *next = record->nextByPos;
            delete record;
            record = next;
        }
        m_posBuckets[std::size_t(i)] = nullptr;
        m_colorBuckets[std::size_t(i)] = nullptr;
    }
}

unsigned JAutoSampleIndex::posBucketOfCell(std::int32_t x, std::int32_t y) const
{
    return hashOfInts<2>({x, y}) % unsigned(m_bucketCount);
}

unsigned JAutoSampleIndex::colorBucketOfCell(std::int32_t l, std::int32_t a, std::int32_t b) const
{
    return hashOfInts<3>({l, a, b}) % unsigned(m_bucketCount);
}

unsigned JAutoSampleIndex::posBucketOf(const JAutoSampleRec &record) const
{
    return posBucketOfCell(record.rect.left / m_posCellSize, record.rect.top / m_posCellSize);
}

unsigned JAutoSampleIndex::colorBucketOf(const JAutoSampleRec &record) const
{
    return colorBucketOfCell(std::int32_t(record.color.L * m_invColorCellSize),
                             std::int32_t(record.color.a * m_invColorCellSize),
                             std::int32_t(record.color.b * m_invColorCellSize));
}

void JAutoSampleIndex::add(JAutoSampleRec *record)
{
    // Both heads are references into the tables, so the new record goes to the front of each chain
    // in constant time.
    JAutoSampleRec *&posHead = m_posBuckets[posBucketOf(*record)];
    record->nextByPos = posHead;
    posHead = record;
    JAutoSampleRec *&colorHead = m_colorBuckets[colorBucketOf(*record)];
    record->nextByColor = colorHead;
    colorHead = record;
}

void JAutoSampleIndex::remove(JAutoSampleRec *record)
{
    unlink(m_posBuckets[posBucketOf(*record)], record, [](JAutoSampleRec &r) -> JAutoSampleRec *& { return r.nextByPos; });
    unlink(m_colorBuckets[colorBucketOf(*record)], record,
           [](JAutoSampleRec &r) -> JAutoSampleRec *& { return r.nextByColor; });
    // Deletion comes last because both unlinks read the record's fields to find its buckets and
    // its successors.
    delete record;
}

void JAutoSampleIndex::findOverlapping(const JAutoSampleRec &query, std::vector<JAutoSampleRec *> &out) const
{
    out.clear();
    std::vector<unsigned> visited;
    // With 128-pixel cells, a query from x = 200 to 264 visits columns 0 to 2: 200 / 128 - 1 = 0
    // and 264 / 128 = 2.
    const JRect<int> &r = query.rect;
    // A window is filed by its top-left corner: windows up to a cell wide that overlap the query
    // start at most one cell above or left of it.
    for (std::int32_t y = r.top / m_posCellSize - 1; y <= r.bottom / m_posCellSize; ++y)
        for (std::int32_t x = r.left / m_posCellSize - 1; x <= r.right / m_posCellSize; ++x)
            collect(m_posBuckets.get(), visited, posBucketOfCell(x, y),
                    [](const JAutoSampleRec *record) { return record->nextByPos; },
                    [&](const JAutoSampleRec &record) { return record.rect.intersects(r); }, out);
}

void JAutoSampleIndex::findSimilar(const JAutoSampleRec &query, std::vector<JAutoSampleRec *> &out) const
{
    out.clear();
    std::vector<unsigned> visited;
    const auto l = std::int32_t(query.color.L / m_colorCellSize);
    const auto a = std::int32_t(query.color.a / m_colorCellSize);
    const auto b = std::int32_t(query.color.b / m_colorCellSize);
    // Squared, because it is compared with a squared colour distance.
    const float radius = m_colorCellSize * m_colorCellSize;
    // Colours closer than one cell size can still lie in adjacent cells, such as 9 and 11 with
    // cells of 10, so all 27 cells around the query's are searched.
    for (std::int32_t dl = -1; dl <= 1; ++dl)
        for (std::int32_t da = -1; da <= 1; ++da)
            for (std::int32_t db = -1; db <= 1; ++db)
                collect(m_colorBuckets.get(), visited, colorBucketOfCell(l + dl, a + da, b + db),
                        [](const JAutoSampleRec *record) { return record->nextByColor; },
                        [&](const JAutoSampleRec &record) { return record.color.deltaESqr(query.color) < radius; },
                        out);
}

JAutoSampleIndexIter::JAutoSampleIndexIter(const JAutoSampleIndex &index) : m_index(index)
{
    advanceBucket();
}

void JAutoSampleIndexIter::advanceBucket()
{
    // Does nothing while the current chain has records left; otherwise it skips empty buckets.
    // m_bucket starts at -1 so that the first call looks at bucket 0.
    while (!m_current && ++m_bucket < m_index.bucketCount())
        m_current = m_index.posBucket(m_bucket);
}

JAutoSampleRec *JAutoSampleIndexIter::next()
{
    // Call only while hasMore() is true, as m_current is dereferenced unchecked. The iterator
    // steps past the record before returning it.
    JAutoSampleRec *record = m_current;
    m_current = record->nextByPos;
    advanceBucket();
    return record;
}
