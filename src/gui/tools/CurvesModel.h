#pragma once

#include "CurveArrays.h"

#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>

class BaseOptionList;
class HistogramAssetData;
class OptionList;

// The tone curves of one settings layer as the curves editor reads and writes them: per channel
// (0 RGB, 1 red, 2 green, 3 blue) up to 20 points in increasing x, the input and output black and
// white levels and a gamma, all 16-bit curve values but the gamma. Cells are (point, channel), as
// the option arrays address them. A plain value: the editor copies it out of a layer, changes the
// copy and writes the options it changed into a change list.
namespace curves {

inline constexpr int kChannels = 4;
inline constexpr int kMaxPoints = 20;
inline constexpr int kTop = 65535;

struct CurveSet
{
    int2Array x, y, count, inHigh, inLow, outHigh, outLow;
    float2Array gamma;

    // The layer's values, each option the factory default where the layer holds none (and
    // every one of them without a list).
    static CurveSet read(const BaseOptionList *options);

    int points(int channel) const { return count.get(0, channel); }
    QPoint point(int index, int channel) const { return QPoint(x.get(index, channel), y.get(index, channel)); }
    void setPoint(int index, int channel, int px, int py)
    {
        x.set(index, channel, static_cast<unsigned short>(px));
        y.set(index, channel, static_cast<unsigned short>(py));
    }

    bool operator==(const CurveSet &other) const = default;

    // Writes the options whose ids are given into the list, whole.
    void write(OptionList &list, std::initializer_list<int> ids) const;
    // The factory curve of a channel: two points (0, 0) and (65535, 65535), levels 0 and 65535,
    // gamma 1. The point cells from 2 on keep what they held.
    void resetChannel(int channel);
};

// A plot value of the mouse (0 at the plot's start, 65536 at its end, trunc toward zero) mapped
// through a channel's pair of levels onto the curve: below low 0, above high 65535, otherwise
// the stretch, at most 65535; equal levels map their own value to 0.
int mapThroughLevels(int value, int low, int high);

// A curve value run through a level pair as the drawing does (unsigned, 16-bit fraction).
inline unsigned levelStretch(unsigned value, unsigned low, unsigned high)
{
    return ((value * (high - low + 1)) >> 16) + low;
}

// The 256 samples of a channel's curve at x = 256 s, as curve values (0 .. 65535, rounded): the
// curve the curves step applies (ToneCurve), gamma included.
std::array<int, 256> samples(const CurveSet &set, int channel);

// The image pixel (in the 258-pixel plot image) of a curve point or sample of the channel.
QPoint pixelOf(const CurveSet &set, int channel, unsigned x, int y);

// The clipboard text of channel 0's points: each stored value through the table (from encoded
// to linear 16-bit values), "x = { a, b }; \ny = { c, d }; \n".
QString clipboardText(const CurveSet &set, const uint16_t *deGamma);

// The RGB input black and white levels that clip the percentages of pixels at either end of the
// histogram, as 16-bit values: 14-bit bins are widened, linear bins encoded through the table.
struct ClipLevels
{
    int low;
    int high;
};
ClipLevels clipLevels(const HistogramAssetData &histogram, float shadowPercent, float highlightPercent,
                      const uint16_t *gamma);

} // namespace curves
