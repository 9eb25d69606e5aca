// How long the main window's action update holds the GUI thread when the hot version is a raw
// file whose version and reader have not run yet (a DNG of the shared images, a new copy each
// time), beside one 16 ms frame of a 60 Hz display. Run it on its own
// (--benchmark_filter=SetupActions): the window needs a widget application, which a benchmark
// run before it may have made impossible.

#include "BenchNewRawVersion.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SetupActionsOnANewRawVersion(benchmark::State &state)
{
    benchcatalog::timeOnNewHotRawVersions(state, "SetupActions",
                                          [](MarletMainWindow &window, const AssetPtr<VersionAsset> &) {
                                              window.setupActions();
                                          });
}

} // namespace

BENCHMARK(BM_SetupActionsOnANewRawVersion)->Unit(benchmark::kMillisecond)->Iterations(20);
