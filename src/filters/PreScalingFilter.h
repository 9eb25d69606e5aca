#pragma once

#include "PipeFilter.h"

// The pre-scaling step ("PreScalingFilter"): for cameras whose pixels are not square (the reader's
// scaleX() or scaleY() is not 1) it resamples the image of the step before, bilinearly, to the
// stretched size. Positions outside the image before read its nearest edge, and results are kept
// to 0 .. 65535. Any other image passes through untouched: the step does not run.
class PreScalingFilter : public PipeFilter
{
public:
    QString name() const override;
    // True when a scale factor is not 1.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The input size stretched: (round(sx w), round(sy h)).
    // (Its transform is the base's identity: the stretch is undone nowhere downstream.)
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // The tiles of the step before under the tile's padded area mapped back, grown by 2 pixels.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The stretch of an input of the given size, from the reader's scale factors.
    QTransform createTransform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const;
    // The same for given factors: u -> sx u + (sx - 1) (w / 2 - floor(w / 2)), and alike for v.
    static QTransform stretchTransform(const QSize &size, double sx, double sy);

    // Makes sure the pipe settings' camera reader was matched to its camera and set up from the
    // file's EXIF before its geometry is read. Blocks: only the GUI thread may come here with a
    // reader asset that is not valid yet. Without a reader asset or an EXIF asset it logs and
    // returns.
    static void validateCameraReader(const PipeSettings &pipe);
    // The reader's scale factors after the validation; (1, 1) without a reader. A factor outside
    // 1/16 .. 16, or not a number, counts as 1.
    static QPointF scaleFactors(const PipeSettings &pipe);
};
