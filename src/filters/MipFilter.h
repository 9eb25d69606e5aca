#pragma once

#include "PipeFilter.h"

// The mip step ("Mip") after the rendered-file sources. At mip 0 it brings the source's 8- or
// 16-bit tile into the working format (three 16-bit planes; 8-bit samples times 257), and so it
// does at the levels where a JPEG file's stack decodes the file at its own scale
// (JpegSrcFilter::decodesAtMip). At another mip level m it is the pixel source: each output pixel
// is the source pixel at (x, y) x 2^m of the source step's kept tiles in the version's mip-0
// stack (point sampling, no averaging), pads clamped to the edge pixels; a JPEG file's deeper
// levels sample its stack at kDeepestJpegDctMip instead, at (x, y) x 2^(m - that level). Raw
// files do not use it.
class MipFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // Where it samples: the sampled stack, then its source tiles that cover the tile.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    // At mip 0 (and the levels a JPEG file decodes itself) an 8-bit tile goes on as it is when
    // the next step the tile's run passes is the rendered files' working-space conversion and
    // no step up to it keeps its tiles: that step converts the 8-bit samples in one pass.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // Brings the tile's image into the working format (three 16-bit planes of the tile size and
    // padding; an 8-bit sample c becomes 257 c); an image in that format is left as it is.
    // MError 1003 for a tile without an image or with one smaller than the tile.
    static void bringToWorkingFormat(StackTile &tile, const PipeSettings &pipe);
};
