#pragma once

// The peers of the raw decoding benchmarks: dcraw (dcraw -D -4 -c, the process and its PGM to
// /dev/null included) and LibRaw (its unpack() as dcraw_emu -timing reports it: reading and
// decoding only, since LibRaw 0.20's dcraw_emu has no -D). MP/s counters over the file's raster.

#include "BenchSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <benchmark/benchmark.h>

#include <string>

namespace lumorabench {

inline void decodeWithDcraw(benchmark::State &state, const std::string &path, double megapixels)
{
    if (path.empty()) {
        state.SkipWithError("the file is missing");
        return;
    }
    for (auto _ : state)
        if (!runQuietly({"dcraw", "-D", "-4", "-c", path})) {
            state.SkipWithError("dcraw did not run");
            return;
        }
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// Needs UseManualTime: the iteration time is the reported unpack time. The image goes to
// scratchImage (the report comes only when it goes to a file).
inline void decodeWithLibRaw(benchmark::State &state, const std::string &path, double megapixels,
                             const QString &scratchImage)
{
    if (path.empty()) {
        state.SkipWithError("the file is missing");
        return;
    }
    static const QRegularExpression unpack(QStringLiteral("unpack\\(\\): *([0-9.]+) msec"));
    for (auto _ : state) {
        QProcess libraw;
        libraw.start(QStringLiteral("dcraw_emu"),
                     {QStringLiteral("-v"), QStringLiteral("-timing"), QStringLiteral("-disinterp"), QStringLiteral("-4"),
                      QStringLiteral("-Z"), scratchImage, QString::fromStdString(path)});
        const bool finished = libraw.waitForFinished(120000);
        const QRegularExpressionMatch match = unpack.match(QString::fromLocal8Bit(libraw.readAllStandardOutput()));
        if (!finished || !match.hasMatch()) {
            state.SkipWithError("dcraw_emu did not report its unpack time");
            return;
        }
        state.SetIterationTime(match.captured(1).toDouble() / 1000.0);
    }
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace lumorabench
