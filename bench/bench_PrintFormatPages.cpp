// A spin box of the contact sheet page held down for 2 s on a queue of 200 items: the keyboard's
// auto-repeat delivers its steps as the window system does, every repeat that fell due since the
// last pass of the event loop at once, and each step writes the format back. Counted: the ".queue"
// writes and the passes' busy time (the events of a pass and the writes they caused), with the
// write-back coalesced on the zero-interval timer and done at once for every step, at 25 Hz (X's
// default repeat rate) and 60 Hz. Busy passes are those that delivered a key or stepped the spin
// box (it also steps on its own repeat timer). A pass should stay within a 60-Hz frame (16.7 ms). Run it on its
// own (--benchmark_filter=PrintFormatPage): it needs a widget application.

#include "BenchApplication.h"

#include "ContactFormatWidget.h"
#include "Globals.h"
#include "PrintItem.h"
#include "PrintQueue.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kItems = 200;
constexpr qint64 kHoldNs = 2'000'000'000;

class CountingQueue : public PrintQueue
{
public:
    CountingQueue() : PrintQueue(MString("Contact sheet")) { setName(MString("Contact sheet")); }
    bool saveQueue() override
    {
        ++writes;
        return PrintQueue::saveQueue();
    }
    int writes = 0;
};

void holdSpinBox(benchmark::State &state, bool coalesce)
{
    if (!lumorabench::makeWidgetApplication(state, "PrintFormatPage"))
        return;
    QTemporaryDir home;
    static std::unique_ptr<Globals> own;
    if (!globals) {
        own = std::make_unique<Globals>(std::make_unique<QSettings>(home.filePath(QStringLiteral("settings.ini")),
                                                                    QSettings::IniFormat));
        globals = own.get();
    }
    const MString previousHome = globals->getUserHome();
    const MString previousSystem = globals->getSystemHome();
    globals->setFolders(MString(home.filePath(QStringLiteral("user"))), MString(home.path()));

    const int periodMs = int(state.range(0));
    double writes = 0;
    double passes = 0;
    double longestMs = 0;
    double medianMs = 0;
    double steps = 0;
    double totalMs = 0;
    for (auto _ : state) {
        CountingQueue queue;
        queue.changeFormat(PrintQueue::ContactFormat);
        queue.setOutputFileName(home.filePath(QStringLiteral("sheet.pdf")));
        queue.enablePrintingToFile(true);
        for (int i = 0; i < kItems; ++i)
            queue.queueItem(new PrintItem(MString(QStringLiteral("image %1").arg(i)), DbID(1, quint64(i + 1)),
                                          HID(1, quint64(i + 1)), queue.incrementJobId()));
        queue.updateDialog();
        ContactFormatWidget page;
        page.setQueue(&queue);
        page.setConfig();
        page.m_percentSpin->setRange(0, 1'000'000);
        page.m_percentSpin->setValue(0);
        page.show();
        page.m_percentSpin->setFocus();
        QCoreApplication::processEvents();
        PrintFormatPage::setCoalescing(coalesce);
        queue.writes = 0;

        std::vector<double> busy;
        int delivered = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.nsecsElapsed() < kHoldNs) {
            const qint64 passStart = clock.nsecsElapsed();
            const int valueBefore = page.m_percentSpin->value();
            const int writesBefore = queue.writes;
            const int due = int(passStart / (qint64(periodMs) * 1'000'000)) + 1;
            bool worked = false;
            for (; delivered < due; ++delivered) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), delivered > 0);
                QCoreApplication::sendEvent(page.m_percentSpin, &press);
                worked = true;
            }
            QCoreApplication::processEvents();
            // The spin box also steps on its own repeat timer, in passes without a key event.
            worked = worked || page.m_percentSpin->value() != valueBefore || queue.writes != writesBefore;
            if (worked)
                busy.push_back(double(clock.nsecsElapsed() - passStart) / 1e6);
            else
                QThread::usleep(200);
        }
        page.flushWriteBack();
        PrintFormatPage::setCoalescing(true);
        std::sort(busy.begin(), busy.end());
        writes = queue.writes;
        passes = double(busy.size());
        longestMs = busy.empty() ? 0 : busy.back();
        medianMs = busy.empty() ? 0 : busy[busy.size() / 2];
        steps = page.m_percentSpin->value();
        totalMs = 0;
        for (double ms : busy)
            totalMs += ms;
    }
    state.counters["steps"] = steps;
    state.counters["writes"] = writes;
    state.counters["passes"] = passes;
    state.counters["pass_median_ms"] = medianMs;
    state.counters["pass_longest_ms"] = longestMs;
    state.counters["busy_total_ms"] = totalMs;
    state.counters["frame_60Hz_ms"] = 1000.0 / 60.0;
    globals->setFolders(previousHome, previousSystem);
}

void BM_PrintFormatPageHeldSpinBoxCoalesced(benchmark::State &state)
{
    holdSpinBox(state, true);
}

void BM_PrintFormatPageHeldSpinBoxEveryStep(benchmark::State &state)
{
    holdSpinBox(state, false);
}

} // namespace

// The argument is the repeat period in milliseconds: 40 (25 Hz), 16 (about 60 Hz).
BENCHMARK(BM_PrintFormatPageHeldSpinBoxEveryStep)->Arg(40)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrintFormatPageHeldSpinBoxCoalesced)->Arg(40)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
