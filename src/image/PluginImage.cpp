/*
 * Forwards each operation of the plug-in interface to the one MImage behind the view. Nothing is
 * cached here, so each call answers with the image's state at that moment, and the view needs its
 * image to be alive whenever it is used.
 */
#include "PluginImage.h"

#include "MImage.h"

uint8_t *PluginImageImpl::data8() const { return m_image->data8(); }
uint16_t *PluginImageImpl::data16() const { return m_image->data16(); }
int PluginImageImpl::width() const { return m_image->width(); }
int PluginImageImpl::height() const { return m_image->height(); }
int PluginImageImpl::paddedWidth() const { return m_image->paddedWidth(); }
int PluginImageImpl::paddedHeight() const { return m_image->paddedHeight(); }
int PluginImageImpl::pad() const { return m_image->pad(); }
int PluginImageImpl::bytesPerChannel() const { return m_image->bytesPerChannel(); }
int PluginImageImpl::numChannels() const { return m_image->numChannels(); }
bool PluginImageImpl::planer() const { return m_image->planer(); }
int PluginImageImpl::rowBytes() const { return m_image->rowBytes(); }
// Kept as ptrdiff_t all the way through, since narrowing it to int would break plane offsets
// beyond 2 GiB.
std::ptrdiff_t PluginImageImpl::planeBytes() const { return m_image->planeBytes(); }
int PluginImageImpl::rowWords() const { return m_image->rowWords(); }
std::ptrdiff_t PluginImageImpl::planeWords() const { return m_image->planeWords(); }
int PluginImageImpl::nextPixel() const { return m_image->nextPixel(); }
int PluginImageImpl::nextPixel16() const { return m_image->nextPixel16(); }
uint8_t *PluginImageImpl::scanLine(int y) const { return m_image->scanLine(y); }
uint16_t *PluginImageImpl::scanLine16(int y) const { return m_image->scanLine16(y); }
float *PluginImageImpl::scanLineF32(int y) const { return m_image->scanLineF32(y); }

bool PluginImageImpl::copy(PluginImage_0 *other)
{
    // The cast gives null both for a null pointer and for another implementation of the interface,
    // so one test covers both. Only a PluginImageImpl has an MImage to copy from.
    auto *impl = dynamic_cast<PluginImageImpl *>(other);
    if (!impl)
        return false;
    return m_image->copy(impl->m_image);
}
