#pragma once

#include "SelectiveColorData.h"

#include <vector>

class MImage;

// The per-pixel work of a selective-colour adjustment, shared by the pipeline step and the
// camera reader's own development stage. Each pixel is taken to hue, saturation and lightness;
// every window that carries a shift weighs the pixel by its hue distance from the window and by
// how saturated and how light it is, and the weighted shifts of all windows are added.
namespace SelectiveColor {

// A weight that rises smoothly from 0 at x = 0 to 1 at x = falloff (2t^2 below t = 1/2,
// 1 - 2(1 - t)^2 above, t = x / falloff); inverse is 1 / falloff.
double sigmoidalStrength(double x, double falloff, double inverse);
// 1 inside the window centre +- halfWidth, falling to 0 over dist degrees outside it; inverse is
// 1 / dist. Hue is periodic: the distance to a window's edge is taken the short way round, so a
// fall-off reaches across 0/360.
double strengthForHue(double hue, double centre, double halfWidth, double dist, double inverse);

// The windows of one adjustment, ready for the pixels.
struct Setup
{
    std::vector<CColorParam> active; // windows with a hue, saturation or lightness shift, in order
    std::vector<int> activeIndex;    // their window numbers (which decide the mask colour)
    bool maskShown = false;          // some window, active or not, shows its mask
    bool cubeLightness = true;       // the lightness shift is (lum x weight)^3, otherwise linear
};

// Scales saturation by 0.01 and lightness by lumScale and fills in the reciprocals.
Setup prepare(const CSelectiveColorData &data, double lumScale, bool cubeLightness);

// Whether the images suit apply: planar, 16-bit, three channels, the destination at least as large.
bool fits(const MImage &source, const MImage &destination);
// Adjusts every pixel of the source's padded area (planar, 16-bit, three channels) into the
// destination at the same place; source and destination may be the same image. The destination
// must be at least as large.
void apply(const Setup &setup, const MImage &source, MImage &destination);
// One pixel, for the tests and the benchmarks.
void applyPixel(const Setup &setup, const quint16 in[3], quint16 out[3]);

} // namespace SelectiveColor
