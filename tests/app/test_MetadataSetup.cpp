// The start-up's metadata manager: made over the user home's sets file and handed to the globals,
// it gives the web gallery the version's title and caption and the chosen set's table, which a
// browser shows.

#include "MetadataSetup.h"

#include "CIptcDataManager.h"
#include "CIptcDataSetController.h"
#include "CreateGallery.h"
#include "OutputFormat.h"
#include "IptcDataDisplay.h"
#include "SpawnedTool.h"
#include "VersionAsset.h"
#include "VersionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

// Gives each test a sets file holding one set, "Camera", with five entries, and a metadata manager
// started over it. The manager is stopped before the base fixture takes its own state down, the
// reverse of the order in which they were set up.
class MetadataSetup : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before the globals are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString file = globals->getUserHome().qstring() + QStringLiteral("/locale/en/metaDataSets.xml");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        // The sets file must be in place before the manager is started. Each entry is a semicolon
        // followed by a key, and the gallery shows the key under a readable label: TIFFTAG_MAKE
        // appears as "Make" and filename as "Filename".
        lumoratest::writeBytes(file, "<!DOCTYPE PropertyScribe>\n"
                                     "<PropertyScribe xmlns=\"http://ns.lumora-pro.org//PropertyScribe/\" version=\"1\">\n"
                                     "    <CIptcDataSet name=\"Camera\" isExpanded=\"false\">\n"
                                     "        <StringList name=\"iptcDataList\">\n"
                                     "            <li>;TIFFTAG_MAKE</li>\n"
                                     "            <li>;TIFFTAG_MODEL</li>\n"
                                     "            <li>;Headline</li>\n"
                                     "            <li>;filename</li>\n"
                                     "            <li>;lens</li>\n"
                                     "        </StringList>\n"
                                     "    </CIptcDataSet>\n"
                                     "</PropertyScribe>\n");
        startMetadataSets();
    }
    void TearDown() override
    {
        // GoogleTest also runs TearDown after a skipped or failed SetUp, so this can be reached
        // without the manager having been started.
        stopMetadataSets();
        VersionTest::TearDown();
    }
};

// Gives the first of the two names that is installed, or an empty string if neither is, which the
// caller turns into a skip.
QString chromium()
{
    for (const char *name : {"chromium", "chromium-browser"})
        if (lumoratest::haveTool(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    return QString();
}

TEST_F(MetadataSetup, TheGalleryShowsTitleCaptionAndTheSetsTable)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    ASSERT_NE(globals->metadataManager(), nullptr);
    ASSERT_EQ(metadataManager()->setsController()->setCount(), 1);
    const QString source = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Canon_EOS_RP__MG_0635.JPG");
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("harbour.jpg"), source);
    ASSERT_FALSE(version.isNull());
    // The title and caption hold characters that are special in HTML, so the page is right only if
    // it escapes them: "<at>" has to arrive as "&lt;at&gt;". The headline is stored in the
    // version's options and comes back as a row of the table.
    librarytest::changeMainOptions(version, [](OptionList &options) {
        IptcDataDisplay::setOptionListValue(&options, QStringLiteral("title"), QStringLiteral("Harbour <at> dusk"));
        IptcDataDisplay::setOptionListValue(&options, QStringLiteral("description"), QStringLiteral("Boats & nets"));
        options.setString(QStringLiteral("Headline"), 0, QStringLiteral("Fishing fleet"));
    });
    // The expected make is read from the picture by a separate tool, so the gallery is not
    // compared with its own reading.
    const QString make = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), source})).trimmed();
    ASSERT_FALSE(make.isEmpty());

    QTemporaryDir out;
    GalleryOutputFormat gallery;
    gallery.m_subDir = MString(out.path());
    gallery.m_currentFileName = MString(QStringLiteral("harbour.jpg"));
    // No set of that name: the first set is shown.
    gallery.m_galleryMetaDataSet = MString(QStringLiteral("No such set"));
    for (const char *sub : {"htmls", "thumbs", "previews"})
        QDir().mkpath(out.filePath(QString::fromLatin1(sub)));
    // QFile::copy neither creates folders nor replaces files, so the subfolders come first. All
    // three are plain copies of the source, since only the page is examined.
    for (const QString &copy : {QStringLiteral("harbour.jpg"), QStringLiteral("thumbs/thumb_harbour.jpg"),
                                QStringLiteral("previews/preview_harbour.jpg")})
        ASSERT_TRUE(QFile::copy(source, out.filePath(copy)));
    ASSERT_TRUE(CreateGallery::createGallery(&gallery, version));
    const QString pagePath = out.filePath(QStringLiteral("htmls/harbour.html"));
    const QString page = QString::fromUtf8(lumoratest::readBytes(pagePath));
    // The title is checked in the file itself, so this much is tested even where no browser is
    // installed.
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Harbour &lt;at&gt; dusk</title>"))) << page.toStdString();

    const QString browser = chromium();
    if (browser.isEmpty())
        GTEST_SKIP() << "chromium not installed: the page's text was checked, not its rendering";
    // The browser gets a profile folder of its own, so it neither reads nor changes the user's.
    QTemporaryDir profile;
    // The browser prints the document as it stands after loading, so the checks that follow see
    // what it built from the page, including anything added by script.
    const lumoratest::ToolResult dumped = lumoratest::spawnTool(
            browser,
            {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
             QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--dump-dom"),
             QUrl::fromLocalFile(pagePath).toString()},
            {}, 120000);
    ASSERT_TRUE(dumped.finished) << dumped.err.toStdString();
    const QString dom = QString::fromUtf8(dumped.out);
    EXPECT_TRUE(dom.contains(QStringLiteral("Boats &amp; nets"))) << dom.toStdString();
    // The rows are compared with their markup, label and value together, so a right value under a
    // wrong label fails. Three of the set's five entries are looked for here; the lens has a test
    // of its own.
    for (const QString &row : {QStringLiteral("<td class=\"property\">Make</td><td class=\"property_value\">") + make + "</td>",
                               QStringLiteral("<td class=\"property\">Headline</td><td class=\"property_value\">Fishing fleet</td>"),
                               QStringLiteral("<td class=\"property\">Filename</td><td class=\"property_value\">") +
                                       version->getName().qstring() + "</td>"})
        EXPECT_TRUE(dom.contains(row)) << row.toStdString() << "\n" << dom.toStdString();
}

// A gallery page names the lens of the picture's file, a raw's and a camera JPEG's alike, as
// exiftool reads it (the EXIF's lens model, else Canon's maker note's), and a picture whose file
// names no lens has no lens row: no placeholder ("Lens: Lens") and no empty row.
TEST_F(MetadataSetup, TheGalleryNamesTheLensOfTheFileOrNone)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    // A mix of pictures with and without a lens name: exiftool must find one in three of the five,
    // so both branches at the end of the loop are run.
    const char *const kFiles[] = {"raw/Canon_EOS_30D_IMG_5952.CR2", "jpeg/camera/Canon_EOS_RP__MG_0635.JPG",
                                  "jpeg/exiftool/Canon1DmkIII.jpg", "jpeg/camera/Nikon_D90_DSC_0011.JPG",
                                  "jpeg/camera/Kodak_DC210_DCIMAGES_DCP15614.JPG"};
    int named = 0;
    for (int i = 0; i < int(std::size(kFiles)); ++i) {
        SCOPED_TRACE(kFiles[i]);
        const QString source = lumoratest::testImagesDir() + u'/' + QLatin1String(kFiles[i]);
        // Two tags are asked for, and -s3 prints bare values, one to a line. The first line that
        // is not empty is the expected lens; if there is none, the picture counts as having no
        // lens.
        const QStringList found = QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"),
                                                                        {QStringLiteral("-s3"), QStringLiteral("-ExifIFD:LensModel"),
                                                                         QStringLiteral("-Canon:LensModel"), source}))
                                          .split(u'\n', Qt::SkipEmptyParts);
        const QString lens = found.isEmpty() ? QString() : found.first().simplified();
        named += !lens.isEmpty();
        // The version keeps the source's suffix while the gallery's file is a JPEG, and the page
        // takes the base name: the first picture goes from shot0.CR2 through shot0.jpg to
        // htmls/shot0.html.
        const QString base = QStringLiteral("shot%1").arg(i);
        const QString name = base + u'.' + QFileInfo(source).suffix();
        const AssetPtr<VersionAsset> version = versionOf(name, source);
        ASSERT_FALSE(version.isNull());

        // A new folder for each picture, so the page read back can only come from this round.
        QTemporaryDir out;
        GalleryOutputFormat gallery;
        gallery.m_subDir = MString(out.path());
        gallery.m_currentFileName = MString(base + QStringLiteral(".jpg"));
        for (const char *sub : {"htmls", "thumbs", "previews"})
            QDir().mkpath(out.filePath(QString::fromLatin1(sub)));
        ASSERT_TRUE(CreateGallery::createGallery(&gallery, version));
        const QString page = QString::fromUtf8(lumoratest::readBytes(out.filePath(QStringLiteral("htmls/") + base + QStringLiteral(".html"))));
        // The table must be there first, or a page without any table would pass the check for no
        // lens row.
        ASSERT_TRUE(page.contains(QStringLiteral("<td class=\"property\">Filename</td>"))) << page.toStdString();
        if (lens.isEmpty()) {
            EXPECT_FALSE(page.contains(QStringLiteral("<td class=\"property\">Lens</td>"))) << page.toStdString();
        } else {
            EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"property\">Lens</td><td class=\"property_value\">") + lens +
                                      QStringLiteral("</td>")))
                << page.toStdString();
        }
    }
    // Guards the loop itself: if the tool found no lens in any picture, only the check for a
    // missing row would run and the test would prove little.
    EXPECT_EQ(named, 3);
}

} // namespace
