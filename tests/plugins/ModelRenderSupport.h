#pragma once

// Versions developed to 16-bit lines and compared, sample for sample, with a NumPy model of what
// a plug-in did to them.

#include "HistogramTestSupport.h"
#include "OutputTestSupport.h"

#include "ImagePipeline.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "VersionStackSrcFilter.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace plugintest {

inline const QString &modelPython()
{
    static const QString s_python = QStringLiteral("/usr/bin/python3");
    return s_python;
}

// Whether python3 with NumPy is installed.
inline bool haveNumPy()
{
    QProcess probe;
    probe.start(modelPython(), {QStringLiteral("-c"), QStringLiteral("import numpy")});
    return probe.waitForFinished(30000) && probe.exitCode() == 0;
}

// The stack developed to 16-bit RGB lines, also written to the file as little-endian samples for
// the model; empty (with a failure) when anything failed.
inline std::vector<std::vector<uint16_t>> renderStackTo(const AssetPtr<TileStack> &stack, const QString &path)
{
    AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
    output->setImage(stack);
    output->set16Bit(true);
    const int error = histogramtest::waitOnThread(output);
    EXPECT_EQ(error, 0);
    QFile file(path);
    if (error != 0 || !file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "no render in " << path.toStdString();
        return {};
    }
    for (const std::vector<uint16_t> &line : output->lines) {
        const qint64 bytes = qint64(line.size() * 2);
        if (file.write(reinterpret_cast<const char *>(line.data()), bytes) != bytes) {
            ADD_FAILURE() << "could not write " << path.toStdString();
            return {};
        }
    }
    EXPECT_TRUE(file.flush());
    return output->lines;
}

// The version's full stack, as the viewer shows it (after the monitor conversion).
inline std::vector<std::vector<uint16_t>> renderTo(const AssetPtr<VersionAsset> &version, const QString &path)
{
    return renderStackTo(version->tileStack(0), path);
}

// What Save File As, the batch and the prints develop: the post pipeline's source copies the
// main stack's step before the monitor conversion. A post pipeline of that source alone gives
// those samples unconverted.
inline std::vector<std::vector<uint16_t>> renderOutputSourceTo(const AssetPtr<VersionAsset> &version, const QString &path)
{
    static ImagePipeline *const s_post = [] {
        auto *pipe = new ImagePipeline;
        pipe->addFilter(new VersionStackSrcFilter, ImagePipeline::Last, QString());
        pipe->numberSteps();
        return pipe;
    }();
    return renderStackTo(AssetPtr<TileStack>(new TileStack(*s_post, nullptr, BaseAssetPtr(version.get()), 0, true)), path);
}

// Runs the NumPy model: `expected` is an expression of `plain`, the first render as an array of
// height x width x 3 int64 samples. Answers the number of samples of the second render unlike the
// model and unlike the first render; none (with a failure) when the model did not run.
inline std::optional<std::pair<int, int>> modelDifferences(const QString &expected, const QString &plainFile,
                                                          const QString &oursFile, int width, int height)
{
    const QString model = QStringLiteral(
            "import numpy as np, sys\n"
            "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
            "plain = np.fromfile(sys.argv[1], dtype='<u2').reshape(h, w, 3).astype(np.int64)\n"
            "ours = np.fromfile(sys.argv[2], dtype='<u2').reshape(h, w, 3).astype(np.int64)\n"
            "expected = %1\n"
            "print(int(np.count_nonzero(expected != ours)), int(np.count_nonzero(plain != ours)))\n")
                                  .arg(expected);
    QProcess run;
    run.start(modelPython(), {QStringLiteral("-c"), model, plainFile, oursFile, QString::number(width),
                              QString::number(height)});
    if (!run.waitForFinished(120000) || run.exitCode() != 0) {
        ADD_FAILURE() << run.readAllStandardError().toStdString();
        return std::nullopt;
    }
    const QStringList counts = QString::fromUtf8(run.readAllStandardOutput()).simplified().split(u' ');
    if (counts.size() != 2) {
        ADD_FAILURE() << "the model printed " << counts.join(u' ').toStdString();
        return std::nullopt;
    }
    return std::make_pair(counts[0].toInt(), counts[1].toInt());
}

} // namespace plugintest
