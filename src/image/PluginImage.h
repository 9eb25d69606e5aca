#pragma once

#include <cstddef>
#include <cstdint>

class MImage;

// The image buffer as plug-ins see it. Plug-ins are compiled against this interface, so the
// order of the operations is part of the binary interface and never changes; plane strides are
// pointer-sized, since a plane of a large planar image passes 2 GiB.
class PluginImage_0
{
public:
    virtual ~PluginImage_0() = default;
    virtual uint8_t *data8() const = 0;
    virtual uint16_t *data16() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int paddedWidth() const = 0;
    virtual int paddedHeight() const = 0;
    virtual int pad() const = 0;
    virtual int bytesPerChannel() const = 0;
    virtual int numChannels() const = 0;
    virtual bool planer() const = 0;
    virtual int rowBytes() const = 0;
    virtual std::ptrdiff_t planeBytes() const = 0;
    virtual int rowWords() const = 0;
    virtual std::ptrdiff_t planeWords() const = 0;
    virtual int nextPixel() const = 0;
    virtual int nextPixel16() const = 0;
    virtual uint8_t *scanLine(int y) const = 0;
    virtual uint16_t *scanLine16(int y) const = 0;
    virtual float *scanLineF32(int y) const = 0;
    // Copies another view's buffer into this one; false for a null view or one the host did not
    // make.
    virtual bool copy(PluginImage_0 *other) = 0;
};

// The host's view of one MImage. The buffer creates it and deletes it; plug-ins never keep it
// beyond the call that handed it over.
class PluginImageImpl : public PluginImage_0
{
public:
    explicit PluginImageImpl(MImage *image) : m_image(image) {}

    MImage *image() const { return m_image; }

    uint8_t *data8() const override;
    uint16_t *data16() const override;
    int width() const override;
    int height() const override;
    int paddedWidth() const override;
    int paddedHeight() const override;
    int pad() const override;
    int bytesPerChannel() const override;
    int numChannels() const override;
    bool planer() const override;
    int rowBytes() const override;
    std::ptrdiff_t planeBytes() const override;
    int rowWords() const override;
    std::ptrdiff_t planeWords() const override;
    int nextPixel() const override;
    int nextPixel16() const override;
    uint8_t *scanLine(int y) const override;
    uint16_t *scanLine16(int y) const override;
    float *scanLineF32(int y) const override;
    bool copy(PluginImage_0 *other) override;

private:
    MImage *const m_image;
};
