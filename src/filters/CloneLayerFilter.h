#pragma once

#include "PipeFilter.h"

#include <QRect>

class ICloneRegion;
class MImage;
class SettingsLayer;
class SettingsRegion;
class TileProcessingRect;

// The clone step ("CloneLayer"): copies into the areas of the clone regions of the heal-and-clone
// layer the pixels found at each region's offset, blended through the region's alpha. Sources
// come from the step before, so no clone copies another clone's result, and may lie in any tile:
// the step names every tile it reads as a prerequisite, which also keeps the step before buffered
// (a large-radius step). Regions apply in id order, each over the result of the ones before.
// Stateless; shared by every tile and thread.
class CloneLayerFilter : public PipeFilter
{
public:
    // Composition modes of clone regions: cloned here, healed by the heal step.
    static constexpr int kCloneMode = 0;
    static constexpr int kHealMode = 1;

    QString name() const override;
    // The heal-and-clone layer exists, is enabled and holds a clone region in clone mode (enabled
    // or not).
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The tiles of the step before that the clone regions reaching the tile read, the region
    // assets, and the step before's tile at the same place; none when the step does not run.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    // MError 1003 "Tile image is NULL", 1001 "NULL Layer", 1011 "Region is NULL". Waits for the
    // prerequisites and for a region's alpha; a rerun starts afresh from the step before.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // Appends what every clone region reaching the tile needs (enabled or not): its assets and the
    // source tiles of the step before. MError 1011 "Region is NULL".
    void addDependentTiles(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                           QList<BaseAssetPtr> &list) const;
    // The tile's padded rectangle in the step's pixels, moved by the region's offset (full
    // resolution, scaled to the mip level and rounded) when there is a region.
    QRect calculateROI(const PipeSettings &pipe, StackTile &tile, ICloneRegion *region) const;
    // Blends one region's source into the tile's image through the region's alpha, rendered into
    // the given image. Throws the region's status while its alpha is not ready.
    void cloneRegion(const PipeSettings &pipe, StackTile &tile, TileProcessingRect &sources, SettingsRegion *region,
                     MImage *alpha, SettingsLayer *layer) const;

    // The enabled heal-and-clone layer of the settings when it holds a clone region of the mode
    // (enabled or not); null otherwise.
    static SettingsLayer *layerWithRegionsOfMode(const ProcessingSettings &settings, int mode);
    // The layer is the enabled heal-and-clone layer and holds a clone region of the mode (enabled
    // or not).
    static bool holdsRegionsOfMode(const SettingsLayer &layer, int mode);
    // The region as a clone region of the mode; null for other kinds and modes.
    static ICloneRegion *cloneOfMode(SettingsRegion *region, int mode);
    // The same for an enabled region; null for a null or disabled one.
    static ICloneRegion *enabledCloneOfMode(SettingsRegion *region, int mode);
};
