#pragma once

// The program's one conversion between a white point given as a colour temperature and a tint
// and the same white point as CIE 1931 xy chromaticity, by Robertson's method: the Planckian
// locus is described by isotemperature lines in the CIE 1960 uv plane, and a point is placed
// between the two neighbouring lines. Temperature is in kelvin; on the tint scale 0 lies on the
// locus and a tint of T moves the point T / -3000 along the unit normal of the isotemperature
// line.
//
// The white-balance filter renders with get_xy_coord; the camera readers use both directions to
// turn white-balance multipliers into the as-shot temperature and tint and to build their
// presets. The DNG export's asset, DNGWriter, derives from this class, so code above the library
// layer reaches both operations under its name as well.
//
// Both operations are static, keep no state and may run on any thread.
class DngWhitePoint
{
public:
    // Temperatures below 1666.7 K and above 100000 K are extrapolated from the last pair of
    // lines.
    static void get_xy_coord(double temperature, double tint, double &x, double &y);
    // A point bluer than the second line gives 100000 K, one redder than the last 1666.67 K.
    static void getTemp(double x, double y, double &temperature, double &tint);
};
