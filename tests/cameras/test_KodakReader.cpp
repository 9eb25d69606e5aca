/*
 * Checks KodakReader from its choice by file name to the decoded mosaic. The factory is questioned
 * first, without a file. Then a tiny file declaring an enormous raster must be refused, a plain
 * TIFF renamed to DCR must give its metadata but no picture, and uncompressed files written by a
 * Python script must decode to the codes stored beside them. Where a refusal is expected, the
 * tests mostly look for its message in the captured log too, so that a failure for another reason
 * does not count.
 */
#include "KodakReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "MessageCapture.h"
#include "BufferedPointer.h"
#include "LosslessTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

TEST(KodakReader, RegisteredForDcrFilesOnly)
{
    struct Case
    {
        const char *name;
        bool kodak;
    };
    // Letter case is ignored and only the last extension counts, so e.dcr.jpg is not Kodak's. The
    // name NONE guards against a match with the word the factory gives as its second extension.
    const Case cases[] = {{"a.DCR", true}, {"b.dcr", true}, {"c.Dcr", true}, {"d.KDC", false}, {"e.dcr.jpg", false},
                          {"NONE", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(QLatin1String(c.name)));
        // A factory of another reader may answer for the other names, so the test compares the
        // reader's name and does not expect a null pointer.
        const bool kodak = factory && factory->qualName().qstring() == QLatin1String("KodakReader");
        EXPECT_EQ(kodak, c.kodak);
    }
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString("x.dcr"));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->extension().qstring(), QLatin1String(".DCR"));
    EXPECT_EQ(factory->extension1().qstring(), QLatin1String("NONE"));
    EXPECT_EQ(factory->maker().qstring(), QLatin1String("Kodak"));
    EXPECT_EQ(factory->fileFilter().qstring(), QLatin1String("Kodak Raw files ( *.dcr *.DCR )"));
    EXPECT_EQ(factory->buddyList(), QStringList{QStringLiteral(".wav")});
    // The two questions have different answers for a DCR: handlesExtension denies the extension
    // while handlesFile accepts the file. One cannot stand in for the other.
    EXPECT_FALSE(factory->handlesExtension(QStringLiteral(".dcr")));
    EXPECT_TRUE(factory->handlesFile(MString("/a"), MString("b"), MString(".DCR")));

    // The path does not exist: making a reader and asking for its fixed properties needs no file,
    // and readExif then returns null.
    const std::unique_ptr<CameraReader> reader(factory->factory(MString("/nowhere/x.dcr")));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->qualName().qstring(), QLatin1String("KodakReader"));
    EXPECT_TRUE(reader->isRAW());
    EXPECT_TRUE(reader->hasBufferedPointer());
    EXPECT_EQ(reader->readExif(), nullptr);
}

class KodakReaderFile : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
};

// A DCR of a few hundred bytes whose one strip declares the whole of a huge raster (a damaged
// directory): written by hand, little-endian, the directory at 8 and the strip's bytes after it.
namespace {

QByteArray hostileDcr(quint32 width, quint32 height, quint32 stripLength)
{
    struct Entry
    {
        quint16 tag, type;
        quint32 value;
    };
    // Tags are in ascending order, as TIFF requires. RowsPerStrip (278) equals the height, which
    // makes a single strip, and its offset 200 falls in the zeros after the directory, so the
    // start of the strip is valid and only its length is not. The maker's four bytes, Kdk and a
    // zero, fit into the value field and need no offset.
    const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 16},  {259, 3, 1},
                             {262, 3, 32803}, {271, 2, 0x006b644b /* "Kdk" */}, {273, 4, 200},
                             {277, 3, 1},     {278, 4, height},  {279, 4, stripLength}};
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    // Writes the low byte first. That also lets a 16-bit value be written as four bytes: the value
    // lands in the first two, where a reader of type 3 looks for it, and zeros fill the rest.
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    put(std::size(entries), 2);
    for (const Entry &e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        // The count is in units of the type: four characters for the maker, one number for the
        // others.
        put(e.tag == 271 ? 4 : 1, 4);
        put(e.value, 4);
    }
    put(0, 4);
    bytes.append(QByteArray(300, '\0'));
    return bytes;
}

} // namespace

// Strips that reach past the end of the file are refused before the raster is allocated: a
// 434-byte file declaring 60000 x 60000 samples in one strip of 4 GB asks for nothing.
TEST_F(KodakReaderFile, StripsBeyondTheFileAreRefusedWithinMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.DCR"));
    // The length is chosen to catch a sum in 32 bits as well: 200 + 0xFFFFFFFF would wrap to 199,
    // which lies inside the file.
    lumoratest::writeBytes(path, hostileDcr(60000, 60000, 0xFFFFFFFFu));
    // 8 bytes of header, 2 of count, 10 entries of 12, 4 for the next directory and 300 zeros make
    // 434. The message expected below quotes this size.
    ASSERT_EQ(QFileInfo(path).size(), 434);
    {
        // The block ends the log and the reader before the same file is opened again for the
        // memory check.
        lumoratest::MessageCapture log;
        const auto reader = lumoratest::openReader<KodakReader>(path);
        EXPECT_EQ(reader->rawWidth(), 60000);
        TBufferedPointer<unsigned char> data;
        EXPECT_FALSE(reader->extractRawData(data));
        EXPECT_EQ(data.size(), 0u);
        EXPECT_TRUE(log.contains(QStringLiteral("lies outside the file's 434 bytes"))) << log.lines().join(u'\n').toStdString();
    }
    lumoratest::expectRefusedWithinMemory(path);
}

// A DCR is a TIFF file: its metadata reads as exiftool reads it, and its raw data does not decode.
TEST_F(KodakReaderFile, ShowsTheTiffMetadataAndRefusesToDecode)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kodak.DCR"));
    // The reader is chosen by the file's name, so copying a TIFF under the extension DCR is enough
    // to bring it to KodakReader.
    ASSERT_TRUE(QFile::copy(lumoratest::testImagesDir() + QStringLiteral("/tiff/exiftool/ExifTool.tif"), path));
    const QJsonObject fact =
        QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                    QStringList{"-j", "-n", "-G0", "-EXIF:Make", "-EXIF:Model",
                                                                "-EXIF:Orientation", path}))
            .array()
            .first()
            .toObject();

    const std::unique_ptr<CameraReader> reader(CameraReaderFactory::factoryForFile(MString(path))->factory(MString(path)));
    ASSERT_NE(reader, nullptr);
    const std::unique_ptr<ExifList> exif(reader->readExif());
    ASSERT_NE(exif, nullptr);
    // The make, model and orientation are asked for only after the reader has been given the EXIF
    // list it read.
    reader->setupFromExif(exif.get());
    EXPECT_EQ(reader->make().qstring(), fact[QStringLiteral("EXIF:Make")].toString().simplified());
    EXPECT_EQ(reader->model().qstring(), fact[QStringLiteral("EXIF:Model")].toString().simplified());
    // Without the tag in exiftool's output the expected orientation is 1, the upright one.
    EXPECT_EQ(reader->orientation(), fact[QStringLiteral("EXIF:Orientation")].toInt(1));

    lumoratest::MessageCapture log;
    TBufferedPointer<unsigned char> data;
    TBufferedPointer<unsigned short> raster;
    int bits = 0;
    // The data buffer is still empty here: the call has to fail with its message and leave the
    // raster unallocated.
    EXPECT_FALSE(reader->decompressRawData(raster, data, &bits, nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("Unsupported raw format")));
    EXPECT_EQ(raster.size(), 0u);
}

// A small uncompressed DCR from tifffile, a writer independent of the program: the raw directory
// is found in the chain or a SubIFD, in either byte order, and decodes to the written mosaic.
// Kodak's other compressions are refused before anything is read.
TEST_F(KodakReaderFile, AnUncompressedDcrDecodesToTheWrittenMosaic)
{
    const QString python = lumoratest::python3();
    if (python.isEmpty() || lumoratest::spawnTool(python, {QStringLiteral("-c"), QStringLiteral("import tifffile, numpy")}, {}, 30000).exitCode != 0)
        GTEST_SKIP() << "python3 with tifffile and NumPy not found";
    QTemporaryDir dir;
    // Runs the writer script, which also leaves the mosaic's codes in a .u16 file beside the DCR.
    // The exit code is checked with EXPECT because gtest's ASSERT needs a function returning void;
    // after a failure the path is returned all the same.
    const auto write = [&](const QString &name, const QStringList &keys) {
        const QString path = dir.filePath(name);
        const lumoratest::ToolResult run =
            lumoratest::spawnTool(python, QStringList{lumoratest::fixtureFile(QStringLiteral("dcr_writer.py")), path} + keys, {}, 60000);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return path;
    };
    for (const QStringList &keys : {QStringList{QStringLiteral("place=subifd"), QStringLiteral("order=<")},
                                    QStringList{QStringLiteral("place=ifd0"), QStringLiteral("order=>"), QStringLiteral("rows=22")}}) {
        SCOPED_TRACE(keys.join(u' ').toStdString());
        const QString path = write(QStringLiteral("mosaic.DCR"), keys);
        const std::vector<uint16_t> codes = lumoratest::samplesOf(lumoratest::readBytes(path + QStringLiteral(".u16")));
        auto reader = lumoratest::openReader<lumoratest::Identity12Reader<KodakReader>>(path);
        EXPECT_EQ(reader->make().qstring(), QLatin1String("Kodak"));
        EXPECT_EQ(reader->rawWidth(), 36);
        EXPECT_EQ(reader->rawHeight(), 22);
        reader->makeIdentity();
        // The comparison is exact, sample for sample. makeIdentity has to come before the
        // decoding, and undoShift with 12 bits brings the raster back to the scale of the written
        // codes.
        EXPECT_TRUE(lumoratest::undoShift(lumoratest::decodeRaster(*reader), 12) == codes);

        // The stop flag cancels the read.
        reader->abort();
        TBufferedPointer<unsigned char> data;
        // The same file has just been decoded, so the refusal comes from the stop flag and not
        // from the contents.
        EXPECT_FALSE(reader->extractRawData(data));
        EXPECT_EQ(data.size(), 0u);
    }

    const QString deflated = write(QStringLiteral("deflated.DCR"), {QStringLiteral("compression=zlib")});
    lumoratest::MessageCapture log;
    const auto reader = lumoratest::openReader<KodakReader>(deflated);
    // Compression 8 is TIFF's number for zlib's deflate. The file is otherwise of the script's own
    // making, so an empty raster together with this number in the message shows that the
    // compression was the reason.
    EXPECT_TRUE(lumoratest::decodeRaster(*reader).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Unsupported Kodak raw data: compression 8")));
}
