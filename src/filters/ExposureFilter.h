#pragma once

#include "ExposureTable.h"
#include "LayerFilter.h"

#include <cstdint>
#include <functional>

class CameraReader;
class MImage;
class OptionList;
class SettingsLayer;

// The exposure step ("Exposure"). Per settings layer it either multiplies every sample by 2^ev
// (the gain form, when only the exposure changes) or maps every sample through the layer's
// exposure table (the table form, when highlight recovery on a raw file, contrast or black point
// are set). Both work in place; a further layer mixes its result with the tile through its alpha
// image, so masked exposure changes of several layers add up.
class ExposureFilter : public LayerFilter
{
public:
    // The table asset of a layer (empty when none can be made). The source in place from the
    // start is versionTableSource(); without one the table form leaves layers unchanged.
    using TableSource = std::function<BaseAssetPtr(const PipeSettings &pipe, SettingsLayer *layer,
                                                   CameraReader *reader, bool raw)>;
    static void setTableSource(TableSource source);
    // The pipe settings' version's table (VersionAsset::exposureLut).
    static TableSource versionTableSource();

    QString name() const override;
    // The table asset of every layer that runs in the table form joins the prerequisites.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;

    // The per-layer operations of the layer filter. MError 1002 "Current option list is NULL"
    // for a layer without options.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe, SettingsLayer *layer) const override;
    // Checks the tile format (MError "Bad tile format") and runs the layer, the gain form in SSE2
    // or its scalar twin as the processor allows.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;
    // The table form.
    virtual void runExposure(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                             SettingsLayer *layer) const;
    // The gain form, or the table form when the options need it. The gain runs in SSE2 when the
    // processor has it (CameraReader::m_sbHasSIMD, level 2 or more), else in its scalar twin.
    virtual void runExposureSIMD(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                 SettingsLayer *layer) const;

    // Whether highlight recovery (raw files), contrast or black point need the table form.
    bool needsLuts(const OptionList *options, const PipeSettings &pipe) const;
};
