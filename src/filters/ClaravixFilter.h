#pragma once

#include "ClaravixImageCopy.h"
#include "LayerFilter.h"

#include <functional>

// The automatic-correction step ("Claravix"): it corrects each tile with the statistics the
// version's ClaravixAsset measured once over the whole image, so every tile of every mip level
// gets the same correction. Per tile it copies the padded tile into the library's planes and
// interleaved blob, runs the library's pass with the tile's place, the scale between the
// statistics image and this mip level and the version's correction variables, and copies the
// result back. The copies themselves are ClaravixImageCopy's, shared with the statistics asset.
//
// A per-layer step: the main layer corrects the tile's image in place; a further layer corrects
// the main-layer copy into the scratch image, which the layer loop blends in through the layer's
// mask. Stateless; every buffer of a call is its own and freed on every path.
class ClaravixFilter : public LayerFilter, public ClaravixImageCopy
{
public:
    // The statistics asset of the pipe settings' version and crop flag; empty when there is none.
    using StatisticsSource = std::function<BaseAssetPtr(const PipeSettings &pipe)>;
    static void setStatisticsSource(StatisticsSource source);
    // VersionAsset::claravix(pipe.crop()).
    static StatisticsSource versionStatisticsSource();

    // The arguments of the library's pass that follow from the tile's place and the mip levels.
    struct Placement {
        int originX = 0;
        int originY = 0;
        float mapScale = 1.0f;
        float resolution = 1.0f;
    };
    static Placement placement(int tileX, int tileY, int pad, int statisticsMip, int pipeMip);

    QString name() const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The layer filter's list, then the statistics asset.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    bool needsMainLayerCopy() const override;
    // Option 224 of the layer. MError 1001 for a null layer, 1002 for one without options.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    // Waits for the statistics and corrects the tile; a valid asset without statistics leaves the
    // tile as it is. MError 1001/1002 for a missing layer or options, 1012 without statistics
    // asset or when it failed, 1003 when memory for the copies is short or the copy back fails,
    // -1 when the library's pass fails or throws.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;
};
