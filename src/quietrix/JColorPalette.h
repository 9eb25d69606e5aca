#pragma once

#include "JColor.h"

// The engine's 72 reference colours (6 rows of 12, L*a*b*), under which noise measurements are
// filed: twelve base colours (red to magenta around the hue circle, and grey) in darker shades,
// a desaturated row and lighter tints. One palette serves the whole process; it is built on the
// first getPalette (concurrent first calls build it once) and only read afterwards.
class JColorPalette
{
public:
    static const JColorPalette *getPalette();

    int nrows() const { return Rows; }
    int ncols() const { return Columns; }
    JLabCoord getColor(int row, int col) const { return m_entries[row][col]; }
    // The entry nearest to colour by squared colour difference; the first of equally near
    // entries in row-major order wins.
    JLabCoord findNearestEntry(const JLabCoord &colour, int &row, int &col) const;

private:
    static constexpr int Rows = 6;
    static constexpr int Columns = 12;
    JColorPalette();
    void init();

    JLabCoord m_entries[Rows][Columns];
};

// The palette's recipes on an RGB base colour (components 0 .. 1), as R, G, B: scaling by
// k <= 1 darkens, k > 1 mixes with white by the fraction k - 1; saturating moves every component
// toward mid-grey, its distance from 0.5 shrunk by k.
void scaledRGB(double r, double g, double b, double k, float rgb[3]);
void saturatedRGB(double r, double g, double b, double k, float rgb[3]);
// The same recipes as palette colours.
JLabCoord scaleRGB(double r, double g, double b, double k);
JLabCoord saturateRGB(double r, double g, double b, double k);
