#pragma once

#include <QtGlobal>

class MImage;

// The colour balance of one layer: channel gains, then a hue rotation, a saturation factor and a
// vibrance boost in HSV (or HSL).
struct ColourAdjustment
{
    int red = 0;   // channel gains in percent
    int green = 0;
    int blue = 0;
    int hue = 0;   // degrees
    int sat = 0;   // percent
    int vibe = 0;  // percent
    bool useHSL = false;

    bool isIdentity() const { return red == 0 && green == 0 && blue == 0 && hue == 0 && sat == 0 && vibe == 0; }
};

// The factors of an adjustment, worked out once per run.
class ColourKernel
{
public:
    explicit ColourKernel(const ColourAdjustment &adjustment);

    // The adjusted pixel, each channel 0 ... 65535.
    void pixel(const quint16 in[3], quint16 out[3]) const;
    // Adjusts the padded area of a planar 16-bit RGB image in place. With a mask (one 16-bit
    // channel, the image's size and padding) a sample of 0 keeps the pixel, 65535 takes the
    // result, and one between mixes the two in proportion.
    void apply(MImage &image, const MImage *mask) const;

private:
    bool m_hsl;
    float m_gain[3];
    float m_hueShift;
    float m_satScale;
    float m_vibeScale;
    bool m_vibe;
};

// The exact mix of an old and a new sample by a 16-bit weight: 0 keeps the old sample, 65535
// gives the new one.
inline quint16 mixSample(quint16 old, quint16 result, quint32 weight)
{
    return quint16((quint64(old) * (65535u - weight) + quint64(result) * weight + 32767u) / 65535u);
}

// Each sample v of the first width x height samples of every plane of the source, from its padded
// top-left corner, becomes 65535 - v in the destination at the same place.
void invertArea(const MImage &source, MImage &destination, int width, int height);
