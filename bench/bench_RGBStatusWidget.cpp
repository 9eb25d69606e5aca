// The pixel read-out on the 24-megapixel corpus JPEG (Sony A6400). A hover: from the command
// stack's hover signal to the read-out's labels, its swatch and the histogram's marker updated,
// over a tile already computed, beside the 8 ms between the moves of a 125-Hz mouse and beside
// Little CMS converting one 16-bit pixel (cmsDoTransform), the floor of the swatch's colour
// management. A pan: the tiles of a strip of the image computed afresh (after a settings change
// of the stack), with and without the read-out following a pointer across them, which asks for
// the tile under it; each iteration is one pan and its wall time the figure.

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "BenchCorpusVersion.h"

#include "AssetHub.h"
#include "AssetRequestor.h"
#include "CRGBStatusWidget.h"
#include "ColorStatusWidget.h"
#include "Commander.h"
#include "Globals.h"
#include "HistogramWidget.h"
#include "MarletMainWindow.h"
#include "StackTile.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QCoreApplication>
#include <QThread>

#include <lcms2.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Serves the GUI thread's events for about the time given.
void serveFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, milliseconds);
        if (clock.elapsed() < milliseconds)
            QThread::msleep(1);
    } while (clock.elapsed() < milliseconds);
}

const char *const kReadoutJpeg = "jpeg/camera/Sony_A6400_DSC00007.JPG";

benchcatalog::CopiesCatalog &readoutCatalog()
{
    static benchcatalog::CopiesCatalog *const s_catalog = new benchcatalog::CopiesCatalog;
    return *s_catalog;
}

AssetPtr<VersionAsset> readoutVersion(benchmark::State &state, const QString &copy)
{
    const AssetPtr<VersionAsset> version =
            benchcatalog::corpusVersion(state, readoutCatalog, kReadoutJpeg, copy, "Readout");
    // Completion notices reach requestors through the hub, which the program makes at start-up.
    if (!version.isNull())
        AssetHub::instance();
    return version;
}

// Waits, serving the GUI thread, until the read-out's first label shows a number.
bool readoutShows(const CRGBStatusWidget &readout, int milliseconds)
{
    const auto *red = readout.findChild<QLabel *>(QStringLiteral("label_RVal"));
    QElapsedTimer clock;
    clock.start();
    while (red && red->text() == QLatin1String("---") && clock.elapsed() < milliseconds)
        serveFor(5);
    return red && red->text() != QLatin1String("---");
}

bool readoutBound(const CRGBStatusWidget &readout, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (readout.tileStack().isNull() && clock.elapsed() < milliseconds)
        serveFor(5);
    return !readout.tileStack().isNull();
}

void BM_ReadoutHover(benchmark::State &state)
{
    const AssetPtr<VersionAsset> version = readoutVersion(state, QStringLiteral("hover"));
    if (version.isNull())
        return;
    MarletMainWindow window;
    globals->setMainWindow(&window);
    auto *panel = new ColorStatusWidget(&window, &window);
    window.setColorStatus(panel);
    HistogramWidget histogram;
    histogram.setFixedSize(256, 100);
    auto *line = new QFrame(&histogram);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(0, 0, 1, 100);
    histogram.show();
    CRGBStatusWidget *readout = panel->rgbStatus();
    panel->show();
    readout->hotnessChangedAWhileAgo(version);
    if (!readoutBound(*readout, 120000)) {
        state.SkipWithError("the read-out never bound the stack");
        return;
    }
    // The tile at the centre, computed once; the hovers then stay inside it.
    const QSize size = readout->tileStack()->size();
    const QPoint centre(size.width() / 2, size.height() / 2);
    emit Commander::the()->versionHover(version->id(), QPointF(centre));
    if (!readoutShows(*readout, 120000)) {
        state.SkipWithError("the tile under the pointer never completed");
        return;
    }
    std::vector<double> hovers;
    int step = 0;
    for (auto _ : state) {
        const QPointF at(centre.x() + (step % 97), centre.y() + ((step * 13) % 89));
        ++step;
        QElapsedTimer clock;
        clock.start();
        emit Commander::the()->versionHover(version->id(), at);
        hovers.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(hovers.begin(), hovers.end());
    if (!hovers.empty()) {
        state.counters["median_ms"] = hovers[hovers.size() / 2];
        state.counters["worst_ms"] = hovers.back();
    }
    state.counters["mouse_125Hz_ms"] = 8.0;
    state.counters["marker_x"] = line->x();
    readout->hotnessChanged(AssetPtr<VersionAsset>());
    globals->setMainWindow(nullptr);
}

// The floor: Little CMS converting one planar 16-bit pixel sRGB to sRGB, perceptual.
void BM_ReadoutCmsDoTransformPixel(benchmark::State &state)
{
    cmsHPROFILE in = cmsCreate_sRGBProfile();
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_16_PLANAR, out, TYPE_RGB_16_PLANAR, INTENT_PERCEPTUAL, 0);
    uint16_t pixel[3] = {12000, 30000, 50000};
    for (auto _ : state) {
        cmsDoTransform(transform, pixel, pixel, 1);
        benchmark::DoNotOptimize(pixel);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}

// Holds the pan's tiles as the viewer's tiles do, at the viewer's priority.
class PanRequestor : public AssetRequestor
{
public:
    PanRequestor() { setBasePriority(200000); }
};

// range(0): 1 with the read-out following the pointer across the strip, 0 without.
void BM_ReadoutPanTiles(benchmark::State &state)
{
    const AssetPtr<VersionAsset> version = readoutVersion(state, QStringLiteral("pan"));
    if (version.isNull())
        return;
    const bool withReadout = state.range(0) == 1;
    CRGBStatusWidget readout;
    readout.show();
    readout.hotnessChangedAWhileAgo(version);
    if (!readoutBound(readout, 120000)) {
        state.SkipWithError("the read-out never bound the stack");
        return;
    }
    const AssetPtr<TileStack> stack = readout.tileStack();
    const QSize size = stack->size();
    // A strip through the middle of the image, as a pan across it shows.
    const QRect strip(0, size.height() / 2 - 256, size.width(), 512);
    for (auto _ : state) {
        stack->versionSettingsChanged(0);
        const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(strip, -1);
        PanRequestor requestor;
        QElapsedTimer clock;
        clock.start();
        for (const AssetPtr<StackTile> &tile : tiles) {
            requestor.addAsset(BaseAssetPtr(tile.get()), 0);
            requestor.startAsset(BaseAssetPtr(tile.get()));
        }
        // Tiles report their completion on their wait lists; the pan looks at them as it serves
        // the GUI thread.
        const auto allValid = [&tiles] {
            return std::all_of(tiles.begin(), tiles.end(), [](const AssetPtr<StackTile> &tile) { return tile->valid(); });
        };
        int x = 0;
        while (!allValid() && clock.elapsed() < 120000) {
            if (withReadout && x < size.width()) {
                emit Commander::the()->versionHover(version->id(), QPointF(x, size.height() / 2));
                x += 40;
            }
            serveFor(8);
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["tiles"] = double(tiles.size());
        state.counters["computed"] = double(std::count_if(tiles.begin(), tiles.end(), [](const AssetPtr<StackTile> &tile) { return tile->valid(); }));
        for (const AssetPtr<StackTile> &tile : tiles)
            requestor.removeAsset(BaseAssetPtr(tile.get()));
    }
    readout.hotnessChanged(AssetPtr<VersionAsset>());
}

} // namespace

BENCHMARK(BM_ReadoutHover)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_ReadoutCmsDoTransformPixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadoutPanTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
