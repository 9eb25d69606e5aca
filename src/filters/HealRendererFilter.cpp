/*
 * Puts the heal step into the pipeline under its name and passes a tile's run on to the shared
 * cached-tile code, naming the renderer child that does the work.
 */
#include "HealRendererFilter.h"

#include "CachedTileSource.h"
#include "CloneLayerFilter.h"
#include "Pipes.h"

namespace {

const struct HealRendererRegistration {
    // Registration is a side effect of constructing the static object declared below.
    HealRendererRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("HealRendererFilter"),
                                        [](bool) -> PipeFilter * { return new HealRendererFilter; });
    }
} s_healRendererRegistration;

} // namespace

QString HealRendererFilter::name() const
{
    return QStringLiteral("HealRendererFilter");
}

bool HealRendererFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    return CloneLayerFilter::layerWithRegionsOfMode(settings, CloneLayerFilter::kHealMode) != nullptr;
}

bool HealRendererFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool HealRendererFilter::isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    // An idle heal step answers false and so does not ask for the step before to be kept.
    return needsToRun(settings, pipe);
}

void HealRendererFilter::run(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const
{
    cachedtilesource::run(*this, tile, "HealingRenderer");
}
