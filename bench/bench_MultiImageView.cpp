// The first view of new versions in the multi-image view, 1600 x 1000, nothing computed before:
// from the selection that shows them to the first painted frame and to the full-quality frame at
// fit, then from a 1:1 zoom of the hot viewport to its full-resolution frame, for the corpus's
// 24-megapixel camera JPEG and a 24-megapixel lossless DNG, in 1 and 6 viewports, the six
// either copies of the file (six masters) or six versions of one master. The first frame
// is the first picture painted, which may be the file's embedded preview standing in; the
// version's own first frame is timed beside it. With the longest time the GUI thread spent in one step (a selection, a paint, an event pass without sleeping) and
// its processor time up to the first frame. The GUI loop sleeps between events as an application's
// does, and the view paints when it asks to (GuiLoop). Beside it the floor
// of showing that JPEG at all: QImageReader decoding it scaled to the view plus one paint, and
// djpeg decoding it (whole, and scaled by 1/4). Run under Xvfb with QT_QPA_PLATFORM=xcb for a
// real window system; offscreen otherwise.

#include "BenchApplication.h"
#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

#include "ImageItem.h"
#include "ImageViewportItem.h"
#include "MultiImageView.h"
#include "PathAllocator.h"
#include "SelectionList.h"
#include "StackTileAllocator.h"
#include "TileStack.h"
#include "ViewFrame.h"
#include "ViewImage.h"
#include "ViewTileList.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const QSize kViewSize(1600, 1000);
// How long a view may take to reach a full-quality frame before the run counts it as not reached.
constexpr qint64 kDeadlineMs = 30000;

std::string corpusJpeg24()
{
    return lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
}

benchcatalog::CopiesCatalog &catalog()
{
    static benchcatalog::CopiesCatalog *const s_catalog = new benchcatalog::CopiesCatalog;
    return *s_catalog;
}

// Whether the item's last paint drew the full-quality frame of the zoom it was painted at.
bool paintedBest(const ImageItem *item, double zoom)
{
    const AssetPtr<ViewFrame> frame = item ? item->paintedFrame() : AssetPtr<ViewFrame>();
    if (frame.isNull() || !frame->tileList())
        return false;
    const ViewFrameSpec &spec = frame->tileList()->spec();
    return spec.m_quality == 0 && spec.m_mip == ViewImage::bestMipFor(zoom) && frame->waitList()->error() == 0;
}

double shownZoom(const ImageViewportItem *viewport)
{
    return ViewportItem::zoomOf(viewport->viewportTransform());
}

// The GUI loop of an application that waits for the view: it sleeps until an event comes (or
// 5 ms pass), runs what came, the view's own paints among them, and reports how long it ran
// without sleeping. A loop that never sleeps (QCoreApplication::processEvents with a time drops
// WaitForMoreEvents and returns at once when nothing is pending) kept the GUI thread busy beside
// the decode, in the process's share of the processors, and made each hop to the GUI thread wait
// for a repaint; the floor pays neither. A repaint is forced only when the viewport went one
// 60 Hz refresh (16 ms) unpainted, so that a frame nobody announced is still drawn.
class GuiLoop : public QObject
{
public:
    static constexpr qint64 kPaintPollMs = 16;

    explicit GuiLoop(QWidget *viewport) : m_viewport(viewport)
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        // The dispatcher says it may block before it polls and that it is awake after it ran
        // what the poll found; the first event delivered after the poll starts the busy time.
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_polling = true; });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { endRun(); });
        QCoreApplication::instance()->installEventFilter(this);
        m_sincePaint.start();
    }
    ~GuiLoop() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Waits for events and runs them; the longest time it ran without sleeping, in ms.
    double waitAndRun()
    {
        m_longest = 0;
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(5);
        m_loop.processEvents(QEventLoop::WaitForMoreEvents);
        endRun();
        return m_longest;
    }

    bool paintOverdue()
    {
        if (m_sincePaint.elapsed() < kPaintPollMs)
            return false;
        m_sincePaint.restart();
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_polling) {
            m_polling = false;
            m_run.start();
        }
        if (watched == m_viewport && event->type() == QEvent::Paint)
            m_sincePaint.restart();
        return false;
    }

private:
    void endRun()
    {
        if (m_run.isValid())
            m_longest = std::max(m_longest, m_run.nsecsElapsed() / 1e6);
        m_run.invalidate();
        m_polling = false;
    }

    QWidget *m_viewport;
    QEventLoop m_loop;
    QElapsedTimer m_run, m_sincePaint;
    bool m_polling = false;
    double m_longest = 0;
};

double guiProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// File: 0 the JPEG, 1 the DNG; range(1) the number of viewports; range(2) 0 for a copy of the
// file each (one master each), 1 for versions of one master: the first made from the file, the
// others as the program's "new version" makes them, all with default settings.
void BM_MultiImageViewFirstView(benchmark::State &state)
{
    const std::string file = state.range(0) == 0 ? corpusJpeg24() : lumorabench::losslessDng24();
    if (file.empty()) {
        state.SkipWithError("the 24-megapixel file is missing (shared images, or the DNG encoder)");
        return;
    }
    if (!lumorabench::makeWidgetApplication(state, "MultiImageView"))
        return;
    lumorabench::tileScheduler();
    benchcatalog::CopiesCatalog &shared = catalog();
    if (!benchcatalog::catalogAssetsStartUp() || !benchcatalog::useBuildTreeSupportFiles()) {
        state.SkipWithError("the catalog start-up or the build tree's profiles failed");
        return;
    }
    globals->preferences().maxMultiviewImages = 6;
    globals->preferences().doImageViewZoomAnimation = false;
    globals->preferences().lockZoom = false;
    const int count = int(state.range(1));
    double firstMs = 0, ownMs = 0, fitMs = 0, oneToOneMs = 0, stallMs = 0, guiMs = 0;
    int rounds = 0, fitReachedRounds = 0, oneToOneReachedRounds = 0, standInRounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<SelectionRecord> records;
        QList<AssetPtr<VersionAsset>> versions;
        const bool oneMaster = state.range(2) == 1;
        for (int i = 0; i < count; ++i) {
            QString error;
            int turns = 0;
            const AssetPtr<VersionAsset> version =
                oneMaster && i > 0 ? benchcatalog::newVersionOf(versions.first()->imageMaster(), turns, error)
                                   : shared.versionOfCopy(file, QStringLiteral("shot"), error);
            if (version.isNull()) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
            versions << version;
            // Versions of one master are listed as the program lists them.
            if (oneMaster)
                version->imageMaster()->appendVersion(version->getID());
            // Each record its own entry, versions of one master too.
            static quint64 s_entries = 0;
            SelectionRecord record(HID(shared.catalog.index, ++s_entries), DbID(shared.catalog.index, 1),
                                   version->getID());
            record.setFlag(SelectionRecord::Visible, true);
            record.setFlag(SelectionRecord::Hot, i == count - 1);
            records << record;
        }
        auto *view = new MultiImageView(nullptr, nullptr);
        view->doMulti(count > 1);
        SelectionList list;
        view->setSelectionList(&list);
        view->resize(kViewSize);
        view->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        QElapsedTimer clock, step;
        clock.start();
        double longest = 0;
        auto timed = [&](auto &&work) {
            step.start();
            work();
            longest = std::max(longest, step.nsecsElapsed() / 1e6);
        };
        GuiLoop loop(view->viewport());
        auto pump = [&] {
            longest = std::max(longest, loop.waitAndRun());
            if (loop.paintOverdue())
                timed([&] { view->viewport()->repaint(); });
        };
        const double guiStart = guiProcessorMs();
        if (qEnvironmentVariableIsSet("LUMORA_BENCH_TRACE")) {
            // On the monotonic clock, so that a profile taken with it lines up with the view.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            fprintf(stderr, "selection at %.3f s\n", double(now.tv_sec) + double(now.tv_nsec) / 1e9);
        }
        timed([&] {
            list.beginChange();
            list.setList(records);
            list.endChange();
        });
        // The layout animation ends before the new viewports show.
        while (view->timeLine()->state() == QTimeLine::Running)
            longest = std::max(longest, loop.waitAndRun());
        timed([&] { view->viewport()->repaint(); });
        // A paint waits for no tile: the first frame is the first paint that drew one in every
        // viewport.
        auto allDrawn = [&] {
            for (ImageViewportItem *viewport : view->viewports())
                if (MultiImageView::imageItemOf(viewport)->paintedFrame().isNull())
                    return false;
            return !view->viewports().isEmpty();
        };
        while (!allDrawn() && clock.elapsed() < kDeadlineMs)
            pump();
        const double first = clock.nsecsElapsed() / 1e6;
        guiMs += guiProcessorMs() - guiStart;
        // A stand-in (the file's embedded preview) may be what came first; the version's own
        // first frame is timed beside it, the first paint that drew one in every viewport.
        auto allOwn = [&] {
            for (ImageViewportItem *viewport : view->viewports()) {
                const AssetPtr<ViewFrame> frame = MultiImageView::imageItemOf(viewport)->paintedFrame();
                if (frame.isNull() || !frame->tileList() || frame->tileList()->spec().m_mip == ViewImage::kPreviewMip)
                    return false;
            }
            return !view->viewports().isEmpty();
        };
        bool standInFirst = false;
        for (ImageViewportItem *viewport : view->viewports()) {
            const AssetPtr<ViewFrame> frame = MultiImageView::imageItemOf(viewport)->paintedFrame();
            standInFirst = standInFirst
                           || (!frame.isNull() && frame->tileList() && frame->tileList()->spec().m_mip == ViewImage::kPreviewMip);
        }
        double own = allOwn() ? first : -1;
        if (qEnvironmentVariableIsSet("LUMORA_BENCH_TRACE"))
            fprintf(stderr, "first frame after %.0f ms%s\n", first, standInFirst ? " (a stand-in)" : "");
        auto allBest = [&] {
            for (ImageViewportItem *viewport : view->viewports())
                if (!paintedBest(MultiImageView::imageItemOf(viewport), shownZoom(viewport)))
                    return false;
            return !view->viewports().isEmpty();
        };
        while (!allBest() && clock.elapsed() < kDeadlineMs) {
            pump();
            if (own < 0 && allOwn())
                own = clock.nsecsElapsed() / 1e6;
        }
        const double fit = clock.nsecsElapsed() / 1e6;
        const bool fitReached = allBest();
        if (qEnvironmentVariableIsSet("LUMORA_BENCH_TRACE"))
            fprintf(stderr, "fit phase ended after %.0f ms, reached %d\n", fit, int(fitReached));
        if (!fitReached)
            for (ImageViewportItem *viewport : view->viewports()) {
                const AssetPtr<ViewFrame> frame = MultiImageView::imageItemOf(viewport)->paintedFrame();
                const ViewTileList *list = frame.isNull() ? nullptr : frame->tileList();
                fprintf(stderr, "not at full quality: zoom %g, painted mip %d quality %d error %d\n", shownZoom(viewport),
                        list ? list->spec().m_mip : -1, list ? list->spec().m_quality : -1,
                        frame.isNull() ? -1 : frame->waitList()->error());
            }
        ImageViewportItem *hot = view->viewports().isEmpty() ? nullptr : view->viewports().first();
        for (ImageViewportItem *viewport : view->viewports())
            if (viewport->imageItem()->version() == versions.last())
                hot = viewport;
        clock.restart();
        if (hot) {
            timed([&] { hot->setZoomOneToOne(); });
            timed([&] { view->viewport()->repaint(); });
            qint64 traced = 0;
            while (!paintedBest(MultiImageView::imageItemOf(hot), 1.0) && clock.elapsed() < kDeadlineMs) {
                if (qEnvironmentVariableIsSet("LUMORA_BENCH_TRACE") && clock.elapsed() - traced > 1000) {
                    traced = clock.elapsed();
                    if (auto *tiles = dynamic_cast<StackTileAllocator *>(TileStack::s_tileAllocator))
                        fprintf(stderr, "1:1 at %lld ms: %d stack tiles, limit %d, %d pinned\n", traced, tiles->assetCount(),
                                tiles->purgeLimit(), tiles->pinned());
                }
                pump();
            }
        }
        const double oneToOne = clock.nsecsElapsed() / 1e6;
        const bool oneToOneReached = hot && paintedBest(MultiImageView::imageItemOf(hot), 1.0);

        state.PauseTiming();
        firstMs += first;
        ownMs += own < 0 ? fit : own;
        standInRounds += standInFirst;
        fitMs += fit;
        oneToOneMs += oneToOne;
        stallMs = std::max(stallMs, longest);
        fitReachedRounds += fitReached;
        oneToOneReachedRounds += oneToOneReached;
        ++rounds;
        delete view;
        versions.clear();
        // The view images go once their frames are idle.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.ResumeTiming();
    }
    if (rounds > 0) {
        // The first picture painted in every viewport, a stand-in or the version's own frame.
        state.counters["first_frame_ms"] = firstMs / rounds;
        // The first of the version's own frames painted in every viewport.
        state.counters["own_first_frame_ms"] = ownMs / rounds;
        // The share of runs whose first picture was a stand-in.
        state.counters["stand_in_first"] = double(standInRounds) / rounds;
        state.counters["full_at_fit_ms"] = fitMs / rounds;
        state.counters["one_to_one_ms"] = oneToOneMs / rounds;
        state.counters["longest_stall_ms"] = stallMs;
        // The GUI thread's processor time from the selection to the first frame.
        state.counters["gui_first_cpu_ms"] = guiMs / rounds;
        // The share of runs that reached the full-quality frame before the deadline.
        state.counters["fit_reached"] = double(fitReachedRounds) / rounds;
        state.counters["one_to_one_reached"] = double(oneToOneReachedRounds) / rounds;
    }
}

// The floor: the JPEG decoded by Qt's reader at the scale that fits the view, and painted once.
void BM_MultiImageViewQImageReaderFloor(benchmark::State &state)
{
    const std::string file = corpusJpeg24();
    if (file.empty()) {
        state.SkipWithError("the shared images are missing");
        return;
    }
    if (!lumorabench::makeWidgetApplication(state, "MultiImageView"))
        return;
    QImage canvas(kViewSize, QImage::Format_RGB32);
    for (auto _ : state) {
        QImageReader reader(QString::fromStdString(file));
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        reader.setScaledSize(full.scaled(kViewSize, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// djpeg on the same file: a whole decode, and the 1/4 scale that libjpeg decodes in its DCT.
void BM_MultiImageViewDjpeg(benchmark::State &state)
{
    const std::string file = corpusJpeg24();
    if (file.empty()) {
        state.SkipWithError("the shared images are missing");
        return;
    }
    std::vector<std::string> arguments{"djpeg"};
    if (state.range(0) == 1)
        arguments.insert(arguments.end(), {"-scale", "1/4"});
    arguments.insert(arguments.end(), {"-outfile", "/dev/null", file});
    for (auto _ : state)
        if (!lumorabench::runQuietly(arguments)) {
            state.SkipWithError("djpeg failed");
            break;
        }
}

} // namespace

BENCHMARK(BM_MultiImageViewFirstView)
        ->Args({0, 1, 0})
        ->Args({0, 6, 0})
        ->Args({0, 6, 1})
        ->Args({1, 1, 0})
        ->Args({1, 6, 0})
        ->Args({1, 6, 1})
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
BENCHMARK(BM_MultiImageViewQImageReaderFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MultiImageViewDjpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// The floor of six viewports of six copies: six decodes side by side, each started by a thread of
// its own.
BENCHMARK(BM_MultiImageViewDjpeg)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Threads(6)->UseRealTime();
