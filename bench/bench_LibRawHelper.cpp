#include "BenchSupport.h"
#include "LibRawFile.h"
#include "LibRawHelper.h"
#include "LibRawSession.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// What reading through LibRaw's helper processes costs beside LibRaw in the calling process (what
// the readers did before): the decode of the corpus's 8-megapixel CR2 from its bytes (the request,
// LibRaw's unpack in the helper, the mosaic's 17 MB back), and a browse of the corpus's raw files
// LibRaw reads (each file's structure and then its preview, as the browser asks for them). The
// helper is started before the timing, as the program keeps one; its start is timed on its own.
namespace {

const char *const kCr2 = "raw/Canon_EOS_30D_IMG_5952.CR2";
const char *const kBrowsed[] = {"raw/Canon_EOS_30D_IMG_5952.CR2", "raw/Canon_PowerShot_G2_CRW_0304.CRW",
                                "raw/stripped/Nikon.nef", "raw/stripped/CanonRaw.cr2", "raw/stripped/CanonRaw.crw"};

QByteArray cr2Bytes()
{
    QFile file(QString::fromStdString(lumorabench::testImage(kCr2)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_LibRawDecodeCr2_Helper(benchmark::State &state)
{
    const QByteArray bytes = cr2Bytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("the corpus CR2 is missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    const QString path = QString::fromStdString(lumorabench::testImage(kCr2));
    for (auto _ : state) {
        LibRawFile file;
        if (!file.decode(path, bytes)) {
            state.SkipWithError(file.error().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(file.raw());
    }
}

void BM_LibRawDecodeCr2_InProcess(benchmark::State &state)
{
    const QByteArray bytes = cr2Bytes();
    if (bytes.isEmpty()) {
        state.SkipWithError("the corpus CR2 is missing (set LUMORA_TEST_IMAGES)");
        return;
    }
    for (auto _ : state) {
        LibRawSession session;
        if (!session.open(bytes) || !session.unpack()) {
            state.SkipWithError(session.error().toStdString().c_str());
            return;
        }
        // The helper copies the mosaic out of LibRaw's pitch too.
        benchmark::DoNotOptimize(session.mosaic());
    }
}

std::vector<QString> browsedFiles()
{
    std::vector<QString> paths;
    for (const char *file : kBrowsed)
        paths.push_back(QString::fromStdString(lumorabench::testImage(file)));
    return paths;
}

void BM_LibRawBrowseCorpus_Helper(benchmark::State &state)
{
    const std::vector<QString> paths = browsedFiles();
    for (auto _ : state) {
        for (const QString &path : paths) {
            LibRawFile file;
            benchmark::DoNotOptimize(file.open(path));
            QByteArray jpeg;
            benchmark::DoNotOptimize(LibRawFile().jpegPreview(path, jpeg));
        }
    }
    state.counters["files"] = double(paths.size());
}

void BM_LibRawBrowseCorpus_InProcess(benchmark::State &state)
{
    const std::vector<QString> paths = browsedFiles();
    for (auto _ : state) {
        for (const QString &path : paths) {
            LibRawSession identify;
            benchmark::DoNotOptimize(identify.open(path));
            LibRawSession preview;
            preview.open(path);
            QByteArray jpeg;
            benchmark::DoNotOptimize(preview.jpegPreview(jpeg));
        }
    }
    state.counters["files"] = double(paths.size());
}

// A helper's start and first answer: what a request pays after a crash (or the first one).
void BM_LibRawHelperStart(benchmark::State &state)
{
    const QString path = QString::fromStdString(lumorabench::testImage("raw/stripped/Nikon.nef"));
    const QString program = librawhelper::program();
    for (auto _ : state) {
        // Setting the program ends the idle helpers, so the request starts one.
        librawhelper::setProgram(program);
        LibRawFile file;
        benchmark::DoNotOptimize(file.open(path));
    }
}

} // namespace

BENCHMARK(BM_LibRawDecodeCr2_Helper)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibRawDecodeCr2_InProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibRawBrowseCorpus_Helper)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibRawBrowseCorpus_InProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibRawHelperStart)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
