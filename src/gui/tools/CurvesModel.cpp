/*
 * Carries the curves options between an option list and a CurveSet, and computes from a set what
 * is drawn or copied. CurveSet::read() and write() are the only places here that touch the
 * options; the other functions work on the arrays, indexed by item and then channel, with levels
 * from 0 to kTop. samples() evaluates the whole curve through ToneCurve, while pixelOf() places a
 * single point. clipLevels() goes the other way and derives input levels from a histogram.
 */
#include "CurvesModel.h"

#include "HistogramAssetData.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "ToneCurve.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace curves {

namespace {

// An option that holds no value convertible to T yields a default-constructed array; found is not
// passed on.
template <typename T>
T readArray(const BaseOptionList &options, int id)
{
    bool found = false;
    return options.getVariant(id, 0, found).value<T>();
}

} // namespace

CurveSet CurveSet::read(const BaseOptionList *options)
{
    // Without a list, the defaults of the option table in force: a list kept from an earlier
    // read would answer through the table of that time, which a test that builds its own tables
    // (or anything that rebuilds them) has deleted since.
    const BaseOptionList &from = options ? *options : *OptionList::s_table->constDefaultList();
    CurveSet set;
    set.x = readArray<int2Array>(from, optionid::curves_m_cx);
    set.y = readArray<int2Array>(from, optionid::curves_m_cy);
    set.count = readArray<int2Array>(from, optionid::curves_m_cn);
    set.inHigh = readArray<int2Array>(from, optionid::curves_m_ihi);
    set.inLow = readArray<int2Array>(from, optionid::curves_m_ilo);
    set.outHigh = readArray<int2Array>(from, optionid::curves_m_ohi);
    set.outLow = readArray<int2Array>(from, optionid::curves_m_olo);
    set.gamma = readArray<float2Array>(from, optionid::curves_m_imid);
    return set;
}

// Writes only the arrays named in ids, so a caller can change one option without putting the other
// seven into the list.
void CurveSet::write(OptionList &list, std::initializer_list<int> ids) const
{
    for (const int id : ids) {
        QVariant value;
        switch (id) {
        case optionid::curves_m_cx: value = QVariant::fromValue(x); break;
        case optionid::curves_m_cy: value = QVariant::fromValue(y); break;
        case optionid::curves_m_cn: value = QVariant::fromValue(count); break;
        case optionid::curves_m_ihi: value = QVariant::fromValue(inHigh); break;
        case optionid::curves_m_ilo: value = QVariant::fromValue(inLow); break;
        case optionid::curves_m_ohi: value = QVariant::fromValue(outHigh); break;
        case optionid::curves_m_olo: value = QVariant::fromValue(outLow); break;
        case optionid::curves_m_imid: value = QVariant::fromValue(gamma); break;
        // Skips setVariant() as well, so an id that is not a curves array never stores an empty
        // value.
        default: continue;
        }
        list.setVariant(id, 0, value, false);
    }
}

// Makes the channel a straight line from 0 to kTop with neutral levels. Points past the second
// stay in the arrays, but the count of 2 leaves them out.
void CurveSet::resetChannel(int channel)
{
    setPoint(0, channel, 0, 0);
    setPoint(1, channel, kTop, kTop);
    count.set(0, channel, 2);
    inLow.set(0, channel, 0);
    inHigh.set(0, channel, kTop);
    outLow.set(0, channel, 0);
    outHigh.set(0, channel, kTop);
    gamma.set(0, channel, 1.0);
}

// Stretches low..high to the full range: 150 between 100 and 200 gives 0.5 * 65536 = 32768. The
// value at high reaches 65536 and is held at kTop. Equal bounds are caught before the division.
int mapThroughLevels(int value, int low, int high)
{
    if (value < low)
        return 0;
    if (value > high)
        return kTop;
    if (high == low)
        return 0;
    const float stretched = float(value - low) / float(high - low) * 65536.0f;
    return std::min(int(stretched), kTop);
}

std::array<int, 256> samples(const CurveSet &set, int channel)
{
    const ToneCurve curve({set.x, set.y, set.count, set.inHigh, set.inLow, set.outHigh, set.outLow, set.gamma},
                          channel);
    std::array<int, 256> out{};
    // The inputs run 0, 256, 512 up to 65280, one for each of the 256 columns.
    for (int s = 0; s < 256; ++s) {
        const double y = curve.shaped(256.0 * s);
        // Knots at one x make no number; such a sample lies on the floor.
        const double rounded = std::isfinite(y) ? std::trunc(y + 0.5) : 0.0;
        // Clamped while still a double, because converting an out-of-range double to int is
        // undefined.
        out[size_t(s)] = int(std::clamp(rounded, 0.0, double(kTop)));
    }
    return out;
}

// The high byte of each mapped value picks the pixel, with y turned upside down: 32768 on both
// axes gives (129, 128). y is clamped before the cast, since a negative value would wrap to a huge
// unsigned one.
QPoint pixelOf(const CurveSet &set, int channel, unsigned x, int y)
{
    const unsigned mappedX = levelStretch(x, set.inLow.get(0, channel), set.inHigh.get(0, channel));
    const unsigned mappedY =
        levelStretch(unsigned(std::clamp(y, 0, kTop)), set.outLow.get(0, channel), set.outHigh.get(0, channel));
    return QPoint(int(mappedX >> 8) + 1, 256 - int(mappedY >> 8));
}

// Lists the points of channel 0 only, x line first. The stored values index deGamma directly, so
// the table must cover all of them.
QString clipboardText(const CurveSet &set, const uint16_t *deGamma)
{
    const int n = std::clamp(set.points(0), 0, kMaxPoints);
    auto line = [&](const char *name, const int2Array &values) {
        QStringList numbers;
        for (int i = 0; i < n; ++i)
            numbers << QString::number(deGamma[values.get(i, 0)]);
        return QString::fromLatin1(name) + QStringLiteral(" = { ") + numbers.join(QStringLiteral(", "))
            + QStringLiteral(" }; \n");
    };
    return line("x", set.x) + line("y", set.y);
}

ClipLevels clipLevels(const HistogramAssetData &histogram, float shadowPercent, float highlightPercent,
                      const uint16_t *gamma)
{
    int low = histogram.calculatedInLow(shadowPercent);
    int high = histogram.calculatedInHigh(highlightPercent);
    // Widens 14 bits to 16 by repeating the top two bits at the bottom: 16383 becomes 65532 | 3 =
    // 65535, where a plain shift would stop at 65532.
    if (histogram.bits() == 14) {
        low = (low << 2) | (low >> 12);
        high = (high << 2) | (high >> 12);
    }
    // Must precede the lookup below, where the levels become indexes into the gamma table.
    low = std::clamp(low, 0, kTop);
    high = std::clamp(high, 0, kTop);
    if (histogram.linearGamma() && gamma) {
        low = gamma[low];
        high = gamma[high];
    }
    return {low, high};
}

} // namespace curves
