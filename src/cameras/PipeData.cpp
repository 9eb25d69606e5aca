/*
 * Holds one stage's inputs and makes the destination image on demand; while the tile or its image
 * is missing, each call tries again and gives null.
 */
#include "PipeData.h"

#include "MImage.h"
#include "MImageTile.h"

PipeData::PipeData(BaseTileAsset *tile, SettingsLayer *settings, int layer, MImage *alpha)
    : m_tile(tile), m_settings(settings), m_layer(layer), m_alpha(alpha)
{
}

PipeData::~PipeData()
{
    delete m_dst;
}

MImage *PipeData::dst()
{
    if (!m_dst && m_tile) {
        if (const MImage *source = m_tile->image())
            m_dst = new MImage(1, source->width(), source->height(), 3, 2, true, m_tile->tilePad());
    }
    return m_dst;
}
