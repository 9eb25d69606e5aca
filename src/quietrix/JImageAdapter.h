#pragma once

#include "JPixel.h"
#include "JRect.h"

#include "Quietrix.h"

// The image the engine reads and writes, row by row: columns leftX .. rightX (inclusive) of row
// y pass through a buffer of rightX - leftX + 1 pixels.
class JImageAdapter
{
public:
    virtual ~JImageAdapter();
    virtual int width() = 0;
    virtual int height() = 0;
    virtual void getRow(int y, int leftX, int rightX, JPixel *pixels) = 0;
    virtual void putRow(int y, int leftX, int rightX, JPixel *pixels) = 0;
    // Called once for every output row the denoiser has finished; does nothing here.
    virtual void resampleInterleaved(int y, int leftX, int rightX);
};

// The caller's image behind its row callbacks. The callbacks and callerData stay the caller's;
// a context replaces callerData and the size before each denoise. It holds no lock: the rasters
// that call it keep at most one read and one write in flight.
class QxImageAdapter : public JImageAdapter
{
public:
    QxImageAdapter(void *callerData, QxRowCallback readRow, QxRowCallback writeRow, int width, int height);

    int width() override { return imageWidth; }
    int height() override { return imageHeight; }
    void getRow(int y, int leftX, int rightX, JPixel *pixels) override;
    void putRow(int y, int leftX, int rightX, JPixel *pixels) override;

    void *callerData;
    QxRowCallback readRow;  // may be null when the image is only written
    QxRowCallback writeRow; // may be null when the image is only read
    int imageWidth;
    int imageHeight;
};

// A rectangle of another image, seen as an image of its own: its row 0, column 0 is the
// rectangle's top left. The rectangle is not checked against the base, which must outlive it.
class JImageRegionAdapter : public JImageAdapter
{
public:
    JImageRegionAdapter(JImageAdapter *base, const JRect<int> &rect);

    int width() override { return m_width; }
    int height() override { return m_height; }
    void getRow(int y, int leftX, int rightX, JPixel *pixels) override;
    void putRow(int y, int leftX, int rightX, JPixel *pixels) override;

private:
    JImageAdapter *m_base;
    int m_left;
    int m_top;
    int m_width;
    int m_height;
};
