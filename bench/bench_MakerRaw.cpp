/*
 * Times the decoding of two generated raw files, each by one reader class and by two peer
 * decoders. A file is generated when its path is first asked for, unless it is already on disk,
 * and an empty path reports that this failed. The template decodeWithReader takes a reader through
 * metadata, set-up, extraction and decompression in that order, on a new object each pass. All six
 * benchmarks get the same megapixel figure, so their rates can be compared.
 */
#include "BenchRawPeers.h"
#include "BufferedPointer.h"
#include "ExifList.h"
#include "MinoltaReader.h"
#include "PanasonicReader.h"
#include "TMTask.h"

#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

// Decoding other makers' raw data into the raster (metadata, file read, decode, white-balance
// table) beside dcraw -D -4 and LibRaw's unpack(): a 16-megapixel compressed RW2 (DMC-LX3, 4928
// x 3264, split 0x2008) and a 16-megapixel 12-bit MRW (DiMAGE A2, 4928 x 3264), both written
// once into the build folder by tests/fixtures/raw_writer.py from randomly drawn groups and rows.
namespace {

// Fills the task argument of decompressRawData. It names no resource and no wait lists, and the
// benchmark hands it over without scheduling it.
class MakerBenchTask : public TmTask
{
public:
    TMResource *resource() const override { return nullptr; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
};

// An existing file is returned as it stands, whatever the keys say, so after a change of keys the
// old file must be deleted or the name changed.
std::string writtenFile(const QString &name, const QStringList &keys)
{
    const QString file = QStringLiteral(LUMORA_BENCH_DATA_DIR "/") + name;
    if (!QFileInfo::exists(file)) {
        QProcess writer;
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                     : QStringLiteral("python3");
        writer.start(python, QStringList{QStringLiteral(LUMORA_BENCH_RAW_WRITER), file} + keys);
        // Waits up to ten minutes. waitForFinished also returns false when the program could not
        // start, so the exit code is read only after a finished run.
        if (!writer.waitForFinished(600000) || writer.exitCode() != 0)
            return std::string();
    }
    return file.toStdString();
}

const std::string &compressedRw2()
{
    // The split is passed in decimal: 8200 is 0x2008. The static keeps the first result for the
    // whole process, an empty one included, so a failed generation is not tried again.
    static const std::string path = writtenFile(
        QStringLiteral("compressed16.rw2"), {QStringLiteral("kind=rw2"), QStringLiteral("layout=compressed"),
                                             QStringLiteral("split=8200"), QStringLiteral("width=4928"),
                                             QStringLiteral("height=3264"), QStringLiteral("groups=64")});
    return path;
}

const std::string &packedMrw()
{
    // Width and height must match those of the RW2 file, since kMegapixels serves both.
    static const std::string path = writtenFile(
        QStringLiteral("packed16.mrw"), {QStringLiteral("kind=mrw"), QStringLiteral("layout=packed12"),
                                         QStringLiteral("width=4928"), QStringLiteral("height=3264"),
                                         QStringLiteral("groups=64")});
    return path;
}

// 4928 x 3264 is 16,084,992 pixels, so about 16.08.
constexpr double kMegapixels = 4928.0 * 3264.0 / 1e6;

template <class Reader>
void decodeWithReader(benchmark::State &state, const std::string &path)
{
    if (path.empty()) {
        state.SkipWithError("the file is missing (python3)");
        return;
    }
    // Done once, before the timed loop, so its cost is not in the result.
    ExifList::buildFactoryDefaults();
    MakerBenchTask task;
    for (auto _ : state) {
        // Built anew in each pass, so every pass pays for opening and reading the file and no
        // reader state carries over.
        Reader reader(MString(QString::fromStdString(path)));
        // The caller owns the list that readExif returns; null is taken as a file that did not
        // open.
        const std::unique_ptr<ExifList> exif(reader.readExif());
        if (!exif) {
            state.SkipWithError("the file did not open");
            return;
        }
        reader.setupFromExif(exif.get());
        TBufferedPointer<unsigned char> data;
        TBufferedPointer<unsigned short> raster;
        int bits = 0;
        // Extraction fills data and decompression reads it, so the short circuit keeps the second
        // from running on a failed first.
        if (!reader.extractRawData(data) || !reader.decompressRawData(raster, data, &bits, &task)) {
            state.SkipWithError("the file did not decode");
            return;
        }
        // Makes the raster count as used, so the optimiser cannot drop the work behind it.
        benchmark::DoNotOptimize(raster);
    }
    // The library multiplies the value by the passes and divides by the time: 10 passes in 2 s
    // give 16.08 x 10 / 2, about 80 MP/s.
    state.counters["MP/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

const QString kScratch = QStringLiteral(LUMORA_BENCH_DATA_DIR "/dcraw_emu_maker.ppm");

void BM_CompressedRw2_16MP_RW2Reader(benchmark::State &state) { decodeWithReader<RW2Reader>(state, compressedRw2()); }
void BM_CompressedRw2_16MP_DcrawD4(benchmark::State &state)
{
    lumorabench::decodeWithDcraw(state, compressedRw2(), kMegapixels);
}
void BM_CompressedRw2_16MP_LibRawUnpack(benchmark::State &state)
{
    lumorabench::decodeWithLibRaw(state, compressedRw2(), kMegapixels, kScratch);
}
void BM_PackedMrw_16MP_MinoltaReader(benchmark::State &state) { decodeWithReader<MinoltaReader>(state, packedMrw()); }
void BM_PackedMrw_16MP_DcrawD4(benchmark::State &state) { lumorabench::decodeWithDcraw(state, packedMrw(), kMegapixels); }
void BM_PackedMrw_16MP_LibRawUnpack(benchmark::State &state)
{
    lumorabench::decodeWithLibRaw(state, packedMrw(), kMegapixels, kScratch);
}

} // namespace

BENCHMARK(BM_CompressedRw2_16MP_RW2Reader)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CompressedRw2_16MP_DcrawD4)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
// With manual time the result is what the benchmark body reports for each pass, not what the
// library's own clock measures.
BENCHMARK(BM_CompressedRw2_16MP_LibRawUnpack)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();
BENCHMARK(BM_PackedMrw_16MP_MinoltaReader)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PackedMrw_16MP_DcrawD4)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PackedMrw_16MP_LibRawUnpack)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();
