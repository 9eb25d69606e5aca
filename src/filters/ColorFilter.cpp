/*
 * Turns a layer's colour options into a ColourAdjustment and lets ColourKernel apply it to the
 * tile in place. needsToRunLayer() and runLayer() both go through adjustmentOf(), so they agree on
 * when there is nothing to do.
 */
#include "ColorFilter.h"

#include "ColourKernels.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "Pipes.h"
#include "Settings.h"

namespace {

// These values are the keys looked up in the option list, so they must not be renumbered to close
// the gaps.
enum ColourOption { kSat = 80, kVibe = 81, kHue = 82, kRed = 84, kGreen = 86, kBlue = 158, kUseHSL = 185 };

const struct ColorRegistration {
    ColorRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Color"), [](bool) -> PipeFilter * { return new ColorFilter; });
    }
} s_colorRegistration;

// An absent option gives 0, the neutral value of each adjustment.
int colourOption(const OptionList &options, int id)
{
    bool found = false;
    return options.contains(id, 0) ? options.getInt(id, 0, found) : 0;
}

} // namespace

QString ColorFilter::name() const
{
    return QStringLiteral("Color");
}

ColourAdjustment ColorFilter::adjustmentOf(const SettingsLayer &layer)
{
    if (!layer.options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    const OptionList &options = *layer.options();
    ColourAdjustment a;
    a.red = colourOption(options, kRed);
    a.green = colourOption(options, kGreen);
    a.blue = colourOption(options, kBlue);
    a.hue = colourOption(options, kHue);
    a.sat = colourOption(options, kSat);
    a.vibe = colourOption(options, kVibe);
    bool found = false;
    a.useHSL = options.contains(kUseHSL, 0) && options.getBool(kUseHSL, 0, found);
    return a;
}

bool ColorFilter::needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &,
                                  SettingsLayer *layer) const
{
    // Without a main layer that has options no layer runs, whatever its own values are.
    const SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options() || !layer)
        return false;
    return !adjustmentOf(*layer).isIdentity();
}

void ColorFilter::runLayer(const ProcessingSettings &, const PipeSettings &, StackTile &tile,
                           SettingsLayer *layer) const
{
    MImage *image = tile.image();
    if (!image)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    if (!layer)
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    const ColourAdjustment adjustment = adjustmentOf(*layer);
    // useHSL does not count as a change, so a layer with only that option set is skipped.
    if (adjustment.isIdentity())
        return;
    requirePlanarRgb16(image);
    const MImage *mask = nullptr;
    if (layer->layerID() != 0) {
        // The step mixes through the mask itself, so the run loop must not blend again.
        tile.setAlphaBlending(false);
        // The kernel walks the image's whole padded area, so the mask must be at least that large;
        // a larger one is accepted.
        mask = tile.alphaImage(layer->layerPos());
        if (!mask || mask->isNull() || mask->bytesPerChannel() != 2 || mask->paddedWidth() < image->paddedWidth()
            || mask->paddedHeight() < image->paddedHeight())
            THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    }
    ColourKernel(adjustment).apply(*image, mask);
}
