// A master's metadata layer rebuilt from the file side: other software's sidecar over the
// embedded XMP packet over the EXIF, on fixtures that exiftool writes.

#include "MasterTestSupport.h"

#include "CatalogTables.h"
#include "ExifAsset.h"
#include "ExifTable.h"
#include "OptionList.h"
#include "Settings.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using librarytest::MasterTest;

namespace {

// The fixtures exiftool writes, made once per process and copied into each test's folder: the
// corpus JPEG with an embedded title and caption (and the rating it already holds, 0), the same
// without the rating, and other software's sidecars with a title and rating 3.
class MetadataFixtures
{
public:
    static const MetadataFixtures &get()
    {
        static const MetadataFixtures *const fixtures = lumoratest::keepForProcess(new MetadataFixtures);
        return *fixtures;
    }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    MetadataFixtures()
    {
        const QString embedded = file(QStringLiteral("embedded.JPG"));
        QFile::copy(librarytest::corpusJpeg(), embedded);
        QFile::setPermissions(embedded, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // One exiftool process writes them all (its start-up is most of the time).
        QStringList arguments{QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Title=Embedded"),
                              QStringLiteral("-XMP-dc:Description=Embedded caption"), embedded,
                              QStringLiteral("-execute"), QStringLiteral("-XMP-xmp:Rating="), QStringLiteral("-o"),
                              file(QStringLiteral("unrated.JPG")), embedded};
        for (const char *title : {"External", "Upper", "Own"}) {
            arguments << QStringLiteral("-execute") << QStringLiteral("-XMP-dc:Title=") + QLatin1String(title)
                      << QStringLiteral("-XMP-xmp:Rating=3") << file(QLatin1String(title) + QStringLiteral(".xmp"));
        }
        lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-@"), QStringLiteral("-")},
                            arguments.join(u'\n').toUtf8() + '\n');
    }
    QTemporaryDir m_dir;
};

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
        copyInto(fixture(QStringLiteral("embedded.JPG")), QStringLiteral("IMG_1.JPG"));
        // The program's own sidecar is not read here.
        copyInto(fixture(QStringLiteral("Own.xmp")), QStringLiteral("IMG_1.JPG.xmp"));
    }
    static QString fixture(const QString &name) { return MetadataFixtures::get().file(name); }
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
    copyInto(fixture(QStringLiteral("External.xmp")), QStringLiteral("IMG_1.xmp"));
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

// Beside a raw of its name the base name's sidecar is the raw's: the JPEG's standard metadata
// comes from its own full name's sidecar, where the standard writer puts it.
TEST_F(MasterMetadataTest, BesideItsRawAJpegReadsItsFullNamesSidecar)
{
    copyInto(fixture(QStringLiteral("External.xmp")), QStringLiteral("IMG_1.xmp"));
    QFile namesake(pathOf(QStringLiteral("IMG_1.CR2")));
    ASSERT_TRUE(namesake.open(QIODevice::WriteOnly) && namesake.write("raw") == 3);
    namesake.close();
    Settings settings(true);
    EXPECT_TRUE(load(settings).endsWith(QStringLiteral("Own")));
}

TEST_F(MasterMetadataTest, UpperCaseSidecarIsTheFallback)
{
    copyInto(fixture(QStringLiteral("Upper.xmp")), QStringLiteral("IMG_1.XMP"));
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
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("IMG_1.JPG"))));
    copyInto(fixture(QStringLiteral("unrated.JPG")), QStringLiteral("IMG_1.JPG"));
    Settings settings(true);
    EXPECT_TRUE(load(settings).endsWith(QStringLiteral("Embedded")));
    EXPECT_EQ(number(settings, "rating"), 0);
    EXPECT_EQ(number(settings, "tag"), 0);
}

// Other software's rating comes in within the tool bar's 0 to 5 stars: Lightroom's -1 (rejected)
// as none, a rating past five as five.
TEST_F(MasterMetadataTest, ASidecarsRatingOutsideTheStarsIsBroughtIn)
{
    for (const auto &[written, expected] : {std::pair{"9", 5}, {"-1", 0}, {"5", 5}}) {
        SCOPED_TRACE(written);
        const QString sidecar = pathOf(QStringLiteral("IMG_1.xmp"));
        QFile::remove(sidecar);
        lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-o"), sidecar,
                                                         QStringLiteral("-XMP-xmp:Rating=") + QLatin1String(written),
                                                         QStringLiteral("-XMP-dc:Title=Rated")});
        ASSERT_TRUE(QFileInfo::exists(sidecar));
        Settings settings(true);
        EXPECT_TRUE(load(settings).endsWith(QStringLiteral("Rated")));
        EXPECT_EQ(number(settings, "rating"), expected);
    }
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
