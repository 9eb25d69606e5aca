// The web gallery writer: its escaping and parsing rules as tables; three images (one with a
// hostile title, one with a title outside ASCII) into an empty folder and a fourth in a second
// run, with their entries, numbers, links and tail, an overwrite that adds no second entry, and
// the metadata table; chromium loading the index as a browser would; a page that cannot be
// written; and a TIFF output of a batch item that gets its page.

#include "BatchProcessingSupport.h"

#include "CreateGallery.h"
#include "FullDisk.h"
#include "Globals.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace batchtest;

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

TEST(GalleryRules, EscapingAndEntries)
{
    const struct {
        const char *text;
        const char *script;
    } strings[] = {
        {"plain", "plain"},
        {"Say \"cheese\"", "Say \\\"cheese\\\""},
        {"a\\b", "a\\\\b"},
        {"</script><b>", "\\x3C/script\\x3E\\x3Cb\\x3E"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"it's", "it\\'s"},
        {"\xe2\x80\xa8|\xe2\x80\xa9", "\\u2028|\\u2029"},
        {"tab\there", "tab\\x09here"},
        {"Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac", "Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac"},
    };
    for (const auto &c : strings) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(CreateGallery::scriptString(text), QString::fromUtf8(c.script)) << c.text;
        EXPECT_EQ(CreateGallery::unescapeScriptString(CreateGallery::scriptString(text)), text) << c.text;
    }
    EXPECT_EQ(CreateGallery::htmlText(QStringLiteral("a<b>&\"c\"")), QStringLiteral("a&lt;b&gt;&amp;&quot;c&quot;"));
    EXPECT_EQ(CreateGallery::urlName(QStringLiteral("IMG_0001.jpg")), QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(CreateGallery::urlName(QStringLiteral("a b#?%.jpg")), QStringLiteral("a%20b%23%3F%25.jpg"));
    EXPECT_EQ(CreateGallery::nameFromUrl(QStringLiteral("a%20b%23%3F%25.jpg")), QStringLiteral("a b#?%.jpg"));
    EXPECT_EQ(CreateGallery::pageNameOf(QStringLiteral("shot.final.jpg")), QStringLiteral("shot.final.html"));
    EXPECT_EQ(CreateGallery::pageNameOf(QStringLiteral("noextension")), QStringLiteral("noextension.html"));
    EXPECT_EQ(CreateGallery::linkFromFile(QStringLiteral("IMG_1.html")), QStringLiteral("<a href=\"IMG_1.html\">IMG_1.html</a>"));
    EXPECT_EQ(CreateGallery::linkFromFile(QStringLiteral("a&b c.html")), QStringLiteral("<a href=\"a%26b%20c.html\">a&amp;b c.html</a>"));
    EXPECT_EQ(CreateGallery::linkFromFile(QStringLiteral("<!--no previous-->")), QStringLiteral("<!--no previous-->"));

    // A quote escaped inside a title does not end its string.
    const QString line = QStringLiteral(
            "galleryarray.push([\"thumbs/thumb_a.jpg\",\"say \\\"hi\\\", \\\"you\\\"\",\"c\",\"previews/preview_a.jpg\",\"htmls/a.html\"]);//endofgalleryarray");
    EXPECT_EQ(CreateGallery::entryStrings(line),
              (QStringList{"thumbs/thumb_a.jpg", "say \"hi\", \"you\"", "c", "previews/preview_a.jpg", "htmls/a.html"}));
    EXPECT_TRUE(CreateGallery::entryStrings(QStringLiteral("//endofgalleryarray")).isEmpty());

    // The marker counts only as the comment that ends a line of the array, never inside a
    // string or the head; an entry is a line that starts with the push.
    QString index = QStringLiteral("<title>galleryarray.push //endofgalleryarray</title>\nvar galleryarray=new Array()\n\n"
                                   "galleryarray.push([\"x\",\"//endofgalleryarray\"]);\n"
                                   "GALLERYARRAY.PUSH([\"y\"]);//endofgalleryarray\nvar style = 1;\n");
    QTextStream stream(&index, QIODevice::ReadOnly);
    int number = 1;
    EXPECT_EQ(CreateGallery::findWritePosOfFile(stream, number), index.lastIndexOf(QLatin1String("//endof")));
    EXPECT_EQ(number, 3);
    // Entries compare exactly.
    for (const auto &[entry, found] : {std::pair{"GALLERYARRAY.PUSH([\"y\"]);", true}, {"galleryarray.push([\"Y\"]);", false},
                                       {"galleryarray.push([\"x\",\"//endofgalleryarray\"]);", true}, {"var style = 1;", false}}) {
        QTextStream again(&index, QIODevice::ReadOnly);
        EXPECT_EQ(CreateGallery::findExistingGalleryArray(again, QString::fromLatin1(entry)), found) << entry;
    }
    QString unmarked = QStringLiteral("galleryarray.push([\"a //endofgalleryarray\"]);\n");
    QTextStream none(&unmarked, QIODevice::ReadOnly);
    number = 0;
    EXPECT_EQ(CreateGallery::findWritePosOfFile(none, number), unmarked.size());
    EXPECT_EQ(number, 1);
}

struct Image {
    QString file;
    QString title;
    QString caption;
};

class GalleryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(globals, nullptr);
        ASSERT_TRUE(m_dir.isValid());
        // The user's support files are made from the installed ones on the first gallery.
        QDir(globals->getUserHome().qstring() + QStringLiteral("/Gallery")).removeRecursively();
        ASSERT_TRUE(QFileInfo::exists(globals->getSystemHome().qstring() + QStringLiteral("/Gallery/lumora-gallery.js")))
                << globals->getSystemHome().qstring().toStdString();
        m_gallery.m_subDir = MString(folder());
        m_gallery.m_galleryStyle = 1;
        m_gallery.m_thumbSize = QSize(120, 90);
        m_gallery.m_previewSize = QSize(640, 480);
        m_gallery.m_galleryTitle = MString(QStringLiteral("Harbour & <friends>"));
        m_gallery.m_galleryHeading = MString(QStringLiteral("Harbour"));
        m_gallery.m_galleryMetaDataSet = MString(QStringLiteral("Caption set"));
        CreateGallery::Metadata &lookup = CreateGallery::metadata();
        lookup.displayValue = [this](const AssetPtr<VersionAsset> &, const QString &field) {
            return field == QLatin1String("title") ? m_current.title : m_current.caption;
        };
        lookup.table = [this](const QString &set, const AssetPtr<VersionAsset> &) -> std::optional<QList<QPair<QString, QString>>> {
            m_sets << set;
            return m_table;
        };
    }
    void TearDown() override { CreateGallery::metadata() = CreateGallery::Metadata(); }

    QString folder() const { return m_folder.isEmpty() ? m_dir.path() : m_folder; }
    QString pathOf(const QString &name) const { return folder() + u'/' + name; }

    // Writes the image, its thumbnail and preview as the batch asset does, then adds it.
    bool add(const Image &image, const QColor &colour = Qt::darkCyan)
    {
        for (const char *sub : {"htmls", "thumbs", "previews"})
            QDir().mkpath(pathOf(QString::fromLatin1(sub)));
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(pathOf(image.file), "JPG"));
        EXPECT_TRUE(picture.scaled(m_gallery.m_thumbSize, Qt::KeepAspectRatio).save(pathOf(QStringLiteral("thumbs/thumb_") + image.file), "JPG"));
        EXPECT_TRUE(picture.save(pathOf(QStringLiteral("previews/preview_") + image.file), "JPG"));
        m_current = image;
        m_gallery.m_currentFileName = MString(image.file);
        return CreateGallery::createGallery(&m_gallery, AssetPtr<VersionAsset>());
    }
    QString index() const { return readAll(pathOf(QStringLiteral("index.html"))); }
    QString page(const QString &name) const { return readAll(pathOf(QStringLiteral("htmls/") + name)); }
    QStringList entries() const
    {
        QStringList lines;
        for (const QString &line : index().split(u'\n'))
            if (line.contains(QLatin1String("galleryarray.push")))
                lines << line;
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_folder; // the gallery's folder when it is not m_dir
    GalleryOutputFormat m_gallery;
    Image m_current;
    std::optional<QList<QPair<QString, QString>>> m_table;
    QStringList m_sets;
};

const QString kHostile = QStringLiteral("Say \"cheese\" <b>&</b> </script><script>alert(1)</script>");
const QString kForeign = QString::fromUtf8("Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xe2\x80\xa8 ende");

// Three images into an empty folder, a fourth in a later run with other thumbnail sizes: one
// entry each in order, numbers 1 to 4, each page linked to its neighbours, one tail with the
// latest values; an image sent again with overwrite allowed adds no second entry.
TEST_F(GalleryTest, ImagesEntriesLinksAndTail)
{
    m_table = QList<QPair<QString, QString>>{{QStringLiteral("Camera"), QStringLiteral("Test <cam>")}, {QStringLiteral("Lens"), QString()}};
    ASSERT_TRUE(add({QStringLiteral("plain.jpg"), QStringLiteral("plain"), QStringLiteral("plain caption")}));
    m_table = QList<QPair<QString, QString>>{};
    ASSERT_TRUE(add({QStringLiteral("hostile.jpg"), kHostile, kHostile}, Qt::darkRed));
    m_table = QList<QPair<QString, QString>>{{QStringLiteral("Lens"), QString()}};
    ASSERT_TRUE(add({QStringLiteral("foreign.jpg"), kForeign, QStringLiteral("caption")}, Qt::darkGreen));
    m_table.reset();

    // After three: the array line, an empty line, two entry lines, the third with the marker.
    const QString text = index();
    EXPECT_TRUE(text.contains(QStringLiteral("var galleryarray=new Array()\n\ngalleryarray.push([\"thumbs/thumb_plain.jpg\",\"plain\","
                                             "\"plain caption\",\"previews/preview_plain.jpg\",\"htmls/plain.html\"]);\ngalleryarray.push(")))
            << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"htmls/foreign.html\"]);//endofgalleryarray\nvar style = 2;\nvar cur = 1;\nvar th = 90;\n"
                                             "var tw = 120;\nvar ph = 480;\nvar pw = 640\nvar showThumbName = 0;\ninitiate();\n</script>\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>Harbour &amp; &lt;friends&gt;</title>")));
    EXPECT_TRUE(text.contains(kForeign.left(5)));
    EXPECT_FALSE(text.contains(QLatin1String("</script><script>alert")));

    m_gallery.m_thumbSize = QSize(8, 6);
    m_gallery.m_galleryStyle = 2;
    m_gallery.m_galleryTitle = MString(QStringLiteral("Another title"));
    ASSERT_TRUE(add({QStringLiteral("fourth.jpg"), QStringLiteral("fourth"), QStringLiteral("fourth")}, Qt::darkBlue));
    const QStringList lines = entries();
    ASSERT_EQ(lines.size(), 4);
    const QStringList titles{QStringLiteral("plain"), kHostile, kForeign, QStringLiteral("fourth")};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(CreateGallery::entryStrings(lines[k]).value(1), titles[k]) << k;
    const QString four = index();
    EXPECT_EQ(four.count(QLatin1String("endofgalleryarray")), 1);
    EXPECT_EQ(four.count(QLatin1String("</body></html>")), 1);
    EXPECT_TRUE(four.contains(QStringLiteral("var style = 3;\nvar cur = 1;\nvar th = 6;\nvar tw = 8;\n")));
    // The first image's title stays the gallery's.
    EXPECT_TRUE(four.contains(QStringLiteral("<title>Harbour &amp; &lt;friends&gt;</title>")));
    EXPECT_TRUE(four.endsWith(QStringLiteral("</p>\n</body></html>\n")));

    const QString first = page(QStringLiteral("plain.html"));
    EXPECT_TRUE(first.contains(QStringLiteral("<div id=\"prev\">&nbsp;</div>\n<div id=\"home\"><a href=\"../index.html?image=1\">")));
    EXPECT_TRUE(first.contains(QStringLiteral("<div id=\"next\"><a href=\"hostile.html\">hostile.html</a></div>")));
    EXPECT_TRUE(first.contains(QStringLiteral("<table summary=\"image properties\" border=\"0\"><tr><td class=\"property\">Camera</td>"
                                              "<td class=\"property_value\">Test &lt;cam&gt;</td></tr>\n</table>\n</div>")));
    EXPECT_TRUE(first.endsWith(QStringLiteral("listenKey();\nvar image = 1;</script>\n</body></html>")));
    const QString hostile = page(QStringLiteral("hostile.html"));
    EXPECT_TRUE(hostile.contains(QStringLiteral("<div id=\"prev\"><a href=\"plain.html\">plain.html</a></div>")));
    EXPECT_TRUE(hostile.contains(QStringLiteral("image=2\"")));
    EXPECT_TRUE(hostile.contains(QStringLiteral("<title>Say &quot;cheese&quot; &lt;b&gt;&amp;&lt;/b&gt; &lt;/script&gt;")));
    EXPECT_FALSE(hostile.contains(QLatin1String("<script>alert")));
    // An empty set gives no table.
    EXPECT_FALSE(hostile.contains(QLatin1String("<table")));
    const QString foreign = page(QStringLiteral("foreign.html"));
    EXPECT_TRUE(foreign.contains(QStringLiteral("<h1>") + kForeign + QStringLiteral("</h1>")));
    // The quotes of the title before did not hide its page.
    EXPECT_TRUE(foreign.contains(QStringLiteral("<div id=\"prev\"><a href=\"hostile.html\">hostile.html</a></div>")));
    EXPECT_TRUE(foreign.contains(QStringLiteral("<div id=\"next\"><a href=\"fourth.html\">fourth.html</a></div>")));
    // A set whose values are all empty gives the table's tags alone; no set gives no table.
    EXPECT_TRUE(foreign.contains(QStringLiteral("<div id=\"comment\">caption</div><table summary=\"image properties\" border=\"0\"></table>\n</div>")));
    const QString last = page(QStringLiteral("fourth.html"));
    EXPECT_TRUE(last.contains(QStringLiteral("<div id=\"prev\"><a href=\"foreign.html\">foreign.html</a></div>")));
    EXPECT_TRUE(last.contains(QStringLiteral("image=4\"")));
    EXPECT_TRUE(last.contains(QStringLiteral("<div id=\"next\"><!--no next--></div>")));
    EXPECT_FALSE(last.contains(QLatin1String("<table")));
    EXPECT_EQ(m_sets.value(0), QStringLiteral("Caption set"));

    // Sent again with overwrite allowed: no second entry; the page keeps its place and neighbours.
    m_gallery.m_allowOverwrite = true;
    ASSERT_TRUE(add({QStringLiteral("hostile.jpg"), kHostile, kHostile}, Qt::darkRed));
    EXPECT_EQ(entries().size(), 4);
    const QString again = page(QStringLiteral("hostile.html"));
    EXPECT_TRUE(again.contains(QStringLiteral("image=2\"")));
    EXPECT_TRUE(again.contains(QStringLiteral("<a href=\"plain.html\">")));
    EXPECT_TRUE(again.contains(QStringLiteral("<div id=\"next\"><a href=\"foreign.html\">foreign.html</a></div>")));
    EXPECT_TRUE(page(QStringLiteral("fourth.html")).contains(QLatin1String("<!--no next-->")));
    // Without overwrite the same image is a new entry.
    m_gallery.m_allowOverwrite = false;
    ASSERT_TRUE(add({QStringLiteral("plain.jpg"), QStringLiteral("plain"), QStringLiteral("plain caption")}));
    EXPECT_EQ(entries().size(), 5);

    // The support files came from the installed ones by way of the user home.
    for (const char *name : {"style.css", "lumora-gallery.js", "lumora-image.js"}) {
        EXPECT_EQ(readAll(pathOf(QString::fromLatin1(name))),
                  readAll(globals->getSystemHome().qstring() + QStringLiteral("/Gallery/") + QString::fromLatin1(name)));
        EXPECT_TRUE(QFileInfo::exists(globals->getUserHome().qstring() + QStringLiteral("/Gallery/") + QString::fromLatin1(name)));
    }
}

// Without output metadata the title and caption are the file name; an edited style sheet in the
// gallery stays; a page that cannot be written fails the image and leaves no index.
TEST_F(GalleryTest, FallbacksKeptFilesAndFailures)
{
    m_gallery.m_galleryOutputMetaData = false;
    m_table = QList<QPair<QString, QString>>{{QStringLiteral("Camera"), QStringLiteral("X")}};
    QFile style(pathOf(QStringLiteral("style.css")));
    ASSERT_TRUE(style.open(QIODevice::WriteOnly) && style.write("body { color: red }") > 0);
    style.close();
    ASSERT_TRUE(add({QStringLiteral("a b.jpg"), QStringLiteral("ignored"), QStringLiteral("ignored")}));
    EXPECT_EQ(entries().value(0), QStringLiteral("galleryarray.push([\"thumbs/thumb_a%20b.jpg\",\"a b.jpg\",\"a b.jpg\","
                                                 "\"previews/preview_a%20b.jpg\",\"htmls/a%20b.html\"]);//endofgalleryarray"));
    EXPECT_FALSE(page(QStringLiteral("a b.html")).contains(QLatin1String("<table")));
    EXPECT_TRUE(page(QStringLiteral("a b.html")).contains(QLatin1String("<img src=\"../a%20b.jpg\" alt=\"a b.jpg\" />")));
    EXPECT_EQ(readAll(pathOf(QStringLiteral("style.css"))), QStringLiteral("body { color: red }"));

    QTemporaryDir other;
    QFile blocker(other.filePath(QStringLiteral("htmls")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_gallery.m_subDir = MString(other.path());
    m_gallery.m_currentFileName = MString(QStringLiteral("x.jpg"));
    EXPECT_FALSE(CreateGallery::createGallery(&m_gallery, AssetPtr<VersionAsset>()));
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("index.html"))));
}

// A gallery whose disk fills: the second image's run fails naming the file it could not write,
// and the index and the first page keep every byte (an emptied index would lose every earlier
// run's entries).
TEST_F(GalleryTest, AFullDiskKeepsTheIndexAndPagesAndNamesTheFile)
{
    lumoratest::FullDisk disk(256);
    LUMORA_REQUIRE_FULL_DISK(disk);
    m_folder = disk.path();
    m_gallery.m_subDir = MString(m_folder);
    ASSERT_TRUE(add({QStringLiteral("first.jpg"), QStringLiteral("First"), QStringLiteral("one")}));
    const QString index = pathOf(QStringLiteral("index.html"));
    const QString firstPage = pathOf(QStringLiteral("htmls/first.html"));
    const QByteArray indexBefore = lumoratest::sha256Of(index);
    const QByteArray pageBefore = lumoratest::sha256Of(firstPage);
    ASSERT_FALSE(indexBefore.isEmpty());

    disk.fill();
    m_current = {QStringLiteral("second.jpg"), QStringLiteral("Second"), QStringLiteral("two")};
    m_gallery.m_currentFileName = MString(m_current.file);
    QString failure;
    EXPECT_FALSE(CreateGallery::createGallery(&m_gallery, AssetPtr<VersionAsset>(), &failure));
    EXPECT_TRUE(failure.startsWith(m_folder + u'/')) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QLatin1String("No space left on device"))) << failure.toStdString();
    EXPECT_EQ(lumoratest::sha256Of(index), indexBefore);
    EXPECT_EQ(lumoratest::sha256Of(firstPage), pageBefore);
    disk.empty();
}

// An index whose last entry names a page outside the gallery's "htmls" folder (a copied or
// edited index: a relative path up and out, an absolute one) never has that file rewritten: the
// entry names no page, the new image is added without a previous link, and the file outside keeps
// its bytes, where its "no next" marker was replaced with a link.
TEST_F(GalleryTest, AnIndexEntryNeverReachesOutsideTheGallery)
{
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.html"));
    const QByteArray bytes("mine <!--no next--> end");
    const QStringList names = {QDir(pathOf(QStringLiteral("htmls"))).relativeFilePath(victim), victim};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        lumoratest::writeBytes(victim, bytes);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(add({QStringLiteral("one.jpg"), QStringLiteral("one"), QStringLiteral("c")}));
        QString text = index();
        ASSERT_TRUE(text.contains(QLatin1String("\"htmls/one.html\"")));
        text.replace(QStringLiteral("\"htmls/one.html\""), QStringLiteral("\"htmls/") + CreateGallery::urlName(name) + u'"');
        lumoratest::writeBytes(pathOf(QStringLiteral("index.html")), text.toUtf8());
        ASSERT_TRUE(add({QStringLiteral("two.jpg"), QStringLiteral("two"), QStringLiteral("c")}));
        EXPECT_EQ(readAll(victim), QString::fromLatin1(bytes));
        EXPECT_EQ(entries().size(), 2);
        EXPECT_TRUE(page(QStringLiteral("two.html")).contains(QLatin1String("<div id=\"prev\">&nbsp;</div>")));
    }
}

QString chromium()
{
    for (const char *name : {"chromium", "chromium-browser"})
        if (lumoratest::haveTool(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    return QString();
}

// Debian's chromium loads the index of four images as a visitor's browser does: the counter
// shows 4, no script fails, and the hostile title is text, never a script. The index and a
// page are kept as screenshots.
TEST_F(GalleryTest, ChromiumLoadsTheGallery)
{
    const QString browser = chromium();
    if (browser.isEmpty())
        GTEST_SKIP() << "chromium not installed";
    ASSERT_TRUE(add({QStringLiteral("plain.jpg"), QStringLiteral("plain"), QStringLiteral("plain caption")}));
    ASSERT_TRUE(add({QStringLiteral("hostile.jpg"), kHostile, kHostile}, Qt::darkRed));
    ASSERT_TRUE(add({QStringLiteral("foreign.jpg"), kForeign, kForeign}, Qt::darkGreen));
    ASSERT_TRUE(add({QStringLiteral("fourth.jpg"), QStringLiteral("fourth"), QStringLiteral("fourth")}, Qt::darkBlue));

    QTemporaryDir profile;
    const QStringList common{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--enable-logging=stderr"),
                             QStringLiteral("--v=0")};
    const QString indexUrl = QUrl::fromLocalFile(pathOf(QStringLiteral("index.html"))).toString() + QStringLiteral("?image=2");
    const lumoratest::ToolResult dumped = lumoratest::spawnTool(browser, common + QStringList{QStringLiteral("--dump-dom"), indexUrl}, {}, 120000);
    ASSERT_TRUE(dumped.finished) << dumped.err.toStdString();
    const QString dom = QString::fromUtf8(dumped.out);
    EXPECT_TRUE(dom.contains(QStringLiteral("<span id=\"total\">4</span>"))) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("<span id=\"cur\">2</span>"))) << dom.toStdString();
    // The caption of image 2 is shown as text, its markup escaped by the serialiser.
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"))) << dom.toStdString();
    // Only the page's own three scripts exist.
    EXPECT_EQ(dom.count(QLatin1String("<script")), 3) << dom.toStdString();
    EXPECT_EQ(dom.count(QStringLiteral("class=\"thumb")), 4);
    const QStringList console = QString::fromUtf8(dumped.err).split(u'\n').filter(QStringLiteral("CONSOLE"));
    EXPECT_TRUE(console.isEmpty()) << console.join(u'\n').toStdString();

    const QString pageUrl = QUrl::fromLocalFile(pathOf(QStringLiteral("htmls/hostile.html"))).toString();
    const lumoratest::ToolResult pageDom = lumoratest::spawnTool(browser, common + QStringList{QStringLiteral("--dump-dom"), pageUrl}, {}, 120000);
    EXPECT_TRUE(QString::fromUtf8(pageDom.err).split(u'\n').filter(QStringLiteral("CONSOLE")).isEmpty()) << pageDom.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(pageDom.out).count(QLatin1String("<script")), 2);

    QDir().mkpath(lumoratest::screenshotFolder());
    const QStringList shots{QStringLiteral("gallery-index.png"), QStringLiteral("gallery-page.png")};
    const QStringList urls{indexUrl, pageUrl};
    for (int k = 0; k < 2; ++k) {
        const QString target = lumoratest::screenshotFolder() + u'/' + shots[k];
        QFile::remove(target);
        lumoratest::spawnTool(browser, common + QStringList{QStringLiteral("--hide-scrollbars"), QStringLiteral("--window-size=1100,800"),
                                                            QStringLiteral("--screenshot=") + target, urls[k]},
                              {}, 120000);
        EXPECT_TRUE(QFileInfo::exists(target)) << target.toStdString();
    }
}

// Names and titles that hold the marker word or the push, and names that differ only in case:
// every image keeps its own entry, an image sent again takes its new title in its own place,
// and a browser reads the index whole.
TEST_F(GalleryTest, MarkerWordsAndNamesInOtherCaseKeepEveryEntry)
{
    m_gallery.m_allowOverwrite = true;
    const QList<Image> images{
        {QStringLiteral("IMG_2.jpg"), QStringLiteral("//endofgalleryarray"), QStringLiteral("first")},
        {QStringLiteral("img_2.jpg"), QStringLiteral("galleryarray.push([\"x\"]);"), QStringLiteral("a //endofgalleryarray")},
        {QStringLiteral("endofgalleryarray.jpg"), QStringLiteral("endofgalleryarray"), QStringLiteral("third")},
    };
    for (const Image &image : images)
        ASSERT_TRUE(add(image));
    ASSERT_TRUE(add({QStringLiteral("IMG_2.jpg"), QStringLiteral("again //endofgalleryarray"), QStringLiteral("again")}));

    const QStringList lines = entries();
    ASSERT_EQ(lines.size(), 3) << index().toStdString();
    const QStringList titles{QStringLiteral("again //endofgalleryarray"), images[1].title, images[2].title};
    for (int k = 0; k < 3; ++k) {
        const QStringList strings = CreateGallery::entryStrings(lines[k]);
        EXPECT_EQ(strings.value(0), QStringLiteral("thumbs/thumb_") + CreateGallery::urlName(images[k].file)) << k;
        EXPECT_EQ(strings.value(1), titles[k]) << k;
    }
    EXPECT_TRUE(lines.last().endsWith(QLatin1String("]);//endofgalleryarray")));
    EXPECT_EQ(index().count(QLatin1String("\nvar style = ")), 1);
    // Each page has its own number and links.
    EXPECT_TRUE(page(QStringLiteral("img_2.html")).contains(QStringLiteral("index.html?image=2")));
    EXPECT_TRUE(page(QStringLiteral("endofgalleryarray.html")).contains(QStringLiteral("index.html?image=3")));

    const QString browser = chromium();
    if (browser.isEmpty()) {
        std::printf("chromium not installed: the index was not loaded in a browser\n");
        return;
    }
    QTemporaryDir profile;
    const lumoratest::ToolResult dumped = lumoratest::spawnTool(
            browser, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                      QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"),
                      QStringLiteral("--dump-dom"), QUrl::fromLocalFile(pathOf(QStringLiteral("index.html"))).toString()},
            {}, 120000);
    ASSERT_TRUE(dumped.finished) << dumped.err.toStdString();
    const QString dom = QString::fromUtf8(dumped.out);
    EXPECT_TRUE(dom.contains(QStringLiteral("<span id=\"total\">3</span>"))) << dom.toStdString();
    EXPECT_EQ(dom.count(QStringLiteral("class=\"thumb")), 3);
    const QStringList console = QString::fromUtf8(dumped.err).split(u'\n').filter(QStringLiteral("CONSOLE"));
    EXPECT_TRUE(console.isEmpty()) << console.join(u'\n').toStdString();
}

// A TIFF output of a batch item gets its thumbnail, preview and page through the installed
// gallery writer.
class GalleryBatchTest : public BatchRunTest
{
protected:
    void TearDown() override
    {
        BatchAsset::setGalleryWriter({});
        BatchRunTest::TearDown();
    }
};

TEST_F(GalleryBatchTest, TiffOutputGetsItsPage)
{
    BatchAsset::setGalleryWriter([](GalleryOutputFormat &gallery, const AssetPtr<VersionAsset> &version, QString &failure) {
        return CreateGallery::createGallery(&gallery, version, &failure);
    });
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("harbour.tif"), 64, 48);
    ASSERT_FALSE(version.isNull());
    const QString out = pathOf(QStringLiteral("web"));
    BatchItem *item = newItem(version, out);
    auto *gallery = addOutput<GalleryOutputFormat>(item, QStringLiteral("harbour_web"), OutputFormat::Tiff16);
    gallery->m_thumbSize = QSize(32, 32);
    gallery->m_previewSize = QSize(64, 64);
    gallery->m_galleryTitle = MString(QStringLiteral("Gallery of [vname]"));
    ReportRecorder reports;
    ASSERT_EQ(run(item, reports), 0);
    const QString page = readAll(out + QStringLiteral("/htmls/harbour_web.html"));
    EXPECT_TRUE(page.contains(QLatin1String("<img src=\"../harbour_web.tif\""))) << page.toStdString();
    const QString index = readAll(out + QStringLiteral("/index.html"));
    EXPECT_TRUE(index.contains(QLatin1String("\"thumbs/thumb_harbour_web.tif\""))) << index.toStdString();
    EXPECT_TRUE(index.contains(QLatin1String("<title>Gallery of harbour"))) << index.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/thumbs/thumb_harbour_web.tif")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/style.css")));
}

} // namespace
