/*
 * Collects measurements at a fixed set of points and fills in the points that received none. A
 * round runs from beginSampling through any number of added samples to endSampling, and samples
 * find their point by a linear search with the map's distance function. Until endSampling a
 * record's value may be a running sum, so values are ready to read only after it.
 */
#include "JSparseMap.h"

#include "JEx.h"

float defaultDistanceFunc(const JSparseMapRecord &a, const JSparseMapRecord &b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void JSparseMap::addRecord(float x, float y, float z)
{
    JSparseMapRecord record;
    record.x = x;
    record.y = y;
    record.z = z;
    m_records.push_back(record);
}

void JSparseMap::beginSampling()
{
    for (JSparseMapRecord &record : m_records) {
        record.value = 0.0f;
        record.count = 0;
    }
}

// A strict comparison keeps the earlier of two equally near records.
int JSparseMap::indexOf(float x, float y, float z) const
{
    JSparseMapRecord query;
    query.x = x;
    query.y = y;
    query.z = z;
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < recordCount(); ++i) {
        const float distance = m_distance(m_records[std::size_t(i)], query);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The reference points into the record vector, so a later addRecord can invalidate it.
JSparseMapRecord &JSparseMap::findNearest(float x, float y, float z)
{
    const int i = indexOf(x, y, z);
    if (i < 0)
        throw JEx("Sparse map without records");
    return m_records[std::size_t(i)];
}

// Samples 2 and 4 leave value 6 and count 2, which endSampling turns into 3.
void JSparseMap::addSampleMean(float x, float y, float z, float value)
{
    const int i = indexOf(x, y, z);
    if (i < 0)
        return;
    JSparseMapRecord &record = m_records[std::size_t(i)];
    ++record.count;
    record.value += value;
}

void JSparseMap::addSampleMax(float x, float y, float z, float value)
{
    const int i = indexOf(x, y, z);
    if (i < 0)
        return;
    JSparseMapRecord &record = m_records[std::size_t(i)];
    // A count of 1 marks the record as measured and lets endSampling divide without changing the
    // maximum. For that reason a round should not mix means and maxima.
    record.count = 1;
    if (!(record.value > value))
        record.value = value;
}

// Call it once per round, since a second call would divide the means by their counts again. The
// first loop must finish before the second, or interpolation would read sums instead of means.
void JSparseMap::endSampling()
{
    for (JSparseMapRecord &record : m_records)
        if (record.count > 0)
            record.value = record.value / float(record.count);
    // Interpolated records keep count 0, so each interpolation draws on measured records only.
    for (JSparseMapRecord &record : m_records)
        if (record.count == 0)
            record.value = interpolate(record);
}

double JSparseMap::sumSampleDist(const JSparseMapRecord &record) const
{
    // The small start keeps the total above 0 when all distances are 0, so interpolate can divide
    // by it.
    double sum = 1e-10;
    for (const JSparseMapRecord &measured : m_records)
        if (measured.count > 0)
            sum += m_distance(measured, record);
    return sum;
}

float JSparseMap::interpolate(const JSparseMapRecord &record) const
{
    const double total = sumSampleDist(record);
    double numerator = 0.0;
    double denominator = 0.0;
    for (const JSparseMapRecord &measured : m_records) {
        if (measured.count <= 0)
            continue;
        // Distances relative to their sum lie in 0 .. 1 whatever the scale of the space.
        const double t = double(m_distance(measured, record)) / total;
        // Squared distances 1 and 3 give t = 0.25 and 0.75 and weights of about 64 and 2.37, or 27
        // to 1; values 10 and 38 then yield 11. The added 1e-10 limits the weight at distance 0.
        const double w = 1.0 / (t * t * t + 1e-10);
        numerator += w * double(measured.value);
        denominator += w;
    }
    // Without a measured record both sums are 0 and the result is 0.
    return float(numerator / (denominator > 1e-38 ? denominator : 1e-38));
}
