// The output assets on a 24-megapixel image (6000 x 4000, the camera JPEG's pixels as 16-bit
// planar tiles of 256 pixels): JPEG encoding in memory at quality 90 with 1 x 1 sampling beside
// cjpeg at the same settings on a PPM of the same 8-bit pixels (its output thrown away), and
// 16-bit TIFF writing to a file in /dev/shm beside tiffcp copying an uncompressed 16-bit TIFF of
// the same pixels there. The assets' figures include what the tools do not do: making the tiles
// (a copy from the decoded image), turning them into lines, and for the TIFF moving the file
// into place.
#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "ImagePipeline.h"
#include "JpegOutputAsset.h"
#include "MImage.h"
#include "StandInFilter.h"
#include "TiffOutputAsset.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kOutputCameraJpeg[] = "jpeg/camera/Sony_A6400_DSC00007.JPG";

// The camera JPEG decoded once into a 16-bit planar image, and the peers' input files.
struct OutputSource {
    std::unique_ptr<MImage> image;
    std::string ppm;
    std::string tiff16;
};

const OutputSource &outputSource()
{
    static const OutputSource s_source = [] {
        OutputSource made;
        const std::string path = lumorabench::testImage(kOutputCameraJpeg);
        if (path.empty())
            return made;
        lumorabench::tileScheduler();
        made.image.reset(MImage::loadJpeg(MString(QString::fromStdString(path)), 16, 0, 1, true, nullptr));
        if (!made.image)
            return made;
        const MImage &image = *made.image;
        made.ppm = "/dev/shm/lumora-bench-output.ppm";
        QFile ppm(QString::fromStdString(made.ppm));
        ppm.open(QIODevice::WriteOnly);
        ppm.write(QStringLiteral("P6\n%1 %2\n255\n").arg(image.width()).arg(image.height()).toLatin1());
        QByteArray line(image.width() * 3, Qt::Uninitialized);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    line[x * 3 + c] = char(image.scanLine16(y)[c * image.planeWords() + x] >> 8);
            ppm.write(line);
        }
        made.tiff16 = "/dev/shm/lumora-bench-output-16.tif";
        image.saveTiff(QString::fromStdString(made.tiff16));
        return made;
    }();
    return s_source;
}

// A source step that copies its tile from the decoded image.
class DecodedImageSource : public StandInFilter
{
public:
    explicit DecodedImageSource(const MImage &image) : StandInFilter(QStringLiteral("Decoded"), answers(image)), m_image(image)
    {
    }
    void run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const override
    {
        const QSize size = pipe.tileSize();
        MImage out(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
        const QSize active = tile.activeSize();
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < active.height(); ++y)
                std::memcpy(out.scanLine16(y) + c * out.planeWords(),
                            m_image.scanLine16(tile.y() + y) + c * m_image.planeWords() + tile.x(),
                            std::size_t(active.width()) * 2);
        tile.setImage(&out, false);
    }

private:
    static Answers answers(const MImage &image)
    {
        Answers a;
        a.needsToRun = true;
        a.pixelSource = true;
        const QSize size(image.width(), image.height());
        a.size = [size](const QSize &) { return size; };
        return a;
    }
    const MImage &m_image;
};

void setOutputCounters(benchmark::State &state, const MImage &image)
{
    state.counters["MP/s"] = benchmark::Counter(double(image.width()) * image.height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// One output of a fresh stack (its tiles made anew) per iteration.
template <class Output, class Configure>
void runOutput(benchmark::State &state, Configure configure)
{
    const OutputSource &source = outputSource();
    if (!source.image) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    ImagePipeline pipe;
    pipe.addFilter(new DecodedImageSource(*source.image), ImagePipeline::Last, QString());
    pipe.numberSteps();
    for (auto _ : state) {
        AssetPtr<TileStack> stack(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false));
        AssetPtr<Output> output(new Output(BaseAssetPtr()));
        output->setImage(stack);
        configure(*output.get());
        AutoUser user;
        if (output->waitBlock(user) != 0) {
            state.SkipWithError("the output failed");
            return;
        }
        benchmark::DoNotOptimize(output->size());
    }
    setOutputCounters(state, *source.image);
}

void BM_JpegOutput24MP(benchmark::State &state)
{
    runOutput<JpegOutputAsset>(state, [](JpegOutputAsset &output) { output.setQuality(90); });
}
BENCHMARK(BM_JpegOutput24MP)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerCjpeg24MP(benchmark::State &state)
{
    const OutputSource &source = outputSource();
    if (!source.image) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    for (auto _ : state)
        if (!lumorabench::runQuietly({"cjpeg", "-quality", "90", "-sample", "1x1", "-outfile", "/dev/null", source.ppm})) {
            state.SkipWithError("cjpeg failed");
            return;
        }
    setOutputCounters(state, *source.image);
}
BENCHMARK(BM_PeerCjpeg24MP)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TiffOutput16Bit24MP(benchmark::State &state)
{
    const QString path = QStringLiteral("/dev/shm/lumora-bench-output-written.tif");
    runOutput<TiffOutputAsset>(state, [&](TiffOutputAsset &output) {
        output.set16Bit(true);
        output.setFilename(MString(path));
        output.setOverwrite(true);
    });
    QFile::remove(path);
}
BENCHMARK(BM_TiffOutput16Bit24MP)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerTiffcp16Bit24MP(benchmark::State &state)
{
    const OutputSource &source = outputSource();
    if (!source.image) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    const std::string copy = "/dev/shm/lumora-bench-output-tiffcp.tif";
    for (auto _ : state)
        if (!lumorabench::runQuietly({"tiffcp", "-c", "none", source.tiff16, copy})) {
            state.SkipWithError("tiffcp failed");
            return;
        }
    std::remove(copy.c_str());
    setOutputCounters(state, *source.image);
}
BENCHMARK(BM_PeerTiffcp16Bit24MP)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
