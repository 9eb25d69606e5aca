/*
 * Gives an image a buffer from the CLManager pool and works out its byte strides from the shape.
 * The constructor checks the shape and the total size before it borrows the buffer, and the
 * destructor returns it, so an image holds its buffer for its whole life.
 */
#include "CImage.h"

#include "MAssert.h"

CImage::CImage(int width, int height, int channels, int bytesPerChannel, bool planar, BufferLocation location)
    : m_width(width), m_height(height), m_channels(channels), m_bytesPerChannel(bytesPerChannel), m_planar(planar)
{
    M_ASSERT(width > 0 && height > 0 && channels > 0 && bytesPerChannel > 0, "An OpenCL image needs a shape");
    // Worked out in 64 bits: a shape whose size wraps round 32 bits must fail the pool's size
    // check, not pass it with a small number.
    const uint64_t w = uint64_t(width);
    const uint64_t c = uint64_t(channels);
    const uint64_t b = uint64_t(bytesPerChannel);
    const uint64_t size = w * uint64_t(height) * c * b;
    M_ASSERT(size <= 0xffffffffu, "Sorry no buffers that big");
    m_size = uint32_t(size);
    // With 100 x 50 pixels, 3 channels and 2 bytes, both layouts take 30000 bytes: planar has rows
    // of 200 and planes of 10000, chunky has rows of 600 and a plane step of 2.
    if (planar) {
        m_rowBytes = uint32_t(w * b);
        m_planeBytes = uint32_t(w * uint64_t(height) * b);
    } else {
        m_rowBytes = uint32_t(w * c * b);
        m_planeBytes = uint32_t(b);
    }
    m_buffer = CLManager::getBuffer(location, m_size);
}

CImage::~CImage()
{
    CLManager::freeBuffer(m_buffer);
}

CImage *CImage::create(const CImage *source, BufferLocation location, int bytesPerChannel)
{
    if (!source)
        return nullptr;
    return new CImage(source->m_width, source->m_height, source->m_channels,
                      bytesPerChannel ? bytesPerChannel : source->m_bytesPerChannel, source->m_planar, location);
}

bool CImage::isFormat(int width, int height, int channels, int bytesPerChannel, bool planar,
                      BufferLocation location) const
{
    return width == m_width && height == m_height && channels == m_channels && bytesPerChannel == m_bytesPerChannel
        && planar == m_planar && location == m_buffer->location();
}
