// View tiles and view images: one 256-pixel view tile per quarter turn, nearest and bilinear,
// beside Qt's own scaling of the same area; the time from a request to betterFrameAvailable for a
// 24-megapixel JPEG, fitted to a window and at 1:1; and the longest GUI-thread stall of
// assigning, releasing and switching versions while the tiles of that JPEG run.

#include "BenchRenderedSource.h"
#include "BenchScheduler.h"
#include "BenchSupport.h"

#include "IoAsset.h"
#include "ImagePipeline.h"
#include "JpegRenderer.h"
#include "JpegSrcFilter.h"
#include "MImage.h"
#include "Pipes.h"
#include "TileStack.h"
#include "ViewFrame.h"
#include "ViewImage.h"
#include "ViewTileList.h"
#include "ViewTileSampler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// --- one view tile ----------------------------------------------------------------------------

// An 8 x 8 grid of 256-pixel planar 16-bit tiles with a pad of 4.
class GridSource : public ViewTileSampler::Source
{
public:
    GridSource()
    {
        for (int i = 0; i < 64; ++i) {
            auto image = std::make_unique<MImage>(1, 256, 256, 3, 2, true, 4);
            for (std::ptrdiff_t k = 0; k < image->totalBytes() / 2; ++k)
                image->data16()[k] = uint16_t(k * 2654435761u >> 16);
            m_tiles.push_back(std::move(image));
        }
    }
    ViewTileSampler::Access acquire(int column, int row, const MImage **image) override
    {
        *image = m_tiles[size_t(row * 8 + column)].get();
        return ViewTileSampler::Ready;
    }
    void release() override {}

private:
    std::vector<std::unique_ptr<MImage>> m_tiles;
};

void BM_ViewTile(benchmark::State &state)
{
    const int orientation = int(state.range(0));
    const bool bilinear = state.range(1) != 0;
    static GridSource *const source = new GridSource;
    const QSize full(2048, 2048);
    // 1:1 samples nearest, half size bilinear, and 0.96 of the size bilinear too: a fit view's
    // zoom just below a mip level's, one source row a line.
    const QSize output = state.range(1) == 2 ? QSize(1966, 1966) : bilinear ? QSize(1024, 1024) : full;
    ViewTileSampler::Geometry geometry;
    geometry.sourceSize = full;
    geometry.stackTile = QSize(256, 256);
    geometry.association = ViewTileList::associationFor(output, full, orientation);
    geometry.position = QPoint(256, 256);
    const ViewTileSampler sampler(geometry);
    QImage image(256, 256, QImage::Format_RGB32);
    for (auto _ : state) {
        sampler.sample(*source, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(sampler.isBilinear() ? "bilinear" : "nearest");
}
BENCHMARK(BM_ViewTile)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The peer: Qt scaling the same source area (512 square to 256 for bilinear, 256 to 256 nearest)
// of an 8-bit image, which skips the 16-bit tiles and the turn.
void BM_ViewTileQtPeer(benchmark::State &state)
{
    const bool smooth = state.range(0) != 0;
    QImage source(512, 512, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    for (auto _ : state) {
        const QImage scaled = smooth ? source.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     : source.copy(0, 0, 256, 256);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    state.SetLabel(smooth ? "QImage::scaled smooth 512->256" : "QImage::copy 256");
}
BENCHMARK(BM_ViewTileQtPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- view images over a 24-megapixel JPEG -----------------------------------------------------

struct ViewSetup {
    ViewSetup()
    {
        // The view image hears of its frames through the asset hub, behind the shared monitor.
        lumorabench::tileScheduler();
        QFile file(QString::fromStdString(lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG")));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        pipe.addFilter(new lumorabench::FileSizedSource<JpegSrcFilter>(QSize(6000, 4000)), ImagePipeline::Last, QString());
        pipe.addFilter(PipeFilterMakers::make(QStringLiteral("Mip"), false), ImagePipeline::Last, QString());
        pipe.numberSteps();
    }
    // A new stack, so every run decodes afresh.
    AssetPtr<TileStack> stack(int mip)
    {
        AssetPtr<TileStack> made(new TileStack(pipe, nullptr, BaseAssetPtr(), mip, false));
        AssetPtr<IoDataAsset> data(new lumorabench::FileBytesAsset(bytes, Asset::s_allocator));
        made->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(new JpegRenderer(made, 0, data)));
        return made;
    }

    QByteArray bytes;
    ImagePipeline pipe;
};

ViewSetup &viewSetup()
{
    static ViewSetup *const s_setup = new ViewSetup;
    return *s_setup;
}

// Runs the event loop until the signal comes or a minute passes; false then.
template <class Signal>
bool waitForSignal(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal signal)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

void deleteImage(ViewImage *image)
{
    // Deleted through deleteLater, which a running event loop carries out.
    QPointer<ViewImage> watched(image);
    image->delayedDelete();
    if (!waitForSignal(image, &QObject::destroyed) && !watched.isNull())
        qWarning("the view image was not deleted within a minute");
}

// From a request to betterFrameAvailable, for a fresh stack of the JPEG (every run decodes anew)
// shown through a view image: the whole 6000 x 4000 image fitted to a 1920 x 1080 window (the
// 3000 x 2000 mip-1 stack at 0.54, which a version shows at zoom 0.27), and a 1920 x 1080 window
// at 1:1 in the middle of the mip-0 stack.
void BM_ViewFirstFrame(benchmark::State &state)
{
    ViewSetup &setup = viewSetup();
    if (setup.bytes.isEmpty()) {
        state.SkipWithError("the 24-megapixel corpus JPEG is missing");
        return;
    }
    const bool fit = state.range(0) == 0;
    const int mip = fit ? 1 : 0;
    const double zoom = fit ? 1080.0 / 2000.0 : 1.0;
    const QRect rect = fit ? QRect(0, 0, 1620, 1080) : QRect(2040, 1460, 1920, 1080);
    for (auto _ : state) {
        auto *image = new ViewImage;
        image->setAltImage(setup.stack(mip));
        QElapsedTimer timer;
        timer.start();
        QTimer::singleShot(0, image, [image, rect, zoom] { image->prepareFrame(rect, zoom, false); });
        const bool signalled = waitForSignal(image, &ViewImage::betterFrameAvailable);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        deleteImage(image);
        if (!signalled) {
            state.SkipWithError("no betterFrameAvailable within a minute");
            return;
        }
    }
    state.SetLabel(fit ? "fit 1620x1080 from mip 1" : "1:1 1920x1080 from mip 0");
}
BENCHMARK(BM_ViewFirstFrame)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Pans across the 1:1 view while its tiles compute, with a version switch every 20 pans: the
// longest GUI-thread time of one assignFrame (which releases the slot it takes) and of setVersion.
void BM_ViewGuiStalls(benchmark::State &state)
{
    ViewSetup &setup = viewSetup();
    if (setup.bytes.isEmpty()) {
        state.SkipWithError("the 24-megapixel corpus JPEG is missing");
        return;
    }
    double longestAssign = 0, longestSwitch = 0;
    for (auto _ : state) {
        auto *image = new ViewImage;
        image->setAltImage(setup.stack(0));
        image->setCost(1000);
        for (int pan = 0; pan < 100; ++pan) {
            const QRect rect(200 + pan * 37, 300 + pan * 23, 1920, 1080);
            QElapsedTimer timer;
            timer.start();
            image->prepareFrame(rect, 1.0, false);
            longestAssign = std::max(longestAssign, timer.nsecsElapsed() / 1e6);
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
            if (pan % 20 == 19) {
                timer.restart();
                image->setVersion(AssetPtr<VersionAsset>());
                longestSwitch = std::max(longestSwitch, timer.nsecsElapsed() / 1e6);
            }
        }
        deleteImage(image);
    }
    state.counters["longest_assign_ms"] = longestAssign;
    state.counters["longest_setVersion_ms"] = longestSwitch;
}
BENCHMARK(BM_ViewGuiStalls)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
