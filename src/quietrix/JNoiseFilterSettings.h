#pragma once

#include "J3DMap.h"
#include "JColor.h"
#include "JImageLib.h"

#include <vector>

class JNoiseProfile;
namespace qtless {
class QDataStream;
}

// A colour that gets its own strength: each channel's strength is multiplied by its factor
// there (1 leaves it). The further colours take the same strength. The spare factors are
// stored and read back, and used by nothing else.
struct JNoiseFilterSample {
    JLabCoord lab;
    float strengthFactors[3];
    float spareFactors[3];
    std::vector<JLabCoord> extraColors;
};

// What the denoiser needs besides the noise profile: per channel (Y, Cr, Cb) a strength, a
// smoothness and a contrast; the luminance sharpening amount, radius and halo suppression; the
// low-frequency flag; one colour sample per palette colour; and the maps derived from these and
// a profile. The range queries give each value's fixed minimum, default and maximum, onto which
// callers map their own scales; the setters do not clamp.
//
// The maps are derived data: after a change of strength, smoothness, colour samples or profile,
// buildNoiseMaps must run before the next denoise, and never while one reads them. The stream
// form holds neither. One engine context owns a settings object; it has no lock.
class JNoiseFilterSettings
{
public:
    JNoiseFilterSettings();

    // Back to the values after construction: strengths 0.55, 0.75, 0.75; smoothness 3;
    // contrast 1; sharpening amount 1.6 and radius 1.2 with halo suppression; no low frequency.
    // The colour samples stay, without their further colours.
    void reset();
    void resetColorSamples();

    static void getStrengthRange(JImageLib::YCrCbIndex channel, float &minimum, float &deflt, float &maximum);
    static void getSmoothnessRange(JImageLib::YCrCbIndex channel, float &minimum, float &deflt, float &maximum);
    static void getContrastRange(JImageLib::YCrCbIndex channel, float &minimum, float &deflt, float &maximum);
    // The defaults of the sharpening ranges are their midpoints (3 and 1.7), not what reset sets.
    static void getUSMAmountRange(float &minimum, float &deflt, float &maximum);
    static void getUSMRadiusRange(float &minimum, float &deflt, float &maximum);

    float getStrength(JImageLib::YCrCbIndex channel) const { return m_strength[channel]; }
    void setStrength(JImageLib::YCrCbIndex channel, float value) { m_strength[channel] = value; }
    float getSmoothness(JImageLib::YCrCbIndex channel) const { return m_smoothness[channel]; }
    void setSmoothness(JImageLib::YCrCbIndex channel, float value) { m_smoothness[channel] = value; }
    float getContrast(JImageLib::YCrCbIndex channel) const { return m_contrast[channel]; }
    void setContrast(JImageLib::YCrCbIndex channel, float value) { m_contrast[channel] = value; }

    float getUSMAmount() const { return m_usmAmount; }
    void setUSMAmount(float value) { m_usmAmount = value; }
    float getUSMRadius() const { return m_usmRadius; }
    void setUSMRadius(float value) { m_usmRadius = value; }
    bool getUSMSuppressHalos() const { return m_usmSuppressHalos; }
    void setUSMSuppressHalos(bool value) { m_usmSuppressHalos = value; }
    bool getLowFreqFlag() const { return m_lowFreqFlag; }
    void setLowFreqFlag(bool value) { m_lowFreqFlag = value; }

    // One sample per palette colour, in the palette's row-major order.
    std::vector<JNoiseFilterSample> &colorSamples() { return m_colorSamples; }
    const std::vector<JNoiseFilterSample> &colorSamples() const { return m_colorSamples; }

    // The expected noise variance of a channel's wavelet level (0 .. 4) per colour cell.
    const J3DMap *getNoiseMap(JImageLib::YCrCbIndex channel, int level) const { return &m_noiseMaps[channel][level]; }
    // 1 - the effective strength of a channel per colour cell: the shrinkage's gain floor.
    const J3DMap *getStrengthMap(JImageLib::YCrCbIndex channel) const { return &m_strengthMaps[channel]; }
    // True when no colour sample moves the channel's strength by more than 0.001 (factor within
    // 1 +- 0.001): the denoiser then uses the plain strength instead of the map.
    bool strengthMapIsNoOp(JImageLib::YCrCbIndex channel) const;

    // Rebuilds the strength maps from the colour samples and the noise maps from the profile's
    // dense maps: smoothness x 1.5 x sigma^2 + 1e-8 per cell, never 0.
    void buildNoiseMaps(const JNoiseProfile &profile);

    // The stream form, big-endian. Reading accepts the magic numbers 4663 (no halo field), 4664,
    // 4761 and 4864 and throws "Invalid filter settings file" for others before changing
    // anything; counts are checked against the bytes left before anything is allocated.
    friend qtless::QDataStream &operator<<(qtless::QDataStream &stream, const JNoiseFilterSettings &settings);
    friend qtless::QDataStream &operator>>(qtless::QDataStream &stream, JNoiseFilterSettings &settings);

private:
    void buildStrengthMap(JImageLib::YCrCbIndex channel);

    float m_strength[3];
    float m_smoothness[3];
    float m_contrast[3];
    float m_usmAmount;
    float m_usmRadius;
    bool m_usmSuppressHalos;
    bool m_lowFreqFlag;
    // Stored with the settings and read back; nothing else reads it.
    int m_reserved;
    std::vector<JNoiseFilterSample> m_colorSamples;
    J3DMap m_strengthMaps[3];
    J3DMap m_noiseMaps[3][5];
};

qtless::QDataStream &operator<<(qtless::QDataStream &stream, const JNoiseFilterSample &sample);
qtless::QDataStream &operator>>(qtless::QDataStream &stream, JNoiseFilterSample &sample);
