/*
 * Gives per-layer steps their common answers and narrows the pipeline's calls to the main layer,
 * handing the real work to needsToRunLayer and runLayer.
 */
#include "LayerStep.h"

#include "MError.h"
#include "MImage.h"
#include "Settings.h"

bool LayerStep::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

bool LayerStep::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

QSize LayerStep::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    return input;
}

bool LayerStep::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    const SettingsLayer *main = settings.mainLayer();
    // The option list is tested first because needsToRunLayer may throw without one.
    return main && main->options() && needsToRunLayer(settings, pipe, main);
}

void LayerStep::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    // Without a main layer the tile stays as it is.
    if (const SettingsLayer *main = settings.mainLayer())
        runLayer(settings, pipe, tile, main);
}

// Unlike an isFormat check, this accepts any tile size and padding.
void requirePlanarRgb16(const MImage *image)
{
    if (image && !image->isNull() && image->numChannels() == 3 && image->bytesPerChannel() == 2 && image->planer()
        && image->nextPixel16() == 1)
        return;
    THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
}
