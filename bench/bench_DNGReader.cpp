#include "BenchRawPeers.h"
#include "BenchSupport.h"
#include "BufferedPointer.h"
#include "DNGReader.h"
#include "TMTask.h"

#include <benchmark/benchmark.h>

#include <string>

// Decoding a DNG's raw data into the raster (file read, decode, white-balance table) beside the
// same work done by dcraw (dcraw -D -4 -c, the process and its PGM to /dev/null included) and by
// LibRaw (its unpack() as dcraw_emu -timing reports it: reading and decoding only). Two files:
// the corpus's largest supported raw, the 14-bit uncompressed Magic Lantern DNG (1888 x 1182),
// and a 24-megapixel lossless DNG (6000 x 4000, 14 bits, tiles of 256 with two samples per
// column) that tests/fixtures/ljpeg_encoder.py writes once into the build folder.
namespace {

class BenchTask : public TmTask
{
public:
    TMResource *resource() const override { return nullptr; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
};

std::string magicLanternDng()
{
    return lumorabench::testImage("raw/MagicLantern_Canon550D_colorchart.dng");
}

const std::string &losslessDng24()
{
    static const std::string path = lumorabench::encodedDng(
        "lossless24.dng", {"width=6000", "height=4000", "bits=14", "layout=tiles", "tile=256", "tile_components=2"});
    return path;
}

double megapixels(const std::string &path)
{
    DNGReader reader(MString(QString::fromStdString(path)));
    reader.unsupportedReason(); // reads the structure
    return double(reader.rawWidth()) * reader.rawHeight() / 1e6;
}

void decodeWithReader(benchmark::State &state, const std::string &path)
{
    if (path.empty()) {
        state.SkipWithError("the file is missing (corpus or python3 with NumPy)");
        return;
    }
    BenchTask task;
    for (auto _ : state) {
        DNGReader reader(MString(QString::fromStdString(path)));
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> raster;
        int bits = 0;
        if (!reader.extractRawData(data) || !reader.decompressRawData(raster, data, &bits, &task)) {
            state.SkipWithError("the DNG did not decode");
            return;
        }
        benchmark::DoNotOptimize(raster);
    }
    state.counters["MP/s"] = benchmark::Counter(megapixels(path), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MagicLanternDng_DNGReader(benchmark::State &state) { decodeWithReader(state, magicLanternDng()); }
void decodeWithDcraw(benchmark::State &state, const std::string &path)
{
    lumorabench::decodeWithDcraw(state, path, path.empty() ? 0.0 : megapixels(path));
}

void decodeWithLibRaw(benchmark::State &state, const std::string &path)
{
    lumorabench::decodeWithLibRaw(state, path, path.empty() ? 0.0 : megapixels(path),
                                  QStringLiteral(LUMORA_BENCH_DATA_DIR "/dcraw_emu.ppm"));
}

void BM_MagicLanternDng_DcrawD4(benchmark::State &state) { decodeWithDcraw(state, magicLanternDng()); }
void BM_MagicLanternDng_LibRawUnpack(benchmark::State &state) { decodeWithLibRaw(state, magicLanternDng()); }
void BM_LosslessDng24_DNGReader(benchmark::State &state) { decodeWithReader(state, losslessDng24()); }
void BM_LosslessDng24_DcrawD4(benchmark::State &state) { decodeWithDcraw(state, losslessDng24()); }
void BM_LosslessDng24_LibRawUnpack(benchmark::State &state) { decodeWithLibRaw(state, losslessDng24()); }

} // namespace

BENCHMARK(BM_MagicLanternDng_DNGReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MagicLanternDng_DcrawD4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MagicLanternDng_LibRawUnpack)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(BM_LosslessDng24_DNGReader)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// Six decodes of the file side by side, each on a thread of its own, as six viewports of six
// copies of it decode them: the wall time of one decode among six.
BENCHMARK(BM_LosslessDng24_DNGReader)->Unit(benchmark::kMillisecond)->MinTime(3.0)->Threads(6)->UseRealTime();
BENCHMARK(BM_LosslessDng24_DcrawD4)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_LosslessDng24_LibRawUnpack)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();
