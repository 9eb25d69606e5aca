#pragma once

// Helpers of the colour tests: the shipped profiles of the build tree, the reference tools
// (transicc, iccdump, Python with NumPy) and random planar images.

#include "MImage.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

namespace colourtest {

// The build tree holds the install's share/lumora one level above the test programs.
inline QString systemHome()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumora/supportfiles"));
}

inline QString shippedProfile(const QString &name)
{
    return systemHome() + QStringLiteral("/Profiles/") + name;
}

// A profile of the shared corpus (callers first skip without it).
inline QString corpusProfile(const QString &name)
{
    return lumoratest::testImagesDir() + QStringLiteral("/icc/") + name;
}

// The path of a program, or empty.
inline QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// Runs a program to its end with the input on its standard input; its standard output, and a
// failure of the current test when it does not run or fails.
inline QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// A Python 3 that has NumPy, or empty. Debian's own comes first: another one on the PATH may
// lack the packages.
inline QString pythonWithNumpy()
{
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), tool("python3")}) {
        if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable())
            continue;
        QProcess process;
        process.start(candidate, {QStringLiteral("-c"), QStringLiteral("import numpy")});
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return candidate;
    }
    return {};
}

// The XYZ that transicc gives for the unit primaries of an RGB profile through the XYZ space,
// unoptimised in double: row r, column k is component r of primary k.
inline std::array<std::array<double, 3>, 3> transiccPrimaries(const QString &profile)
{
    std::array<std::array<double, 3>, 3> m{};
    const QByteArray out = runTool(tool("transicc"), {QStringLiteral("-c0"), QStringLiteral("-t0"),
                                                      QStringLiteral("-i") + profile, QStringLiteral("-o*XYZ"),
                                                      QStringLiteral("-n")},
                                   "255 0 0\n0 255 0\n0 0 255\n");
    const QStringList lines = QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
    // Lines of three numbers; transicc prints a banner on stderr only.
    int k = 0;
    for (const QString &line : lines) {
        const QStringList parts = line.simplified().split(u' ');
        if (parts.size() != 3 || k > 2)
            continue;
        for (int r = 0; r < 3; ++r)
            m[size_t(r)][size_t(k)] = parts[r].toDouble() / 100.0;
        ++k;
    }
    EXPECT_EQ(k, 3) << "transicc output: " << out.toStdString();
    return m;
}

// The steps of the sRGB encoding between neighbouring linear codes at an encoded code (codes of
// 0..max on both sides), rounded up. Conversions that pass through linear codes, truncated or
// rounded, and through tables reversed from a profile's curve may each be off by a step where
// the encoding is steep: up to 13 codes in its linear segment.
inline int srgbStep(int code, int max)
{
    const double v = double(code) / max;
    const double slope = v <= 0.04045 ? 12.92 : 1.055 / 2.4 * std::pow((v + 0.055) / 1.055, 2.4 * (1 / 2.4 - 1));
    return int(std::ceil(slope));
}

// An open Little CMS profile, closed when it goes.
struct ProfileCloser
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

inline Profile openProfile(const QString &path)
{
    return Profile(cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r"));
}

// Every sample of the buffer, pads and row ends included, from a seeded generator.
inline void fillRandom(MImage &image, uint32_t seed)
{
    std::mt19937 generator(seed);
    uint16_t *p = image.data16();
    for (std::ptrdiff_t i = 0; i < image.totalBytes() / 2; ++i)
        p[i] = uint16_t(generator());
}

// Sample (x, y) of plane k of a planar 16-bit buffer, counted from the top-left pad corner.
inline uint16_t &sample(MImage &image, int plane, int x, int y)
{
    return image.data16()[std::ptrdiff_t(y) * image.rowWords() + plane * image.planeWords() + x];
}

// A 32-bit picture of random bytes, alpha included.
inline QImage randomPicture(int width, int height, uint32_t seed)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    std::mt19937 generator(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            picture.scanLine(y)[x] = uint8_t(generator());
    return picture;
}

} // namespace colourtest
