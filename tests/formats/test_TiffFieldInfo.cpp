#include "TiffFieldInfo.h"

#include "TestSupport.h"
#include "tif_qt.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

TEST(TiffFieldInfo, LibtiffTakesTheTableAndWritesItsTags)
{
    // Each tag once but 41990, whose two rows name one tag.
    std::set<uint32_t> tags;
    for (const TIFFFieldInfo &row : xtiffFieldInfo) {
        EXPECT_EQ(row.field_bit, FIELD_CUSTOM);
        EXPECT_EQ(row.field_oktochange, 1);
        tags.insert(row.field_tag);
    }
    EXPECT_EQ(tags.size(), kXtiffFieldCount - 1);

    QByteArray file;
    {
        QBuffer device(&file);
        device.open(QIODevice::WriteOnly);
        TIFF *writer = TIFFQtOpenBorrowed(&device, "fields", "wl");
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(TIFFMergeFieldInfo(writer, xtiffFieldInfo, kXtiffFieldCount), 0);
        // libtiff finds the first of the two rows of 41990.
        EXPECT_STREQ(TIFFFieldName(TIFFFieldWithTag(writer, 41990)), "TIFFTAG_SCENECAPTURETYPE");
        TIFFSetField(writer, TIFFTAG_IMAGEWIDTH, 1);
        TIFFSetField(writer, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(writer, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(writer, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        const uint16_t program = 3;
        EXPECT_TRUE(TIFFSetField(writer, 34850, 1, &program));
        const float focal[] = {50.0f};
        EXPECT_TRUE(TIFFSetField(writer, 37386, 1, focal));
        EXPECT_TRUE(TIFFSetField(writer, 40964, "sound.wav"));
        unsigned char pixel = 0;
        TIFFWriteScanline(writer, &pixel, 0, 0);
        TIFFClose(writer);
    }
    if (!lumoratest::haveTool(QStringLiteral("tiffdump")))
        GTEST_SKIP() << "tiffdump not installed";
    QTemporaryDir dir;
    lumoratest::writeBytes(dir.filePath(QStringLiteral("fields.tif")), file);
    const QString dump = QString::fromLatin1(lumoratest::runTool(QStringLiteral("tiffdump"), {dir.filePath(QStringLiteral("fields.tif"))}));
    for (const char *line : {"34850 (0x8822) SHORT (3) 1<3>", "37386 (0x920a) RATIONAL (5) 1<50>",
                             "40964 (0xa004) ASCII (2) 10<sound.wav\\0>"})
        EXPECT_TRUE(dump.contains(QLatin1String(line))) << line << "\n" << dump.toStdString();
}
