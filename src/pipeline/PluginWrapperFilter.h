#pragma once

#include "LayerFilter.h"

class PipelinePlugin;

// A routine plug-in's pipe routine for one stage, as a layer step: the layer machinery calls it
// once per settings layer that the plug-in's query routine accepts, with an MPluginPipeData that
// describes the tile and the layer. The plug-in works on the tile's images in place and says
// through alphaBlend whether a further layer's result in the scratch image is to be blended.
class PluginWrapperFilter : public LayerFilter
{
public:
    // Asks the query routine once, with an empty record, whether the plug-in needs the step's
    // input image. The plug-in is not owned and outlives the filter.
    PluginWrapperFilter(PipelinePlugin *plugin, int stage);

    // "<plug-in name>:<stage>".
    QString name() const override;
    bool needsMainLayerCopy() const override;
    // False for a null layer or a plug-in without a query routine; else the routine's answer.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    // MError "Bad tile format" (StackTile::kFailed) for a tile image that is not the pipeline's
    // three-plane 16-bit tile; -1 "The plugin doesn't have a function for this stage"; 1001 for
    // a null layer.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

private:
    PipelinePlugin *m_plugin;
    int m_stage;
    bool m_mainLayerCopy = false;
};
