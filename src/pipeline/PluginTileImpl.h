#pragma once

#include "PluginTile.h"

class StackTile;

// The plug-in view of one stack tile, made by the tile on first use and deleted with it. It refers
// to the tile without counting: a plug-in sees it only while the tile runs the plug-in's step.
class PluginTileImpl : public PluginTile_0
{
public:
    explicit PluginTileImpl(StackTile *tile) : m_tile(tile) {}

    // The tile behind a plug-in's handle.
    StackTile *tile() const { return m_tile; }

    int col() const override;
    int row() const override;
    int x() const override;
    int y() const override;
    int step() const override;
    QSize activeSize() const override;
    PluginImage_0 *image() const override;
    // Made when the tile has no scratch image yet.
    PluginImage_0 *tmpImage() const override;
    // The main layer's copy of the step's input.
    PluginImage_0 *originalImage() const override;
    PluginImage_0 *alphaImage(int layerPosition) const override;
    bool needsBlending() const override;
    void setNeedsBlending(bool blend) override;

private:
    StackTile *m_tile;
};
