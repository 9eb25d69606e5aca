#pragma once

#include "JImageLib.h"

// What the denoiser needs besides the noise profile: per channel (Y, Cr, Cb) a strength, a
// smoothness and a contrast; the luminance sharpening amount, radius and halo suppression; and
// the low-frequency flag. The range queries give each value's fixed minimum, default and
// maximum, onto which callers map their own scales; the setters do not clamp.
class JNoiseFilterSettings
{
public:
    JNoiseFilterSettings();

    // Back to the values after construction: strengths 0.55, 0.75, 0.75; smoothness 3;
    // contrast 1; sharpening amount 1.6 and radius 1.2 with halo suppression; no low frequency.
    void reset();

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

private:
    float m_strength[3];
    float m_smoothness[3];
    float m_contrast[3];
    float m_usmAmount;
    float m_usmRadius;
    bool m_usmSuppressHalos;
    bool m_lowFreqFlag;
    // Stored with the settings and read back; nothing else reads it.
    int m_reserved;
};
