// The slideshow's step from one slide to the next, in a 1280 x 800 view: from the step to the new
// slide painted (the paint waits for its whole frame), forwards with the next slide already
// prepared at display size (its head start), beside backwards, which loads and develops
// the slide it goes to from nothing prepared. Four 6 to 24-megapixel corpus JPEGs in a ring; each
// iteration is one step, its time the manual time. The target for a forward step is 100 ms.

#include "BenchApplication.h"
#include "BenchCorpusVersion.h"
#include "BenchSupport.h"

#include "CBasicImageView.h"
#include "CSlideshowController.h"
#include "VersionAsset.h"
#include "ViewImage.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const char *const kFiles[] = {"jpeg/camera/Sony_A6400_DSC00007.JPG", "jpeg/camera/Canon_EOS_RP__MG_0635.JPG",
                              "jpeg/camera/Nikon_D90_DSC_0011.JPG", "jpeg/camera/Apple_iPhone_13_Pro_IMG_8568.JPG"};

benchcatalog::CopiesCatalog &catalog()
{
    static benchcatalog::CopiesCatalog *const s_catalog = new benchcatalog::CopiesCatalog;
    return *s_catalog;
}

void step(benchmark::State &state, bool forward)
{
    QList<AssetPtr<VersionAsset>> versions;
    for (const char *file : kFiles) {
        const AssetPtr<VersionAsset> version =
                benchcatalog::corpusVersion(state, catalog, file, QStringLiteral("slide"), "Slideshow");
        if (version.isNull())
            return;
        versions << version;
    }
    CSlideshowController show;
    std::unique_ptr<CBasicImageView> view(show.createImageView(nullptr));
    view->resize(1280, 800);
    view->show();
    QCoreApplication::processEvents();
    show.setVersionList(versions);
    std::vector<double> times;
    for (auto _ : state) {
        // Untimed: the slide on show painted, and the next one's frame complete, as after a slide
        // time of watching.
        view->repaint();
        const CSlideshowImgData &next = show.slotB();
        next.viewImage()->blockOnFrame(show.scaledImageRect(next), show.zoom(next), false);
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        forward ? show.nextImage() : show.prevImage();
        view->repaint();
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000.0);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
        state.counters["target_ms"] = 100;
    }
    view.reset();
    QCoreApplication::processEvents();
}

void BM_SlideshowForwardStep(benchmark::State &state)
{
    step(state, true);
}

void BM_SlideshowBackwardStep(benchmark::State &state)
{
    step(state, false);
}

BENCHMARK(BM_SlideshowForwardStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_SlideshowBackwardStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace
