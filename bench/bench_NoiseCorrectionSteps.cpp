#include "ClaravixFilter.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "NoiseEngineLibrary.h"
#include "QuietrixFilter.h"
#include "StandInFilter.h"
#include "TileProcessingRect.h"
#include "TileSize.h"
#include "TileStack.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

// What the noise and correction steps add around their libraries, per tile of 256 and 512 pixels
// with the pipeline's padding of 4, beside the libraries' own time on the same tile: the
// correction step's planar copy, interleaving and copy back (the pass itself is
// BM_CorrectionPass in bench_Claravix.cpp), and the noise step's row callbacks over the region
// around a tile (a tile plus 20 pixels on every side, read from nine tiles and written into one)
// beside the built noise library's denoise of that region. Items count the tile's pixels; one
// thread, so items per second are pixels per second per core.
namespace {

constexpr int kStepPad = 4;

std::unique_ptr<MImage> noisyTile(int size, unsigned seed)
{
    auto image = std::make_unique<MImage>(1, size, size, 3, 2, true, kStepPad);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 900.0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x)
                image->data16()[c * image->planeWords() + std::ptrdiff_t(y) * image->rowWords() + x] =
                    uint16_t(std::clamp(20000.0 + 80.0 * x + 40.0 * y + 3000.0 * c + noise(random), 0.0, 65535.0));
    return image;
}

// The correction step's copies: tile into planes, planes into the interleaved blob, planes back.
void BM_ClaravixStepCopies(benchmark::State &state)
{
    const int size = int(state.range(0));
    const std::unique_ptr<MImage> tile = noisyTile(size, 1);
    MImage back(1, size, size, 3, 2, true, kStepPad);
    for (auto _ : state) {
        ClaravixImageTransfer transfer{};
        ClaravixFilter::copyToCvxImage(&transfer, tile.get(), QSize(size, size), kStepPad);
        CLARAVIXIMAGEBLOB *blob = AllocImageBlob(&transfer);
        benchmark::DoNotOptimize(blob);
        FreeImageBlob(blob);
        ClaravixFilter::copyFromCvxImage(&transfer, &back);
        ClaravixFilter::freePlanes(&transfer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}
BENCHMARK(BM_ClaravixStepCopies)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

// Nine tiles of a stand-in stack around the middle one, the region the noise step hands the
// engine for it, and a destination of the tile's format.
struct NoiseRegion {
    explicit NoiseRegion(int size) : sizeScope(size)
    {
        pipe.addFilter(new StandInFilter(QStringLiteral("Source"), sourceAnswers(size)), ImagePipeline::Last, QString());
        pipe.numberSteps();
        stack = AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false));
        QList<AssetPtr<StackTile>> around;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                AssetPtr<StackTile> tile = stack->tileAt(col, row, -1);
                tile->setImage(noisyTile(size, unsigned(col + 3 * row)).release(), true);
                around << tile;
            }
        processing = std::make_unique<TileProcessingRect>(around, QSize(size, size), kStepPad);
        destination = std::make_unique<MImage>(1, size, size, 3, 2, true, kStepPad);
        const int margin = kStepPad + 16;
        data.processingRect = processing.get();
        data.destination = destination.get();
        data.sourceROI = QRect(size - margin, size - margin, size + 2 * margin, size + 2 * margin);
        data.tileRect = QRect(size, size, size, size);
        data.padSize = kStepPad;
    }
    static StandInFilter::Answers sourceAnswers(int size)
    {
        StandInFilter::Answers answers;
        answers.needsToRun = answers.pixelSource = true;
        answers.size = [size](const QSize &) { return QSize(3 * size, 3 * size); };
        return answers;
    }
    struct TileSizeScope {
        explicit TileSizeScope(int size) : width(TileSize::width()), height(TileSize::height()), pad(TileSize::pad())
        {
            TileSize::setSize(unsigned(size), unsigned(size), kStepPad);
        }
        ~TileSizeScope() { TileSize::setSize(width, height, pad); }
        unsigned width, height, pad;
    } sizeScope;
    ImagePipeline pipe;
    AssetPtr<TileStack> stack;
    std::unique_ptr<TileProcessingRect> processing;
    std::unique_ptr<MImage> destination;
    QZCallerData_tag data;
};

// Every row of the region read through the tiled callback and written back, as a denoise does
// once for each.
void BM_QuietrixStepRows(benchmark::State &state)
{
    NoiseRegion region(int(state.range(0)));
    const QRect roi = region.data.sourceROI;
    std::vector<_QxPixel> row(size_t(roi.width()));
    for (auto _ : state) {
        for (int y = 0; y < roi.height(); ++y) {
            QuietrixFilter::readTiledScanline(&region.data, y, 0, roi.width() - 1, row.data());
            QuietrixFilter::writeTiledScanline(&region.data, y, 0, roi.width() - 1, row.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * state.range(0));
}
BENCHMARK(BM_QuietrixStepRows)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

// The peer: the built library denoising the same region (turbo, the step's default settings)
// from memory, through one context.
struct RegionImage {
    int width = 0;
    std::vector<_QxPixel> in, out;
    static void read(void *self, int y, int left, int right, _QxPixel *pixels)
    {
        auto *image = static_cast<RegionImage *>(self);
        std::copy_n(&image->in[size_t(y) * size_t(image->width) + size_t(left)], right - left + 1, pixels);
    }
    static void write(void *self, int y, int left, int right, _QxPixel *pixels)
    {
        auto *image = static_cast<RegionImage *>(self);
        std::copy_n(pixels, right - left + 1, &image->out[size_t(y) * size_t(image->width) + size_t(left)]);
    }
};

void BM_QuietrixLibraryDenoise(benchmark::State &state)
{
    NoiseEngineLibrary library;
    try {
        library.load(QStringLiteral(LUMORA_QUIETRIX_LIBRARY));
    } catch (...) {
        state.SkipWithError("the built noise library does not load");
        return;
    }
    warmUpNoiseEngine(library.removeNoise2());
    const int size = int(state.range(0));
    const int side = size + 2 * (kStepPad + 16);
    RegionImage image{side, {}, {}};
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 900.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const auto v = [&](double base) { return uint16_t(std::clamp(base + noise(random), 0.0, 65535.0)); };
            image.in.push_back(_QxPixel{v(20000.0 + 80.0 * x), v(23000.0 + 40.0 * y), v(26000.0), 0});
        }
    image.out.resize(image.in.size());
    unsigned char *profile = nullptr;
    int profileSize = 0;
    void *context = nullptr;
    if (library.buildProfile2()(&image, &profile, &profileSize, &RegionImage::read, side, side, 0, nullptr) != 0
        || library.init3()(&context, profile, profileSize, &RegionImage::read, &RegionImage::write, nullptr) != 0) {
        state.SkipWithError("no profile or context");
        return;
    }
    library.freeMemory()(profile);
    _QxQuietrixSettings settings{};
    settings.lumaStrength = settings.lumaSmoothness = settings.lumaContrast = 10.0f;
    settings.chromaStrength = settings.chromaSmoothness = settings.chromaContrast = 10.0f;
    settings.usmRadius = 1.2f;
    settings.usmSuppressHalos = 1;
    settings.turbo = 1;
    settings.width = settings.height = side;
    for (auto _ : state)
        benchmark::DoNotOptimize(library.removeNoise3()(&context, &image, &settings, _QxRect{0, 0, side, side}));
    library.cleanup3()(&context);
    state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}
BENCHMARK(BM_QuietrixLibraryDenoise)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
