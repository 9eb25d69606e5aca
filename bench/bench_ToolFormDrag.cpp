// A slider drag in the tools dock, event by event, with all seventeen shipped tool forms following
// the hot version: the slider's signal, the binding's settings change pushed on the command stack
// (folded into the drag's one history step and undo entry), the settings notices and the refill
// of every form. Each event is timed on its own; the counters give the median and the worst
// milliseconds per event (and the worst of the GUI thread's CPU time, which a loaded machine does
// not inflate) beside the limit of one frame at 60 Hz (16 ms). The peer is the same
// drag with no form loaded: the push and its notices alone.

#include "BenchApplication.h"
#include "BenchCatalogAssets.h"
#include "BenchSupport.h"
#include "BenchCameraJpeg.h"

#include "Commander.h"
#include "SettingsForm.h"
#include "SettingsReceiver.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEvents = 200;

// The GUI thread's own CPU time: on a loaded machine the wall clock also counts the time the
// thread waited for a core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

using DragVersion = benchcatalog::CopiedCameraJpeg;

DragVersion &dragVersion()
{
    static DragVersion *const s_version = new DragVersion(QStringLiteral("drag.jpg"));
    return *s_version;
}

// The shipped form files, beside the support images.
QStringList shippedForms()
{
    QStringList files;
    QDirIterator it(QStringLiteral(LUMORA_BENCH_SUPPORT_IMAGES "/../tools"), {QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

void drag(benchmark::State &state, bool withForms)
{
    if (!lumorabench::makeWidgetApplication(state, withForms ? "BM_ToolFormDrag/" : "BM_ToolFormDragWithoutForms"))
        return;
    DragVersion &f = dragVersion();
    if (f.version.isNull()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    std::vector<std::unique_ptr<SettingsForm>> forms;
    QSlider *slider = nullptr;
    if (withForms) {
        for (const QString &file : shippedForms())
            forms.push_back(std::make_unique<SettingsForm>(file, nullptr));
        for (const auto &form : forms)
            if (!slider)
                slider = form->findChild<QSlider *>(QStringLiteral("exposureval_slider"));
    }
    // Without forms the peer hands the same values to a receiver of its own.
    SettingsReceiver receiver;
    Commander::the()->setHotness(f.version);
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();

    // The first change of the process prepares the catalog's statements and history rows: timed
    // on its own, outside the drag's figures. The forms' own construction events go first.
    QObject lone;
    lone.setObjectName(QStringLiteral("exposureval_slider"));
    auto move = [&](int to) {
        if (slider)
            slider->setValue(to);
        else
            receiver.setOption(to, &lone);
        QCoreApplication::sendPostedEvents();
    };
    QElapsedTimer first;
    first.start();
    move(-300);
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    Commander::the()->clear();
    QCoreApplication::sendPostedEvents();

    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    milliseconds.reserve(size_t(state.max_iterations) * kEvents);
    cpuMilliseconds.reserve(size_t(state.max_iterations) * kEvents);
    int value = 0;
    for (auto _ : state) {
        for (int event = 0; event < kEvents; ++event) {
            value = (value + 7) % 400;
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = threadCpuMs();
            move(value - 200);
            milliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpuMilliseconds.push_back(threadCpuMs() - cpuBefore);
        }
        state.PauseTiming();
        Commander::the()->clear();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    QCoreApplication::sendPostedEvents();
    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(cpuMilliseconds.begin(), cpuMilliseconds.end());
    if (!milliseconds.empty()) {
        state.counters["forms"] = double(forms.size());
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["worst_ms"] = milliseconds.back();
        state.counters["worst_cpu_ms"] = cpuMilliseconds.back();
        state.counters["limit_ms"] = 16.0;
        state.counters["first_ms"] = firstMs;
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_ToolFormDrag(benchmark::State &state) { drag(state, true); }
BENCHMARK(BM_ToolFormDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ToolFormDragWithoutForms(benchmark::State &state) { drag(state, false); }
BENCHMARK(BM_ToolFormDragWithoutForms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
