// How long the main window's action update holds the GUI thread when the hot version is a raw
// file whose version and reader have not run yet (a DNG of the shared images, a new copy each
// time), beside one 16 ms frame of a 60 Hz display. Run it on its own
// (--benchmark_filter=SetupActions): the window needs a widget application, which a benchmark
// run before it may have made impossible.

#include "BenchNewRawVersion.h"

#include "CEHandler.h"
#include "Commander.h"
#include "Globals.h"
#include "MarletMainWindow.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kFrameMs = 16.0;

void BM_SetupActionsOnANewRawVersion(benchmark::State &state)
{
    benchcatalog::NewRawVersions versions;
    if (!versions.start(state, "SetupActions"))
        return;
    auto *window = new MarletMainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        const AssetPtr<VersionAsset> hot = versions.next(state);
        if (hot.isNull())
            break;
        Commander::the()->blockSignals(true); // the window's own update is what is timed
        Commander::the()->setHotness(hot);
        Commander::the()->blockSignals(false);
        state.ResumeTiming();
        window->setupActions();
    }
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    delete window;
    state.counters["frame_ms"] = kFrameMs;
}

} // namespace

BENCHMARK(BM_SetupActionsOnANewRawVersion)->Unit(benchmark::kMillisecond)->Iterations(20);
