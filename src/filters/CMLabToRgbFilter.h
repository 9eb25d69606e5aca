#pragma once

#include "PipeFilter.h"

// 16-bit Lab (ICC version 2 encoding) back to RGB of the working space chosen by "workingspace",
// through colour management, in place. Raw sources with an ERIMM input profile first have the
// colour of their darkest tones pulled toward neutral.
class CMLabToRgbFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
};
