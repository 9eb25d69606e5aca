#pragma once

#include "PipeFilter.h"

class MImage;
class PostImageExtraPipeSettings;

// The last step of the post pipeline ("PostImage"): takes the crop rectangle of the developed
// image, resamples it by the scale, converts it from the working to the output profile and
// sharpens it with an unsharp mask, as the stack's PostImageExtraPipeSettings ask.
//
// Resampling is separable cubic convolution with a = -1, in single precision, sampling the source
// at (x / scale + crop left, y / scale + crop top); positions outside the source repeat its edge
// samples. Enlarging uses four taps; reducing widens the kernel to 2N taps, N = 2 / scale + 1
// made even, with unnormalised weights. Scale 1 copies.
//
// Sharpening sees real neighbours: a radius whose reach R = ceil(2 r) exceeds the tile pad makes
// the step resample a margin of R output pixels around the tile (its source region widened to
// match) and sharpen from that, so tiles join without seams. A radius of 0 or less turns it off.
//
// When the settings ask for 8-bit output and the step converts without sharpening, the tile
// becomes a planar 8-bit image of the output's codes (ICCTransform::ApplyTo8), rounded once from
// the conversion's 16-bit linear result; a transform without that form leaves it 16-bit.
//
// The step reads the previous step's tiles that it named as prerequisites; one it needs and did
// not name is added as a late prerequisite and the tile is run again.
class PostImageFilter : public PipeFilter
{
public:
    QString name() const override;
    // When the stack's extra settings are post-image settings.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // Whenever a tile reads more than its own place of the previous step (any scale but 1, a crop
    // offset, sharpening), so that step keeps its tiles for the neighbours to share.
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // (int)(scale x base + 0.5) a side, base being the crop's size or else the input's.
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const override;
    // The previous step's tiles under the tile's source region; none when the tile holds its
    // pixels already (scale 1, no crop offset, no sharpening).
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The resampling kernel: cubic convolution with a = -1.
    static float cubic(float x);
    // The unsharp mask over the active width x height of the image (three 16-bit planes), in
    // place; it reads ceil(2 radius) samples beyond the active area, which the image's pad must
    // hold. Threshold in units of 128 sample values, amount in percent; a radius of 0 or less
    // does nothing.
    static void sharpen(MImage &image, int activeWidth, int activeHeight, double radius, int threshold, int amount);
    // The output pixels that sharpening reads beyond a tile: ceil(2 radius), 0 when it is off.
    static int sharpenReach(const PostImageExtraPipeSettings &post);
};
