#pragma once

#include "PipeFilter.h"

// The pixel source of TIFF files ("TiffSrc"): the stack's "TiffRenderer" child decodes the file
// into the step's kept tiles, which running tiles copy, at the file's depth (8 or 16 bits). Its
// size is the full resolution at every mip level; the mip step after it reduces it.
class TiffSrcFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
    void tileTouched(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
    void keptTileCopied(const PipeSettings &pipe, StackTile &kept, const StackTile &consumer) const override;
};
