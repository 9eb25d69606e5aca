// The curves editor on the 24-megapixel corpus JPEG. A drag: each mouse move of a point, from the
// event to the curve repainted and the change's notices delivered to all 17 tool forms, beside a
// 60-Hz frame (16.7 ms); each iteration is one move, and the median and worst moves are counters.
// The histogram: a new histogram of the version at mip level 4 and 0, from its start to the bars
// shown, beside numpy.histogram of the same pixels (decoded by PIL and subsampled, untimed).

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "BenchCorpusVersion.h"

#include "Commander.h"
#include "CurvesWidget.h"
#include "HistogramAsset.h"
#include "SettingsForm.h"
#include "VersionAsset.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

const char *const kJpeg24 = "jpeg/camera/Sony_A6400_DSC00007.JPG";

benchcatalog::CopiesCatalog &catalog()
{
    static benchcatalog::CopiesCatalog *const s_catalog = new benchcatalog::CopiesCatalog;
    return *s_catalog;
}

AssetPtr<VersionAsset> jpegVersion(benchmark::State &state)
{
    return benchcatalog::corpusVersion(state, catalog, kJpeg24, QStringLiteral("curves"), "Curves");
}

void BM_CurvesDragMove(benchmark::State &state)
{
    const AssetPtr<VersionAsset> version = jpegVersion(state);
    if (version.isNull())
        return;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    std::vector<std::unique_ptr<SettingsForm>> forms;
    CurvesWidget *curves = nullptr;
    QDirIterator files(QStringLiteral(LUMORA_BENCH_TOOL_FORMS), {QStringLiteral("*.ui")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        forms.push_back(std::make_unique<SettingsForm>(files.next(), nullptr));
        if (QWidget *root = forms.back()->widget()) {
            column->addWidget(root);
            if (auto *found = root->findChild<CurvesWidget *>())
                curves = found;
        }
    }
    if (!curves) {
        state.SkipWithError("the curves form made no editor");
        return;
    }
    curves->setFixedSize(276, 276);
    window.show();
    Commander::the()->setHotness(version);
    curves->hotnessChangedAWhileAgo(version);
    QCoreApplication::processEvents();
    const auto send = [curves](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, curves->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(curves, &event);
    };
    // A point in the middle, grabbed as the drag begins.
    send(QEvent::MouseButtonPress, QPointF(138, 138));
    std::vector<double> moves;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double x = 100 + (step % 76);
        const double y = 100 + ((step * 7) % 76);
        ++step;
        send(QEvent::MouseMove, QPointF(x, y));
        QCoreApplication::sendPostedEvents();
        moves.push_back(clock.nsecsElapsed() / 1e6);
    }
    send(QEvent::MouseButtonRelease, QPointF(138, 138));
    std::sort(moves.begin(), moves.end());
    if (!moves.empty()) {
        state.counters["median_ms"] = moves[moves.size() / 2];
        state.counters["worst_ms"] = moves.back();
    }
    state.counters["frame_ms"] = 1000.0 / 60.0;
    state.counters["forms"] = double(forms.size());
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    Commander::the()->clear();
}

// range(0): the mip level.
void BM_CurvesHistogram(benchmark::State &state)
{
    const AssetPtr<VersionAsset> version = jpegVersion(state);
    if (version.isNull())
        return;
    CurvesWidget curves;
    curves.setFixedSize(276, 276);
    curves.show();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        AssetPtr<HistogramAsset> histogram(new HistogramAsset(version, curves.curvesStep(), int(state.range(0))));
        benchcatalog::waitFor(BaseAssetPtr(histogram.get()));
        curves.showHistogram(histogram->data());
        curves.repaint();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["pixels"] = histogram->data().samples();
    }
}

// The peer: numpy.histogram of the JPEG's pixels at the mip level's scale, per channel.
void BM_CurvesHistogramNumpy(benchmark::State &state)
{
    const std::string file = lumorabench::testImage(kJpeg24);
    if (file.empty()) {
        state.SkipWithError("the corpus JPEG is missing");
        return;
    }
    const QString script = QStringLiteral(
        "import sys, time, numpy, PIL.Image\n"
        "p = numpy.asarray(PIL.Image.open(sys.argv[1]).convert('RGB'))[:: 1 << int(sys.argv[2]), :: 1 << int(sys.argv[2])]\n"
        "t = time.perf_counter()\n"
        "[numpy.histogram(p[..., k], bins=256, range=(0, 256)) for k in range(3)]\n"
        "print(time.perf_counter() - t)\n");
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, QString::fromStdString(file),
                                                 QString::number(state.range(0))});
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            state.SkipWithError("python3 with NumPy and PIL is needed for the peer");
            return;
        }
        state.SetIterationTime(python.readAllStandardOutput().trimmed().toDouble());
    }
}

} // namespace

BENCHMARK(BM_CurvesDragMove)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_CurvesHistogram)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CurvesHistogramNumpy)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
