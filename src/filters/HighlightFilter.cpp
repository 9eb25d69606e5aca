/*
 * Applies highlight recovery to a tile on the host and registers the maker that picks the host or
 * the OpenCL form. runLayer checks the tile format, layer and options, turns the layer's option
 * into a strength and leaves the pixel work to highlightkernel. The OpenCL subclass uses the same
 * layer test and strength.
 */
#include "HighlightFilter.h"

#include "HighlightFilterCL.h"
#include "HighlightKernel.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"

namespace {

// Constructing this static object registers the maker during program start-up, before any code
// asks for the filter by name.
const struct HighlightRegistration {
    HighlightRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Highlights"), [](bool openCL) -> PipeFilter * {
            if (openCL)
                return new HighlightFilterCL;
            return new HighlightFilter;
        });
    }
} s_highlightRegistration;

constexpr int kHighlightRangeDefault = 35;

} // namespace

QString HighlightFilter::name() const
{
    return QStringLiteral("Highlights");
}

bool HighlightFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &pipe, SettingsLayer *layer) const
{
    return layer && pipe.fileType() == PipeSettings::RawFile && layer->layerID() == 0;
}

void HighlightFilter::runLayer(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile,
                               SettingsLayer *layer) const
{
    MImage *image = tile.image();
    if (!image || !image->isFormat(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 2, true, pipe.tilePad()))
        THROW_MERROR(QStringLiteral("Bad tile format"), 1003);
    if (!layer)
        THROW_MERROR(QStringLiteral("Layer is NULL"), 1001);
    if (!layer->options())
        THROW_MERROR(QStringLiteral("Options are NULL"), 1002);
    const double strength = layerStrength(*layer);
    if (layer->layerID() == 0) {
        // The main layer is rewritten in place, so pixels at or below white are not touched at
        // all.
        highlightkernel::recoverHighlights(*image, *image, strength);
        return;
    }
    // Another layer reads the main layer's image and writes to the temporary one, leaving the
    // source intact for blending.
    tile.setAlphaBlending(true);
    highlightkernel::recoverHighlights(*tile.mainLayerImage(), *tile.tempImage(), strength);
}

void HighlightFilter::RGBtoHSV_HR(double r, double g, double b, double range, double &h, double &s, double &v)
{
    highlightkernel::RGBtoHSV_HR(r, g, b, range, h, s, v);
}

// An absent option counts as 35, which gives 0.35 * 0.8 + 0.2 = 0.48.
double HighlightFilter::layerStrength(const SettingsLayer &layer)
{
    bool found = false;
    int range = layer.options()->getInt(optionid::highlightRange, 0, found);
    if (!found)
        range = kHighlightRangeDefault;
    return highlightkernel::strengthFromRange(range);
}
