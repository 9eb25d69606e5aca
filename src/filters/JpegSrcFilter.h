#pragma once

#include "PipeFilter.h"

// The pixel source of JPEG files and of the simple JPEG pipeline ("JpegSrc"): the stack's
// "JpegRenderer" child decodes the stream into the step's kept tiles, which running tiles copy as
// 8-bit images. Its size is the full resolution at every mip level (the simple pipeline's JPEG
// size, or the master's), but at the mip levels a JPEG file's stack decodes itself
// (decodesAtMip), where it is the master's size at that level.
class JpegSrcFilter : public PipeFilter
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
    // The simple pipeline's tiles come from the stack's tile allocator; a JPEG file's kept tiles
    // live in the "Asset" allocator, outside the stack-tile limit, since its renderer pins room
    // for them there.
    Allocator *tileAllocator(const PipeSettings &pipe) const override;

    // A JPEG file's stack at mip 1 to kDeepestJpegDctMip: its renderer decodes the file at that
    // level's scale, and the mip step takes the tiles as they are.
    static bool decodesAtMip(const PipeSettings &pipe);
};
