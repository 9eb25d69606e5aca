#pragma once

#include <vector>

// One point of a sparse map with its value and the number of measurements taken there in the
// current round (0 marks a point to interpolate).
struct JSparseMapRecord {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float value = 0.0f;
    int count = 0;
};

// A squared distance between two records.
using JSparseMapDistance = float (*)(const JSparseMapRecord &a, const JSparseMapRecord &b);
// (ax - bx)^2 + (ay - by)^2 + (az - bz)^2.
float defaultDistanceFunc(const JSparseMapRecord &a, const JSparseMapRecord &b);

// Scattered values at fixed points of a 3-D space (the noise profile's are the palette colours
// in L*a*b*). A round of sampling files each measurement under the nearest point, as a mean or
// a maximum; endSampling then gives every point without a measurement an inverse-distance mean
// of the measured ones (weights fall with the cube of the squared distance, so the nearest
// dominate). Used by one thread at a time; the points stay when values are cleared.
class JSparseMap
{
public:
    void setDistanceFunc(JSparseMapDistance distance) { m_distance = distance; }
    void addRecord(float x, float y, float z);
    int recordCount() const { return int(m_records.size()); }
    JSparseMapRecord &getRecord(int i) { return m_records[std::size_t(i)]; }
    const JSparseMapRecord &getRecord(int i) const { return m_records[std::size_t(i)]; }

    // Value and count of every record to 0; the records stay.
    void beginSampling();
    void clear() { beginSampling(); }

    // The nearest record (the first of equally near ones), or -1 for a map without records.
    int indexOf(float x, float y, float z) const;
    // The nearest record; a map without records throws JEx.
    JSparseMapRecord &findNearest(float x, float y, float z);

    // Both do nothing on a map without records.
    void addSampleMean(float x, float y, float z, float value);
    // The record keeps the largest value (never below the 0 it started the round with).
    void addSampleMax(float x, float y, float z, float value);
    void endSampling();

    double sumSampleDist(const JSparseMapRecord &record) const;
    float interpolate(const JSparseMapRecord &record) const;

private:
    std::vector<JSparseMapRecord> m_records;
    JSparseMapDistance m_distance = defaultDistanceFunc;
};
