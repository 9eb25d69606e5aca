// Browsing with the browser window: three folders of 1,000 small JPEGs each picked in turn, nine
// picks (each folder's first pick imports it, the later ones show it again), in the browse
// layout of a 1280 x 800 window. For each pick: the milliseconds from the pick to the first
// paint of the thumbnail view that shows a thumbnail, and the longest stall of the GUI thread
// from the pick until the folder's thumbnails are all in (the pick's own call included), both
// against the 100 ms a user feels as a response. The browse import runs on a worker as the
// import manager runs it. Counters: the first and the later picks' median and worst first paint,
// the worst stall, the picks over the limit and the machine's load average. A first paint is
// one that draws a thumbnail's picture, not only its frame.
// Run it on its own (--benchmark_filter=UberWindow): the window needs a widget application.

#include "BenchApplication.h"
#include "BenchCatalogAssets.h"
#include "BenchVersion.h"

#include "AssetHub.h"
#include "DbManager.h"
#include "FolderImportAsset.h"
#include "Globals.h"
#include "MemoryManager.h"
#include "ModeSettings.h"
#include "ThumbItem.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kFiles = 1000;
constexpr int kFolders = 3;
constexpr int kPicks = 9;
constexpr double kLimitMs = 100.0;

// The folders of pictures, made once: 160 x 120 JPEGs of a few colours, copied as hard links so
// the disk holds only a handful.
QStringList folders(QTemporaryDir &top)
{
    QStringList made;
    QStringList originals;
    for (int i = 0; i < 8; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(45 * i, 160, 200));
        QPainter(&picture).drawEllipse(20 + 10 * i, 20, 60, 60);
        const QString file = top.filePath(QStringLiteral("original%1.jpg").arg(i));
        if (!picture.save(file, "JPG"))
            return {};
        originals << file;
    }
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QDir(top.path()).filePath(QStringLiteral("Shoot%1").arg(f));
        if (!QDir().mkpath(folder))
            return {};
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
            if (!QFile::link(originals[i % originals.size()], name) && !QFile::copy(originals[i % originals.size()], name))
                return {};
        }
        made << QDir(folder).canonicalPath();
    }
    return made;
}

// The gaps between the turns of the event loop: a zero-interval timer's longest wait.
class StallClock : public QObject
{
public:
    StallClock()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double gap = double(m_clock.nsecsElapsed()) / 1e6;
            longest = std::max(longest, gap);
            m_clock.restart();
        });
    }
    void start()
    {
        longest = 0;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // A stall measured outside the event loop (a call made on the GUI thread).
    void add(double ms) { longest = std::max(longest, ms); }
    double longest = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Notes the first paint of the view's viewport at which a thumbnail picture is in.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(ThumbView &view) : m_view(view) { view.viewport()->installEventFilter(this); }
    ~FirstPaint() override { m_view.viewport()->removeEventFilter(this); }
    void start()
    {
        ms = -1;
        m_clock.start();
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || ms >= 0)
            return false;
        const auto &items = m_view.items();
        if (std::any_of(items.cbegin(), items.cend(), [](const ThumbItem *item) { return item && item->hasThumb(); }))
            ms = double(m_clock.nsecsElapsed()) / 1e6;
        return false;
    }
    double ms = -1;

private:
    ThumbView &m_view;
    QElapsedTimer m_clock;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_UberWindow_FolderPicks(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "UberWindow") || !benchcatalog::catalogAssetsStartUp()) {
        state.SkipWithError("no catalog objects");
        return;
    }
    // Thumbnails are turned into the monitor's colours, as the program's are.
    if (!benchcatalog::useBuildTreeSupportFiles()) {
        state.SkipWithError("the support files are missing beside the benchmark");
        return;
    }
    MemoryManager::instance();
    AssetHub::instance();
    DbManager::instance();
    installFolderImportJobMaker();
    static QTemporaryDir top;
    static const QStringList shoots = folders(top);
    if (shoots.size() != kFolders) {
        state.SkipWithError("the folders could not be written");
        return;
    }
    ModeSettings::modes()[1].loadDefaultConfig(1);
    ModeSettings::modes()[1].size = QSize(1280, 800);
    UberWindow window;
    window.setView(1, true);
    window.show();
    QCoreApplication::processEvents();
    ThumbView &view = *window.thumbView();
    FirstPaint firstPaint(view);
    StallClock stalls;

    std::vector<double> firstPicks;
    std::vector<double> laterPicks;
    double worstStall = 0;
    int overLimit = 0;
    for (auto _ : state) {
        for (int pick = 0; pick < kPicks; ++pick) {
            const QString &folder = shoots[pick % kFolders];
            stalls.start();
            firstPaint.start();
            QElapsedTimer call;
            call.start();
            window.setBrowseDir(folder, true);
            stalls.add(double(call.nsecsElapsed()) / 1e6);
            // The browse import, on a worker as the import manager runs it.
            const QUuid uid = window.pendingImportJob().uid();
            const AssetPtr<FolderImportAsset> job(uid.isNull() ? nullptr : new FolderImportAsset(uid));
            std::atomic<bool> imported{job.isNull()};
            std::thread import([&job, &imported] {
                AutoUser user;
                for (int waits = 0; waits < 100000 && !job.isNull() && !job->valid(); ++waits)
                    job->waitBlock(user);
                imported = true;
            });
            QElapsedTimer deadline;
            deadline.start();
            while ((!imported || view.items().isEmpty() || firstPaint.ms < 0 ||
                    view.positionCount() < kFiles) &&
                   deadline.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            import.join();
            stalls.stop();
            (pick < kFolders ? firstPicks : laterPicks).push_back(firstPaint.ms);
            worstStall = std::max(worstStall, stalls.longest);
            if (firstPaint.ms < 0 || firstPaint.ms > kLimitMs || stalls.longest > kLimitMs)
                ++overLimit;
        }
    }
    state.counters["first_pick_paint_median_ms"] = median(firstPicks);
    state.counters["first_pick_paint_worst_ms"] = firstPicks.empty() ? 0 : *std::max_element(firstPicks.begin(), firstPicks.end());
    state.counters["later_pick_paint_median_ms"] = median(laterPicks);
    state.counters["later_pick_paint_worst_ms"] = laterPicks.empty() ? 0 : *std::max_element(laterPicks.begin(), laterPicks.end());
    state.counters["worst_stall_ms"] = worstStall;
    state.counters["picks_over_100ms"] = overLimit;
    state.counters["limit_ms"] = kLimitMs;
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        state.counters["load_1min"] = load.readAll().split(' ').value(0).toDouble();
}
BENCHMARK(BM_UberWindow_FolderPicks)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
