// How long the top tool bar holds the GUI thread when it follows a new hot version that is a raw
// file not loaded yet (a DNG of the shared images, a new copy each time): it waits for the
// version and its settings and fills its indicators and layer combo. Beside one 16 ms frame of a
// 60 Hz display. Run it on its own (--benchmark_filter=TopToolBar): the window needs a widget
// application, which a benchmark run before it may have made impossible.

#include "BenchNewRawVersion.h"

#include "TopToolBar.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TopToolBarFollowsANewRawVersion(benchmark::State &state)
{
    benchcatalog::timeOnNewHotRawVersions(state, "TopToolBar", [](MarletMainWindow &window, const AssetPtr<VersionAsset> &hot) {
        window.topToolBar()->hotnessChanged(hot);
    });
}

} // namespace

BENCHMARK(BM_TopToolBarFollowsANewRawVersion)->Unit(benchmark::kMillisecond)->Iterations(20);
