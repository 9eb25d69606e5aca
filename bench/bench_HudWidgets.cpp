// The HUD widgets' costs on the GUI thread: the magnifier's application-wide event filter per
// mouse move (beside the same move with no magnifier, and with it hidden), and the progress
// panel taking a 10,000-item batch's status stream (beside a 60 Hz frame, 16.7 ms).

#include "BenchApplication.h"

#include "CAntKillerView.h"
#include "CHudWidget.h"
#include "WorkProgressWidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

// 0: no magnifier; 1: made but hidden; 2: shown, so every move places it.
void BM_MagnifierMouseMove(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "BM_MagnifierMouseMove"))
        return;
    QWidget target;
    target.resize(800, 600);
    target.show();
    std::unique_ptr<CHudWidget> hud;
    if (state.range(0) > 0) {
        hud = std::make_unique<CHudWidget>(QString(), QStringLiteral("Magnifier"), nullptr,
                                           CHudWidget::HudNoTitleBar | CHudWidget::HudResizable);
        auto *view = new CAntKillerView(hud.get());
        hud->setWidget(view);
        if (state.range(0) > 1)
            hud->show();
    }
    int step = 0;
    for (auto _ : state) {
        const QPointF at(100 + step % 600, 100 + (step / 7) % 400);
        QMouseEvent move(QEvent::MouseMove, at, target.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &move);
        ++step;
    }
    state.SetLabel(state.range(0) == 0 ? "no magnifier" : state.range(0) == 1 ? "magnifier hidden" : "magnifier shown");
}
BENCHMARK(BM_MagnifierMouseMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

WorkStatus batchStatus(int id, int done, int total)
{
    WorkStatus s;
    s.id = id;
    s.name = QStringLiteral("JPEG export ^^^copy_2");
    s.description = QStringLiteral("Full-size JPEG files");
    s.completed = done;
    s.totalJobs = total;
    s.pausable = s.cancelable = true;
    s.complete = done == total;
    return s;
}

// One status of the stream: the line is updated and the whole panel painted at once (into an
// image, so that the paint happens whatever the platform exposes), as if every status landed on a
// frame of its own: the worst case, since the panel itself only asks for an update.
void BM_ProgressStatusAndRepaint(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "BM_ProgressStatusAndRepaint"))
        return;
    constexpr int kItems = 10000;
    WorkProgressWidget panel;
    panel.resize(260, 120);
    panel.show();
    for (int job = 1; job <= 3; ++job)
        panel.updateJob(batchStatus(job, 0, kItems));
    QCoreApplication::processEvents();
    QImage frame(panel.size() * panel.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(panel.devicePixelRatio());
    int done = 0;
    for (auto _ : state) {
        panel.updateJob(batchStatus(1, done, kItems));
        panel.render(&frame);
        done = (done + 1) % kItems;
    }
}
BENCHMARK(BM_ProgressStatusAndRepaint)->Unit(benchmark::kMicrosecond);

// The whole stream of 10,000 statuses through the panel without painting, then one paint: what
// a batch costs the GUI thread when the window system coalesces the updates into frames.
void BM_ProgressWholeStream(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "BM_ProgressWholeStream"))
        return;
    constexpr int kItems = 10000;
    for (auto _ : state) {
        WorkProgressWidget panel;
        panel.resize(260, 120);
        panel.show();
        for (int done = 0; done <= kItems; ++done)
            panel.updateJob(batchStatus(1, done, kItems));
        QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);
        panel.render(&frame);
    }
}
BENCHMARK(BM_ProgressWholeStream)->Unit(benchmark::kMillisecond);

} // namespace
