// A slider drag on one version: 100 changes of one option, each pushed as a settings change
// command (the history folds them into one step and the stack merges them into one entry), then
// undone and redone. Beside it the same 100 deltas applied with the settings asset's
// changeSettings alone, which is what a change costs without its history and undo entry. Times
// are per change.

#include "BenchCameraJpeg.h"
#include "BenchSupport.h"

#include "MUndoStack.h"
#include "SettingsChangedCmd.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kChanges = 100;

Settings *exposure(double value)
{
    auto *change = new Settings(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(-1);
    layer->setCurrentRegion(-1);
    layer->setOptions(new OptionList(true));
    layer->options()->setDouble(QStringLiteral("exposureval"), 0, value);
    change->addLayer(layer);
    return change;
}

using DragFixture = benchcatalog::CopiedCameraJpeg;

DragFixture &fixture()
{
    static DragFixture *const s_fixture = new DragFixture(QStringLiteral("drag.jpg"));
    return *s_fixture;
}

AssetPtr<SettingsAsset> settingsOf(const AssetPtr<VersionAsset> &version)
{
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    benchcatalog::waitFor(BaseAssetPtr(settings.get()));
    return settings;
}

void BM_SettingsDragPush(benchmark::State &state)
{
    DragFixture &f = fixture();
    if (f.version.isNull()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    double value = 0;
    for (auto _ : state) {
        MUndoStack stack;
        for (int n = 0; n < kChanges; ++n)
            stack.push(new SettingsChangedCmd({f.version->getID()}, exposure(value += 0.01), QStringLiteral("Exposure")));
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        stack.undo();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_SettingsDragPush)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Undoing and redoing the drag's one entry; each undo or redo counts for the 100 changes.
void BM_SettingsDragUndoRedo(benchmark::State &state)
{
    DragFixture &f = fixture();
    if (f.version.isNull()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    MUndoStack stack;
    double value = 0;
    for (int n = 0; n < kChanges; ++n)
        stack.push(new SettingsChangedCmd({f.version->getID()}, exposure(value += 0.01), QStringLiteral("Exposure")));
    for (auto _ : state) {
        stack.undo();
        stack.redo();
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SettingsDragUndoRedo)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the same deltas through changeSettings alone.
void BM_SettingsDragChangeSettingsAlone(benchmark::State &state)
{
    DragFixture &f = fixture();
    if (f.version.isNull()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    const AssetPtr<SettingsAsset> settings = settingsOf(f.version);
    double value = 0;
    for (auto _ : state) {
        for (int n = 0; n < kChanges; ++n) {
            std::unique_ptr<Settings> change(exposure(value += 0.01));
            settings->changeSettings(change.get());
        }
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_SettingsDragChangeSettingsAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
