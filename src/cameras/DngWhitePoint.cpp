/*
 * Converts white points in both directions over one table of isotemperature lines. get_xy_coord
 * finds the two rows around the reciprocal temperature, mixes their points and directions, and
 * steps off the locus by the tint. getTemp walks the rows until the point is no longer past a
 * line, then weights that row and the one before by their distances from the point. Both share the
 * table and the tint scale, so a change to either alters both results.
 */
#include "DngWhitePoint.h"

#include <cmath>

namespace {

// The isotemperature lines in order of increasing reciprocal temperature: r in mired
// (10^6 / kelvin), u and v of the locus point, and t, the slope of the line. Robertson's
// published table, u of row 19 as published (0.24702).
struct IsoTemperatureLine
{
    double r, u, v, t;
};

// Both searches rely on ascending r and on 31 rows: their limits 29 and 30 are written out.
constexpr IsoTemperatureLine kTempTable[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

// Negative because the line directions point to larger u and smaller v: a tint of 30 moves the
// point 0.01 the opposite way.
constexpr double kTintScale = -3000.0;

} // namespace

void DngWhitePoint::get_xy_coord(double temperature, double tint, double &x, double &y)
{
    const double r = 1.0e6 / temperature;
    // The last pair stays chosen when r lies past every row.
    int i = 29;
    for (int j = 0; j < 30; ++j) {
        if (r < kTempTable[j + 1].r) {
            i = j;
            break;
        }
    }
    const IsoTemperatureLine &a = kTempTable[i];
    const IsoTemperatureLine &b = kTempTable[i + 1];
    // Share of row a: 6500 K is r = 153.85, between 150 and 175, so f = 0.846. At 1600 K, r = 625
    // gives f = -1, which continues the last pair's line.
    const double f = (b.r - r) / (b.r - a.r);
    double u = f * a.u + (1.0 - f) * b.u;
    double v = f * a.v + (1.0 - f) * b.v;

    const double lengthA = std::sqrt(1.0 + a.t * a.t);
    const double lengthB = std::sqrt(1.0 + b.t * b.t);
    double du = f * (1.0 / lengthA) + (1.0 - f) * (1.0 / lengthB);
    double dv = f * (a.t / lengthA) + (1.0 - f) * (b.t / lengthB);
    // A mix of two unit vectors is shorter than 1; without this step the tint's distance would
    // shrink between rows.
    const double length = std::sqrt(du * du + dv * dv);
    du /= length;
    dv /= length;

    u += du * (tint / kTintScale);
    v += dv * (tint / kTintScale);
    x = 1.5 * u / (u - 4.0 * v + 2.0);
    y = v / (u - 4.0 * v + 2.0);
}

void DngWhitePoint::getTemp(double x, double y, double &temperature, double &tint)
{
    const double u = 2.0 * x / (1.5 - x + 6.0 * y);
    const double v = 3.0 * y / (1.5 - x + 6.0 * y);

    double lastDt = 0.0, lastDu = 0.0, lastDv = 0.0;
    for (int i = 1; i <= 30; ++i) {
        const IsoTemperatureLine &line = kTempTable[i];
        const double length = std::sqrt(1.0 + line.t * line.t);
        double du = 1.0 / length;
        double dv = line.t / length;
        // Signed distance from the line, positive while the point is on its redder side.
        double dt = (v - line.v) * du - (u - line.u) * dv;
        // Row 30 is taken whatever the sign, so the loop always returns with both outputs set.
        if (dt <= 0.0 || i == 30) {
            if (dt > 0.0)
                dt = 0.0; // beyond the last line
            const IsoTemperatureLine &previous = kTempTable[i - 1];
            // The weight is kept in single precision, as the white-balance presets stored by
            // earlier versions were computed with it.
            const double f = i == 1 ? 0.0 : double(float(-dt / (lastDt - dt)));
            // Distances 0.003 before r = 200 and -0.001 at r = 225 give f = 0.25, r = 218.75 and
            // 4571 K. In the first step f is 0, as no previous distance exists yet.
            temperature = 1.0e6 / (f * previous.r + (1.0 - f) * line.r);
            du = f * lastDu + (1.0 - f) * du;
            dv = f * lastDv + (1.0 - f) * dv;
            const double mixed = std::sqrt(du * du + dv * dv);
            du /= mixed;
            dv /= mixed;
            const double uLine = f * previous.u + (1.0 - f) * line.u;
            const double vLine = f * previous.v + (1.0 - f) * line.v;
            tint = ((u - uLine) * du + (v - vLine) * dv) * kTintScale;
            return;
        }
        lastDt = dt;
        lastDu = du;
        lastDv = dv;
    }
}
