// The thumbnail view's layout pass and placement pass over a folder of 100,000 versions, in a
// 1920 x 1080 grid of 160-pixel thumbnails, beside the peer that every layout waits for anyway:
// the thumbnail filter rebuilding its output list for the same folder (the SQL sort of the
// filter table). A layout pass that costs a fraction of the rebuild adds nothing the user feels.
// Run it on its own (--benchmark_filter=ThumbView): the view needs a GUI application, which a
// benchmark run before it may have made impossible.

#include "BenchThumbFolder.h"

#include "NContainerAsset.h"
#include "ThumbFilter.h"
#include "ThumbView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QSignalBlocker>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kVersions = 100000;


benchcatalog::ThumbFolderBench *bench(benchmark::State &state)
{
    return benchcatalog::sharedThumbFolder(state, "ThumbView", kVersions);
}

void BM_ThumbView_LayoutPass(benchmark::State &state)
{
    benchcatalog::ThumbFolderBench *b = bench(state);
    if (!b)
        return;
    for (auto _ : state)
        b->view->assignPositions();
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_ThumbView_LayoutPass)->Unit(benchmark::kMillisecond);

void BM_ThumbView_PlacementPass(benchmark::State &state)
{
    benchcatalog::ThumbFolderBench *b = bench(state);
    if (!b)
        return;
    for (auto _ : state)
        b->view->placeItems(false);
    state.counters["items"] = double(b->view->items().size());
}
BENCHMARK(BM_ThumbView_PlacementPass)->Unit(benchmark::kMillisecond);

// The peer: the filter sorting the same folder's table into its output list.
void BM_ThumbView_FilterRebuildPeer(benchmark::State &state)
{
    benchcatalog::ThumbFolderBench *b = bench(state);
    if (!b)
        return;
    // Without the view's answer to the new output, which the layout figure times.
    const QSignalBlocker quiet(b->view->filter());
    for (auto _ : state)
        b->view->filter()->rebuildOutputList();
    state.SetItemsProcessed(state.iterations() * kVersions);
}
BENCHMARK(BM_ThumbView_FilterRebuildPeer)->Unit(benchmark::kMillisecond);

} // namespace
