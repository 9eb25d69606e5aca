#include "JColorPalette.h"

namespace {

JLabCoord labOf(const float rgb[3])
{
    JLabCoord colour;
    colour.fromRGB(rgb[0], rgb[1], rgb[2]);
    return colour;
}

} // namespace

void scaledRGB(double r, double g, double b, double k, float rgb[3])
{
    if (k <= 1.0) {
        rgb[0] = float(k * r);
        rgb[1] = float(k * g);
        rgb[2] = float(k * b);
        return;
    }
    const float t = float(k - 1.0);
    const float u = 1.0f - t;
    rgb[0] = float(double(t) + double(u) * r);
    rgb[1] = float(double(t) + double(u) * g);
    rgb[2] = float(double(t) + double(u) * b);
}

void saturatedRGB(double r, double g, double b, double k, float rgb[3])
{
    const double c = double(float(1.0 - k)) * 0.5;
    rgb[0] = float(c + k * r);
    rgb[1] = float(c + k * g);
    rgb[2] = float(c + k * b);
}

JLabCoord scaleRGB(double r, double g, double b, double k)
{
    float rgb[3];
    scaledRGB(r, g, b, k, rgb);
    return labOf(rgb);
}

JLabCoord saturateRGB(double r, double g, double b, double k)
{
    float rgb[3];
    saturatedRGB(r, g, b, k, rgb);
    return labOf(rgb);
}

const JColorPalette *JColorPalette::getPalette()
{
    static const JColorPalette palette;
    return &palette;
}

JColorPalette::JColorPalette()
{
    init();
}

void JColorPalette::init()
{
    static constexpr double base[Columns][3] = {
        {1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}, {0.7, 1, 0}, {0, 1, 0},   {0, 1, 0.7},
        {0, 1, 1}, {0, 0.5, 1}, {0, 0, 1}, {1, 0, 1},   {1, 0, 0.5}, {0.5, 0.5, 0.5}};
    // Per row: the operation and factor of column 0, of columns 1 .. 10 and of column 11 (the
    // grey ramp, never saturated).
    struct Step {
        bool saturate;
        double k;
    };
    static constexpr Step recipe[Rows][3] = {
        {{false, 0.3}, {false, 0.4}, {false, 0.1}}, {{false, 0.7}, {true, 0.3}, {false, 0.5}},
        {{true, 0.3}, {false, 0.8}, {false, 0.9}},  {{false, 1.1}, {false, 1.0}, {false, 1.2}},
        {{false, 1.5}, {false, 1.5}, {false, 1.6}}, {{false, 1.7}, {false, 1.8}, {false, 1.9}}};
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Columns; ++col) {
            const Step &step = recipe[row][col == 0 ? 0 : col == Columns - 1 ? 2 : 1];
            const double *c = base[col];
            m_entries[row][col] = step.saturate ? saturateRGB(c[0], c[1], c[2], step.k)
                                                : scaleRGB(c[0], c[1], c[2], step.k);
        }
}

JLabCoord JColorPalette::findNearestEntry(const JLabCoord &colour, int &row, int &col) const
{
    float best = 1e38f;
    row = 0;
    col = 0;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            const float distance = colour.deltaESqr(m_entries[r][c]);
            if (distance < best) {
                best = distance;
                row = r;
                col = c;
            }
        }
    return m_entries[row][col];
}
