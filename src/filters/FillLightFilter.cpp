/*
 * Applies fill light to a tile, one settings layer at a time. needsToRunLayer and runLayer both
 * take their amount and range from amountAndRange, so the decision to run and the run itself see
 * the same values. The main layer is processed in place, while further layers write to the tile's
 * temporary image.
 */
#include "FillLightFilter.h"

#include "FillLightKernel.h"
#include "FilterAssetWait.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"

#include <QDebug>

#include <cmath>

namespace {

const struct FillLightRegistration {
    FillLightRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("FillLight"), [](bool) -> PipeFilter * { return new FillLightFilter; });
    }
} s_fillLightRegistration;

constexpr int kFillGroup = 0;

} // namespace

QString FillLightFilter::name() const
{
    return QStringLiteral("FillLight");
}

uint16_t FillLightFilter::monoFunction(uint16_t r, uint16_t g, uint16_t b)
{
    return filllightkernel::monoFunction(r, g, b);
}

void FillLightFilter::amountAndRange(const ProcessingSettings &settings, SettingsLayer &layer, double &amount,
                                     double &range)
{
    const OptionList &options = *layer.options();
    bool found = false;
    amount = options.getDouble(optionid::fillamount, kFillGroup, found);
    const OptionList *rangeSource = &options;
    // Only the range falls back to the main layer; the amount is always the layer's own. A layer 3
    // that sets an amount but no range thus uses layer 0's range. If layer 0 or its options are
    // absent, the layer's own list is still asked.
    if (layer.layerID() != 0 && !options.contains(optionid::fillrange, kFillGroup)) {
        const SettingsLayer *main = settings.layerByID(0);
        if (main && main->options())
            rangeSource = main->options();
    }
    range = rangeSource->getDouble(optionid::fillrange, kFillGroup, found);
}

bool FillLightFilter::needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &, SettingsLayer *layer) const
{
    if (!layer)
        return false;
    if (!layer->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), 1002);
    double amount = 0.0, range = 0.0;
    amountAndRange(settings, *layer, amount, range);
    // A NaN is unequal to 0 and passes here; runLayer drops it later.
    return amount != 0.0 && range != 0.0;
}

void FillLightFilter::runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                               SettingsLayer *layer) const
{
    MImage *image = tile.image();
    if (!image)
        THROW_MERROR(QStringLiteral("image is NULL"), 1003);
    if (!layer || !layer->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), 1002);
    AutoUser user;
    filterassetwait::awaitCameraReader(pipe, user);
    double amount = 0.0, range = 0.0;
    amountAndRange(settings, *layer, amount, range);
    // Single precision is what the pixel loop works in; a range that rounds to 0 divides by 0.
    if (float(amount) == 0.0f || float(range) == 0.0f)
        return;
    // Tested after narrowing, because a finite double such as 1e39 exceeds the range of float.
    if (!std::isfinite(float(amount)) || !std::isfinite(float(range))) {
        qDebug().noquote() << QStringLiteral("FillLight: amount %1, range %2 of layer %3 ignored")
                                  .arg(amount)
                                  .arg(range)
                                  .arg(layer->layerID());
        return;
    }
    const int fullScale = pipe.fileType() == PipeSettings::RawFile ? 16383 : 65535;
    if (layer->layerID() == 0) {
        // Source and destination are the same image here.
        filllightkernel::applyFillLight(*image, *image, float(amount), float(range), fullScale);
        return;
    }
    // The tile's image is only read in this branch, so its samples remain available beside the new
    // result.
    tile.setAlphaBlending(true);
    filllightkernel::applyFillLight(*image, *tile.tempImage(), float(amount), float(range), fullScale);
}
