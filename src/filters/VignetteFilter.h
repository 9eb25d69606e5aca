#pragma once

#include "PipeFilter.h"

class MImage;

// The vignette: a radial gain about the image's centre, (1 + amount t^2 t^(2e))^2 with t the
// squared distance over the squared half-diagonal, so 1 at the centre and (1 + amount)^2 at the
// corners. One class serves two steps: the positive one ("Positive Vignette", after the lens
// corrections) lifts the corners of the uncropped frame for a positive amount; the negative one
// ("Negative Vignette", near the end) darkens the corners of the cropped frame for a negative
// amount, and only in stacks that render cropped output.
class VignetteFilter : public PipeFilter
{
public:
    explicit VignetteFilter(bool positive);

    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The gain over the whole padded image of a tile at (x, y) of a frame of the size, for the
    // radius option (0..100) and the amount.
    static void applyGain(MImage &image, int x, int y, const QSize &frame, int radius, float amount);

private:
    bool m_positive;
};
