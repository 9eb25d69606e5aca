// The raw statistics panel's figures over the whole sensor of the corpus's largest raw, beside
// NumPy's median and mean of the same plane (dcraw -E -4, the whole sensor), and the longest
// stall of the GUI thread while a worker measures (the panel's limit: 100 ms).

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "RawStatistics.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Shared by the dcraw load and the NumPy peer, so both measure the same sensor.
const char kLargestRaw[] = "raw/Canon_EOS_30D_IMG_5952.CR2";

// Rows lie one after another without padding: pixel x, y is samples[y * width + x]. Empty samples
// mean that loading failed, which the benchmarks test before they measure.
struct SensorPlane
{
    int width = 0;
    int height = 0;
    std::vector<uint16_t> samples;
};

// dcraw's 16-bit PGM of the whole sensor.
const SensorPlane &plane()
{
    // Loaded on the first call and kept for the life of the process, so dcraw runs once. A failure
    // is kept too: later calls return the same empty plane without another try.
    static const SensorPlane loaded = [] {
        SensorPlane p;
        const std::string path = lumorabench::testImage(kLargestRaw);
        if (path.empty())
            return p;
        QProcess dcraw;
        dcraw.start(QStringLiteral("dcraw"), {QStringLiteral("-E"), QStringLiteral("-4"), QStringLiteral("-c"),
                                              QString::fromStdString(path)});
        if (!dcraw.waitForFinished(120000))
            return p;
        const QByteArray pgm = dcraw.readAllStandardOutput();
        // The header is three short lines: P5, the size and the maximum value. Four pieces mean
        // that the third newline was found within the 64 bytes; pieces after it are pixel data and
        // are ignored.
        const QList<QByteArray> header = pgm.left(64).split('\n');
        if (header.size() < 4 || header.at(0) != "P5")
            return p;
        const QList<QByteArray> size = header.at(1).split(' ');
        p.width = size.value(0).toInt();
        p.height = size.value(1).toInt();
        // The three lines plus their newlines: with a size line of 9 characters and a maximum of
        // 65535, 2 + 9 + 5 + 3 = 19.
        const qsizetype start = header.at(0).size() + header.at(1).size() + header.at(2).size() + 3;
        const std::size_t n = std::size_t(p.width) * std::size_t(p.height);
        // Truncated output gives a fresh empty plane, since p already has its dimensions. The
        // check also keeps the loop below within the buffer.
        if (pgm.size() < start + qsizetype(n * 2))
            return SensorPlane{};
        p.samples.resize(n);
        const auto *bytes = reinterpret_cast<const unsigned char *>(pgm.constData() + start);
        // PGM stores the high byte first, so the bytes 1 and 2 make 258. Reading through unsigned
        // char keeps values above 127 from turning negative.
        for (std::size_t i = 0; i < n; ++i)
            p.samples[i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        return p;
    }();
    return loaded;
}

std::optional<rawstats::Table> measurePlane(const SensorPlane &p, const std::atomic<bool> *cancel = nullptr)
{
    const rawstats::Plane geometry{p.width, p.height, 1, 0, 14};
    // Hands out one row at a time, copying exactly width samples. It refers to the plane without
    // owning it, so the plane must outlive the call; the one from plane() does.
    const auto rows = [&p](int y, uint16_t *out) {
        std::copy_n(p.samples.begin() + std::ptrdiff_t(y) * p.width, p.width, out);
    };
    return rawstats::measure(geometry, rawstats::regionOf(p.width, p.height, false), rows, cancel);
}

void BM_RawStatisticsWholeSensor(benchmark::State &state)
{
    // Fetched before the loop, so the dcraw run is not timed.
    const SensorPlane &p = plane();
    if (p.samples.empty()) {
        state.SkipWithError("the corpus raw or dcraw is missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(measurePlane(p));
    state.counters["MP/s"] = benchmark::Counter(double(p.samples.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RawStatisticsWholeSensor)->Unit(benchmark::kMillisecond);

// NumPy's median and mean of the whole plane (one set; the panel computes six), timed inside
// Python around the two calls only.
void BM_NumPyMedianAndMean(benchmark::State &state)
{
    const std::string path = lumorabench::testImage(kLargestRaw);
    if (path.empty()) {
        state.SkipWithError("the corpus raw is missing");
        return;
    }
    // Splitting at most three times leaves newline bytes within the pixels alone. The conversion
    // from big-endian to native order is done before the clock starts. With check=True a failing
    // dcraw raises an exception, and the script ends with a non-zero exit code.
    const QString script = QStringLiteral(
        "import io,subprocess,sys,time\nimport numpy as np\n"
        "pgm=subprocess.run(['dcraw','-E','-4','-c',sys.argv[1]],capture_output=True,check=True).stdout\n"
        "h=pgm.split(b'\\n',3)\nw,hh=map(int,h[1].split())\n"
        "a=np.frombuffer(h[3][:w*hh*2],dtype='>u2').astype(np.uint16)\n"
        "t=time.perf_counter();np.median(a);np.mean(a);print(time.perf_counter()-t)\n");
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, QString::fromStdString(path)});
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            state.SkipWithError("python3 with NumPy did not run");
            return;
        }
        // The script prints seconds, the unit expected here, so starting Python and decoding the
        // raw do not count.
        state.SetIterationTime(python.readAllStandardOutput().trimmed().toDouble());
    }
}
BENCHMARK(BM_NumPyMedianAndMean)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The GUI thread's longest gap between two 5 ms timer ticks while a worker measures.
void BM_RawStatisticsGuiStall(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "BM_RawStatisticsGuiStall"))
        return;
    const SensorPlane &p = plane();
    if (p.samples.empty()) {
        state.SkipWithError("the corpus raw or dcraw is missing");
        return;
    }
    // Not reset between iterations, so the counter reports the worst gap of all the runs.
    qint64 longest = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer since;
        since.start();
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Restarting returns the milliseconds since the last tick. An idle loop gives about 5;
            // a GUI thread held for 40 ms shows up as 40 or a little more. The slot runs on the
            // GUI thread, so longest needs no lock.
            longest = std::max(longest, since.restart());
        });
        QThread *worker = QThread::create([&p] { measurePlane(p); });
        // Connected before the worker starts, so its end cannot be missed. The quit is queued to
        // the GUI thread and takes effect even if the worker finishes before exec() begins.
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        tick.start();
        worker->start();
        loop.exec();
        tick.stop();
        // The finished signal is emitted just before the thread ends, and deleting a QThread that
        // still runs aborts the program, so it is waited for first.
        worker->wait();
        delete worker;
    }
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["limit_ms"] = 100;
}
BENCHMARK(BM_RawStatisticsGuiStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
