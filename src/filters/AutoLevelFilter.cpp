/*
 * Registers the filter's maker during static initialisation, then serves the pipeline in three
 * steps: needsToRun reads the switch from the main layer, prerequisites names the version's
 * histogram, and run stretches the tile with it. run expects that histogram as the first of the
 * tile's prerequisites and may throw a wait, so nothing in the image changes before the histogram
 * is ready.
 */
#include "AutoLevelFilter.h"

#include "FilterAssetWait.h"
#include "HistogramAsset.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "Settings.h"
#include "StackTile.h"
#include "TileStack.h"
#include "VersionAsset.h"

namespace {

constexpr int kAutoLevelGroup = 0;

const struct AutoLevelRegistration {
    AutoLevelRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("AutoLevel"),
                                        [](bool) -> PipeFilter * { return new AutoLevelFilter; });
    }
} s_autoLevelRegistration;

} // namespace

QString AutoLevelFilter::name() const
{
    return QStringLiteral("AutoLevel");
}

bool AutoLevelFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    // A missing main layer or option list just means no run here, while run itself throws for the
    // same lack.
    const SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options())
        return false;
    bool found = false;
    return main->options()->getBool(optionid::autolevel, kAutoLevelGroup, found);
}

QList<BaseAssetPtr> AutoLevelFilter::prerequisites(const ProcessingSettings &, const PipeSettings &,
                                                   StackTile &tile) const
{
    // Each link may be absent: a tile without a stack, or a stack whose owner is not a
    // VersionAsset, gets no prerequisites, and run would then throw 1012.
    const AssetPtr<TileStack> stack = tile.stack();
    const BaseAssetPtr owner = stack.isNull() ? BaseAssetPtr() : stack->version();
    auto *version = dynamic_cast<VersionAsset *>(owner.asset());
    if (!version)
        return {};
    return {version->autoLevelHistogram()};
}

void AutoLevelFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    MImage *image = tile.image();
    if (!image ||
        !image->isFormat(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 2, true, pipe.tilePad()))
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    // prerequisites() returns just the histogram, so it is the first entry; an empty list gives a
    // null asset, which fails the cast and ends in 1012.
    const BaseAssetPtr first = tile.prerequisites().isEmpty() ? BaseAssetPtr() : tile.prerequisites().first();
    auto *histogram = dynamic_cast<HistogramAsset *>(first.asset());
    if (!histogram)
        THROW_MERROR(QStringLiteral("AutoLevelFilter has no histogram"), 1012);
    // Throws the wait while the histogram is being counted; one whose count failed is missing.
    AutoUser user;
    if (!filterassetwait::awaitAsset(first, user))
        THROW_MERROR(QStringLiteral("AutoLevelFilter has no histogram"), 1012);

    const SettingsLayer *main = settings.mainLayer();
    if (!main)
        THROW_MERROR(QStringLiteral("AutoLevelFilter current settings layer is NULL"), 1001);
    const OptionList *options = main->options();
    if (!options)
        THROW_MERROR(QStringLiteral("AutoLevelFilter current option list is NULL"), 1002);
    bool found = false;
    const float shadow = float(options->getDouble(optionid::shadowval, kAutoLevelGroup, found));
    const float highlight = float(options->getDouble(optionid::highlightval, kAutoLevelGroup, found));
    // The padding around the active part is stretched too, so that the neighbours' steps read
    // stretched samples across the tile border.
    const QSize active = tile.activeSize();
    // With a pad of 4, an active part of 100 by 80 is stretched as 108 by 88.
    const QSize area(active.width() + 2 * pipe.tilePad(), active.height() + 2 * pipe.tilePad());
    histogram->data().apply(image, area, shadow, highlight);
}
