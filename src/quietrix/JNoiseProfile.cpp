/*
 * Turns a profile's samples into expected noise over a colour grid. Gaps in the samples' levels
 * are filled, the samples are gathered under the palette colours as level-0 noise and as ratios to
 * it, and both are spread over the grid, where their product gives the upper levels. buildProfile
 * runs these steps in order, each reading what earlier ones left in the members, so added samples
 * show in the maps only after it runs again.
 */
#include "JNoiseProfile.h"

#include "JColorPalette.h"
#include "JNoiseFilterSettings.h"
#include "QtlessDataStream.h"

using JImageLib::YCrCbIndex;

float labDistanceFunc(const JSparseMapRecord &a, const JSparseMapRecord &b)
{
    const JLabCoord first(a.x * 2.5f, a.y, a.z);
    const JLabCoord second(b.x * 2.5f, b.y, b.z);
    return first.deltaESqr(second);
}

void initSparseColorMap(JSparseMap &map)
{
    map.setDistanceFunc(labDistanceFunc);
    const JColorPalette *palette = JColorPalette::getPalette();
    for (int row = 0; row < palette->nrows(); ++row)
        for (int col = 0; col < palette->ncols(); ++col) {
            const JLabCoord colour = palette->getColor(row, col);
            map.addRecord(colour.L, colour.a, colour.b);
        }
}

JNoiseProfile::JNoiseProfile() : m_filterSettings(std::make_unique<JNoiseFilterSettings>())
{
    // The palette records are added only in this constructor, so a reset on a later load has to
    // keep them and zero just their values.
    reset();
    for (int c = 0; c < 3; ++c) {
        initSparseColorMap(m_sparseNoiseMaps[c]);
        for (int level = 1; level < 5; ++level)
            initSparseColorMap(m_sparseDecayMaps[c][level]);
    }
}

// Defaulted here because deleting through the unique_ptr needs the full JNoiseFilterSettings,
// which the class header only forward-declares.
JNoiseProfile::~JNoiseProfile() = default;

void JNoiseProfile::reset()
{
    m_samples.clear();
    for (int c = 0; c < 3; ++c) {
        m_sparseNoiseMaps[c].clear();
        for (int level = 0; level < 5; ++level) {
            m_sparseDecayMaps[c][level].clear();
            m_denseDecayMaps[c][level].clear();
            m_denseNoiseMaps[c][level].clear();
        }
    }
}

void JNoiseProfile::setPath(const qtless::QString &path)
{
    m_path = path;
    m_fileName = qtless::QFileInfo(path).baseName();
}

void JNoiseProfile::buildProfile()
{
    patchDecayPattern();
    buildSparseDecayMap();
    buildSparseNoiseMap0();
    buildDenseDecayMap();
    buildDenseNoiseMap0();
    buildDenseNoiseMapN();
}

void JNoiseProfile::patchDecayPattern()
{
    // Y alone decides whether a level was measured, for all three channels.
    bool measured[5] = {true, false, false, false, false};
    // Settled before anything is written: Y is filled first, and testing it afterwards would make
    // Cr and Cb skip the same levels.
    for (int level = 1; level < 5; ++level)
        for (const JNoiseSample &sample : m_samples)
            if (sample.noise[JImageLib::Y][level] > 0.0f)
                measured[level] = true;
    // Upward, so a run of unmeasured levels halves step by step.
    for (int c = 0; c < 3; ++c)
        for (int level = 1; level < 5; ++level) {
            if (measured[level])
                continue;
            // With 0.08 at level 1 and levels 2 and 3 unmeasured, these become 0.04 and 0.02. A
            // negative value stays negative when halved, and buildSparseDecayMap then skips it.
            for (JNoiseSample &sample : m_samples)
                if (sample.noise[c][level - 1] != 0.0f)
                    sample.noise[c][level] = sample.noise[c][level - 1] * 0.5f;
        }
}

void JNoiseProfile::buildSparseDecayMap()
{
    for (int c = 0; c < 3; ++c)
        for (int level = 1; level < 5; ++level) {
            JSparseMap &map = m_sparseDecayMaps[c][level];
            map.beginSampling();
            for (const JNoiseSample &sample : m_samples) {
                const float reference = sample.noise[c][0];
                const float noise = sample.noise[c][level];
                // A reference of 0 would divide by zero. Noise of 0 does count and lowers the
                // mean: 0.02 and 0 over a reference of 0.08 near one colour give 0.25 and 0, so
                // 0.125.
                if (reference > 0.0f && noise >= 0.0f)
                    map.addSampleMean(sample.lab.L, sample.lab.a, sample.lab.b, noise / reference);
            }
            map.endSampling();
        }
}

void JNoiseProfile::buildSparseNoiseMap0()
{
    for (int c = 0; c < 3; ++c) {
        JSparseMap &map = m_sparseNoiseMaps[c];
        map.beginSampling();
        // A level-0 noise of 0 is accepted here, though the decay map cannot use it as a
        // reference.
        for (const JNoiseSample &sample : m_samples)
            if (!(sample.noise[c][0] < 0.0f))
                map.addSampleMax(sample.lab.L, sample.lab.a, sample.lab.b, sample.noise[c][0]);
        map.endSampling();
    }
}

namespace {

// Spreads the palette records of a sparse map over the YCrCb grid.
void denseFromSparse(const JSparseMap &sparse, J3DMap &dense)
{
    dense.beginSampling();
    float y, cr, cb;
    for (int i = 0; i < sparse.recordCount(); ++i) {
        const JSparseMapRecord &record = sparse.getRecord(i);
        JLabCoord(record.x, record.y, record.z).toYCrCb(y, cr, cb);
        dense.addSample(y, cr, cb, record.value);
    }
    dense.endSampling();
}

} // namespace

void JNoiseProfile::buildDenseDecayMap()
{
    for (int c = 0; c < 3; ++c)
        for (int level = 1; level < 5; ++level)
            denseFromSparse(m_sparseDecayMaps[c][level], m_denseDecayMaps[c][level]);
}

void JNoiseProfile::buildDenseNoiseMap0()
{
    for (int c = 0; c < 3; ++c)
        denseFromSparse(m_sparseNoiseMaps[c], m_denseNoiseMaps[c][0]);
}

void JNoiseProfile::buildDenseNoiseMapN()
{
    for (int c = 0; c < 3; ++c)
        for (int level = 1; level < 5; ++level) {
            // Needs both dense maps of the channel, matched cell by cell: a decay of 0.25 on
            // level-0 noise of 0.08 gives 0.02.
            J3DMap &map = m_denseNoiseMaps[c][level];
            map.clear();
            for (int i = 0; i < J3DMap::cellCount(); ++i)
                map.setCellValue(i, m_denseDecayMaps[c][level].getCellValue(i) *
                                        m_denseNoiseMaps[c][0].getCellValue(i));
        }
}
