#pragma once

class MImage;

// Highlight recovery of camera RGB in which 16383 is nominal white: every pixel with a channel
// above white takes the hue and saturation of its colour clipped at white and a brightness
// compressed towards white by a quadratic law of the given steepness.
namespace highlightkernel {

// The white of the samples and the recovery's clip level in units of it.
constexpr int kWhite = 16383;

// The strength from the option value: clamped to 0..100, then 0.2 .. 1.0.
double strengthFromRange(int range);

// In units where 1.0 is white: hue in degrees [0, 360), saturation [0, 1] of the colour clipped
// at 1.0, and the value (max - 1) x range, squared, plus 1.
void RGBtoHSV_HR(double r, double g, double b, double range, double &h, double &s, double &v);

// Rebuilds the over-white pixels of three planes, padding included; the others are copied when
// source and destination differ. The destination has the source's format.
void recoverHighlights(const MImage &source, MImage &destination, double strength);

} // namespace highlightkernel
