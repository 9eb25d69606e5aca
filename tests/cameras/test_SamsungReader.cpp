/*
 * Writes small SRW files with known contents and checks that SamsungReader returns them. The usual
 * path is to write a fixture, call readExif, pass its result to setupFromExif, then extract and
 * decompress the raw data. Refusals are expected at two stages: readExif gives null for bad
 * metadata or geometry, while an unsupported compression, an abort or an oversized sensor only
 * shows once data is extracted or decoded. Decoded samples are compared with the writer's codes
 * through an identity reader, so levels and gains do not enter the comparison.
 */
#include "SamsungReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "LosslessTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using lumoratest::PriorityTask;

using IdentitySamsung = lumoratest::Identity12Reader<SamsungReader>;

} // namespace

// Packed and 16-bit files from the independent writer decode to its codes, and to what dcraw
// and LibRaw read of them.
TEST(SamsungReaderTest, WrittenFilesDecodeToTheirCodesAndAsDcrawAndLibRaw)
{
    LUMORA_REQUIRE_RAW_WRITER();
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    for (const char *layout : {"packed12", "words16"}) {
        SCOPED_TRACE(layout);
        const QString path = dir.filePath(QStringLiteral("%1.srw").arg(QLatin1String(layout)));
        std::vector<uint16_t> expected;
        ASSERT_TRUE(lumoratest::writeRawFixture(path,
                                                {QStringLiteral("kind=srw"), QStringLiteral("layout=") + QLatin1String(layout),
                                                 QStringLiteral("width=140"), QStringLiteral("height=80"),
                                                 QStringLiteral("pattern=random")},
                                                &expected));
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->qualName().qstring(), QLatin1String("SamsungReader"));
        // The factory is only asked for its class name here. Decoding goes through the identity
        // subclass, which is needed for makeIdentity.
        IdentitySamsung reader{MString(path)};
        const std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_NE(exif, nullptr);
        reader.setupFromExif(exif.get());
        // An empty pattern means there is nothing to compare with, so the check is left out and
        // does not fail.
        const std::vector<uint8_t> pattern = lumoratest::dcrawFilterPattern(path);
        if (!pattern.empty()) {
            EXPECT_EQ(reader.dngCameraInfo().cfaPattern, pattern);
        }
        EXPECT_EQ(reader.dngCameraInfo().uniqueCameraModel.qstring(), QStringLiteral("SAMSUNG NX100"));
        // Must follow setupFromExif, so that the identity values are the ones in force when the
        // raster is decoded.
        reader.makeIdentity();
        // The raster holds 12-bit codes on a 14-bit scale, so the 12 asks for the shift to be
        // undone: code 0x123 sits there as 0x48C.
        const std::vector<uint16_t> codes = lumoratest::undoShift(lumoratest::decodeRaster(reader), 12);
        EXPECT_TRUE(codes == expected);
        lumoratest::expectToolsRead(path, codes, true);

        // An aborted reader reads and decodes nothing.
        TBufferedPointer<unsigned char> data;
        // Extraction has to succeed before the abort. With real input in data, the refusal below
        // can only come from the abort.
        ASSERT_TRUE(reader.extractRawData(data));
        TBufferedPointer<unsigned short> raster;
        PriorityTask task;
        int bits = 0;
        reader.abort();
        EXPECT_FALSE(reader.decompressRawData(raster, data, &bits, &task));
        TBufferedPointer<unsigned char> again;
        EXPECT_FALSE(reader.extractRawData(again));
    }
}

// Cameras, levels, crops and the files the set-up refuses.
TEST(SamsungReaderTest, CamerasLevelsAndRefusalsAsTable)
{
    LUMORA_REQUIRE_RAW_WRITER();
    struct Case
    {
        const char *name;
        const char *keys;
        // When false, readExif must return null and the remaining fields of the row are not looked
        // at.
        bool accepted;
        int id;
        // The 140 x 80 rows lose 112 columns and 68 rows to the borders, which leaves 28 x 12. A
        // width of 100 could not supply those 112 columns.
        QRect crop;
        const char *profile;
        double bias;
        float red, blue; // as-shot, quarter scale
    };
    // In the zero-divisor row the green level 100 less the black 100 is 0, so both balances are
    // expected at the neutral 0.25.
    const Case cases[] = {
        // (2000 - 100) / (1000 - 100) and (1500 - 100) / (1000 - 100), each times 0.25.
        {"NX11", "model=NX11", true, 2, QRect(20, 12, 28, 12), "samsungnx10.icc", 0.0, 0.527778f, 0.388889f},
        {"NX200", "model=NX200 width=200 height=100", true, 1, QRect(81, 17, 40, 28), "samsungnx200.icc", -0.45,
         0.527778f, 0.388889f},
        {"NX100, zero divisor", "levels=2000,100,100,1500", true, 3, QRect(20, 12, 28, 12), "samsungnx100.icc", 0.0,
         0.25f, 0.25f},
        {"unknown model", "model=NX1000", false, 0, {}, "", 0, 0, 0},
        {"three white-balance levels", "levels=2000,1000,1000", false, 0, {}, "", 0, 0, 0},
        {"no strip offset", "strip=none", false, 0, {}, "", 0, 0, 0},
        {"odd width of paired samples", "width=141", false, 0, {}, "", 0, 0, 0},
        {"crop larger than the sensor", "width=100", false, 0, {}, "", 0, 0, 0},
    };
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.srw").arg(n++));
        // The row's keys come after the common ones, and a repeated key must take its later value:
        // NX200 gives width 140, then 200.
        ASSERT_TRUE(lumoratest::writeRawFixture(path, QStringList{QStringLiteral("kind=srw"), QStringLiteral("width=140"),
                                                                  QStringLiteral("height=80")} +
                                                          QString::fromLatin1(c.keys).split(u' ')));
        SamsungReader reader{MString(path)};
        const std::unique_ptr<ExifList> exif(reader.readExif());
        ASSERT_EQ(exif != nullptr, c.accepted);
        if (!exif)
            continue;
        reader.setupFromExif(exif.get());
        EXPECT_EQ(reader.cameraType(), c.id);
        EXPECT_EQ(reader.rawClipRect(), c.crop);
        EXPECT_EQ(reader.cropRect(), c.crop);
        EXPECT_EQ(reader.getCameraProfileNew(0).qstring(), QLatin1String(c.profile));
        EXPECT_EQ(reader.quietrixName().qstring() + QStringLiteral(".icc"), QLatin1String(c.profile));
        EXPECT_DOUBLE_EQ(reader.exposureBias(), c.bias);
        // The table rounds 0.25 x 1900 / 900 = 0.52777... to 0.527778, about 2.2e-7 off, which the
        // tolerance of 1e-6 absorbs.
        EXPECT_NEAR(reader.oWbRed(), c.red, 1e-6);
        EXPECT_NEAR(reader.oWbBlue(), c.blue, 1e-6);
        float red = 0, green = 0, blue = 0;
        reader.getWB(red, green, blue, CameraReader::eWbAsShot);
        EXPECT_NEAR(red, c.red, 1e-6);
        // A preset the map holds differs from the default; a mode it lacks gives 0.25 each.
        reader.getWB(red, green, blue, CameraReader::eWbTungsten);
        EXPECT_NE(red, 0.25f);
        reader.getWB(red, green, blue, 7);
        EXPECT_EQ(red, 0.25f);
        EXPECT_EQ(blue, 0.25f);
        if (c.id == Samsung::eNX200) {
            reader.getOWB(red, green, blue);
            EXPECT_FLOAT_EQ(red, 0.636719f);
            EXPECT_FLOAT_EQ(blue, 0.396484f);
        }

        // The preview is sub-directory A's JPEG; the thumbnail directory 1's.
        char *jpeg = nullptr;
        int length = 0;
        ASSERT_TRUE(reader.extractJpegPreview(&jpeg, &length));
        EXPECT_EQ(QByteArray(jpeg, 2), QByteArray("\xFF\xD8"));
        // The caller owns the buffer and frees it with delete[], here before the thumbnail call
        // reuses the pointer.
        delete[] jpeg;
        ASSERT_TRUE(reader.extractJpegThumb(&jpeg, &length));
        EXPECT_EQ(QByteArray(jpeg, 2), QByteArray("\xFF\xD8"));
        delete[] jpeg;
    }
}

// A compression other than 32770 reads its metadata and refuses the decode.
TEST(SamsungReaderTest, OtherCompressionsAreRefusedWhenDecoding)
{
    LUMORA_REQUIRE_RAW_WRITER();
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    const QString path = dir.filePath(QStringLiteral("c.srw"));
    ASSERT_TRUE(lumoratest::writeRawFixture(path, {QStringLiteral("kind=srw"), QStringLiteral("width=140"),
                                                   QStringLiteral("height=80"), QStringLiteral("compression=32769")}));
    SamsungReader reader{MString(path)};
    const std::unique_ptr<ExifList> exif(reader.readExif());
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(reader.compression(), 32769u);
    TBufferedPointer<unsigned char> data;
    // Extraction does not depend on the compression, so it must still succeed; the refusal belongs
    // to the decode step.
    ASSERT_TRUE(reader.extractRawData(data));
    TBufferedPointer<unsigned short> raster;
    PriorityTask task;
    int bits = 0;
    EXPECT_FALSE(reader.decompressRawData(raster, data, &bits, &task));
    // The bit depth is reported even though the decode is refused: bits started at 0.
    EXPECT_EQ(bits, 12);
}

// A small file declaring a huge sensor is refused before the raster is allocated.
TEST(SamsungReaderTest, ASmallFileDeclaringAHugeSensorIsRefusedWithinMemory)
{
    LUMORA_REQUIRE_RAW_WRITER();
    QTemporaryDir dir;
    lumoratest::ExifTables tables;
    for (const char *layout : {"packed12", "words16"}) {
        SCOPED_TRACE(layout);
        const QString path = dir.filePath(QStringLiteral("%1.srw").arg(QLatin1String(layout)));
        // Only 40 x 24 samples are written while the directory declares 65534 x 65534. That width
        // is even, so the odd-width refusal does not apply, and a raster of 16-bit samples would
        // take about 8.6 GB.
        ASSERT_TRUE(lumoratest::writeRawFixture(path, {QStringLiteral("kind=srw"), QStringLiteral("layout=") + QLatin1String(layout),
                                                       QStringLiteral("width=40"), QStringLiteral("height=24"),
                                                       QStringLiteral("declared=65534,65534")}));
        EXPECT_LT(QFileInfo(path).size(), 64 * 1024);
        const auto reader = lumoratest::openReader<SamsungReader>(path);
        // The metadata is accepted with the declared size, so the refusal has to come from the
        // decode.
        EXPECT_EQ(reader->rawWidth(), 65534);
        EXPECT_TRUE(lumoratest::decodeRaster(*reader).empty());
        lumoratest::expectRefusedWithinMemory(path);
    }
}
