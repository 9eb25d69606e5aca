#pragma once

#include "LayerFilter.h"
#include "PipeFilter.h"

class PluginFilter_0;
class PluginLayerFilter_0;

// A C++ plug-in's filter as a step of the main pipeline. It answers the pipeline's questions by
// asking the plug-in with the views of the settings snapshot and the stack's pipe settings,
// turns the tiles and plug-in data the plug-in declares into prerequisites (each tile stack once,
// after the rest), waits for them, hands the plug-in a tile image of the working format (three
// 16-bit planes, the pipeline's tile size and padding) and runs it. A run that looked up a tile
// it had not declared ends with MError 1032 "Old tile list", the error of a tile computed from a
// stale tile list. The plug-in's object is not owned.
class PluginPipeFilter : public PipeFilter
{
public:
    explicit PluginPipeFilter(PluginFilter_0 *filter) : m_filter(filter) {}

    PluginFilter_0 *pluginFilter() const { return m_filter; }

    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const override;
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

private:
    PluginFilter_0 *const m_filter;
};

// A C++ plug-in's layer filter as a step of the main pipeline: the layer machinery asks it for
// every layer and runs it for those that need it; each run asks for the blend through the
// layer's alpha image. Otherwise as PluginPipeFilter.
class PluginPipeLayerFilter : public LayerFilter
{
public:
    explicit PluginPipeLayerFilter(PluginLayerFilter_0 *filter) : m_filter(filter) {}

    PluginLayerFilter_0 *pluginFilter() const { return m_filter; }

    QString name() const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    // False for a layer without options.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

private:
    PluginLayerFilter_0 *const m_filter;
};
