// How long the top tool bar holds the GUI thread when it follows a new hot version that is a raw
// file not loaded yet (a DNG of the shared images, a new copy each time): it waits for the
// version and its settings and fills its indicators and layer combo. Beside one 16 ms frame of a
// 60 Hz display. Run it on its own (--benchmark_filter=TopToolBar): the window needs a widget
// application, which a benchmark run before it may have made impossible.

#include "BenchNewRawVersion.h"

#include "CEHandler.h"
#include "Commander.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "TopToolBar.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kFrameMs = 16.0;

void BM_TopToolBarFollowsANewRawVersion(benchmark::State &state)
{
    benchcatalog::NewRawVersions versions;
    if (!versions.start(state, "TopToolBar"))
        return;
    auto *window = new MarletMainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        const AssetPtr<VersionAsset> hot = versions.next(state);
        if (hot.isNull())
            break;
        Commander::the()->blockSignals(true); // the tool bar's own following is what is timed
        Commander::the()->setHotness(hot);
        Commander::the()->blockSignals(false);
        state.ResumeTiming();
        window->topToolBar()->hotnessChanged(hot);
    }
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    delete window;
    state.counters["frame_ms"] = kFrameMs;
}

} // namespace

BENCHMARK(BM_TopToolBarFollowsANewRawVersion)->Unit(benchmark::kMillisecond)->Iterations(20);
