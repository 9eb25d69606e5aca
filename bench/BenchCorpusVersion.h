#pragma once

// The corpus version the widget benchmarks start from: a copy of a corpus file in a catalog of
// the catalog benchmarks, in a widget application. Apart from BenchVersion.h, since it speaks
// Google Benchmark's state and the develop yardstick, which includes that header, is no Google
// Benchmark program.

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

namespace benchcatalog {

// A version of a copy of the corpus file in the catalog, in a widget application after the
// program's start-up, its settings loaded; empty (the benchmark skipped with the reason) when the
// file is missing or any step fails. The application is named by the filter. The catalog is
// asked for only once the application exists, since making it needs one.
inline AssetPtr<VersionAsset> corpusVersion(benchmark::State &state, CopiesCatalog &(*catalog)(), const char *file,
                                            const QString &copy, const char *filter)
{
    if (lumorabench::testImage(file).empty()) {
        state.SkipWithError("the corpus file is missing");
        return {};
    }
    if (!lumorabench::makeWidgetApplication(state, filter))
        return {};
    static QString s_startUpError;
    static const bool s_started = [] { return !programStartUp(s_startUpError).isEmpty(); }();
    if (!s_started) {
        state.SkipWithError(s_startUpError.toStdString().c_str());
        return {};
    }
    QString error;
    const AssetPtr<VersionAsset> version = catalog().versionOfCopy(lumorabench::testImage(file), copy, error);
    if (version.isNull())
        state.SkipWithError(error.toStdString().c_str());
    else
        waitFor(BaseAssetPtr(version->settingsAsset().get()));
    return version;
}

} // namespace benchcatalog
