#include "KodakReader.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "MessageCapture.h"
#include "BufferedPointer.h"

#include <QFile>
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
    const Case cases[] = {{"a.DCR", true}, {"b.dcr", true}, {"c.Dcr", true}, {"d.KDC", false}, {"e.dcr.jpg", false},
                          {"NONE", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(QLatin1String(c.name)));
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
    EXPECT_FALSE(factory->handlesExtension(QStringLiteral(".dcr")));
    EXPECT_TRUE(factory->handlesFile(MString("/a"), MString("b"), MString(".DCR")));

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

// A DCR is a TIFF file: its metadata reads as exiftool reads it, and its raw data does not decode.
TEST_F(KodakReaderFile, ShowsTheTiffMetadataAndRefusesToDecode)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kodak.DCR"));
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
    reader->setupFromExif(exif.get());
    EXPECT_EQ(reader->make().qstring(), fact[QStringLiteral("EXIF:Make")].toString().simplified());
    EXPECT_EQ(reader->model().qstring(), fact[QStringLiteral("EXIF:Model")].toString().simplified());
    EXPECT_EQ(reader->orientation(), fact[QStringLiteral("EXIF:Orientation")].toInt(1));

    lumoratest::MessageCapture log;
    TBufferedPointer<unsigned char> data;
    TBufferedPointer<unsigned short> raster;
    int bits = 0;
    EXPECT_FALSE(reader->decompressRawData(raster, data, &bits, nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("Unsupported raw format")));
    EXPECT_EQ(raster.size(), 0u);
}
