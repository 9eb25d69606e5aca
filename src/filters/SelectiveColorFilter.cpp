/*
 * Turns a layer's selective-colour text into a prepared setup and applies it to a tile. Both
 * needsToRunLayer and runLayer build that setup from the layer's options through layerSetup, and
 * an empty active list means there is nothing to do. Layer 0 is changed in place; another layer
 * reads the tile's image and writes its scratch image. A missing layer, option list or image
 * throws.
 */
#include "SelectiveColorFilter.h"

#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "SelectiveColorKernel.h"
#include "Settings.h"

namespace {

// The step's lightness unit: a full panel shift of 100 adds (100 x 0.005)^3 = 1/8 at full weight.
constexpr double kLightnessScale = 0.005;

// Exists for its constructor, which runs during static initialization; the maker returns the same
// filter whatever its flag.
const struct SelectiveColorRegistration {
    SelectiveColorRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("SelectiveColor"),
                                        [](bool) -> PipeFilter * { return new SelectiveColorFilter; });
    }
} s_selectiveColorRegistration;

SelectiveColor::Setup layerSetup(const SettingsLayer &layer)
{
    const OptionList *options = layer.options();
    if (!options)
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    bool found = false;
    // Without the option the data stays as constructed and is still prepared, so an absent text is
    // not an error.
    CSelectiveColorData data;
    if (options->contains(optionid::selective_color, 0))
        data.setData(options->getString(optionid::selective_color, 0, found));
    return SelectiveColor::prepare(data, kLightnessScale, true);
}

} // namespace

SelectiveColorFilter::~SelectiveColorFilter() = default;

QString SelectiveColorFilter::name() const
{
    return QStringLiteral("SelectiveColor");
}

bool SelectiveColorFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &,
                                           SettingsLayer *layer) const
{
    if (!layer)
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    return !layerSetup(*layer).active.empty();
}

void SelectiveColorFilter::runLayer(const ProcessingSettings &, const PipeSettings &, StackTile &tile,
                                    SettingsLayer *layer) const
{
    MImage *source = tile.image();
    if (!source)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    if (!layer)
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    const SelectiveColor::Setup setup = layerSetup(*layer);
    // Leaving before the blending flag and the scratch image are touched keeps the tile as it was.
    if (setup.active.empty())
        return;
    MImage *destination = source;
    if (layer->layerID() != 0) {
        tile.setAlphaBlending(true);
        destination = tile.tempImage();
    }
    if (!destination || !SelectiveColor::fits(*source, *destination))
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    SelectiveColor::apply(setup, *source, *destination);
}
