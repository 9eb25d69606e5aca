#pragma once

#include "CLManager.h"

#include <cstdint>

// An image of the OpenCL steps: a rectangle of pixels in one pooled OpenCL buffer, in host memory
// that stays mapped or in device memory. Rows follow each other without padding or alignment.
// Chunky images keep the channels of a pixel side by side; planar images keep each channel in a
// plane of its own. Sample (x, y, c) is element
//     y * rowPixels() + x * nextPixel() + c * planePixels()
// of the buffer. The buffer is larger than the image (every pooled buffer has the pool's size);
// only the first size() bytes belong to it.
//
// Made on the heap by its user, who deletes it; its format and location never change.
class CImage
{
public:
    // Takes a buffer from the process-wide manager's pool. The image must fit the pool's
    // buffer size.
    CImage(int width, int height, int channels, int bytesPerChannel, bool planar, BufferLocation location);
    // Gives the buffer back to the pool.
    ~CImage();
    CImage(const CImage &) = delete;
    CImage &operator=(const CImage &) = delete;

    // An image of the source's size, channels and layout at the location, with the bytes per
    // channel given or, for 0, the source's. Null for a null source.
    static CImage *create(const CImage *source, BufferLocation location, int bytesPerChannel = 0);

    bool isFormat(int width, int height, int channels, int bytesPerChannel, bool planar, BufferLocation location) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int channels() const { return m_channels; }
    int bytesPerChannel() const { return m_bytesPerChannel; }
    bool planar() const { return m_planar; }
    uint32_t rowBytes() const { return m_rowBytes; }
    uint32_t planeBytes() const { return m_planeBytes; }
    uint32_t size() const { return m_size; }
    // Strides in samples.
    uint32_t rowPixels() const { return m_rowBytes / uint32_t(m_bytesPerChannel); }
    uint32_t planePixels() const { return m_planeBytes / uint32_t(m_bytesPerChannel); }
    uint32_t nextPixel() const { return m_planar ? 1u : uint32_t(m_channels); }
    uint32_t pixelSize() const { return m_size / uint32_t(m_bytesPerChannel); }

    cl_mem buffer() const { return m_buffer->buffer(); }
    BufferLocation location() const { return m_buffer->location(); }
    CLBuffer *clBuffer() const { return m_buffer; }

    // The mapped samples of a Host image; null for a Device image.
    template<typename T>
    T *data() const
    {
        return static_cast<T *>(m_buffer->data());
    }

private:
    CLBuffer *m_buffer = nullptr;
    int m_width;
    int m_height;
    int m_channels;
    int m_bytesPerChannel;
    uint32_t m_rowBytes;
    uint32_t m_planeBytes;
    uint32_t m_size;
    bool m_planar;
};
