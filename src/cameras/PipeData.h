#pragma once

class BaseTileAsset;
class MImage;
class SettingsLayer;

// What the camera reader's development stages get for one tile: the tile (whose image is the
// stage's source), the settings layer, whether it is a further layer, the layer's alpha image
// and the destination image the stage may write. The stage sets the blend flag when its result
// is to be blended with the source. One record serves one stage on one thread.
class PipeData
{
public:
    // tile and alpha may be null; layer 0 is the main layer.
    PipeData(BaseTileAsset *tile, SettingsLayer *settings, int layer, MImage *alpha);
    ~PipeData();
    PipeData(const PipeData &) = delete;
    PipeData &operator=(const PipeData &) = delete;

    BaseTileAsset *tile() const { return m_tile; }
    SettingsLayer *settingsLayer() const { return m_settings; }
    // Non-zero for a further layer, 0 for the main layer.
    int layer() const { return m_layer; }
    // One plane of 16-bit weights with the row pitch of one plane of the tile image: 0 keeps
    // the input sample, 65535 takes the stage's result.
    MImage *alpha() const { return m_alpha; }
    bool blend() const { return m_blend; }
    void setBlend(bool blend) { m_blend = blend; }

    // The destination image, made on first use: planar, 16-bit, 3 channels, the size of the tile
    // image with the tile's padding. Null when the tile has no image. Owned by the record.
    MImage *dst();

private:
    BaseTileAsset *m_tile;
    SettingsLayer *m_settings;
    int m_layer;
    MImage *m_alpha;
    bool m_blend = false;
    MImage *m_dst = nullptr;
};
