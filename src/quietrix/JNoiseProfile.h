#pragma once

#include "J3DMap.h"
#include "JImageLib.h"
#include "JNoiseProfileHdr.h"
#include "JNoiseSample.h"
#include "JSparseMap.h"
#include "QtlessString.h"

#include <memory>
#include <vector>

class JByteStream;
class JNoiseFilterSettings;

// How much noise a camera makes, per colour, channel (Y, Cr, Cb) and wavelet level: the
// measured samples, the header describing camera and shot, the filter settings stored with the
// profile, and the maps derived from the samples. buildProfile files the samples under the 72
// palette colours (sparse maps: the largest level-0 noise near each colour, the mean ratio of
// each level's noise to level 0), then spreads both over the 8 x 8 x 8 YCrCb grid (dense maps);
// the dense noise of levels 1 .. 4 is level 0 times the decay. The rest of the engine reads
// the dense noise maps only (getDenseMap). Used by one thread at a time.
class JNoiseProfile
{
public:
    // Origins: where the profile came from, for the denoiser's status line.
    enum Origin { AutoMatched = 0, UsingPrevious = 1, UserSelected = 2, BuiltFromImage = 3 };

    JNoiseProfile();
    ~JNoiseProfile();
    JNoiseProfile(const JNoiseProfile &) = delete;
    JNoiseProfile &operator=(const JNoiseProfile &) = delete;

    // Drops the samples and zeroes every map; header, path, origin and settings stay.
    void reset();
    void addSample(const JNoiseSample &sample) { m_samples.push_back(sample); }
    int sampleCount() const { return int(m_samples.size()); }
    const JNoiseSample &getSample(int i) const { return m_samples[std::size_t(i)]; }

    // Derives every map from the samples. Levels above 0 that no sample measured in Y are first
    // filled with half the level below (in the stored samples too).
    void buildProfile();
    const J3DMap *getDenseMap(JImageLib::YCrCbIndex channel, int level) const
    {
        return &m_denseNoiseMaps[channel][level];
    }

    JNoiseFilterSettings *settings() const { return m_filterSettings.get(); }
    JNoiseProfileHdr &header() { return m_header; }
    const JNoiseProfileHdr &header() const { return m_header; }

    // Stores the path and, as the file name, its last component without the last extension.
    void setPath(const qtless::QString &path);
    const qtless::QString &getPath() const { return m_path; }
    qtless::QString getFileName() const { return m_fileName; }
    int origin() const { return m_origin; }
    void setOrigin(int origin) { m_origin = origin; }

    // The profile stream (version 0xAE04) written to a file, which then becomes the profile's
    // path; a failed save keeps the old file.
    void save(const qtless::QString &path);
    // The profile stream in a new array of exactly its length (delete[] by the caller).
    void save(unsigned char **data, int *size);
    // Reads a version 1 profile or, failing that, a profile stream (0xAE02 .. 0xAE04), reporting
    // only the second attempt's error. The path becomes the profile's; loading from memory
    // reads the caller's bytes in place and leaves path and file name. A failed load leaves the
    // profile partly read, for the caller to discard.
    void load(const qtless::QString &path);
    void load(const unsigned char *data, int size);
    // A version 1 profile only (little-endian): 512 samples at the centres of the YCrCb grid.
    void loadV1(const qtless::QString &path);
    void loadV1(const unsigned char *data, int size);

    // The maps behind the dense ones, for tests and tools: decay maps exist for levels 1 .. 4.
    const JSparseMap &sparseNoiseMap(JImageLib::YCrCbIndex channel) const { return m_sparseNoiseMaps[channel]; }
    const JSparseMap &sparseDecayMap(JImageLib::YCrCbIndex channel, int level) const
    {
        return m_sparseDecayMaps[channel][level];
    }

private:
    void loadV1(JByteStream &stream);
    void patchDecayPattern();
    void buildSparseDecayMap();
    void buildSparseNoiseMap0();
    void buildDenseDecayMap();
    void buildDenseNoiseMap0();
    void buildDenseNoiseMapN();

    JNoiseProfileHdr m_header;
    qtless::QString m_path;
    qtless::QString m_fileName;
    int m_origin = UserSelected;
    std::vector<JNoiseSample> m_samples;
    // Index 0 of the decay maps is unused: level 0 is the reference.
    JSparseMap m_sparseDecayMaps[3][5];
    JSparseMap m_sparseNoiseMaps[3];
    J3DMap m_denseDecayMaps[3][5];
    J3DMap m_denseNoiseMaps[3][5];
    std::unique_ptr<JNoiseFilterSettings> m_filterSettings;
};

// The profile's colour distance: the squared colour difference with lightness weighed 2.5
// times (6.25 times in the square), so lightness decides the nearest palette colour first.
float labDistanceFunc(const JSparseMapRecord &a, const JSparseMapRecord &b);
// Gives map the profile's distance and one record per palette colour, row by row.
void initSparseColorMap(JSparseMap &map);
