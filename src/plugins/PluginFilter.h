#pragma once

#include "PluginImageSettings.h"
#include "PluginPipeSettings.h"
#include "PluginTile.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QTransform>

class PluginDependency;

// A step of the main pipeline that a C++ plug-in supplies, run once per tile. The host calls it
// through its virtual table, so the order of the operations is part of the plug-in interface
// and never changes. One object serves every tile at once, on the pipeline's worker threads; the
// host gives it no lock. The object stays the plug-in's: the host never deletes it.
class PluginFilter_0
{
public:
    virtual ~PluginFilter_0() = default;
    // The step's name, unique within the pipeline.
    virtual QString name() const = 0;
    virtual bool needsToRun(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) const = 0;
    // An expensive step, whose output tiles are kept.
    virtual bool isSlow(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) const = 0;
    // A step that reads beyond its tile's padding.
    virtual bool isLargeRadius(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) const = 0;
    virtual bool isPixelSource(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) const = 0;
    virtual QTransform transform(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe,
                                 const QSize &input) const = 0;
    virtual QSize size(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe,
                       const QSize &input) const = 0;
    // The tiles (from the pipe settings' tileAt and tileAtXY) and the plug-in data (from its
    // dependency) that must be computed before run; run reaches these and no others.
    virtual QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &options,
                                                    const PluginPipeSettings_0 &pipe, PluginTile_0 &tile) const = 0;
    // Works on the tile's image in place: three planes of 16 bits, the pipeline's tile size and
    // padding.
    virtual void run(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe, PluginTile_0 &tile) const = 0;
};

// A step that a C++ plug-in supplies, run once per settings layer that needs it; the host blends
// a further layer's result through the layer's alpha image. Same rules as PluginFilter_0.
class PluginLayerFilter_0
{
public:
    virtual ~PluginLayerFilter_0() = default;
    virtual QString name() const = 0;
    virtual bool needsToRunLayer(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe,
                                 const PluginOptionList_0 &layerOptions) const = 0;
    virtual bool isSlow(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) const = 0;
    virtual bool isLargeRadius(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) const = 0;
    virtual QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &options,
                                                    const PluginPipeSettings_0 &pipe, PluginTile_0 &tile) const = 0;
    // Kept for its place in the table; the host never calls it.
    virtual void reserved() {}
    // The layer's result goes into the tile's image; the host has asked for the blend beforehand.
    virtual void runLayer(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe, PluginTile_0 &tile,
                          const PluginOptionList_0 &layerOptions, int layerPosition) const = 0;
};
