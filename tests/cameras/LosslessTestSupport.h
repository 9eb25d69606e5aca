#pragma once

// Helpers of the lossless JPEG and DNG tests: streams and DNG files from the independent encoder
// in tests/fixtures/ljpeg_encoder.py, a reader whose raster size and phase a test sets, and a task
// whose priority a test turns negative.

#include "BufferedPointer.h"
#include "CameraReader.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "MError.h"
#include "SpawnedTool.h"
#include "TMTask.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace lumoratest {

// One stream from the encoder and the samples a decoder must give, in stream order.
struct EncodedStream
{
    QByteArray stream;
    std::vector<uint16_t> samples;
};

inline std::vector<uint16_t> samplesOf(const QByteArray &bytes)
{
    std::vector<uint16_t> samples(std::size_t(bytes.size()) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(uchar(bytes[qsizetype(2 * i)]) | uchar(bytes[qsizetype(2 * i + 1)]) << 8);
    return samples;
}

// Runs the encoder on each line of keys ("width=8 height=4 ..."), all in one process; a failure
// fails the current test and answers no streams.
inline std::vector<EncodedStream> encodeStreams(const QStringList &cases)
{
    QTemporaryDir dir;
    QByteArray input;
    for (int i = 0; i < cases.size(); ++i)
        input += (dir.filePath(QString::number(i)) + u' ' + cases[i] + u'\n').toUtf8();
    // Through posix_spawn, as every program run to its end (decision 350).
    const ToolResult run = spawnTool(python3(), {fixtureFile(QStringLiteral("ljpeg_encoder.py")), QStringLiteral("streams")},
                                     input, 120000);
    if (!run.finished || run.exitCode != 0) {
        ADD_FAILURE() << "the encoder failed: " << run.err.toStdString();
        return {};
    }
    std::vector<EncodedStream> streams;
    for (int i = 0; i < cases.size(); ++i) {
        const QString base = dir.filePath(QString::number(i));
        streams.push_back({readBytes(base + QStringLiteral(".jpg")), samplesOf(readBytes(base + QStringLiteral(".u16")))});
    }
    return streams;
}

// Writes a DNG from the encoder to path; its raster's samples beside it.
inline bool encodeDng(const QString &path, const QStringList &keys, std::vector<uint16_t> *raster = nullptr)
{
    const ToolResult run =
            spawnTool(python3(), QStringList{fixtureFile(QStringLiteral("ljpeg_encoder.py")), QStringLiteral("dng"), path} + keys, {}, 300000);
    if (!run.finished || run.exitCode != 0) {
        ADD_FAILURE() << "the encoder failed: " << run.err.toStdString();
        return false;
    }
    if (raster)
        *raster = samplesOf(readBytes(path + QStringLiteral(".u16")));
    return true;
}

#define LUMORA_REQUIRE_ENCODER()                                                                   \
    do {                                                                                           \
        if (!lumoratest::haveNumpy())                                                              \
            GTEST_SKIP() << "python3 with NumPy not found: the encoder cannot run";                \
    } while (0)

// The md5 of dcraw -D -4's PGM of a corpus raw file ("raw/..."), from the corpus's table of
// fingerprints; empty when the table does not list it.
inline QByteArray dcrawFingerprint(const QString &relative)
{
    const QByteArray table =
        readBytes(testImagesDir() + QStringLiteral("/reference/generated/raw_decode_fingerprints.tsv"));
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 4 && fields[0] == relative.toUtf8())
            return fields[3];
    }
    return {};
}

// A byte buffer of the bytes, in strips of stripBytes (0: the pool's blocks).
// The strip size is a process-wide seam: threads use the default (0) only.
inline TBufferedPointer<unsigned char> byteBuffer(const QByteArray &bytes, std::size_t stripBytes = 0)
{
    if (stripBytes)
        TBufferedPointer<unsigned char>::setStripElementsForTesting(stripBytes);
    TBufferedPointer<unsigned char> data;
    data.allocate(std::size_t(bytes.size()), -1);
    if (stripBytes)
        TBufferedPointer<unsigned char>::setStripElementsForTesting(0);
    data.copy(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
    return data;
}

// The raster's samples row after row.
inline std::vector<uint16_t> rasterSamples(TBufferedPointer<unsigned short> &raster, int width, int height)
{
    std::vector<uint16_t> samples(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        raster.seekSpan(std::size_t(y));
        std::memcpy(samples.data() + std::size_t(y) * std::size_t(width), static_cast<unsigned short *>(raster),
                    std::size_t(width) * 2);
    }
    return samples;
}

// The samples of a 16-bit binary PGM (big-endian), with its size.
inline std::vector<uint16_t> pgmSamples(const QByteArray &pgm, int &width, int &height)
{
    const QList<QByteArray> header = pgm.left(64).split('\n');
    if (header.size() < 4 || header[0] != "P5")
        return {};
    const QList<QByteArray> size = header[1].split(' ');
    width = size.value(0).toInt();
    height = size.value(1).toInt();
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    std::vector<uint16_t> samples(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < samples.size() && start + qsizetype(2 * i + 1) < pgm.size(); ++i)
        samples[i] = uint16_t(uchar(pgm[start + qsizetype(2 * i)]) << 8 | uchar(pgm[start + qsizetype(2 * i + 1)]));
    return samples;
}

#define LUMORA_REQUIRE_RAW_WRITER()                                                                \
    do {                                                                                           \
        if (lumoratest::python3().isEmpty())                                                       \
            GTEST_SKIP() << "python3 not found: the raw writer cannot run";                        \
    } while (0)

// Writes a raw file from the independent raw writer (tests/fixtures/raw_writer.py) to path; the
// sensor codes it holds beside it. False, with a test failure, when the writer fails.
inline bool writeRawFixture(const QString &path, const QStringList &keys, std::vector<uint16_t> *codes = nullptr)
{
    const ToolResult run = spawnTool(python3(), QStringList{fixtureFile(QStringLiteral("raw_writer.py")), path} + keys, {}, 120000);
    if (!run.finished || run.exitCode != 0) {
        ADD_FAILURE() << "the raw writer failed: " << run.err.toStdString();
        return false;
    }
    if (codes)
        *codes = samplesOf(readBytes(path + QStringLiteral(".u16")));
    return true;
}

// What dcraw -D -4 (when withDcraw) and LibRaw's unprocessed_raw read of a raw file equals the
// codes, each where the tool is installed.
inline void expectToolsRead(const QString &path, const std::vector<uint16_t> &codes, bool withDcraw)
{
    int width = 0, height = 0;
    if (withDcraw && haveTool(QStringLiteral("dcraw"))) {
        const std::vector<uint16_t> dcraw = pgmSamples(
            runTool(QStringLiteral("dcraw"), {QStringLiteral("-D"), QStringLiteral("-4"), QStringLiteral("-t"),
                                              QStringLiteral("0"), QStringLiteral("-c"), path}),
            width, height);
        EXPECT_TRUE(dcraw == codes) << "dcraw read " << width << " x " << height;
    }
    if (haveTool(QStringLiteral("unprocessed_raw"))) {
        runTool(QStringLiteral("unprocessed_raw"), {QStringLiteral("-q"), path});
        const std::vector<uint16_t> libraw = pgmSamples(readBytes(path + QStringLiteral(".pgm")), width, height);
        EXPECT_TRUE(libraw == codes) << "LibRaw read " << width << " x " << height;
    }
}

// The 2 x 2 colour-filter pattern dcraw -i -v reports ("Filter pattern: RG/GB") as codes 0 red,
// 1 green, 2 blue; empty when dcraw is missing or reports none.
inline std::vector<uint8_t> dcrawFilterPattern(const QString &path)
{
    if (!haveTool(QStringLiteral("dcraw")))
        return {};
    const QByteArray out = runTool(QStringLiteral("dcraw"), {QStringLiteral("-i"), QStringLiteral("-v"), path});
    const qsizetype at = out.indexOf("Filter pattern: ");
    if (at < 0)
        return {};
    const QByteArray pattern = out.mid(at + 16, 5).replace('/', "");
    std::vector<uint8_t> codes;
    for (const char letter : pattern)
        codes.push_back(letter == 'R' ? 0 : letter == 'G' ? 1 : 2);
    return codes;
}

// A task outside any scheduler whose priority the test sets (negative: cancelled).
class PriorityTask : public TmTask
{
public:
    explicit PriorityTask(int priority = 1) { setPriority(priority); }
    TMResource *resource() const override { return nullptr; }
    int waitListPriority() override { return m_priority.load(); }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
    void setPriority(int priority)
    {
        m_priority = priority;
        updatePriority();
    }

private:
    std::atomic<int> m_priority{1};
};

// The reader set up as the program sets one up: metadata, then the set-up from it.
template <class Reader>
std::unique_ptr<Reader> openReader(const QString &path)
{
    auto reader = std::make_unique<Reader>(MString(path));
    std::unique_ptr<ExifList> exif(reader->readExif());
    reader->setupFromExif(exif.get());
    return reader;
}

// Extracts and decodes; the raster's samples, or none when either step fails.
inline std::vector<uint16_t> decodeRaster(CameraReader &reader)
{
    TBufferedPointer<unsigned char> data;
    TBufferedPointer<unsigned short> raster;
    PriorityTask task;
    int bits = 0;
    if (!reader.extractRawData(data) || !reader.decompressRawData(raster, data, &bits, &task))
        return {};
    return rasterSamples(raster, reader.rawWidth(), reader.rawHeight());
}

// The same raster decoded straight from the file, for a reader that decodes so.
inline std::vector<uint16_t> decodeRasterFromFile(CameraReader &reader)
{
    TBufferedPointer<unsigned short> raster;
    PriorityTask task;
    int bits = 0;
    if (!reader.decodesFromItsFile() || !reader.decompressFromFile(raster, &bits, &task))
        return {};
    return rasterSamples(raster, reader.rawWidth(), reader.rawHeight());
}

// Table values of a bits-deep identity table back to the codes (the table brings them to 14).
inline std::vector<uint16_t> undoShift(std::vector<uint16_t> samples, int bits)
{
    for (uint16_t &v : samples)
        v = uint16_t(v >> (14 - bits));
    return samples;
}

// A reader whose table is the identity for 12-bit codes: black 0, white 4095, gains 1.
template <class Reader>
class Identity12Reader : public Reader
{
public:
    using Reader::Reader;
    void makeIdentity()
    {
        this->m_blackLevel = 0;
        this->m_whiteLevel = 4095;
        for (float &gain : this->m_channelGain)
            gain = 1.0f;
    }
};

// What exiftool -j -n -G1 -a reads of a file, as one object.
inline QJsonObject exiftoolFacts(const QString &path)
{
    return QJsonDocument::fromJson(runTool(QStringLiteral("exiftool"), QStringList{"-j", "-n", "-G1", "-a", path}))
        .array()
        .first()
        .toObject();
}

// The decode throws the cancellation (1013) and leaves the raster released.
inline void expectCancelled(const std::function<void()> &decode, const TBufferedPointer<unsigned short> &raster)
{
    try {
        decode();
        ADD_FAILURE() << "no cancellation";
    } catch (const MError &error) {
        EXPECT_EQ(error.type(), MError::eDecompressCancelled);
    }
    EXPECT_EQ(raster.size(), 0u);
}

} // namespace lumoratest
