#pragma once

#include "JAutoSampleIndex.h"
#include "JPixelRect.h"

#include <vector>

class JImageAdapter;
class JStatus;

// Finds where an image shows its noise and nothing else: flat, structureless square windows of
// 32, 64 or 128 pixels, at most one per colour of the palette. The image is read one tile of
// at most 1024 x 1024 pixels at a time (neighbouring tiles overlap by 120) and each tile is cut
// into cells of 8 x 8 pixels with their mean, variance and, for photographs, directional
// variances of Y. Windows whose cells agree (isUniform) and that show no direction
// (isOriented) compete in one index that keeps only windows that neither overlap nor share a
// colour, the better score winning and a newcomer winning ties. At the end each palette colour
// takes the best window nearest to it: for a photograph the quietest, for a test chart, whose
// patches are flat by design, the noisiest.
//
// One pass per profile build, on the calling thread; a sampler may run again.
class JAutoSampler
{
public:
    static constexpr int TileSize = 1024;
    static constexpr int TileStep = 904;
    static constexpr int CellSize = 8;
    static constexpr float VAR_FLOOR = 0.01f;
    static constexpr float DIRECTIONAL_FLOOR = 1e-6f;

    JAutoSampler();
    ~JAutoSampler();
    JAutoSampler(const JAutoSampler &) = delete;
    JAutoSampler &operator=(const JAutoSampler &) = delete;

    void clear();
    // One whole pass; false when the status asked to cancel, every slot then unused. status may
    // be null.
    bool sample(JImageAdapter *image, bool chart, JStatus *status);
    int sampleCount() const { return int(m_samples.size()); }
    JAutoSampleRec *getSample(int i) { return &m_samples[std::size_t(i)]; }

    // The steps of a pass, for tests. Cell rectangles are in cells of the current tile.
    void calcCellStats(const JPixelRect &tile);
    void calcCellPlaneStats(const JPixelRect &tile, int channel);
    void calcDVars(const JPixelRect &tile, int row, int col, float &horizontal, float &vertical, float &diagonal,
                   float &antiDiagonal) const;
    bool isUniformChannel(int channel, const JRect<int> &cells, float a, float b, float &measure, float &meanOfMeans,
                          float &meanOfVars) const;
    bool isUniform(const JRect<int> &cells, JAutoSampleRec &out) const;
    bool isOriented(const JRect<int> &cells) const;
    void findCandidates(int x0, int y0);
    void findCandidatesAux(int size, int x0, int y0);
    void addCandidate(const JAutoSampleRec &record);
    void selectSamples();
    void addSample(const JAutoSampleRec &record);

    // The chart flag, the index and the current tile's cell grids, for tests and tools.
    void setChart(bool chart) { m_chart = chart; }
    const JAutoSampleIndex &index() const { return m_index; }
    JPixelRect &cellMean() { return m_cellMean; }
    JPixelRect &cellVar() { return m_cellVar; }
    JPixelRect &cellDirVar() { return m_cellDirVar; }

private:
    std::vector<JAutoSampleRec> m_samples;
    JPixelRect m_cellMean{3};
    JPixelRect m_cellVar{3};
    JPixelRect m_cellDirVar{4};
    JAutoSampleIndex m_index;
    bool m_chart = false;
};
