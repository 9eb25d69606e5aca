#include "JNoiseFilterSettings.h"

JNoiseFilterSettings::JNoiseFilterSettings()
{
    reset();
}

void JNoiseFilterSettings::reset()
{
    m_strength[JImageLib::Y] = 0.55f;
    m_strength[JImageLib::Cr] = 0.75f;
    m_strength[JImageLib::Cb] = 0.75f;
    for (int c = 0; c < 3; ++c) {
        m_smoothness[c] = 3.0f;
        m_contrast[c] = 1.0f;
    }
    m_usmAmount = 1.6f;
    m_usmRadius = 1.2f;
    m_usmSuppressHalos = true;
    m_lowFreqFlag = false;
    m_reserved = 3;
}

void JNoiseFilterSettings::getStrengthRange(JImageLib::YCrCbIndex channel, float &minimum, float &deflt,
                                            float &maximum)
{
    minimum = 0.0f;
    deflt = channel == JImageLib::Y ? 0.55f : 0.75f;
    maximum = 1.0f;
}

void JNoiseFilterSettings::getSmoothnessRange(JImageLib::YCrCbIndex, float &minimum, float &deflt, float &maximum)
{
    minimum = 0.0f;
    deflt = 3.0f;
    maximum = 8.0f;
}

void JNoiseFilterSettings::getContrastRange(JImageLib::YCrCbIndex, float &minimum, float &deflt, float &maximum)
{
    minimum = 0.5f;
    deflt = 1.0f;
    maximum = 1.5f;
}

void JNoiseFilterSettings::getUSMAmountRange(float &minimum, float &deflt, float &maximum)
{
    minimum = 1.0f;
    maximum = 5.0f;
    deflt = (minimum + maximum) * 0.5f;
}

void JNoiseFilterSettings::getUSMRadiusRange(float &minimum, float &deflt, float &maximum)
{
    minimum = 0.4f;
    maximum = 3.0f;
    deflt = (maximum + minimum) * 0.5f;
}
