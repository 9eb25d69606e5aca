#pragma once

// Helpers of the automatic-correction tests: planar test images (synthetic, and renditions of the
// corpus JPEGs), transfers and blobs over them, a pass call with the filter's default settings,
// and the NumPy model in tests/fixtures/correction_reference.py.

#include "Claravix.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace cvxtest {

// Three planes of one sample width (8-bit images keep their samples in uint16_t too).
struct Planar
{
    int width = 0;
    int height = 0;
    int depth = 1; // 0: 8-bit, 1: 16-bit
    std::vector<uint16_t> plane[3];

    Planar() = default;
    Planar(int w, int h, int d) : width(w), height(h), depth(d)
    {
        for (auto &p : plane)
            p.assign(std::size_t(w) * std::size_t(h), 0);
    }
    uint16_t &at(int c, int x, int y) { return plane[c][std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    uint16_t at(int c, int x, int y) const { return plane[c][std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    void set(int x, int y, int r, int g, int b)
    {
        at(0, x, y) = uint16_t(r);
        at(1, x, y) = uint16_t(g);
        at(2, x, y) = uint16_t(b);
    }
};

// Packed planes of the transfer's own sample width, which the library reads and writes.
struct TransferPlanes
{
    ClaravixImageTransfer transfer{};
    std::vector<uint8_t> bytes[3];

    TransferPlanes(int width, int height, int depth)
    {
        const int sample = depth == 1 ? 2 : 1;
        transfer.depth = depth;
        transfer.width = width;
        transfer.height = height;
        transfer.rowBytes = uint32_t(width * sample);
        transfer.pixelBytes = uint32_t(sample);
        for (int c = 0; c < 3; ++c) {
            bytes[c].assign(std::size_t(width) * std::size_t(height) * std::size_t(sample), 0);
            transfer.planes[c] = bytes[c].data();
        }
    }
    explicit TransferPlanes(const Planar &image) : TransferPlanes(image.width, image.height, image.depth)
    {
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < image.plane[c].size(); ++i)
                set(c, i, image.plane[c][i]);
    }
    int get(int c, std::size_t i) const
    {
        if (transfer.depth == 1) {
            uint16_t v;
            std::memcpy(&v, bytes[c].data() + 2 * i, 2);
            return v;
        }
        return bytes[c][i];
    }
    void set(int c, std::size_t i, int v)
    {
        if (transfer.depth == 1) {
            const uint16_t s = uint16_t(v);
            std::memcpy(bytes[c].data() + 2 * i, &s, 2);
        } else {
            bytes[c][i] = uint8_t(v);
        }
    }
    Planar toPlanar() const
    {
        Planar p(transfer.width, transfer.height, transfer.depth);
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < p.plane[c].size(); ++i)
                p.plane[c][i] = uint16_t(get(c, i));
        return p;
    }
};

struct BlobDeleter
{
    void operator()(CLARAVIXIMAGEBLOB *b) const { FreeImageBlob(b); }
};
struct ParamDeleter
{
    void operator()(CVXIMAGEPARAM *p) const { FreeImageParam(p); }
};
using BlobPtr = std::unique_ptr<CLARAVIXIMAGEBLOB, BlobDeleter>;
using ParamPtr = std::unique_ptr<CVXIMAGEPARAM, ParamDeleter>;

inline BlobPtr makeBlob(const Planar &image)
{
    TransferPlanes planes(image);
    return BlobPtr(AllocImageBlob(&planes.transfer));
}

inline ParamPtr statisticsOf(const Planar &image)
{
    BlobPtr blob = makeBlob(image);
    return ParamPtr(blob ? CalcImageBlobParam(blob.get(), nullptr, nullptr) : nullptr);
}

// Every argument of ApplyImageBlobParam after the block, with the automatic-correction filter's
// defaults.
struct Settings
{
    int offsetX = 0, offsetY = 0;
    float mapScale = 1.0f, resolution = 1.0f;
    int tint = 1, tintVariant = 0;
    float tintStrength = 1.0f;
    int blackLevel = 1, blackLevelEntry = 5;
    int autoStrength = 1, strengthTarget = 1, strengthCeiling = 65;
    int strength = 0;
    int contrast = 1;
    float contrastDegree = 0.95f;
    int contrastMode = 1;
    int blackEnhance = 12;
    int biasCurve = 0;
    float biasScale = 1.0f;
    int sharpen = 0;
    float sharpenScale = 0.5f;
    int skinTone = 0;
    float skinToneScale = 0.75f;
    CvxProgressProc progress = nullptr;
    void *callerData = nullptr;

    // Everything off: only the levels and the plain tone curve of mode 2.
    static Settings allOff()
    {
        Settings s;
        s.tint = 0;
        s.blackLevel = 0;
        s.autoStrength = 0;
        s.contrast = 0;
        s.contrastMode = 0;
        return s;
    }
};

inline int apply(ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, Settings &s)
{
    return ApplyImageBlobParam(transfer, blob, param, s.offsetX, s.offsetY, s.mapScale, s.resolution, s.tint,
                               s.tintVariant, s.tintStrength, s.blackLevel, s.blackLevelEntry, s.autoStrength,
                               s.strengthTarget, s.strengthCeiling, &s.strength, s.contrast, s.contrastDegree,
                               s.contrastMode, s.blackEnhance, s.biasCurve, s.biasScale, s.sharpen, s.sharpenScale,
                               s.skinTone, 0, s.skinToneScale, 0, 0, 0, s.progress, s.callerData);
}

// Corrects a whole image into new planes; the planes are empty when the pass fails.
inline Planar correct(const Planar &image, CVXIMAGEPARAM *param, Settings s)
{
    BlobPtr blob = makeBlob(image);
    TransferPlanes out(image.width, image.height, image.depth);
    if (!blob || apply(&out.transfer, blob.get(), param, s) != 0)
        return {};
    return out.toPlanar();
}

// Random samples in lo..hi (a fixed seed per call site).
inline Planar randomImage(int width, int height, int depth, unsigned seed, int lo, int hi)
{
    Planar p(width, height, depth);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    for (auto &plane : p.plane)
        for (auto &v : plane)
            v = uint16_t(d(random));
    return p;
}

// A neutral scene (grey ramps with noise) whose green is scaled by greenGain, with one black pixel
// off the tint analysis's sampling grid so that the black offset is 0 and keeps the ratios.
// Levels are multiples of 5, so that a gain of 1.2 gives exact ratios; samples stay below the
// clip threshold.
inline Planar castScene(int width, int height, int depth, double greenGain, unsigned seed)
{
    Planar p(width, height, depth);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    const double unit = depth == 1 ? 256.0 : 1.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double grey = 40.0 + 160.0 * (double(x) / width) * (0.5 + 0.5 * double(y) / height) + noise(random);
            const int r = 5 * int(grey * unit / 5.0);
            p.set(x, y, r, int(r * greenGain + 0.5), r);
        }
    p.set(1, 1, 0, 0, 0);
    return p;
}

// The corpus's camera JPEGs of at least minPixels pixels (all when 0).
inline QStringList corpusJpegs(qint64 minPixels)
{
    QStringList out;
    const QString dir = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera");
    for (const QFileInfo &info : QDir(dir).entryInfoList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name)) {
        const QSize size = QImageReader(info.filePath()).size();
        if (size.isValid() && qint64(size.width()) * size.height() >= minPixels)
            out << info.filePath();
    }
    return out;
}

// A decoded JPEG as 16-bit planes (8-bit samples times 257). Colour JPEGs decode to 32-bit
// pixels, read here as they are: Qt converts large images on its own thread pool, which
// ThreadSanitizer cannot see into.
inline Planar planarOf(const QImage &decoded)
{
    const bool direct = decoded.format() == QImage::Format_RGB32 || decoded.format() == QImage::Format_ARGB32;
    const QImage image = direct ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
    Planar p(image.width(), image.height(), 1);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            p.set(x, y, qRed(line[x]) * 257, qGreen(line[x]) * 257, qBlue(line[x]) * 257);
    }
    return p;
}

inline Planar loadJpeg16(const QString &path)
{
    return planarOf(QImage(path));
}

// Half the image: 2 x 2 box means, rounded.
inline Planar halve(const Planar &p)
{
    Planar half(p.width / 2, p.height / 2, p.depth);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < half.height; ++y) {
            const uint16_t *r0 = p.plane[c].data() + std::size_t(2 * y) * std::size_t(p.width);
            const uint16_t *r1 = r0 + p.width;
            uint16_t *out = half.plane[c].data() + std::size_t(y) * std::size_t(half.width);
            for (int x = 0; x < half.width; ++x)
                out[x] = uint16_t((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) / 4);
        }
    return half;
}

// The mip level at which a width x height image has at most maxPixels pixels.
inline int mipFor(qint64 width, qint64 height, qint64 maxPixels)
{
    int level = 0;
    while ((width >> level) * (height >> level) > maxPixels)
        ++level;
    return level;
}

// A rendition of a JPEG at the mip level where it has at most maxPixels pixels: decoded by the
// JPEG library at twice that size, then halved in 16-bit, so that its levels are not only
// multiples of 257.
inline Planar jpegRendition(const QString &path, qint64 maxPixels, int *mip = nullptr)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    const int level = mipFor(size.width(), size.height(), maxPixels);
    if (mip)
        *mip = level;
    if (level == 0)
        return planarOf(reader.read());
    reader.setScaledSize(QSize(size.width() >> (level - 1), size.height() >> (level - 1)));
    return halve(planarOf(reader.read()));
}

// The same image in 8-bit samples (16-bit levels divided by 257, rounded).
inline Planar to8Bit(const Planar &image)
{
    Planar p(image.width, image.height, 0);
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < p.plane[c].size(); ++i)
            p.plane[c][i] = uint16_t((image.plane[c][i] + 128) / 257);
    return p;
}

// --- the NumPy model -------------------------------------------------------------------------

// A Python 3 with NumPy, or empty.
inline QString pythonWithNumpy()
{
    static const QString found = [] {
        for (const QString &candidate :
             {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
            if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable())
                continue;
            QProcess process;
            process.start(candidate, {QStringLiteral("-c"), QStringLiteral("import numpy")});
            if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

#define CVX_REQUIRE_NUMPY()                                                                        \
    do {                                                                                           \
        if (cvxtest::pythonWithNumpy().isEmpty())                                                  \
            GTEST_SKIP() << "python3 with NumPy not installed";                                    \
    } while (0)

// A command of the model running in the background on a request, so that a test can compute
// its own side meanwhile.
class ModelRun
{
public:
    ModelRun(const QString &command, const QJsonObject &request)
    {
        m_process.start(pythonWithNumpy(), {lumoratest::fixtureFile(QStringLiteral("correction_reference.py")), command});
        m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
        m_process.closeWriteChannel();
    }
    // The answer; a failure fails the current test and answers an empty object.
    QJsonObject result()
    {
        if (!m_process.waitForFinished(300000) || m_process.exitStatus() != QProcess::NormalExit
            || m_process.exitCode() != 0) {
            ADD_FAILURE() << "model failed: " << m_process.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(m_process.readAllStandardOutput()).object();
    }

private:
    QProcess m_process;
};

inline QJsonObject runModel(const QString &command, const QJsonObject &request)
{
    return ModelRun(command, request).result();
}

// Writes packed interleaved samples (plane 0, 1, 2 of each pixel, in the image's width).
inline void writeInterleaved(const Planar &image, const QString &path)
{
    QByteArray bytes;
    const int sample = image.depth == 1 ? 2 : 1;
    bytes.resize(qsizetype(image.plane[0].size()) * 3 * sample);
    char *out = bytes.data();
    for (std::size_t i = 0; i < image.plane[0].size(); ++i)
        for (int c = 2; c >= 0; --c) {
            // blob order: plane 2 first
            const uint16_t v = image.plane[c][i];
            if (sample == 2) {
                std::memcpy(out, &v, 2);
                out += 2;
            } else {
                *out++ = char(uint8_t(v));
            }
        }
    lumoratest::writeBytes(path, bytes);
}

inline std::vector<int> intsOf(const QJsonValue &value)
{
    std::vector<int> out;
    for (const QJsonValue &v : value.toArray())
        out.push_back(v.toInt());
    return out;
}

inline std::vector<float> floatsOf(const QJsonValue &value)
{
    std::vector<float> out;
    for (const QJsonValue &v : value.toArray())
        out.push_back(float(v.toDouble()));
    return out;
}

inline QJsonArray jsonOf(const std::vector<float> &values)
{
    QJsonArray a;
    for (float v : values)
        a.append(double(v));
    return a;
}

} // namespace cvxtest
