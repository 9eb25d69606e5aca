#pragma once

// The widget application that window and painting benchmarks need, made once on the offscreen
// platform, or the one QT_QPA_PLATFORM names. A benchmark run before may have made a plain core application, which cannot become
// a widget one: the benchmark then says how to run on its own.

#include <QApplication>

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

} // namespace lumorabench
