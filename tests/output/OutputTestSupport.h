#pragma once

// Output assets over stacks of filter doubles: a one-step stack drawing the pattern, an output
// double that keeps its lines, and readers of what the encoders wrote.

#include "HistogramTestSupport.h"
#include "MasterTestSupport.h"

#include "JpegOutputAsset.h"
#include "OutputAsset.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SpawnedTool.h"
#include "TiffOutputAsset.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace outputtest {

using pipetest::DoublePipe;
using pipetest::patternSample;

// The pattern sample of the stack's source at (x, y, c).
inline uint16_t sourceSample(int x, int y, int c)
{
    return patternSample(x, y, c, 65535);
}

// The source pixel of output pixel (c, r) of a w x h source turned by rotate.
inline QPoint sourceOf(int rotate, int w, int h, int c, int r)
{
    switch (rotate) {
    case 1: return QPoint(w - 1 - r, c);
    case 2: return QPoint(w - 1 - c, h - 1 - r);
    case 3: return QPoint(r, h - 1 - c);
    default: return QPoint(c, r);
    }
}

// A one-step pipeline drawing the pattern over a w x h image.
inline DoublePipe patternPipe(int w, int h)
{
    return DoublePipe({pipetest::patternSource(QSize(w, h), 65535)}, 65535);
}

// The pattern of a w x h image as the 8-bit RGB lines of a PPM: each sample's nearest code of 255.
inline QByteArray patternPpm(int w, int h)
{
    QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ppm.append(char(std::lround(sourceSample(x, y, c) * 255.0 / 65535.0)));
    return ppm;
}

inline AssetPtr<TileStack> stackOver(DoublePipe &pipe)
{
    return AssetPtr<TileStack>(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, true));
}

// Keeps every line it is given as 16-bit samples (8-bit ones as they are), and what was called.
class LineCapture : public OutputAsset
{
public:
    LineCapture() : OutputAsset(BaseAssetPtr()) {}

    std::vector<std::vector<uint16_t>> lines;
    std::vector<int> lineNumbers;
    int setups = 0;
    int cleanups = 0;
    bool setupResult = true;

protected:
    bool setupOutput() override
    {
        ++setups;
        m_scanline.reset(new unsigned char[std::size_t(outputSize().width()) * 6]);
        return setupResult;
    }
    bool outputTileRow(int) override { return false; }
    bool outputScanline(int line) override
    {
        const int n = outputSize().width() * 3;
        std::vector<uint16_t> samples(std::size_t(n), 0);
        for (int i = 0; i < n; ++i)
            samples[std::size_t(i)] = m_16Bit ? reinterpret_cast<const uint16_t *>(m_scanline.get())[i] : m_scanline[i];
        lines.push_back(samples);
        lineNumbers.push_back(line);
        return true;
    }
    bool cleanupOutput() override
    {
        ++cleanups;
        return true;
    }
    // Lines of an output started again are dropped, as an encoder drops its stream.
    void abandonOutput() override
    {
        ++abandons;
        lines.clear();
        lineNumbers.clear();
    }

public:
    int abandons = 0;
};

// Counts the completions a batch item hears of.
class BatchDouble : public assettest::TestAsset, public OutputCompleteSink
{
public:
    BatchDouble() : TestAsset(Asset::s_allocator) {}
    void outputComplete() override { ++completions; }
    std::atomic<int> completions{0};
};

// Settings with a main layer holding the given options; always valid.
class SettingsDouble : public SettingsAsset
{
public:
    explicit SettingsDouble(const std::vector<std::pair<QString, QString>> &strings) : SettingsAsset(BaseAssetPtr())
    {
        auto *options = new OptionList();
        for (const auto &[name, value] : strings)
            options->setString(name, 0, value);
        auto *layer = new SettingsLayer();
        layer->setLayerID(0);
        layer->setLayerPos(0);
        layer->setOptions(options);
        settings()->addLayer(layer);
    }
    TMReturnStatus run() override { return complete(0); }
    bool valid() override { return true; }
};

// A TIFF's 16-bit RGB lines, or an empty list when it cannot be read.
inline std::vector<std::vector<uint16_t>> readTiff16(const QString &path, QSize &size)
{
    std::vector<std::vector<uint16_t>> lines;
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return lines;
    uint32_t w = 0, h = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    size = QSize(int(w), int(h));
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<uint16_t> line(std::size_t(w) * 3);
        TIFFReadScanline(tiff, line.data(), y, 0);
        lines.push_back(line);
    }
    TIFFClose(tiff);
    return lines;
}

// djpeg's PPM of a JPEG given as bytes.
inline QByteArray djpegPpm(const QByteArray &jpeg)
{
    return lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-ppm")}, jpeg).out;
}

// cjpeg's JPEG of a PPM at the quality and sampling ("1x1", "2x2") given.
inline QByteArray cjpegOf(const QByteArray &ppm, int quality, const char *sampling)
{
    return lumoratest::spawnTool(QStringLiteral("cjpeg"),
                                 {QStringLiteral("-quality"), QString::number(quality), QStringLiteral("-sample"),
                                  QString::fromLatin1(sampling)},
                                 ppm)
        .out;
}

// exiftool's reading of the file as one JSON object (-n numeric values unless told).
inline QJsonObject exiftool(const QString &path, QStringList arguments)
{
    arguments << QStringLiteral("-j") << path;
    const QByteArray json = lumoratest::spawnTool(QStringLiteral("exiftool"), arguments).out;
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

// Mounts a tmpfs of the given options on the folder; false when this process may not.
inline bool mountTmpfs(const QString &folder, const QString &options)
{
    if (::geteuid() != 0)
        return false;
    const lumoratest::ToolResult result = lumoratest::spawnTool(
        QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                  QStringLiteral("tmpfs"), folder});
    return result.finished && result.exitCode == 0;
}

inline void unmount(const QString &folder)
{
    lumoratest::spawnTool(QStringLiteral("umount"), {folder});
}

} // namespace outputtest
