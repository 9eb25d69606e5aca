/*
 * Forwards each call to the stack tile and keeps no values of its own, so a plug-in reads the
 * tile's present state and its writes land in the tile. Images go through pluginViewOf, which
 * hands out the image's proxy and keeps null as null.
 */
#include "PluginTileImpl.h"

#include "MImage.h"
#include "PluginImage.h"
#include "StackTile.h"

namespace {

PluginImage_0 *pluginViewOf(const MImage *image)
{
    return image ? image->proxy() : nullptr;
}

} // namespace

int PluginTileImpl::col() const
{
    return m_tile->col();
}

int PluginTileImpl::row() const
{
    return m_tile->row();
}

int PluginTileImpl::x() const
{
    return m_tile->x();
}

int PluginTileImpl::y() const
{
    return m_tile->y();
}

int PluginTileImpl::step() const
{
    return m_tile->step();
}

QSize PluginTileImpl::activeSize() const
{
    return m_tile->activeSize();
}

PluginImage_0 *PluginTileImpl::image() const
{
    return pluginViewOf(m_tile->image());
}

PluginImage_0 *PluginTileImpl::tmpImage() const
{
    return pluginViewOf(m_tile->tempImage());
}

PluginImage_0 *PluginTileImpl::originalImage() const
{
    // The test comes first so that mainLayerImage() is not called on a tile that reports no such
    // image.
    return m_tile->hasMainLayerImage() ? pluginViewOf(m_tile->mainLayerImage()) : nullptr;
}

PluginImage_0 *PluginTileImpl::alphaImage(int layerPosition) const
{
    return pluginViewOf(m_tile->alphaImage(layerPosition));
}

bool PluginTileImpl::needsBlending() const
{
    return m_tile->doAlphaBlending();
}

void PluginTileImpl::setNeedsBlending(bool blend)
{
    m_tile->setAlphaBlending(blend);
}
