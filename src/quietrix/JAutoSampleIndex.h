#pragma once

#include "JColor.h"
#include "JRect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One square window of an image: a candidate while the sampler searches, or the window chosen
// for a palette colour. score is the window's luminance non-uniformity per cell (lower is
// better), lumaVar the mean variance of Y over its cells.
struct JAutoSampleRec {
    JRect<int> rect{0, 0, 0, 0};
    JLabCoord color{0.0f, 0.0f, 0.0f};
    float score = 0.0f;
    float lumaVar = 0.0f;
    bool used = false;
    // The chains of the index that holds the record.
    JAutoSampleRec *nextByPos = nullptr;
    JAutoSampleRec *nextByColor = nullptr;
};

// Candidate windows hashed by position (the cell of their top-left corner) and by colour (their
// L*a*b* cell) at once, so the sampler finds the windows that overlap a newcomer, or that share
// its colour, by looking at a fixed handful of buckets. The index owns its records: each lies in
// one position chain and one colour chain, and removing or clearing deletes it.
class JAutoSampleIndex
{
public:
    // 4097 buckets, position cells of 128 pixels, colour cells of 3.
    JAutoSampleIndex();
    ~JAutoSampleIndex();
    JAutoSampleIndex(const JAutoSampleIndex &) = delete;
    JAutoSampleIndex &operator=(const JAutoSampleIndex &) = delete;

    // Clears the index and starts afresh with these sizes; the colour cell is also the radius
    // of findSimilar.
    void init(int bucketCount, int posCellSize, float colorCellSize);
    void clear();
    void add(JAutoSampleRec *record);
    void remove(JAutoSampleRec *record);
    // The records whose windows share a pixel with query's, each once.
    void findOverlapping(const JAutoSampleRec &query, std::vector<JAutoSampleRec *> &out) const;
    // The records whose colours lie closer than the colour cell to query's, each once.
    void findSimilar(const JAutoSampleRec &query, std::vector<JAutoSampleRec *> &out) const;

    int bucketCount() const { return m_bucketCount; }
    JAutoSampleRec *posBucket(int i) const { return m_posBuckets[std::size_t(i)]; }
    // The buckets a record is filed under.
    unsigned posBucketOf(const JAutoSampleRec &record) const;
    unsigned colorBucketOf(const JAutoSampleRec &record) const;

private:
    unsigned posBucketOfCell(std::int32_t x, std::int32_t y) const;
    unsigned colorBucketOfCell(std::int32_t l, std::int32_t a, std::int32_t b) const;

    std::unique_ptr<JAutoSampleRec *[]> m_posBuckets;
    std::unique_ptr<JAutoSampleRec *[]> m_colorBuckets;
    int m_bucketCount = 0;
    int m_posCellSize = 0;
    float m_colorCellSize = 0.0f;
    float m_invColorCellSize = 0.0f;
};

// Walks every record of an index: position buckets in order, each from its newest record on.
class JAutoSampleIndexIter
{
public:
    explicit JAutoSampleIndexIter(const JAutoSampleIndex &index);
    bool hasMore() const { return m_current != nullptr; }
    JAutoSampleRec *next();

private:
    void advanceBucket();

    const JAutoSampleIndex &m_index;
    int m_bucket = -1;
    JAutoSampleRec *m_current = nullptr;
};

// The ELF symbol hash of the System V ABI over bytes.
std::uint32_t elfHash(const unsigned char *bytes, std::size_t n);
