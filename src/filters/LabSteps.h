#pragma once

#include "PipeFilter.h"

class ImagePipeline;

// "RgbToLab" and "LabToRgb" open and close a section of the main pipeline in which tiles hold
// 16-bit Lab (ICC version 2 encoding: L x 652.8, (a + 128) x 256, (b + 128) x 256) for the
// plug-in steps placed between them; around it tiles are in the linear working space. Both run
// only when a step between them runs for the tile's stack, so with nothing between them (the
// standard pipeline) neither converts.
//
// Each finds its partner in the pipeline given at construction, the main pipeline by default.
class RgbToLabFilter : public PipeFilter
{
public:
    explicit RgbToLabFilter(const ImagePipeline *pipeline = nullptr) : m_pipeline(pipeline) {}

    QString name() const override;
    // True when a step stands between this one and "LabToRgb".
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // True when a step between the two runs in the tile's stack.
    bool needsToRun(const StackTile &tile) const;
    // Working-space RGB to Lab by the working space's matrix, padding included. MError "Bad tile
    // format" (StackTile::kFailed) for an image other than the pipeline's tile.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    const ImagePipeline &pipeline() const;

private:
    const ImagePipeline *m_pipeline;
};

class LabToRgbFilter : public PipeFilter
{
public:
    explicit LabToRgbFilter(const ImagePipeline *pipeline = nullptr) : m_pipeline(pipeline) {}

    QString name() const override;
    // As "RgbToLab" answers.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // Lab to the working space through "zovid.icm". MError 1008 "Transform fails for working
    // profile %1" without a transform.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

private:
    const RgbToLabFilter &partner() const;

    const ImagePipeline *m_pipeline;
};
