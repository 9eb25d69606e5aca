#pragma once

#include "JBuffer.h"
#include "JImageLib.h"
#include "JIncrRaster.h"
#include "JMutex.h"
#include "JPixel.h"

class JImageAdapter;

// The two ends of the denoiser's raster graph. Rows enter from the caller's image as RGBX floats
// (value / 65535), become single Y, Cr or Cb channels, and leave as 16-bit pixels written back
// through the output image. The readers and the writer each share one pixel buffer among all
// rows and hold a lock while it is in use, so the caller's read callback is never entered twice
// at once, nor its write callback; a read and a write may overlap. The lock is the raster's own
// unless the graph's builder hands in one that several graphs share (workers on strips of one
// image), which keeps that promise across the graphs.

// Columns left .. right (inclusive) of every row of an image, as RGBX floats.
class JIncrRaster_AdapterToRGBX : public JIncrRaster
{
public:
    JIncrRaster_AdapterToRGBX(JImageAdapter *adapter, int left, int right, JMutex *sharedLock = nullptr);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;

private:
    JImageAdapter *m_adapter;
    int m_left;
    int m_right;
    JBuffer<JPixel> m_pixels;
    JMutex m_ownLock;
    JMutex *m_pixelsLock;
};

// One channel of the YCrCb space of an RGBX raster.
class JIncrRaster_RGBXToYCrCb : public JIncrRaster
{
public:
    JIncrRaster_RGBXToYCrCb(JIncrRaster *source, JImageLib::YCrCbIndex channel);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;

private:
    JIncrRaster *m_source;
    JImageLib::YCrCbIndex m_channel;
};

// The sink: computing a row converts Y, Cr and Cb to pixels and writes columns left .. right of
// the output image from scanline entry `offset` on (the margin the graph carries on the left).
// Its own float rows stay unwritten. The vector path rounds to the nearest value, the plain
// path truncates, as JPixel::fromYCrCb does.
class JIncrRaster_ToRGB : public JIncrRaster
{
public:
    JIncrRaster_ToRGB(JIncrRaster &y, JIncrRaster &cr, JIncrRaster &cb, JImageAdapter *output, int left,
                      int right, int offset, JMutex *sharedLock = nullptr);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;
    virtual void computeScanline_SIMD(int row, float *out);

private:
    // Fetches the three channels, fills the pixels with fill(y, cr, cb) under the lock, writes
    // them and releases the channels.
    template <typename Fill>
    void writeRow(int row, Fill fill);

    JImageAdapter *m_output;
    int m_left;
    int m_right;
    int m_offset;
    JBuffer<JPixel> m_pixels;
    JMutex m_ownLock;
    JMutex *m_pixelsLock;
    JIncrRaster &m_y;
    JIncrRaster &m_cr;
    JIncrRaster &m_cb;
};
