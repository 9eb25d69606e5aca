#pragma once

#include "PluginDependency.h"
#include "PluginImageSettings.h"
#include "PluginPipeSettings.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>

// Facts about a whole picture that a plug-in computes on request (a histogram, the metadata), as
// an asset of the version: the host waits for its prerequisites, runs it on a worker and drops
// it when a settings change at or before its filter's step makes it stale. The order of the
// operations is part of the plug-in interface and never changes.
class PluginData_0 : public PluginDependency
{
public:
    ~PluginData_0() override = default;
    // Tiles and further plug-in data that must be valid before run (the pipe settings are those
    // of the version's smallest stack).
    virtual QList<PluginDependency *> prerequisites(const PluginImageSettings_0 &options,
                                                    const PluginPipeSettings_0 &pipe) const = 0;
    // 1: complete and valid; 2: ask for the prerequisites again and run again; else failed.
    virtual int run(const PluginImageSettings_0 &options, const PluginPipeSettings_0 &pipe) = 0;
    // True runs it on the file input resource, false on the CPU.
    virtual bool requiresDisk() const = 0;
    // The main-pipeline filter at whose step the data is taken; empty: never stale.
    virtual QString filterName() const = 0;
};

// The current version of the interface.
typedef PluginData_0 PluginData;

// The built-in plug-in's histograms of the picture at a filter's step, at the smallest mip level:
// 256 bins of red, green, blue and luma.
class HistogramData : public PluginData_0
{
public:
    virtual const QVector<unsigned int> &redBins() const = 0;
    virtual const QVector<unsigned int> &greenBins() const = 0;
    virtual const QVector<unsigned int> &blueBins() const = 0;
    virtual const QVector<unsigned int> &lumaBins() const = 0;
    virtual int totalSamples() const = 0;
    virtual int maxRed() const = 0;
    virtual int maxGreen() const = 0;
    virtual int maxBlue() const = 0;
    virtual int maxLuma() const = 0;
    virtual uint16_t minRedValue() const = 0;
    virtual uint16_t minGreenValue() const = 0;
    virtual uint16_t minBlueValue() const = 0;
    virtual uint16_t minLumaValue() const = 0;
    virtual uint16_t maxRedValue() const = 0;
    virtual uint16_t maxGreenValue() const = 0;
    virtual uint16_t maxBlueValue() const = 0;
    virtual uint16_t maxLumaValue() const = 0;
};

// The built-in plug-in's metadata list of the picture.
class ExifData : public PluginData_0
{
public:
    // Null while the metadata is not read, or for a version without a picture.
    virtual PluginOptionList_0 *exif() const = 0;
};
