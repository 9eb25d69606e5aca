/*
 * Converts filter values between the scales of the caller's settings block and the ranges the
 * engine reports. Each conversion asks the engine for its low, middle and high values and maps
 * linearly on either side of the middle, so the middle of one scale meets the middle of the other.
 * Reading back uses the same mapping with the two ranges exchanged.
 */
#include "QxSettings.h"

#include "JNoiseFilterSettings.h"

#include <initializer_list>

namespace {

// The three anchor points of a scale, used for the engine's ranges and the block's alike. The
// mapping divides by the gaps between them, so low, mid and high must differ.
struct EngineRange {
    float low, mid, high;
};

using JImageLib::YCrCbIndex;

EngineRange strengthRange(YCrCbIndex channel)
{
    EngineRange r;
    JNoiseFilterSettings::getStrengthRange(channel, r.low, r.mid, r.high);
    return r;
}

EngineRange smoothnessRange(YCrCbIndex channel)
{
    EngineRange r;
    JNoiseFilterSettings::getSmoothnessRange(channel, r.low, r.mid, r.high);
    return r;
}

EngineRange contrastRange(YCrCbIndex channel)
{
    EngineRange r;
    JNoiseFilterSettings::getContrastRange(channel, r.low, r.mid, r.high);
    return r;
}

EngineRange amountRange()
{
    EngineRange r;
    JNoiseFilterSettings::getUSMAmountRange(r.low, r.mid, r.high);
    return r;
}

EngineRange radiusRange()
{
    EngineRange r;
    JNoiseFilterSettings::getUSMRadiusRange(r.low, r.mid, r.high);
    return r;
}

// The block's scales.
constexpr EngineRange kFilterScale{0.0f, 10.0f, 20.0f};
constexpr EngineRange kAmountScale{0.0f, 200.0f, 400.0f};
// This scale starts above zero: 0.4 meets the engine's low value, and 1.05 lies halfway between
// its low and middle.
constexpr EngineRange kRadiusScale{0.4f, 1.7f, 3.0f};

float toEngine(float x, const EngineRange &scale, const EngineRange &engine)
{
    return mapFilterSetting(x, scale.low, scale.mid, scale.high, engine.low, engine.mid, engine.high);
}

float toBlock(float x, const EngineRange &engine, const EngineRange &scale)
{
    return mapFilterSetting(x, engine.low, engine.mid, engine.high, scale.low, scale.mid, scale.high);
}

} // namespace

float mapFilterSetting(float x, float inLow, float inMid, float inHigh, float outLow, float outMid, float outHigh)
{
    // Say 0, 10, 20 maps to 0, 1, 4: 5 gives 1 * 5 / 10 + 0 = 0.5, and 15 gives 3 * 5 / 10 + 1 =
    // 2.5. Nothing is clamped, so 25 continues the upper line to 5.5. An x equal to inMid takes
    // the second formula and gives outMid; a NaN goes there too and stays NaN.
    if (inMid > x)
        return (outMid - outLow) * (x - inLow) / (inMid - inLow) + outLow;
    return (outHigh - outMid) * (x - inMid) / (inHigh - inMid) + outMid;
}

void CopyToJNoiseFilterSettings(const _QxQuietrixSettings *from, JNoiseFilterSettings *to)
{
    using namespace JImageLib;
    to->setStrength(Y, toEngine(from->lumaStrength, kFilterScale, strengthRange(Y)));
    to->setSmoothness(Y, toEngine(from->lumaSmoothness, kFilterScale, smoothnessRange(Y)));
    to->setContrast(Y, toEngine(from->lumaContrast, kFilterScale, contrastRange(Y)));
    // Both chroma channels take the same values, mapped on the ranges of Cr.
    const float strength = toEngine(from->chromaStrength, kFilterScale, strengthRange(Cr));
    const float smoothness = toEngine(from->chromaSmoothness, kFilterScale, smoothnessRange(Cr));
    const float contrast = toEngine(from->chromaContrast, kFilterScale, contrastRange(Cr));
    for (YCrCbIndex channel : {Cr, Cb}) {
        to->setStrength(channel, strength);
        to->setSmoothness(channel, smoothness);
        to->setContrast(channel, contrast);
    }
    to->setUSMAmount(toEngine(from->usmAmount, kAmountScale, amountRange()));
    to->setUSMRadius(toEngine(from->usmRadius, kRadiusScale, radiusRange()));
    // Any nonzero flag counts as set, and is read back as 1.
    to->setUSMSuppressHalos(from->usmSuppressHalos != 0);
    to->setLowFreqFlag(from->lowFreqFlag != 0);
}

void CopyFromJNoiseFilterSettings(const JNoiseFilterSettings *from, _QxQuietrixSettings *to)
{
    using namespace JImageLib;
    to->lumaStrength = toBlock(from->getStrength(Y), strengthRange(Y), kFilterScale);
    to->lumaSmoothness = toBlock(from->getSmoothness(Y), smoothnessRange(Y), kFilterScale);
    to->lumaContrast = toBlock(from->getContrast(Y), contrastRange(Y), kFilterScale);
    // Only Cr is read for chroma, matching the ranges used when writing; a Cb value that differs
    // from Cr does not show in the block.
    to->chromaStrength = toBlock(from->getStrength(Cr), strengthRange(Cr), kFilterScale);
    to->chromaSmoothness = toBlock(from->getSmoothness(Cr), smoothnessRange(Cr), kFilterScale);
    to->chromaContrast = toBlock(from->getContrast(Cr), contrastRange(Cr), kFilterScale);
    to->usmAmount = toBlock(from->getUSMAmount(), amountRange(), kAmountScale);
    to->usmRadius = toBlock(from->getUSMRadius(), radiusRange(), kRadiusScale);
    to->usmSuppressHalos = from->getUSMSuppressHalos() ? 1 : 0;
    to->lowFreqFlag = from->getLowFreqFlag() ? 1 : 0;
}
