// The DNG export of a master: synthetic raw files from the independent raw writer
// (tests/fixtures/raw_writer.py) exported and read back by libtiff's tiffinfo, exiftool's
// validation, dcraw and the program's own DNG reader; the failures that leave no file.

#include "MasterTestSupport.h"
#include "MessageCapture.h"

#include "BufferedPointer.h"
#include "CameraReader.h"
#include "CameraReaderFactory.h"
#include "DNGWriter.h"
#include "ExifList.h"
#include "Globals.h"
#include "LosslessTestSupport.h"
#include "RawDataAsset.h"
#include "SpawnedTool.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace librarytest;
using lumoratest::MessageCapture;

namespace {

// A reader of the file as the program sets one up, and the sensor codes it decodes.
struct ReadBack
{
    std::unique_ptr<CameraReader> reader;
    std::vector<uint16_t> codes;
    CameraReader::SensorLevels levels;
};

ReadBack readBack(const QString &path)
{
    ReadBack back;
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    if (!factory) {
        ADD_FAILURE() << "no reader for " << path.toStdString();
        return back;
    }
    back.reader.reset(factory->factory(MString(path)));
    const std::unique_ptr<ExifList> exif(back.reader->readExif());
    back.reader->setupFromExif(exif.get());
    TBufferedPointer<unsigned char> bytes;
    TBufferedPointer<unsigned short> samples;
    lumoratest::PriorityTask task;
    if (!back.reader->extractRawData(bytes) || !back.reader->decodeSensorCodes(samples, bytes, &task, back.levels)) {
        ADD_FAILURE() << "cannot decode " << path.toStdString();
        return back;
    }
    const int width = back.reader->rawWidth(), height = back.reader->rawHeight();
    back.codes.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        samples.seekSpan(std::size_t(y));
        std::memcpy(back.codes.data() + std::size_t(y) * std::size_t(width), static_cast<unsigned short *>(samples),
                    std::size_t(width) * 2);
    }
    return back;
}

// What dcraw -D -4 reads of the file.
std::vector<uint16_t> dcrawCodes(const QString &path)
{
    int width = 0, height = 0;
    return lumoratest::pgmSamples(
        lumoratest::runTool(QStringLiteral("dcraw"), {QStringLiteral("-D"), QStringLiteral("-4"), QStringLiteral("-t"),
                                                      QStringLiteral("0"), QStringLiteral("-c"), path}),
        width, height);
}

class DNGWriterTest : public MasterTest
{
protected:
    // Writes the raw file from the independent writer into the folder; its codes beside it.
    bool writeFixture(const QString &name, const QString &keys, std::vector<uint16_t> &codes)
    {
        const QString python = lumoratest::python3();
        if (python.isEmpty())
            return false;
        const lumoratest::ToolResult result = lumoratest::spawnTool(
            python, QStringList{lumoratest::fixtureFile(QStringLiteral("raw_writer.py")), pathOf(name)} +
                        keys.split(u' '));
        if (!result.finished || result.exitCode != 0) {
            ADD_FAILURE() << "the raw writer failed: " << result.err.toStdString();
            return false;
        }
        const QByteArray bytes = lumoratest::readBytes(pathOf(name) + QStringLiteral(".u16"));
        codes.resize(std::size_t(bytes.size()) / 2);
        std::memcpy(codes.data(), bytes.constData(), codes.size() * 2);
        return true;
    }

    // Exports the master of the file to the path; the writer's error.
    int exportTo(const QString &name, const QString &target)
    {
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        EXPECT_FALSE(master.isNull());
        return exportMaster(master, target);
    }

    static int exportMaster(const AssetPtr<ImageMasterAsset> &master, const QString &target)
    {
        const AssetPtr<DNGWriter> writer(new DNGWriter(master, MString(target)));
        EXPECT_EQ(writer->path().qstring(), target);
        EXPECT_FALSE(writer->valid()) << "nothing is written before the writer runs";
        const int error = waitFor(BaseAssetPtr(writer.get()));
        EXPECT_EQ(writer->valid(), error == 0);
        return error;
    }
};

// The numbers of one tag as exiftool reads them from two files agree to the precision of the
// record's floats.
void expectSameNumbers(const QString &tag, const QString &theirPath, const QString &ourPath)
{
    const auto numbers = [&tag](const QString &path) {
        QList<double> values;
        const QByteArray text = lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), tag, path});
        for (const QByteArray &word : text.simplified().split(' '))
            values.append(word.toDouble());
        return values;
    };
    const QList<double> theirs = numbers(theirPath);
    const QList<double> ours = numbers(ourPath);
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_GE(ours.size(), 3);
    for (qsizetype i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], theirs[i], 1e-6) << "value " << i;
}

} // namespace

// Synthetic files of each reader exported: the DNG holds the source's codes in its byte order,
// with its levels, colour-filter pattern, clip and neutral, as libtiff, exiftool, dcraw and the
// program's DNG reader read them; a second export writes the same file.
TEST_F(DNGWriterTest, ExportsTheSensorCodesOfSyntheticFiles)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found: the raw writer cannot run";
    struct Case
    {
        const char *name;
        const char *file;
        const char *keys;
        const char *byteOrder;
    };
    const Case cases[] = {
        {"RW2 compressed, borders", "a.rw2",
         "kind=rw2 layout=compressed split=8200 width=56 height=24 pattern=random borders=2,4,22,52 wb=600,256,300",
         "II"},
        {"RW2 16-bit words (12-bit levels scaled)", "b.rw2", "kind=rw2 layout=words16 width=40 height=24", "II"},
        {"MRW 12-bit packed (big-endian)", "c.mrw", "kind=mrw layout=packed12 width=40 height=24 pattern=random", "MM"},
        {"SRW 16-bit", "d.srw", "kind=srw layout=words16 width=140 height=80 pattern=random", "II"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = QString::fromLatin1(c.file);
        std::vector<uint16_t> codes;
        ASSERT_TRUE(writeFixture(source, QString::fromLatin1(c.keys), codes));
        const ReadBack original = readBack(pathOf(source));
        ASSERT_TRUE(original.codes == codes) << "the source decodes to the writer's codes";
        const CameraReader &from = *original.reader;

        const QString dng = pathOf(source + QStringLiteral(".dng"));
        ASSERT_EQ(exportTo(source, dng), 0);
        const QByteArray bytes = lumoratest::readBytes(dng);
        EXPECT_EQ(bytes.left(2), QByteArray(c.byteOrder));

        const QByteArray tiffinfo = lumoratest::runTool(QStringLiteral("tiffinfo"), {dng});
        for (const QString &line :
             {QStringLiteral("Image Width: %1 Image Length: %2").arg(from.rawWidth()).arg(from.rawHeight()),
              QStringLiteral("Bits/Sample: 16"), QStringLiteral("Compression Scheme: None"),
              QStringLiteral("Photometric Interpretation: 32803 (0x8023)"),
              QStringLiteral("Rows/Strip: %1").arg(from.rawHeight()), QStringLiteral("DNGVersion: 1,1,0,0"),
              QStringLiteral("WhiteLevel: %1").arg(original.levels.white)})
            EXPECT_TRUE(tiffinfo.contains(line.toLatin1())) << line.toStdString() << " in\n" << tiffinfo.toStdString();

        int exitCode = 0;
        const QByteArray validation = lumoratest::runTool(
            QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"), dng},
            {}, &exitCode);
        EXPECT_EQ(validation.trimmed(), QByteArray("Validate                        : OK")) << validation.toStdString();

        const std::vector<uint16_t> dcraw = dcrawCodes(dng);
        EXPECT_TRUE(dcraw == codes) << "dcraw read " << dcraw.size() << " samples";

        const ReadBack exported = readBack(dng);
        ASSERT_NE(exported.reader, nullptr);
        EXPECT_EQ(exported.reader->qualName().qstring(), QStringLiteral("DNGReader"));
        EXPECT_TRUE(exported.codes == codes);
        EXPECT_EQ(exported.levels.white, original.levels.white);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(exported.levels.black[channel], original.levels.black[channel]) << "channel " << channel;
        EXPECT_EQ(exported.reader->grx(), from.grx());
        EXPECT_EQ(exported.reader->gry(), from.gry());
        EXPECT_EQ(exported.reader->rawClipRect(), from.rawClipRect());
        const tag_dngcamerainfo &record = exported.reader->dngCameraInfo();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(record.asShotNeutral[std::size_t(i)], from.dngCameraInfo().asShotNeutral[std::size_t(i)], 1e-5);
        EXPECT_EQ(record.uniqueCameraModel.qstring(), from.dngCameraInfo().uniqueCameraModel.qstring());
        EXPECT_EQ(record.orientation, from.dngCameraInfo().orientation);

        // The reader's own record is left as it was: a second export writes the same file.
        const QString again = pathOf(source + QStringLiteral(".again.dng"));
        ASSERT_EQ(exportTo(source, again), 0);
        EXPECT_EQ(lumoratest::readBytes(again), bytes);
    }
}

// What the program's decoding makes of an export, with black subtraction, input scaling and
// gains off: the samples and the depth they were brought to 14 bits from are the source's. A
// 16-bit strip of 12-bit codes is 12-bit data; read as 16-bit, every figure measured on it
// (the raw statistics scale back by that depth) came out 16 times too large.
TEST_F(DNGWriterTest, AnExportDecodesAtItsSourcesDepth)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found: the raw writer cannot run";
    struct Case
    {
        const char *name;
        const char *file;
        const char *keys;
        int bits;
    };
    const Case cases[] = {
        {"SRW 12-bit packed", "a.srw", "kind=srw layout=packed12 width=140 height=80 pattern=random", 12},
        {"MRW 12-bit packed", "b.mrw", "kind=mrw layout=packed12 width=40 height=24 pattern=random", 12},
        {"MRW 16-bit words", "c.mrw", "kind=mrw layout=words16 width=40 height=24 pattern=random", 12},
    };
    // The switches are the program's; they are put back however the test ends.
    struct SwitchesOff
    {
        bool blackSub = globals->blackSub(), inputScale = globals->inputScale(), gains = globals->applyGains();
        SwitchesOff()
        {
            globals->setBlackSub(false);
            globals->setInputScale(false);
            globals->setApplyGains(false);
        }
        ~SwitchesOff()
        {
            globals->setBlackSub(blackSub);
            globals->setInputScale(inputScale);
            globals->setApplyGains(gains);
        }
    } switchesOff;
    const auto decodedOf = [this](const QString &name, int &bits) {
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        std::vector<uint16_t> out;
        if (master.isNull())
            return out;
        const AssetPtr<UnCompressedRawDataAsset> decoded(master->unCompressedRawDataAsset());
        if (decoded.isNull() || waitFor(BaseAssetPtr(decoded.get())) != 0)
            return out;
        bits = decoded->bits();
        TBufferedPointer<unsigned short> samples = decoded->rawBufferedPointer();
        out.resize(samples.size());
        samples.seek(0);
        samples.copyTo(out.data(), out.size());
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = QString::fromLatin1(c.file);
        std::vector<uint16_t> codes;
        ASSERT_TRUE(writeFixture(source, QString::fromLatin1(c.keys), codes));
        const QString dng = source + QStringLiteral(".dng");
        ASSERT_EQ(exportTo(source, pathOf(dng)), 0);
        int sourceBits = 0, dngBits = 0;
        const std::vector<uint16_t> fromSource = decodedOf(source, sourceBits);
        const std::vector<uint16_t> fromDng = decodedOf(dng, dngBits);
        EXPECT_EQ(sourceBits, c.bits);
        EXPECT_EQ(dngBits, c.bits);
        ASSERT_EQ(fromDng.size(), codes.size());
        EXPECT_TRUE(fromDng == fromSource);
        // The codes brought to 14 bits, as the table does with every switch off.
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < codes.size(); ++i)
            mismatches += fromDng[i] != uint16_t(codes[i] << (14 - c.bits));
        EXPECT_EQ(mismatches, 0u);
    }
}

// A DNG from a camera exported again: its colour matrix comes back, and dcraw and the DNG
// reader read the same codes from both files.
TEST_F(DNGWriterTest, ADngSourceKeepsItsMatrixAndCodes)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"),
             QStringLiteral("chart.dng"));
    const QString exported = pathOf(QStringLiteral("chart.export.dng"));
    ASSERT_EQ(exportTo(QStringLiteral("chart.dng"), exported), 0);
    const ReadBack source = readBack(pathOf(QStringLiteral("chart.dng")));
    const ReadBack back = readBack(exported);
    ASSERT_FALSE(source.codes.empty());
    EXPECT_TRUE(back.codes == source.codes);
    EXPECT_EQ(back.levels.white, source.levels.white);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(back.levels.black[channel], source.levels.black[channel]) << "channel " << channel;
    EXPECT_EQ(back.reader->rawClipRect(), source.reader->rawClipRect());
    EXPECT_EQ(back.reader->grx(), source.reader->grx());
    EXPECT_EQ(back.reader->gry(), source.reader->gry());
    // The matrix and neutral as exiftool reads them, to the precision of the record's floats.
    for (const QString &tag : {QStringLiteral("-ColorMatrix1"), QStringLiteral("-AsShotNeutral")}) {
        SCOPED_TRACE(tag.toStdString());
        expectSameNumbers(tag, pathOf(QStringLiteral("chart.dng")), exported);
    }
    // dcraw reads the whole raster of the export (the source has an active area, the export
    // its default crop only).
    EXPECT_TRUE(dcrawCodes(exported) == source.codes);
}

// A DNG with a camera's EXIF and GPS directories exported: the export carries its maker,
// model, date, exposure, ISO, focal length and position as exiftool reads them from the source,
// still validates, and a second export writes the same file.
TEST_F(DNGWriterTest, TheExportCarriesTheSourcesMetadata)
{
    if (!lumoratest::haveNumpy())
        GTEST_SKIP() << "python3 with NumPy not found: the encoder cannot run";
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not found";
    const QString source = pathOf(QStringLiteral("camera.dng"));
    ASSERT_TRUE(lumoratest::encodeDng(source, {QStringLiteral("width=48"), QStringLiteral("height=32"), QStringLiteral("bits=12"),
                                               QStringLiteral("exif=1"),
                                               QStringLiteral("calibration1=1.05,0.02,-0.01,0.01,0.97,0.015,-0.02,0.01,1.03"),
                                               QStringLiteral("analog=1.6,1,1.25")}));
    const QString exported = pathOf(QStringLiteral("camera.export.dng"));
    ASSERT_EQ(exportTo(QStringLiteral("camera.dng"), exported), 0);
    const QStringList tags = {QStringLiteral("-Make"),         QStringLiteral("-Model"),       QStringLiteral("-DateTimeOriginal"),
                              QStringLiteral("-ExposureTime"), QStringLiteral("-ISO"),         QStringLiteral("-FocalLength"),
                              QStringLiteral("-FNumber"),      QStringLiteral("-GPSLatitude"), QStringLiteral("-GPSLongitude")};
    for (const QString &tag : tags) {
        SCOPED_TRACE(tag.toStdString());
        const QByteArray theirs = lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), tag, source});
        const QByteArray ours = lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"), tag, exported});
        EXPECT_FALSE(theirs.trimmed().isEmpty());
        EXPECT_EQ(ours.trimmed(), theirs.trimmed());
    }
    // The unit's calibration and analog balance, which take the matrix and the neutral to the
    // codes, to the precision of the record's floats.
    for (const QString &tag : {QStringLiteral("-CameraCalibration1"), QStringLiteral("-AnalogBalance")}) {
        SCOPED_TRACE(tag.toStdString());
        expectSameNumbers(tag, source, exported);
    }
    // Without a DateTime of its own the source's time of capture dates the file.
    EXPECT_EQ(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-IFD0:ModifyDate"), exported}).trimmed(),
              QByteArray("2021:05:04 10:11:12"));
    const QByteArray validation = lumoratest::runTool(
        QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"), exported});
    EXPECT_EQ(validation.trimmed(), QByteArray("Validate                        : OK")) << validation.toStdString();
    const QString again = pathOf(QStringLiteral("camera.again.dng"));
    ASSERT_EQ(exportTo(QStringLiteral("camera.dng"), again), 0);
    EXPECT_EQ(lumoratest::readBytes(again), lumoratest::readBytes(exported));
}

// Failures end with error 1, a debug line and no file: no path, a folder that cannot be
// written, a file whose metadata cannot be read (its failed EXIF asset is not started again for
// ever), no master.
TEST_F(DNGWriterTest, FailuresLeaveNoFile)
{
    lumoratest::writeBytes(pathOf(QStringLiteral("plain.txt")), QByteArray("not a folder"));
    lumoratest::writeBytes(pathOf(QStringLiteral("junk.rw2")), QByteArray(64, 'x'));
    std::vector<uint16_t> codes;
    const bool haveSource = !lumoratest::python3().isEmpty() &&
                            writeFixture(QStringLiteral("s.rw2"), QStringLiteral("kind=rw2 width=56 height=8"), codes);
    struct Case
    {
        const char *name;
        QString source;
        QString target;
        QString line;
    };
    const Case cases[] = {
        {"an empty path", QStringLiteral("s.rw2"), QString(), QStringLiteral("DNGWriter::run() - no file name")},
        {"a folder that is a file", QStringLiteral("s.rw2"), pathOf(QStringLiteral("plain.txt/out.dng")),
         QStringLiteral("Tiff FDOpen Failed")},
        {"a missing folder", QStringLiteral("s.rw2"), pathOf(QStringLiteral("missing/out.dng")),
         QStringLiteral("Tiff FDOpen Failed")},
        {"a file whose metadata cannot be read", QStringLiteral("junk.rw2"), pathOf(QStringLiteral("junk.dng")),
         QStringLiteral("DNGWriter::run() - a prerequisite failed (error 1)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source == QStringLiteral("s.rw2") && !haveSource)
            continue;
        MessageCapture messages;
        EXPECT_EQ(exportTo(c.source, c.target), 1);
        EXPECT_TRUE(messages.lines().contains(c.line)) << messages.lines().join(u'\n').toStdString();
        if (!c.target.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.target));
        }
    }
    MessageCapture messages;
    EXPECT_EQ(exportMaster(AssetPtr<ImageMasterAsset>(), pathOf(QStringLiteral("none.dng"))), 1);
    EXPECT_TRUE(messages.lines().contains(QStringLiteral("DNGWriter::run() - no image master")));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("none.dng"))));
    const QStringList left = QDir(folder()).entryList({QStringLiteral("*.dng*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}
