// "slideshow.xmp": what exiftool reads of a saved file (the namespace, UTF-8 text, one zero byte),
// values that come back and those that do not (alpha), files that hold part of the settings or
// nothing, a key no placement has, the one-entry field list, and a save that cannot replace the
// file.

#include "CSlideshowSettings.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "SlideshowSettingsFile.h"
#include "TestSupport.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Mixes accented Latin letters, a dash, Japanese and an emoji. The emoji takes two UTF-16 units in
// a QString and four bytes in UTF-8, so a conversion that handles only shorter characters would
// show.
const QString kUnicodeTitle = QStringLiteral("Été à Zürich — 東京 🌅");

// GoogleTest builds a new fixture for each test, so every test starts with its own empty temporary
// folder and no settings file in it.
class SlideshowFile : public testing::Test
{
protected:
    // The XMP toolkit has to be ready before a test saves or loads, so this runs ahead of each
    // test body.
    void SetUp() override { xmptest::ensureToolkit(); }
    QString path(const QString &name = QStringLiteral("slideshow.xmp")) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(SlideshowFile, ExiftoolReadsTheSavedSettingsAndTheyComeBack)
{
    CSlideshowSettings settings;
    settings.setTitle(kUnicodeTitle);
    // The alpha of 77 is there to be lost: red 10, green 200 and blue 30 are written as #0ac81e,
    // and the colour read back is opaque.
    settings.setFrameColor(QColor(10, 200, 30, 77));
    settings.setExifPosition(CSlideshowSettings::kMidCenter);
    settings.setSlideTime(2.5);
    settings.setLeftPad(17);
    ASSERT_TRUE(slideshowfile::save(settings, path()));

    const QByteArray bytes = lumoratest::readBytes(path());
    // Stops the test here if nothing was read, since back() must not be called on an empty array.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.back(), '\0');
    EXPECT_EQ(bytes.count('\0'), 1);
    EXPECT_TRUE(bytes.contains(kUnicodeTitle.toUtf8())) << "UTF-8 text";
    EXPECT_TRUE(bytes.contains("SlideshowSettings/1.0/"));

    // GTEST_SKIP returns from the test, so the byte checks above run without exiftool, while
    // everything below needs it.
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    // exiftool names the properties of an unknown schema by their own names.
    const QJsonObject read = lumoratest::exiftoolJsonOfXmp(bytes, {QStringLiteral("-j"), QStringLiteral("-XMP:all")});
    // exiftool capitalises the first letter of a property, so the file's title and leftPad are
    // looked up as Title and LeftPad.
    EXPECT_EQ(read.value("Title").toString(), kUnicodeTitle);
    EXPECT_EQ(read.value("FrameColor").toString(), QStringLiteral("#0ac81e"));
    EXPECT_EQ(read.value("ExifPosition").toString(), QStringLiteral("kMidCenter"));
    // Going through QVariant accepts the value whether the JSON holds it as a number or as text.
    EXPECT_EQ(read.value("LeftPad").toVariant().toInt(), 17);
    // The font is stored as comma-separated text with family and size first. Only these two parts
    // are compared, which leaves the remaining font attributes open.
    EXPECT_EQ(read.value("TitleFont").toString().section(',', 0, 1), QStringLiteral("Optima,20"));
    const QJsonArray fields = read.value("ExifProperties").toArray();
    // This test sets no fields, so these are the four a new CSlideshowSettings holds.
    EXPECT_EQ(fields.size(), 4);
    EXPECT_EQ(fields.at(1).toString(), QStringLiteral("TIFFTAG_EXPOSEURETIME"));

    CSlideshowSettings back;
    ASSERT_TRUE(slideshowfile::load(back, path()));
    EXPECT_EQ(back.title(), kUnicodeTitle);
    EXPECT_EQ(back.frameColor(), QColor(10, 200, 30)) << "the alpha is not kept";
    EXPECT_EQ(back.exifPosition(), CSlideshowSettings::kMidCenter);
    EXPECT_EQ(back.slideTime(), 2.5);
    EXPECT_EQ(back.leftPad(), 17);
    EXPECT_EQ(back.titleFont().family(), QStringLiteral("Optima"));
    EXPECT_EQ(back.exifProperties(), settings.exifProperties());
}

TEST_F(SlideshowFile, ListsOfOneAndNoEntriesComeBack)
{
    // The longer list has filename ahead of TIFFTAG_ISO, so the comparison covers the order as
    // well as the entries.
    const QList<QStringList> lists = {{QStringLiteral("TIFFTAG_ISO")}, {QStringLiteral("filename"), QStringLiteral("TIFFTAG_ISO")}};
    for (const QStringList &list : lists) {
        SCOPED_TRACE(list.join(',').toStdString());
        CSlideshowSettings settings;
        settings.setExifProperties(list);
        ASSERT_TRUE(slideshowfile::save(settings, path()));
        // A new object already holds four fields, so equality also shows that loading replaces the
        // list and does not add to it.
        CSlideshowSettings back;
        EXPECT_TRUE(slideshowfile::load(back, path()));
        EXPECT_EQ(back.exifProperties(), list);
    }
}

// A packet of the schema with only the given attributes.
QByteArray packetWith(const QByteArray &attributes)
{
    // The attributes are pasted in unescaped, so a caller passes finished XML such as
    // Slideshow:title="Partial". No zero byte is added; one case below appends it and another does
    // not, and both are read as packets.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:Slideshow=\"http://ns.lumora-pro.org/SlideshowSettings/1.0/\" " +
           attributes + "/></rdf:RDF></x:xmpmeta>";
}

TEST_F(SlideshowFile, FilesHoldingPartOrNothingApplyWhatTheyHoldAndReportFailure)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        // Tells a missing file from an empty one: both have no bytes, but only the empty one is
        // created.
        bool write;
        QString title;
        int titlePosition;
        // A fragment of the expected message, looked for anywhere in the captured lines, so that
        // the path or details after it may vary.
        const char *logged;
    } cases[] = {
            {"missing file", {}, false, QStringLiteral("before"), CSlideshowSettings::kTopRight,
             "File does not exist or could not be opened: "},
            {"empty file", {}, true, QStringLiteral("before"), CSlideshowSettings::kTopRight,
             "Error reading Slideshow settings (no data read)."},
            {"a title only", packetWith("Slideshow:title=\"Partial\"") + '\0', true, QStringLiteral("Partial"),
             CSlideshowSettings::kTopRight, "Error getting property 'leftPad"},
            // Refused as the value no control offers: the placement keeps what it was.
            {"a placement no key names", packetWith("Slideshow:titlePosition=\"kUpsideDown\""), true,
             QStringLiteral("before"), CSlideshowSettings::kTopRight, "Could not set property 'titlePosition"},
            {"not a packet", QByteArray("<x:xmpmeta><rdf:RDF"), true, QStringLiteral("before"),
             CSlideshowSettings::kTopRight, "XMP Error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so the file of the case before has to go, or a case that
        // writes none would load it.
        QFile::remove(path());
        if (c.write)
            lumoratest::writeBytes(path(), c.bytes);
        CSlideshowSettings settings;
        // These three values are set before loading so that a load that reset the settings first
        // would be noticed. No case's file holds leftPad, so 7 must survive in all of them.
        settings.setTitle(QStringLiteral("before"));
        settings.setTitlePosition(CSlideshowSettings::kTopRight);
        settings.setLeftPad(7);
        lumoratest::MessageCapture log;
        // False does not mean that nothing was applied: the file with only a title changes the
        // title and still fails, because leftPad is missing from it.
        EXPECT_FALSE(slideshowfile::load(settings, path()));
        EXPECT_EQ(settings.title(), c.title);
        EXPECT_EQ(int(settings.titlePosition()), c.titlePosition);
        EXPECT_EQ(settings.leftPad(), 7) << "what the file lacks keeps its value";
        EXPECT_TRUE(log.lines().join('\n').contains(QString::fromLatin1(c.logged))) << log.lines().join('\n').toStdString();
    }
}

// A file written by hand or by an attacker: each value out of the settings panel's range comes
// back inside it (pads 0..300, frame 0..99, times 0..30 s), an unusable one as the default; a
// file far larger than any settings packet is not read at all.
TEST_F(SlideshowFile, ValuesOutsideThePanelsRangesAreClampedAsTheyAreRead)
{
    CSlideshowSettings written;
    ASSERT_TRUE(slideshowfile::save(written, path()));
    // The saved defaults serve as the template for every case. They are kept in memory because
    // each case overwrites the file.
    const QByteArray saved = lumoratest::readBytes(path());
    using Read = double (*)(const CSlideshowSettings &);
    // Values are tried on both sides of a limit: 301 becomes 300, while 300 and 29.5 stay. NaN and
    // inf are not numbers that can be clamped, so they give the default of 1.0, whereas 1e300 is
    // finite and becomes 30.
    const struct {
        const char *property;
        QByteArray value;
        // The getters return different types; converting each result to double lets one column
        // hold all expected values. The lambdas capture nothing, which is what lets them convert
        // to plain function pointers.
        Read read;
        double expected;
    } cases[] = {
            {"leftPad", "-100000", [](const CSlideshowSettings &s) { return double(s.leftPad()); }, 0},
            {"topPad", "2147483647", [](const CSlideshowSettings &s) { return double(s.topPad()); }, 300},
            {"rightPad", "301", [](const CSlideshowSettings &s) { return double(s.rightPad()); }, 300},
            {"bottomPad", "300", [](const CSlideshowSettings &s) { return double(s.bottomPad()); }, 300},
            {"frameWidth", "-1", [](const CSlideshowSettings &s) { return double(s.frameWidth()); }, 0},
            {"frameHeight", "100000", [](const CSlideshowSettings &s) { return double(s.frameHeight()); }, 99},
            {"slideTime", "-3", [](const CSlideshowSettings &s) { return s.slideTime(); }, 0},
            {"slideTime", "NaN", [](const CSlideshowSettings &s) { return s.slideTime(); }, 1.0},
            {"slideTime", "inf", [](const CSlideshowSettings &s) { return s.slideTime(); }, 1.0},
            {"slideTime", "1e300", [](const CSlideshowSettings &s) { return s.slideTime(); }, 30},
            {"slideTime", "29.5", [](const CSlideshowSettings &s) { return s.slideTime(); }, 29.5},
            {"transitionTime", "99999", [](const CSlideshowSettings &s) { return s.transitionTime(); }, 30},
            {"screen", "-7", [](const CSlideshowSettings &s) { return double(s.screen()); }, -1},
            {"titleFont", "Optima,100000,-1,5,400,0,0,0,0,0,0,0,0,0,0,1",
             [](const CSlideshowSettings &s) { return s.titleFont().pointSizeF(); }, 288},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.value.toStdString());
        // Including the equals sign and the quote makes the match end exactly at the property's
        // name and puts the value right after it.
        const QByteArray attribute = "Slideshow:" + QByteArray(c.property) + "=\"";
        const qsizetype at = saved.indexOf(attribute);
        ASSERT_GE(at, 0) << "the saved file holds the property as an attribute";
        const qsizetype start = at + attribute.size();
        QByteArray hostile = saved;
        // Replaces what lies between the opening quote and the next one, so the new value may have
        // another length: an old value of two characters gives way to the seven of -100000. The
        // edit is made on a copy, which leaves the template unchanged.
        hostile.replace(start, saved.indexOf('"', start) - start, c.value);
        lumoratest::writeBytes(path(), hostile);
        CSlideshowSettings settings;
        // The returned result is left unchecked, because the value that arrives is what matters
        // here.
        slideshowfile::load(settings, path());
        EXPECT_EQ(c.read(settings), c.expected);
    }

    // A title past the title field's length is cut to it.
    CSlideshowSettings longTitle;
    // 40000 characters are 7233 more than the 32767 that remain. Unlike a missing property, the
    // cut does not make the load fail.
    longTitle.setTitle(QString(40000, u'x'));
    ASSERT_TRUE(slideshowfile::save(longTitle, path()));
    CSlideshowSettings read;
    EXPECT_TRUE(slideshowfile::load(read, path()));
    EXPECT_EQ(read.title().size(), 32767);

    // Two megabytes: refused before it is read, the settings as they were.
    lumoratest::writeBytes(path(), saved + QByteArray(2 << 20, ' '));
    CSlideshowSettings untouched;
    untouched.setLeftPad(7);
    lumoratest::MessageCapture log;
    EXPECT_FALSE(slideshowfile::load(untouched, path()));
    EXPECT_EQ(untouched.leftPad(), 7);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("Slideshow settings refused: ")));
}

TEST_F(SlideshowFile, ASaveThatCannotReplaceTheFileKeepsTheOldOne)
{
    CSlideshowSettings settings;
    settings.setTitle(QStringLiteral("kept"));
    ASSERT_TRUE(slideshowfile::save(settings, path()));
    const QByteArray before = lumoratest::readBytes(path());
    // Locked only now, because the first save has to create the file whose bytes are compared at
    // the end.
    lumoratest::LockedFolder locked(m_dir.path());
    if (!locked.locked())
        GTEST_SKIP() << "the folder cannot be locked here";
    settings.setTitle(QStringLiteral("lost"));
    lumoratest::MessageCapture log;
    EXPECT_FALSE(slideshowfile::save(settings, path()));
    // The save may fail on opening the file or on writing it, so either message will do.
    EXPECT_TRUE(log.contains(QStringLiteral("Could not open file: ") + path()) ||
                log.contains(QStringLiteral("Error writing Slideshow settings.")))
            << log.lines().join('\n').toStdString();
    // Comparing all bytes also rules out a file that was emptied or partly written before the save
    // failed.
    EXPECT_EQ(lumoratest::readBytes(path()), before);
}

} // namespace
