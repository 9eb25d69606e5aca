// The frame time of a crop drag in the multi-image view: one 3840 x 2160 viewport showing a
// 24-megapixel picture at fit in crop mode, with the grid, the frame and the labels always on,
// the bottom-right corner of a crop dragged 4 screen pixels at a time. A frame is the move's
// handling plus the paint of what it made dirty, beside the 16.7 ms of a 60 Hz frame; once as the
// overlay repaints (the old and new crops' area) and once with the whole image repainted on
// every move, as the overlay first did. Run under Xvfb with QT_QPA_PLATFORM=xcb for a real
// window system; offscreen otherwise.

#include "BenchApplication.h"
#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

#include "Commander.h"
#include "CroppingItem.h"
#include "CursorMode.h"
#include "ImageItem.h"
#include "ImageViewportItem.h"
#include "MultiImageView.h"
#include "OptionList.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "StraightenTool.h"
#include "ViewFrame.h"
#include "ViewImage.h"
#include "ViewTileList.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

const QSize kViewSize(3840, 2160);
constexpr int kMoves = 80;
constexpr int kStepPixels = 4;

benchcatalog::CopiesCatalog &cropCatalog()
{
    static benchcatalog::CopiesCatalog *const s_catalog = new benchcatalog::CopiesCatalog;
    return *s_catalog;
}

// A 6000 x 4000 JPEG with texture, written once.
std::string pictureFile()
{
    static QTemporaryDir *const folder = new QTemporaryDir;
    const QString path = folder->filePath(QStringLiteral("crop-bench.jpg"));
    if (!QFile::exists(path)) {
        QImage picture(6000, 4000, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int noise = int(random.bounded(24));
                line[x] = qRgb((x / 24 + noise) & 0xff, (y / 16 + noise) & 0xff, ((x + y) / 40) & 0xff);
            }
        }
        picture.save(path, "JPG", 90);
    }
    return path.toStdString();
}

// Counts the paints of a widget and the time they took.
class PaintTimer : public QObject
{
public:
    int paints = 0;
    double paintMs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        QElapsedTimer clock;
        clock.start();
        static_cast<QWidget *>(watched)->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        paintMs += clock.nsecsElapsed() / 1e6;
        ++paints;
        return true;
    }
};

void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// range(0): 1 repaints the whole image on every move (as the overlay first did), 0 the overlay's own area.
void BM_CropOverlayDrag(benchmark::State &state)
{
    const bool whole = state.range(0) == 1;
    if (!lumorabench::makeWidgetApplication(state, "CropOverlay"))
        return;
    lumorabench::tileScheduler();
    benchcatalog::CopiesCatalog &shared = cropCatalog();
    if (!benchcatalog::catalogAssetsStartUp() || !benchcatalog::useBuildTreeSupportFiles()) {
        state.SkipWithError("the catalog start-up or the build tree's profiles failed");
        return;
    }
    globals->preferences().doImageViewZoomAnimation = false;
    globals->preferences().cropGridOn = 0;
    globals->preferences().cropFrameOn = 0;
    globals->preferences().cropShowSize = 0;
    CursorMode::setSource([] { return int(CursorMode::eCrop); });
    ImageItem::setToolItemMakers({[](ImageItem &item) -> QGraphicsItem * { return new CroppingItem(&item); },
                                  [](ImageItem &item) -> QGraphicsItem * { return new StraightenTool(&item); }});

    std::vector<double> frames;
    double paintTotal = 0;
    int paintCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        const AssetPtr<VersionAsset> version = shared.versionOfCopy(pictureFile(), QStringLiteral("crop"), error);
        if (version.isNull()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        // A pixel crop in the middle, its corner to be dragged.
        {
            Settings change(true);
            OptionList &o = *change.layerByID(0)->options();
            o.setBool(QStringLiteral("cropon"), 0, true);
            o.setInt(QStringLiteral("cropstyle"), 0, 1);
            o.setBool(QStringLiteral("croplocked"), 0, false);
            o.setDouble(QStringLiteral("cropwidth"), 0, 3000);
            o.setDouble(QStringLiteral("cropheight"), 0, 2000);
            o.setDouble(QStringLiteral("cropleft"), 0, 0.25);
            o.setDouble(QStringLiteral("croptop"), 0, 0.25);
            AutoUser user;
            version->settingsAsset()->waitBlock(user);
            version->settingsAsset()->changeSettings(&change);
        }
        SelectionRecord record(HID(shared.catalog.index, quint64(shared.copies)), DbID(shared.catalog.index, 1), version->getID());
        record.setFlag(SelectionRecord::Visible, true);
        record.setFlag(SelectionRecord::Hot, true);
        auto *view = new MultiImageView(nullptr, nullptr);
        SelectionList list;
        view->setSelectionList(&list);
        view->resize(kViewSize);
        view->show();
        list.beginChange();
        list.setList({record});
        list.endChange();
        Commander::the()->setHotness(version);
        ImageItem *item = nullptr;
        QElapsedTimer wait;
        wait.start();
        // The full-quality frame at fit first: the drag repaints the picture, not its preview.
        const auto ready = [&] {
            if (view->viewports().isEmpty())
                return false;
            item = MultiImageView::imageItemOf(view->viewports().first());
            const AssetPtr<ViewFrame> frame = item ? item->paintedFrame() : AssetPtr<ViewFrame>();
            return frame && frame->tileList() && frame->tileList()->spec().m_quality == 0 && frame->valid()
                   && dynamic_cast<CroppingItem *>(item->cropItem());
        };
        // A frame's paint at the display's pace, its tiles' notices handled as they come.
        while (!ready() && wait.elapsed() < 60000) {
            view->viewport()->update();
            lumorabench::runEventLoopFor(16);
        }
        auto *crop = item ? dynamic_cast<CroppingItem *>(item->cropItem()) : nullptr;
        if (!crop) {
            state.SkipWithError("the picture did not reach its full-quality frame in crop mode");
            delete view;
            return;
        }
        ImageViewportItem *viewport = view->viewports().first();
        // The crop's corner on the screen.
        const QTransform toView = item->sceneTransform() * viewport->viewportTransform() * viewport->sceneTransform()
                                  * view->viewportTransform();
        QPoint at = toView.map(crop->cropRect().bottomRight()).toPoint() - QPoint(1, 1);
        PaintTimer timer;
        view->viewport()->installEventFilter(&timer);
        QWidget *target = view->viewport();
        sendMouse(target, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < kMoves; ++i) {
            at += QPoint(i < kMoves / 2 ? -kStepPixels : kStepPixels, i < kMoves / 2 ? -kStepPixels / 2 : kStepPixels / 2);
            const int paintsBefore = timer.paints;
            QElapsedTimer clock;
            clock.start();
            sendMouse(target, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            if (whole)
                crop->update();
            // The scene's change notices are queued; the paint comes with the next update request.
            while (timer.paints == paintsBefore && clock.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            frames.push_back(clock.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        sendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        paintTotal += timer.paintMs;
        paintCount += timer.paints;
        view->viewport()->removeEventFilter(&timer);
        delete view;
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.ResumeTiming();
    }
    CursorMode::setSource({});
    ImageItem::setToolItemMakers({});
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        double sum = 0;
        for (double f : frames)
            sum += f;
        state.counters["frame_mean_ms"] = sum / double(frames.size());
        state.counters["frame_median_ms"] = frames[frames.size() / 2];
        state.counters["frame_p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
        state.counters["paint_mean_ms"] = paintCount ? paintTotal / paintCount : 0;
        state.counters["budget_60hz_ms"] = 1000.0 / 60.0;
    }
}

} // namespace

BENCHMARK(BM_CropOverlayDrag)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
