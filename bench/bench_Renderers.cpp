// The rendered-file sources: a 24-megapixel camera JPEG (6000 x 4000) decoded by the JPEG
// renderer into every tile of its "JpegSrc" step (whole, and at 1/4 and 1/8 in libjpeg's DCT), and uncompressed 8- and 16-bit TIFFs of the
// same pixels decoded by the TIFF renderer into every tile of its "TiffSrc" step, through the
// scheduler on 256-pixel tiles. Beside them the command-line tools on the same files: djpeg
// decoding to /dev/null, tiffcp copying to /dev/null. The renderer's figure includes what the
// tools do not do: the mirrored pads, the tiles' images and the tile runs. tiffcp writes its copy
// to a file in /dev/shm, since libtiff cannot write to /dev/null.

#include "AnonAllocator.h"
#include "BenchRenderedSource.h"
#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "ImagePipeline.h"
#include "IoAsset.h"
#include "JpegRenderer.h"
#include "JpegSrcFilter.h"
#include "MImage.h"
#include "TMRequestor.h"
#include "TiffRenderer.h"
#include "TiffSrcFilter.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

const char kCameraJpeg[] = "jpeg/camera/Sony_A6400_DSC00007.JPG";

// The TIFF renderer on a named file instead of a master's.
class NamedFileTiffRenderer : public TiffRenderer
{
public:
    NamedFileTiffRenderer(const AssetPtr<TileStack> &stack, QString path) : TiffRenderer(stack), m_path(std::move(path))
    {
    }

protected:
    int locateFile(QString &path) override
    {
        path = m_path;
        return 0;
    }
    void fileExistsHint(bool) override {}

private:
    QString m_path;
};

Allocator &bytesAllocator()
{
    static auto *const s_allocator = new AnonAllocator(nullptr, 1000, true, QStringLiteral("BenchBytes"));
    return *s_allocator;
}

// The camera JPEG and the TIFFs made from its pixels, written once into the build folder.
struct Files {
    QString jpeg;
    QString tiff8;
    QString tiff16;
    QSize size;
};

const Files &files()
{
    static const Files s_files = [] {
        Files made;
        made.jpeg = QString::fromStdString(lumorabench::testImage(kCameraJpeg));
        if (made.jpeg.isEmpty())
            return made;
        lumorabench::tileScheduler();
        for (const int bits : {8, 16}) {
            std::unique_ptr<MImage> image(MImage::loadJpeg(MString(made.jpeg), bits, 0, 1, false, nullptr));
            if (!image)
                return Files();
            made.size = QSize(image->width(), image->height());
            const QString path = QStringLiteral(LUMORA_BENCH_DATA_DIR "/renderer-%1.tif").arg(bits);
            if (!QFile::exists(path))
                image->saveTiff(path);
            (bits == 8 ? made.tiff8 : made.tiff16) = path;
        }
        return made;
    }();
    return s_files;
}

// A stack of the source step alone, at the file's size, with its renderer made by `attach`.
template <class Source>
struct RenderStack {
    template <class Attach>
    RenderStack(QSize size, Attach attach)
    {
        pipe.addFilter(new lumorabench::FileSizedSource<Source>(size), ImagePipeline::Last, QString());
        pipe.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false));
        attach(stack);
        const QSize tile = stack->pipeSettings().tileSize();
        for (int row = 0; row * tile.height() < size.height(); ++row)
            for (int column = 0; column * tile.width() < size.width(); ++column)
                tiles.push_back(stack->tileAt(column, row, -1));
        // Urgent enough that the renderer keeps decoding row after row.
        requestor.setBasePriority(10000);
        for (const AssetPtr<StackTile> &t : tiles)
            requestor.addTask(t.get(), 0);
    }
    ~RenderStack()
    {
        for (const AssetPtr<StackTile> &t : tiles)
            requestor.removeTask(t.get(), true);
    }

    // Asks for every tile and waits until all are valid and none runs any more; false when one
    // failed. Woken by each tile that completes and checked then, or after a while: a tile the
    // renderer filled with its row before it was asked for does not run at all.
    bool renderAll()
    {
        // A tile is told complete just before its task lets go; one still active would not be
        // started again.
        for (const AssetPtr<StackTile> &tile : tiles)
            while (tile->isActive())
                std::this_thread::yield();
        stack->versionSettingsChanged(0);
        for (const AssetPtr<StackTile> &tile : tiles)
            tile->waitRedispatch()->lock()->unlock();
        std::size_t done = 0;
        for (;;) {
            for (; done < tiles.size(); ++done) {
                StackTile &tile = *tiles[done].get();
                if (tile.isActive() || !tile.waitList()->isComplete())
                    break;
                if (!tile.valid()) {
                    if (tile.waitList()->error() != 0)
                        return false;
                    break;
                }
            }
            if (done == tiles.size())
                return true;
            lumorabench::tileScheduler().waitForAnother(std::chrono::milliseconds(2));
        }
    }

    ImagePipeline pipe;
    AssetPtr<TileStack> stack;
    std::vector<AssetPtr<StackTile>> tiles;
    TMRequestor requestor;
};

void setPixelCounters(benchmark::State &state, QSize size)
{
    state.counters["MP/s"] = benchmark::Counter(double(size.width()) * size.height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The stack is rendered once before timing, so its tiles have their images, as a stack rendered
// again after a change has; every iteration makes all tiles stale and decodes the file again.
template <class Source>
void renderEveryIteration(benchmark::State &state, RenderStack<Source> &render)
{
    if (!render.renderAll()) {
        state.SkipWithError("a tile failed");
        return;
    }
    for (auto _ : state)
        if (!render.renderAll()) {
            state.SkipWithError("a tile failed");
            return;
        }
}

void BM_JpegRendererAllTiles(benchmark::State &state)
{
    const Files &f = files();
    if (f.jpeg.isEmpty()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    QFile file(f.jpeg);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // At 1 / scale in libjpeg's DCT, as a preview standing in for a view is decoded.
    const int scale = int(state.range(0));
    const QSize size((f.size.width() + scale - 1) / scale, (f.size.height() + scale - 1) / scale);
    RenderStack<JpegSrcFilter> render(size, [&](const AssetPtr<TileStack> &stack) {
        AssetPtr<IoDataAsset> data(new lumorabench::FileBytesAsset(bytes, &bytesAllocator()));
        stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(new JpegRenderer(stack, 0, data, scale)));
    });
    renderEveryIteration(state, render);
    setPixelCounters(state, size);
}
BENCHMARK(BM_JpegRendererAllTiles)->ArgName("scale")->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TiffRendererAllTiles(benchmark::State &state)
{
    const Files &f = files();
    const QString path = state.range(0) == 8 ? f.tiff8 : f.tiff16;
    if (path.isEmpty()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    RenderStack<TiffSrcFilter> render(f.size, [&](const AssetPtr<TileStack> &stack) {
        stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(new NamedFileTiffRenderer(stack, path)));
    });
    renderEveryIteration(state, render);
    setPixelCounters(state, f.size);
}
BENCHMARK(BM_TiffRendererAllTiles)->ArgName("bits")->Arg(8)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peers: the same files through the tools, their output thrown away.
void BM_PeerDjpeg(benchmark::State &state)
{
    const Files &f = files();
    if (f.jpeg.isEmpty()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    for (auto _ : state)
        if (!lumorabench::runQuietly({"djpeg", "-outfile", "/dev/null", f.jpeg.toStdString()})) {
            state.SkipWithError("djpeg failed");
            return;
        }
    setPixelCounters(state, f.size);
}
BENCHMARK(BM_PeerDjpeg)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerTiffcp(benchmark::State &state)
{
    const Files &f = files();
    const QString path = state.range(0) == 8 ? f.tiff8 : f.tiff16;
    if (path.isEmpty()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    // libtiff cannot write its directory to /dev/null (it reads back what it wrote), so the copy
    // goes to a file in memory.
    const std::string copy = "/dev/shm/lumora-bench-tiffcp.tif";
    for (auto _ : state)
        if (!lumorabench::runQuietly({"tiffcp", path.toStdString(), copy})) {
            state.SkipWithError("tiffcp failed");
            break;
        }
    std::remove(copy.c_str());
    setPixelCounters(state, f.size);
}
BENCHMARK(BM_PeerTiffcp)->ArgName("bits")->Arg(8)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
