/*
 * Inverts a tile's samples for layers that switch the option on. needsToRunLayer reads the option;
 * runLayer checks the formats, chooses the destination and passes the area to invertArea.
 */
#include "InvertFilter.h"

#include "ColourKernels.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "Settings.h"

namespace {

const struct InvertRegistration {
    InvertRegistration()
    {
        // The OpenCL flag is ignored: both requests get the host filter.
        PipeFilterMakers::registerMaker(QStringLiteral("Invert"), [](bool) -> PipeFilter * { return new InvertFilter; });
    }
} s_invertRegistration;

} // namespace

QString InvertFilter::name() const
{
    return QStringLiteral("Invert");
}

bool InvertFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &, SettingsLayer *layer) const
{
    // A missing layer merely means nothing to run, whereas a layer without an option list is an
    // error.
    if (!layer)
        return false;
    const OptionList *options = layer->options();
    if (!options)
        THROW_MERROR(QStringLiteral("Current option list is NULL"), MError::eNullOptionList);
    // Only the layer's own option counts: a layer without it is not inverted.
    bool found = false;
    return options->contains(optionid::bInvertOn, 0) && options->getBool(optionid::bInvertOn, 0, found);
}

void InvertFilter::runLayer(const ProcessingSettings &, const PipeSettings &, StackTile &tile,
                            SettingsLayer *layer) const
{
    MImage *source = tile.image();
    requirePlanarRgb16(source);
    const QSize active = tile.activeSize();
    const int pad = source->pad();
    // The active area plus padding on both sides must fit the image, or invertArea would run past
    // it: 200 active pixels with a pad of 4 need 208.
    if (source->paddedWidth() < active.width() + 2 * pad || source->paddedHeight() < active.height() + 2 * pad)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    MImage *destination = source;
    // The main layer is inverted in place; any other layer writes to the temporary image, with
    // blending switched on, so its source stays unchanged.
    if (layer && layer->layerID() != 0) {
        tile.setAlphaBlending(true);
        destination = tile.tempImage();
    }
    if (!destination)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    // Checked again because the destination may be the temporary image, whose format the first
    // check did not cover.
    requirePlanarRgb16(destination);
    invertArea(*source, *destination, active.width() + 2 * pad, active.height() + 2 * pad);
}
