#pragma once

#include "PipeFilter.h"

#include <functional>

class MImage;
class SettingsLayer;
class SettingsRegion;

// A step whose adjustment exists in every settings layer. For one tile it runs the main layer
// (id 0) directly on the tile's image, then each further layer that acts on the tile into the
// tile's scratch image, which it blends into the tile's image through the layer's alpha image: a
// 16-bit mask of where, and how strongly, the layer applies (0 none, 65535 fully). Layers run in
// ascending id order, whatever their positions, so each further layer's result lands on what the
// layers before made.
//
// The alpha images belong to the tile and serve every layer step of its run until the geometry
// changes; they are allocated once (65535 x opacity for an inverted layer or one without
// regions, else 0) and rendered region by region, resumably: a region whose rendering waits is
// rendered again when the run resumes, those done are not.
//
// Derived steps supply needsToRunLayer and runLayer. For the main layer runLayer works on the
// tile's image in place; for a further layer it writes its result into the tile's scratch image
// and asks for the blend (StackTile::setAlphaBlending(true)), or changes the tile's image itself
// and asks for nothing.
class LayerFilter : public PipeFilter
{
public:
    // Whether the layer runs need the step's input image (kept in the tile's main-layer copy).
    virtual bool needsMainLayerCopy() const;
    // Whether the layer changes anything at this step.
    virtual bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                                 SettingsLayer *layer) const = 0;
    virtual void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                          SettingsLayer *layer) const = 0;
    // Gives the tile an alpha image for every enabled further layer that can act on it.
    virtual void allocateAlphaImages(const ProcessingSettings &settings, const PipeSettings &pipe,
                                     StackTile &tile) const;
    // Renders the regions that reach the tile into the alpha images; may throw a wait (or a
    // requeue when an alpha image went missing).
    virtual void renderAlphaImages(const ProcessingSettings &settings, const PipeSettings &pipe,
                                   StackTile &tile) const;
    // Checks that the further layers and their regions exist; adds no asset.
    virtual void addLayerAssets(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                QList<BaseAssetPtr> &assets) const;

    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // Whether the step's input is to be copied before the layers run: the step needs it and some
    // enabled further layer has an alpha image in the tile.
    bool needsOriginalImage(const ProcessingSettings &settings, const StackTile &tile) const;

    // Blends a layer result into the destination through an alpha image, over the destination's
    // padded area: each sample becomes (d (65535 - a) + s a) / 65535 rounded, where a is not 0.
    // MError 1003 "NULL image" when an image is missing. The SIMD form gives the same bits;
    // blendImagesWithAlpha picks it at the camera reader's SIMD level 2 or more.
    static void doAlphaBlending(MImage *destination, const MImage *layer, const MImage *alpha);
    static void doAlphaBlendingSIMD(MImage *destination, const MImage *layer, const MImage *alpha);
    static void blendImagesWithAlpha(MImage *destination, const MImage *layer, const MImage *alpha);

    // The assets a region needs while it renders its mask. The region kinds install it; without
    // one, regions need none.
    using RegionDependencies = std::function<QList<BaseAssetPtr>(SettingsRegion *region, const BaseAssetPtr &version)>;
    static void setRegionDependencies(RegionDependencies dependencies);
    // The installed function's answer for the region; none without one.
    static QList<BaseAssetPtr> regionDependencies(SettingsRegion *region, const BaseAssetPtr &version);
};

// Throws MError "Bad tile format" (StackTile::kFailed) unless the image is planar, 16-bit, with
// three channels.
void requirePlanarRgb16(const MImage *image);
