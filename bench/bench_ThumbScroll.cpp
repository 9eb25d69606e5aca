// Scrolling the thumbnail view: a folder of 10,000 versions of real masters (hard links to copies
// of the corpus camera JPEGs, each master's embedded thumbnail cached in the catalog) in a
// 1920 x 1080 grid of 160-pixel thumbnails, scrolled from top to bottom at 60 pixels a frame, each
// frame painted synchronously, first cold (the bulk loaders reading the masters and decoding their
// thumbnails as the items appear) and then warm, beside a QListView in icon mode (uniform sizes)
// over 10,000 items showing the same thumbnails as pixmaps, scrolled alike. Reported per run: the
// median, 95th percentile and worst frame times, the frames over 16.7 ms, the most items alive,
// the folder's set-up seconds and the machine's load average. Run it on its own under a display,
// naming the X platform (the benchmarks' application is offscreen unless told otherwise):
// QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1920x1080x24" ... --benchmark_filter=ThumbScroll.

#include "BenchApplication.h"
#include "BenchThumbFolder.h"

#include "NContainerAsset.h"
#include "ThumbDataAsset.h"
#include "ThumbView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kVersions = 10000;
constexpr int kStep = 60;

struct FrameStats {
    std::vector<double> frames;
    int mostItems = 0;
    // The viewport area painted over the run, in viewports: a scroll that repaints more than the
    // benchmark's one synchronous repaint a frame shows here as more than one a frame.
    double painted = 0;

    void report(benchmark::State &state)
    {
        std::sort(frames.begin(), frames.end());
        if (frames.empty())
            return;
        const auto at = [&](double q) { return frames[std::min(frames.size() - 1, size_t(q * double(frames.size())))]; };
        state.counters["median_ms"] = at(0.5);
        state.counters["p95_ms"] = at(0.95);
        state.counters["worst_ms"] = frames.back();
        state.counters["over_16.7ms"] = double(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.7; }));
        state.counters["frames"] = double(frames.size());
        state.counters["most_items"] = double(mostItems);
        state.counters["painted_per_frame"] = painted / double(frames.size());
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            state.counters["load_1min"] = load.readAll().split(' ').value(0).toDouble();
    }
};

// Adds up the area of the viewport's paint events, in viewports.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget *viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    ~PaintedArea() override { m_viewport->removeEventFilter(this); }
    double viewports = 0;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == m_viewport && event->type() == QEvent::Paint) {
            qint64 area = 0;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                area += qint64(rect.width()) * rect.height();
            viewports += double(area) / double(std::max(1, m_viewport->width() * m_viewport->height()));
        }
        return false;
    }

private:
    QWidget *m_viewport;
};

// Scrolls the view's vertical bar from top to bottom, one synchronously painted frame per step.
template<class Count>
FrameStats scroll(QAbstractScrollArea &area, Count count)
{
    FrameStats stats;
    PaintedArea painted(area.viewport());
    QScrollBar *bar = area.verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    for (int y = 0; y <= bar->maximum(); y += kStep) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(y);
        QCoreApplication::processEvents();
        area.viewport()->repaint();
        stats.frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        stats.mostItems = std::max(stats.mostItems, count());
    }
    stats.painted = painted.viewports;
    return stats;
}


// Untimed, after a run: lets the view's loaders and the images they started end, so that the
// program does not leave (its catalog connections going) while workers still read the catalog.
void settle(ThumbView &view)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (view.dataAsset()->valid() && view.thumbAsset()->valid() && view.thumbAsset()->pendingHids().isEmpty())
            break;
    }
}

double s_setUpSeconds = 0;

benchcatalog::ThumbFolderBench *bench(benchmark::State &state)
{
    QElapsedTimer setUp;
    setUp.start();
    benchcatalog::ThumbFolderBench *folder = benchcatalog::sharedThumbFolder(state, "ThumbScroll", kVersions, true);
    if (s_setUpSeconds == 0)
        s_setUpSeconds = double(setUp.nsecsElapsed()) / 1e9;
    return folder;
}

// Cold first (the first run over the folder), warm after it.
void BM_ThumbScroll_View(benchmark::State &state)
{
    benchcatalog::ThumbFolderBench *b = bench(state);
    if (!b)
        return;
    FrameStats stats;
    for (auto _ : state)
        stats = scroll(*b->view, [&] { return int(b->view->items().size()); });
    settle(*b->view);
    stats.report(state);
    state.counters["setup_s"] = s_setUpSeconds;
}
BENCHMARK(BM_ThumbScroll_View)->Name("BM_ThumbScroll_View/cold")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbScroll_View)->Name("BM_ThumbScroll_View/warm")->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: a list view in icon mode over the same thumbnails as pixmaps, the cameras in turn.
void BM_ThumbScroll_ListViewPeer(benchmark::State &state)
{
    benchcatalog::ThumbFolderBench *b = bench(state);
    if (!b)
        return;
    QList<QPixmap> pictures;
    for (const QByteArray &stored : std::as_const(b->masters->thumbnails)) {
        QPixmap picture;
        if (!picture.loadFromData(stored, "JPG")) {
            state.SkipWithError("a stored thumbnail does not decode");
            return;
        }
        pictures.append(picture.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    QStandardItemModel model;
    for (int i = 0; i < kVersions; ++i)
        model.appendRow(new QStandardItem(QIcon(pictures[i % pictures.size()]), QStringLiteral("IMG_%1").arg(i, 6, 10, QLatin1Char('0'))));
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setUniformItemSizes(true);
    list.setIconSize(QSize(160, 160));
    list.setGridSize(QSize(166, 200));
    list.setResizeMode(QListView::Adjust);
    list.setModel(&model);
    list.resize(1920, 1080);
    list.show();
    QCoreApplication::processEvents();
    FrameStats stats;
    for (auto _ : state)
        stats = scroll(list, [] { return kVersions; });
    stats.report(state);
}
BENCHMARK(BM_ThumbScroll_ListViewPeer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
