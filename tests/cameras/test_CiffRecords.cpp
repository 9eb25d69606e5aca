#include "CiffRecords.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "MessageCapture.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// CIFF as Canon's layout describes it: a 26-byte header ("II", its length, "HEAPCCDR", a version)
// and the root heap to the end of the file. A heap is its data, then its entry table (a 16-bit
// count and ten bytes an entry: tag, size, offset into the heap's data), then the table's offset
// as the heap's last four bytes.
struct CiffEntry
{
    quint16 tag;
    quint32 size;
    quint32 offset;
};

void putWord(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

void putDword(QByteArray &bytes, quint32 value)
{
    putWord(bytes, value & 0xFFFF);
    putWord(bytes, value >> 16);
}

QByteArray heap(const QByteArray &data, const std::vector<CiffEntry> &entries)
{
    QByteArray bytes = data;
    putWord(bytes, quint32(entries.size()));
    for (const CiffEntry &entry : entries) {
        putWord(bytes, entry.tag);
        putDword(bytes, entry.size);
        putDword(bytes, entry.offset);
    }
    putDword(bytes, quint32(data.size()));
    return bytes;
}

// The size of a heap with this much data and so many entries.
quint32 heapSize(qsizetype data, std::size_t entries)
{
    return quint32(data + 2 + 10 * qsizetype(entries) + 4);
}

QByteArray ciffFile(const QByteArray &root)
{
    QByteArray bytes("II");
    putDword(bytes, 26);
    bytes.append("HEAPCCDR");
    putDword(bytes, 0x00010002);
    bytes.append(QByteArray(8, '\0'));
    return bytes + root;
}

const QByteArray kMakeModel = QByteArrayLiteral("Canon\0Canon EOS D30\0");

// Canon's shot information with the aperture code at index 21 and the exposure time's at 22.
QByteArray shotInformation(qint16 av, qint16 tv)
{
    QByteArray bytes;
    for (int i = 0; i < 23; ++i)
        putWord(bytes, i == 21 ? quint16(av) : i == 22 ? quint16(tv) : 0);
    return bytes;
}

// A root heap whose entries each name the whole root as a sub-heap of it, after the make and
// model record when there is one.
QByteArray selfNamingRoot(int count, bool withMakeModel)
{
    const QByteArray data = withMakeModel ? kMakeModel : QByteArray();
    std::vector<CiffEntry> entries;
    if (withMakeModel)
        entries.push_back({0x080A, quint32(data.size()), 0});
    const quint32 size = heapSize(data.size(), entries.size() + std::size_t(count));
    for (int i = 0; i < count; ++i)
        entries.push_back({0x300A, size, 0});
    return ciffFile(heap(data, entries));
}

// Heaps nested properly four deep, the innermost holding the make and model, where every heap
// names its one child `fanOut` times: fanOut^4 descents to one record.
QByteArray fannedOutHeaps(int fanOut)
{
    QByteArray inner = heap(kMakeModel, {{0x080A, quint32(kMakeModel.size()), 0}});
    for (int level = 0; level < 4; ++level)
        inner = heap(inner, std::vector<CiffEntry>(std::size_t(fanOut), CiffEntry{0x300A, quint32(inner.size()), 0}));
    return ciffFile(inner);
}

// A camera's nesting: the root holds the image properties heap, which holds the make and model
// and the shot information.
QByteArray cameraLikeFile(qint16 av, qint16 tv)
{
    const QByteArray shot = shotInformation(av, tv);
    const QByteArray properties =
        heap(kMakeModel + shot, {{0x080A, quint32(kMakeModel.size()), 0},
                                 {0x102A, quint32(shot.size()), quint32(kMakeModel.size())}});
    return ciffFile(heap(QByteArray(16, '\0') + properties, {{0x300A, quint32(properties.size()), 16}}));
}

// A heap that names itself, or whose heaps are named so often that their walk would visit them
// without end (200^5 descents for 2 KB), is read or refused at once: the walk runs in the
// program's own process while a folder is scanned. A heap naming its parent is skipped and the
// rest of the file read; a file whose heaps need more descents than any camera's gives nothing.
TEST(CiffRecords, HeapsNamingThemselvesOrEachOtherEndAtOnce)
{
    const struct
    {
        const char *name;
        QByteArray file;
        const char *make;
        const char *model;
    } cases[] = {
        {"root of 200 entries naming the root", selfNamingRoot(200, false), "", ""},
        {"records beside 200 entries naming the root", selfNamingRoot(200, true), "Canon", "Canon EOS D30"},
        {"one heap named 60 times at each of four levels", fannedOutHeaps(60), "", ""},
        {"one heap named 4 times at each of four levels", fannedOutHeaps(4), "Canon", "Canon EOS D30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lumoratest::expectEnds(lumoratest::kHangSeconds, [&] {
            const CiffRecords records = ciffRecords(c.file);
            EXPECT_EQ(records.make, QLatin1String(c.make));
            EXPECT_EQ(records.model, QLatin1String(c.model));
        });
    }
}

// The exposure as Canon codes it: 32 a stop, 12 and 20 the thirds (0x10C is 8 1/3 stops of
// exposure time, 1/322 s; 0x54 is 2 2/3 stops of aperture, f/2.52).
TEST(CiffRecords, ACamerasNestingGivesItsRecords)
{
    const CiffRecords records = ciffRecords(cameraLikeFile(0x54, 0x10C));
    EXPECT_EQ(records.make, QLatin1String("Canon"));
    EXPECT_EQ(records.model, QLatin1String("Canon EOS D30"));
    ASSERT_TRUE(records.haveExposure);
    EXPECT_NEAR(records.av, 2.0 + 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(records.tv, 8.0 + 1.0 / 3.0, 1e-12);
}

// The corpus's CRWs read as exiftool reads them, within its printed digits.
TEST(CiffRecords, CorpusFilesGiveExiftoolsFields)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    for (const char *name : {"/raw/Canon_PowerShot_G2_CRW_0304.CRW", "/raw/stripped/CanonRaw.crw"}) {
        SCOPED_TRACE(name);
        const QString path = lumoratest::testImagesDir() + QLatin1String(name);
        const QJsonObject expected =
            QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                        {QStringLiteral("-j"), QStringLiteral("-n"), path}))
                .array()
                .first()
                .toObject();
        const CiffRecords records = ciffRecords(lumoratest::readBytes(path));
        EXPECT_EQ(records.make, expected[QStringLiteral("Make")].toString());
        EXPECT_EQ(records.model, expected[QStringLiteral("Model")].toString());
        ASSERT_TRUE(records.haveExposure);
        const double exposure = expected[QStringLiteral("ExposureTime")].toDouble();
        const double fNumber = expected[QStringLiteral("FNumber")].toDouble();
        EXPECT_NEAR(std::exp2(-records.tv), exposure, 1e-4 * exposure);
        EXPECT_NEAR(std::exp2(records.av / 2), fNumber, 1e-4 * fNumber);
    }
}

// Through the reader, as a folder's scan reads it: the self-naming file is read or refused well
// within the hang limit, in the program's process and in LibRaw's helper.
TEST(CiffRecords, ASelfNamingFileIsReadOrRefusedByTheReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("loop.CRW"));
    lumoratest::writeBytes(path, selfNamingRoot(200, true));
    lumoratest::ExifTables tables;
    lumoratest::expectEnds(lumoratest::kHangSeconds, [&] {
        lumoratest::MessageCapture quiet;
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
        ASSERT_NE(factory, nullptr);
        std::unique_ptr<CameraReader> reader(factory->factory(MString(path)));
        ASSERT_NE(reader, nullptr);
        std::unique_ptr<ExifList> exif(reader->readExif());
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(exif->getString(QStringLiteral("TIFFTAG_MODEL")).qstring(), QLatin1String("Canon EOS D30"));
    });
}

} // namespace
