/*
 * Holds the denoiser's settings, saves and loads them through a data stream, and turns them into
 * lookup maps. The constructor makes one sample per palette colour, and reset fills in the global
 * values. buildNoiseMaps then combines samples, strengths and smoothness with a noise profile into
 * one strength map per channel and one noise map per channel and level. The stream operators come
 * in pairs that must handle the same fields in the same order, with the leading magic number
 * telling which layout a file has.
 */
#include "JNoiseFilterSettings.h"

#include "JColorPalette.h"
#include "JEx.h"
#include "JNoiseProfile.h"
#include "QtlessDataStream.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr std::uint32_t kSettingsMagic = 4664;
constexpr std::uint32_t kSettingsMagicWithoutHalos = 4663;
constexpr std::uint32_t kSettingsVersion = 20;
// The smallest sample record: a colour, six factors and a colour count; a further colour.
constexpr unsigned kSampleRecordBytes = 40;
constexpr unsigned kColourBytes = 12;

bool acceptedMagic(std::uint32_t magic)
{
    // Only 4663 has a layout of its own; the other three numbers are read alike.
    return magic == kSettingsMagicWithoutHalos || magic == kSettingsMagic || magic == 4761 || magic == 4864;
}

using qtless::QDataStream;

QDataStream &operator<<(QDataStream &stream, const JLabCoord &colour)
{
    return stream << colour.L << colour.a << colour.b;
}

QDataStream &operator>>(QDataStream &stream, JLabCoord &colour)
{
    return stream >> colour.L >> colour.a >> colour.b;
}

} // namespace

JNoiseFilterSettings::JNoiseFilterSettings()
{
    const JColorPalette *palette = JColorPalette::getPalette();
    for (int row = 0; row < palette->nrows(); ++row)
        for (int col = 0; col < palette->ncols(); ++col) {
            JNoiseFilterSample sample;
            sample.lab = palette->getColor(row, col);
            for (int c = 0; c < 3; ++c) {
                sample.strengthFactors[c] = 1.0f;
                sample.spareFactors[c] = 1.0f;
            }
            m_colorSamples.push_back(sample);
        }
    // Must follow the loop's factor setup, since reset does not touch the factors of a sample.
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
    resetColorSamples();
}

void JNoiseFilterSettings::resetColorSamples()
{
    // Only the chosen colours go; the palette colours and their factors stay as they are.
    for (JNoiseFilterSample &sample : m_colorSamples)
        sample.extraColors.clear();
}

void JNoiseFilterSettings::getStrengthRange(JImageLib::YCrCbIndex channel, float &minimum, float &deflt,
                                            float &maximum)
{
    minimum = 0.0f;
    // These defaults repeat the values that reset sets, so the two must be changed together.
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

bool JNoiseFilterSettings::strengthMapIsNoOp(JImageLib::YCrCbIndex channel) const
{
    // The negated comparison makes a NaN factor count as a change. A factor of 1.0005 still passes
    // as 1, while 1.01 does not.
    for (const JNoiseFilterSample &sample : m_colorSamples)
        if (!(std::fabs(double(sample.strengthFactors[channel]) - 1.0) <= 0.001))
            return false;
    return true;
}

void JNoiseFilterSettings::buildStrengthMap(JImageLib::YCrCbIndex channel)
{
    J3DMap &map = m_strengthMaps[channel];
    // 1 - the strength at the sample, the strength held to 0 .. 1.
    auto floorAt = [&](const JNoiseFilterSample &sample) {
        // A factor of 1 with strength 0.55 gives 0.45 in the map; a factor of 2 with strength 0.75
        // gives 1.5, is held to 1 and gives 0.
        float v = sample.strengthFactors[channel] * m_strength[channel];
        if (v > 1.0f)
            v = 1.0f;
        if (v < 0.0f)
            v = 0.0f;
        return 1.0f - v;
    };
    map.beginSampling();
    float y, cr, cb;
    for (const JNoiseFilterSample &sample : m_colorSamples) {
        const float t = floorAt(sample);
        for (const JLabCoord &extra : sample.extraColors) {
            extra.toYCrCb(y, cr, cb);
            map.addSample(y, cr, cb, t);
        }
        // A sample with chosen colours also enters its own palette colour in this pass, with the
        // same value. A sample without any waits for the second pass, where it cannot override a
        // chosen colour.
        if (!sample.extraColors.empty()) {
            sample.lab.toYCrCb(y, cr, cb);
            map.addSample(y, cr, cb, t);
        }
    }
    // The palette colours fill the cells that no chosen colour reached.
    for (const JNoiseFilterSample &sample : m_colorSamples) {
        sample.lab.toYCrCb(y, cr, cb);
        if (!map.hasSample(y, cr, cb))
            map.addSample(y, cr, cb, floorAt(sample));
    }
    map.endSampling();
}

// Takes the settings as they are at the time of the call. The profile must supply a dense map for
// each of the three channels at levels 0 to 4; its cell values are read here and the results
// stored in this object's own maps.
void JNoiseFilterSettings::buildNoiseMaps(const JNoiseProfile &profile)
{
    using JImageLib::YCrCbIndex;
    for (int c = 0; c < 3; ++c)
        buildStrengthMap(YCrCbIndex(c));
    for (int c = 0; c < 3; ++c) {
        // The default smoothness of 3 gives a scale of 4.5, so a sigma of 0.02 becomes a variance
        // of 0.0004 and a cell of about 0.0018.
        const double scale = double(m_smoothness[c]) * 1.5;
        for (int level = 0; level < 5; ++level) {
            const J3DMap *dense = profile.getDenseMap(YCrCbIndex(c), level);
            J3DMap &map = m_noiseMaps[c][level];
            for (int i = 0; i < J3DMap::cellCount(); ++i) {
                const float sigma = dense->getCellValue(i);
                const float variance = sigma * sigma;
                // The small addend keeps a cell above zero where sigma or the smoothness is 0.
                map.setCellValue(i, float(scale * double(variance) + 1e-8));
            }
        }
    }
}

qtless::QDataStream &operator<<(qtless::QDataStream &stream, const JNoiseFilterSample &sample)
{
    stream << sample.lab;
    for (int c = 0; c < 3; ++c)
        stream << sample.strengthFactors[c] << sample.spareFactors[c];
    // The count comes before the colours so that the reader can size its list. A sample with two
    // chosen colours takes 40 + 24 = 64 bytes.
    stream << std::uint32_t(sample.extraColors.size());
    for (const JLabCoord &colour : sample.extraColors)
        stream << colour;
    return stream;
}

qtless::QDataStream &operator>>(qtless::QDataStream &stream, JNoiseFilterSample &sample)
{
    stream >> sample.lab;
    for (int c = 0; c < 3; ++c)
        stream >> sample.strengthFactors[c] >> sample.spareFactors[c];
    std::uint32_t count;
    stream >> count;
    // Checked before the list is resized, so that the count is held against the stream before
    // memory is allocated for it. The product needs 64 bits: 400 million colours would be 4.8
    // billion bytes.
    stream.requireBytes(std::uint64_t(count) * kColourBytes);
    sample.extraColors.resize(count);
    for (JLabCoord &colour : sample.extraColors)
        stream >> colour;
    return stream;
}

qtless::QDataStream &operator<<(qtless::QDataStream &stream, const JNoiseFilterSettings &settings)
{
    // Saving uses this one magic number, whose layout includes the halo flag, so the flag is
    // written unconditionally below.
    stream << kSettingsMagic << kSettingsVersion;
    for (int c = 0; c < 3; ++c)
        stream << settings.m_strength[c] << settings.m_smoothness[c] << settings.m_contrast[c];
    stream << settings.m_usmAmount << settings.m_usmRadius;
    stream << std::uint32_t(settings.m_usmSuppressHalos ? 1 : 0) << std::uint32_t(settings.m_lowFreqFlag ? 1 : 0);
    stream << std::int32_t(settings.m_reserved);
    stream << std::uint32_t(settings.m_colorSamples.size());
    for (const JNoiseFilterSample &sample : settings.m_colorSamples)
        stream << sample;
    return stream;
}

qtless::QDataStream &operator>>(qtless::QDataStream &stream, JNoiseFilterSettings &settings)
{
    std::uint32_t magic, version;
    stream >> magic;
    // Tested before any field is stored, so a file of another kind leaves the settings unchanged.
    if (!acceptedMagic(magic))
        throw JEx(qtless::QObject::tr("Invalid filter settings file"));
    // The version is read to move past it; the choice of layout rests on the magic number alone.
    stream >> version;
    for (int c = 0; c < 3; ++c)
        stream >> settings.m_strength[c] >> settings.m_smoothness[c] >> settings.m_contrast[c];
    stream >> settings.m_usmAmount >> settings.m_usmRadius;
    std::uint32_t flag;
    // A 4663 file holds no halo flag. Reading one anyway would take the next field in its place
    // and shift all that follow, so the setting keeps the value it had before loading.
    if (magic != kSettingsMagicWithoutHalos) {
        stream >> flag;
        settings.m_usmSuppressHalos = flag != 0;
    }
    stream >> flag;
    settings.m_lowFreqFlag = flag != 0;
    std::int32_t reserved;
    stream >> reserved;
    settings.m_reserved = reserved;
    std::uint32_t count;
    stream >> count;
    // Each sample takes at least 40 bytes, so 10 samples need 400; their chosen colours are
    // checked sample by sample as they are read.
    stream.requireBytes(std::uint64_t(count) * kSampleRecordBytes);
    // The list takes its length from the file, not from the palette, and each entry is then
    // overwritten, its chosen colours included.
    settings.m_colorSamples.resize(count);
    for (JNoiseFilterSample &sample : settings.m_colorSamples)
        stream >> sample;
    return stream;
}
