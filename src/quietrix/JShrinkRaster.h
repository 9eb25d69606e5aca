#pragma once

#include "JIncrRaster.h"

class J3DMap;

// The step that removes the noise: every wavelet coefficient of a band is scaled by a gain
// sqrt(1 - noise / variance), held at or above a floor, and by the contrast. The noise variance
// comes from the noise map at the pixel's colour (the Y, Cr and Cb rasters), the variance from
// the band's local-variance raster. The floor is the strength map's value at that colour, or the
// threshold without a strength map; floor 1 passes the band unchanged but for the contrast.
//
// The vector path divides through the approximate reciprocal (2^-12 relative) and multiplies in
// another order, so it agrees with the plain path to about 4e-4 in the gain. Rows of one raster
// may be computed by several threads at once: they read the maps, which must not change while
// rows are computed. Nothing here is owned; sources and maps must outlive the raster.
class JIncrRaster_Shrink : public JIncrRaster
{
public:
    JIncrRaster_Shrink(JIncrRaster &coefficients, JIncrRaster &y, JIncrRaster &cr, JIncrRaster &cb,
                       JIncrRaster &variance, const J3DMap &noiseMap, const J3DMap *strengthMap);

    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;
    virtual void computeScanline_SIMD(int row, float *out);

    void setContrast(float contrast) { m_contrast = contrast; }
    void setThreshold(float threshold) { m_threshold = threshold; }

    // One coefficient shrunk on the plain path.
    float shrink1(float coefficient, float variance, float noise, float floor) const;

private:
    struct Rows {
        const float *coefficients, *y, *cr, *cb, *variance;
    };
    Rows fetchRows(int row);
    void releaseRows(int row);

    JIncrRaster &m_coefficients;
    JIncrRaster &m_y;
    JIncrRaster &m_cr;
    JIncrRaster &m_cb;
    JIncrRaster &m_variance;
    const J3DMap &m_noiseMap;
    const J3DMap *m_strengthMap;
    float m_contrast = 1.0f;
    float m_threshold = 1.0f;
};
