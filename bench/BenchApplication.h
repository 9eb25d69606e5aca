#pragma once

// The widget application that window and painting benchmarks need, made once on the offscreen
// platform, or the one QT_QPA_PLATFORM names. A benchmark run before may have made a plain core application, which cannot become
// a widget one: the benchmark then says how to run on its own.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <string>

#include <benchmark/benchmark.h>

namespace lumorabench {

inline bool makeWidgetApplication(benchmark::State &state, const char *filter)
{
    if (QCoreApplication::instance() && !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        state.SkipWithError((std::string("a non-widget application exists: run with --benchmark_filter=") + filter).c_str());
        return false;
    }
    // Offscreen unless the run chose a platform (xvfb-run with "xcb" for a real window system).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumora_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *const application = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    Q_UNUSED(application);
    return true;
}

// Runs the event loop for the time given, as the program's own loop does: the thread sleeps
// until an event comes and handles it. A loop of processEvents(WaitForMoreEvents, ms) does not:
// with a time limit Qt drops WaitForMoreEvents and returns at once when nothing is pending, so
// such a loop spins a core beside the work it waits for.
inline void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace lumorabench
