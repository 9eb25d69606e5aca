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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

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

// One output of a fresh stack (its tiles made anew) per iteration, of the image given.
template <class Output, class Configure>
void runOutputOf(benchmark::State &state, const MImage &image, Configure configure)
{
    ImagePipeline pipe;
    pipe.addFilter(new DecodedImageSource(image), ImagePipeline::Last, QString());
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
        if constexpr (std::is_same_v<Output, JpegOutputAsset>)
            state.counters["KB"] = double(output->size()) / 1024.0;
    }
    setOutputCounters(state, image);
}

// One output of the 24-megapixel image per iteration.
template <class Output, class Configure>
void runOutput(benchmark::State &state, Configure configure)
{
    const OutputSource &source = outputSource();
    if (!source.image) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    runOutputOf<Output>(state, *source.image, configure);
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

// A camera JPEG decoded at 1 / denominator: the 24-megapixel picture at 4 is a browse's preview
// of it (1500 x 1000), the 5-megapixel Olympus's at 8 the most common thumbnail's size (320 x
// 240); none when the file is missing.
const MImage *reducedSource(const char *file, int denominator)
{
    static std::map<std::pair<std::string, int>, std::unique_ptr<MImage>> s_images;
    static std::mutex s_lock;
    std::lock_guard<std::mutex> lock(s_lock);
    std::unique_ptr<MImage> &image = s_images[{file, denominator}];
    if (!image) {
        const std::string path = lumorabench::testImage(file);
        if (path.empty())
            return nullptr;
        lumorabench::tileScheduler();
        image.reset(MImage::loadJpeg(MString(QString::fromStdString(path)), 16, denominator, 1, true, nullptr));
    }
    return image.get();
}

// The Huffman tables of a version's thumbnail and preview (quality 90; 4:2:0 for the thumbnail,
// 4:4:4 for the preview, whose bands are coded on the output's own thread), by argument: 0 the
// standard tables (libjpeg's one pass, the floor), 1 the preset tables, 2 tables made for the
// picture (a second pass). The KB counter is the stream's size.
void runVersionJpeg(benchmark::State &state, const char *file, int denominator, bool thumbnail)
{
    const MImage *image = reducedSource(file, denominator);
    if (!image) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
    const int tables = int(state.range(0));
    runOutputOf<JpegOutputAsset>(state, *image, [&](JpegOutputAsset &output) {
        output.setQuality(90);
        output.setSubsampleChroma(thumbnail);
        output.setBandsAside(false);
        output.setPresetTables(tables == 1);
        output.setOptimizeCoding(tables == 2);
    });
}

void BM_ThumbnailJpegTables(benchmark::State &state)
{
    runVersionJpeg(state, "jpeg/camera/Olympus_C-5050_PB180005.JPG", 8, true);
}
BENCHMARK(BM_ThumbnailJpegTables)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PreviewJpegTables(benchmark::State &state)
{
    runVersionJpeg(state, kOutputCameraJpeg, 4, false);
}
BENCHMARK(BM_PreviewJpegTables)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
