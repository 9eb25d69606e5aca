// A master's metadata layer rebuilt from the file side: other software's sidecar over the
// embedded XMP packet over the EXIF, on fixtures that exiftool writes.

#include "MasterTestSupport.h"

#include "CatalogTables.h"
#include "ExifAsset.h"
#include "ExifTable.h"
#include "OptionList.h"
#include "Settings.h"

#include <gtest/gtest.h>

using librarytest::MasterTest;

namespace {

class MasterMetadataTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        if (!lumoratest::haveTool(QStringLiteral("exiftool")))
            GTEST_SKIP() << "exiftool not installed";
        copyInto(librarytest::corpusJpeg(), QStringLiteral("IMG_1.JPG"));
        exiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Title=Embedded"),
                  QStringLiteral("-XMP-dc:Description=Embedded caption"), pathOf(QStringLiteral("IMG_1.JPG"))});
        // The program's own sidecar is not read here.
        sidecar(QStringLiteral("IMG_1.JPG.xmp"), QStringLiteral("Own"));
    }
    void exiftool(const QStringList &arguments) { lumoratest::runTool(QStringLiteral("exiftool"), arguments); }
    // Other software's sidecar with a title and rating 3.
    void sidecar(const QString &name, const QString &title)
    {
        exiftool({QStringLiteral("-q"), QStringLiteral("-XMP-dc:Title=") + title, QStringLiteral("-XMP-xmp:Rating=3"),
                  pathOf(name)});
        ASSERT_TRUE(QFileInfo::exists(pathOf(name)));
    }
    // Loads the metadata into settings whose layer 0 held an option of its own.
    QString load(Settings &settings, int expected = 0)
    {
        settings.mainLayer()->options()->setString(QStringLiteral("City"), 0, QStringLiteral("Stale"));
        const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("IMG_1.JPG"));
        int result = -1;
        onWorker([&] { result = master->loadMetaData(&settings); });
        EXPECT_EQ(result, expected);
        return text(settings, "title");
    }
    static QString text(const Settings &settings, const char *name)
    {
        return settings.mainLayer()->options()->getString(QLatin1String(name)).qstring();
    }
    static int number(const Settings &settings, const char *name)
    {
        return settings.mainLayer()->options()->getInt(QLatin1String(name));
    }
};

} // namespace

TEST_F(MasterMetadataTest, ExternalSidecarOverEmbeddedOverExif)
{
    sidecar(QStringLiteral("IMG_1.xmp"), QStringLiteral("External"));
    Settings settings(true);
    EXPECT_TRUE(load(settings).endsWith(QStringLiteral("External")));
    EXPECT_TRUE(text(settings, "description").endsWith(QStringLiteral("Embedded caption")));
    EXPECT_EQ(number(settings, "rating"), 3);
    EXPECT_TRUE(settings.mainLayer()->options()->contains(QStringLiteral("label"), 0));
    EXPECT_EQ(number(settings, "label"), 0);
    EXPECT_EQ(number(settings, "tag"), 0);
    EXPECT_FALSE(settings.mainLayer()->options()->contains(QStringLiteral("City"), 0)) << "layer 0 is replaced";
    EXPECT_EQ(settings.currentLayer(), 0);
    EXPECT_EQ(settings.numLayers(), 1);
}

TEST_F(MasterMetadataTest, UpperCaseSidecarIsTheFallback)
{
    sidecar(QStringLiteral("IMG_1.XMP"), QStringLiteral("Upper"));
    Settings settings(true);
    EXPECT_TRUE(load(settings).endsWith(QStringLiteral("Upper")));
}

// A sidecar that does not parse is skipped; the embedded packet and the EXIF still count, and
// without a rating anywhere rating, label and tag are 0.
TEST_F(MasterMetadataTest, MalformedSidecarIsSkipped)
{
    QFile broken(pathOf(QStringLiteral("IMG_1.xmp")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<x:xmpmeta><rdf:RDF>not closed");
    broken.close();
    exiftool({QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-xmp:Rating="), pathOf(QStringLiteral("IMG_1.JPG"))});
    Settings settings(true);
    EXPECT_TRUE(load(settings).endsWith(QStringLiteral("Embedded")));
    EXPECT_EQ(number(settings, "rating"), 0);
    EXPECT_EQ(number(settings, "tag"), 0);
}

// The EXIF is read again into a new row, which replaces the old one only once it was read.
TEST_F(MasterMetadataTest, TheExifRowIsReplacedOnceRead)
{
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("IMG_1.JPG"));
    ASSERT_EQ(waitFor(master->exifAsset()), 0);
    const DbID before = master->getExifID();
    ASSERT_TRUE(before.isValid());
    Settings settings(true);
    load(settings);
    const DbID after = master->getExifID();
    EXPECT_TRUE(after.isValid());
    EXPECT_NE(after, before);
    EXPECT_FALSE(CatalogTables::instance().exifTable()->isExifValid(before));
    EXPECT_TRUE(CatalogTables::instance().exifTable()->isExifValid(after));

    // A file that lost its reader keeps its row.
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("IMG_1.JPG"))));
    QFile empty(pathOf(QStringLiteral("IMG_1.JPG")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    master->purge();
    Settings untouched(true);
    int result = 0;
    onWorker([&] { result = master->loadMetaData(&untouched); });
    EXPECT_NE(result, 0);
    EXPECT_EQ(master->getExifID(), after);
    EXPECT_TRUE(CatalogTables::instance().exifTable()->isExifValid(after));
}
