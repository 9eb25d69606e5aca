/*
 * Averages scattered samples per colour cell and then fills the cells that got none from those
 * that did, in the order clear, addSample for each sample, endSampling once.
 */
#include "J3DMap.h"

#include <algorithm>

void J3DMap::clear()
{
    std::fill(m_value, m_value + Cells, 0.0f);
    std::fill(m_count, m_count + Cells, 0);
}

void J3DMap::addSample(float y, float cr, float cb, float value)
{
    const int index = indexOf(y, cr, cb);
    m_value[index] += value;
    ++m_count[index];
}

void J3DMap::endSampling()
{
    // A second call would divide the finished means by their counts again.
    for (int i = 0; i < Cells; ++i)
        if (m_count[i] > 0)
            m_value[i] = m_value[i] / float(m_count[i]);
    // Filling a cell leaves its count at 0, so every interpolation draws on sampled cells only
    // and the order of filling does not matter.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k)
                if (m_count[64 * i + 8 * j + k] == 0)
                    m_value[64 * i + 8 * j + k] = interpolate(i, j, k);
}

float J3DMap::interpolate(int i, int j, int k) const
{
    double weights = 0.0;
    double sum = 0.0;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int c = 0; c < 8; ++c) {
                const int index = 64 * a + 8 * b + c;
                if (m_count[index] <= 0)
                    continue;
                const float w = weight(i, a, j, b, k, c);
                weights += w;
                sum += double(w) * double(m_value[index]);
            }
    // With no samples at all, both sums are 0 and the floor on the divisor makes the result 0
    // instead of NaN.
    return float(sum / (weights > 1e-38 ? weights : 1e-38));
}

float weight(int i, int a, int j, int b, int k, int c)
{
    const float dx = float(i - a) * 0.125f;
    const float dy = float(j - b) * 0.125f;
    const float dz = float(k - c) * 0.125f;
    // One cell apart gives about 64, two apart about 16, so values 1 and 2 at those distances
    // blend to (64 + 32) / 80 = 1.2.
    return 1.0f / (dx * dx + dy * dy + dz * dz + 1e-6f);
}
