/*
 * Checks the modulator's tables and text rules: names of tag ids and the way back, category names
 * as shown to the user, quoting for SQL, files and folders, and IPTC character set codes. The
 * names and the quoting are tested from lists of inputs with the expected answers written out. The
 * last two tests look at lifetimes: a modulator must not depend on another one, and
 * ModulatorGlobals installs its modulator as the current XMP converter only for as long as it
 * lives. Translator and globals reach beyond a single test, so a test that installs one also takes
 * it away again.
 */
#include "MModulator.h"
#include "MarkingTranslator.h"
#include "MetadataTestSupport.h"

#include "XmpValueConverter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using lumoratest::MarkingTranslator;
using lumoratest::ModulatorGlobals;

TEST(ModulatorNames, NamesAndTagsOfTheTagIds)
{
    struct Case
    {
        int id;
        const char *name;
        int tagOfName; // a name two ids share names the higher one
    };
    // Three names occur twice: Date/Time for 4 and 126, AF Mode for 34 and 42, Flash Mode for 36
    // and 44. The way from id to name and back therefore returns to the start except for 4, 34 and
    // 36, and code that stores the result of getTag gets the higher id.
    const Case cases[] = {
        {0, "Camera Make", 0},
        {1, "Camera Model", 1},
        {2, "Original Width", 2},
        {3, "Original Height", 3},
        {4, "Date/Time", 126},
        {5, "Original Date/Time", 5},
        {6, "Digitized Date/Time", 6},
        {7, "Copyright", 7},
        {8, "Description", 8},
        {9, "Software", 9},
        {10, "Flash", 10},
        {11, "Resolution", 11},
        {12, "Orientation", 12},
        {13, "X-Resolution", 13},
        {14, "Y-Resolution", 14},
        {15, "Shutter Speed", 15},
        {16, "Shutter", 16},
        {17, "F-Number", 17},
        {18, "Aperture", 18},
        {19, "Max Aperture", 19},
        {20, "Exposure Bias", 20},
        {21, "Focal Length", 21},
        {22, "Exposure Index", 22},
        {23, "Light Source", 23},
        {24, "Brightness", 24},
        {25, "Sense Method", 25},
        {26, "Scene Type", 26},
        {27, "Exposure Mode", 27},
        {28, "Whitebalance Mode", 28},
        {29, "35mm Focal Length", 29},
        {30, "Scene Capture Type", 30},
        {31, "EXIF Contrast", 31},
        {32, "EXIF Saturation", 32},
        {33, "Distance", 33},
        {34, "AF Mode", 42},
        {35, "Exposure Program", 35},
        {36, "Flash Mode", 44},
        {37, "Macro", 37},
        {38, "Metering Mode", 38},
        {39, "Sharpening", 39},
        {40, "Contrast", 40},
        {41, "Saturation", 41},
        {42, "AF Mode", 42},
        {43, "Color Mode", 43},
        {44, "Flash Mode", 44},
        {45, "Flash Type", 45},
        {46, "Max Focal Length", 46},
        {47, "Min Focal Length", 47},
        {48, "ISO", 48},
        {49, "Lens", 49},
        {50, "WB Mode", 50},
        {51, "Tone", 51},
        {52, "EXIF Sharpening", 52},
        {98, "Sub Second Time", 98},
        {99, "Sub Second Time Original", 99},
        {126, "Date/Time", 126},
        {131, "Sub Second Time Digitized", 131},
        {134, "Bit Depth", 134},
        {152, "File Type", 152},
    };
    const MModulator modulator;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(modulator.getName(c.id).qstring(), QString::fromLatin1(c.name));
        EXPECT_EQ(modulator.getTag(QString::fromLatin1(c.name)), c.tagOfName);
    }
    int named = 0;
    for (int id = -10; id < 1000; ++id)
        named += modulator.getName(id).qstring().isEmpty() ? 0 : 1;
    // The 53 ids from 0 to 52 and the six higher ones in the table. A new name anywhere from -10
    // to 999 changes the count, even if nobody adds it to the cases.
    EXPECT_EQ(named, 59);
    EXPECT_EQ(modulator.getName(53).qstring(), QString());
    EXPECT_EQ(modulator.getName(-1).qstring(), QString());
    // The lookup is exact, letter case included, and field keys are no names. The answer for an
    // unknown name has to be -1, since 0 is already Camera Make.
    for (const char *name : {"date/time", "Camera make", "", "TIFFTAG_MAKE", "Make"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modulator.getTag(QString::fromLatin1(name)), -1);
    }
}

TEST(ModulatorNames, CategoryNamesShowTranslated)
{
    struct Case
    {
        const char *name;
        const char *text;
    };
    // Some names are shown with other words, such as Tag as Flag and F-Number as Aperture, so the
    // shown text can't be used to look a category up.
    const Case cases[] = {
        {"EXIF", "Photo Info"},
        {"Rating", "Rating"},
        {"Color Label", "Color Label"},
        {"Keywords", "Keywords"},
        {"Tag", "Flag"},
        {"F-Number", "Aperture"},
        {"Bit Depth", "Bit Depth"},
        {"Camera Make", "Camera Make"},
        {"Date/Time", "Date/Time"},
        {"File Type", "File Type"},
        {"Flash", "Flash"},
        {"Flash Mode", "Flash Mode"},
        {"Focal Length", "Focal Length"},
        {"ISO", "ISO"},
        {"Metering Mode", "Metering Mode"},
        {"Shutter Speed", "Shutter Speed"},
        {"Whitebalance Mode", "White Balance Mode"},
        {"City", "City"},
        {"Country", "Country"},
        {"Location", "Location"},
        {"State", "State"},
        {"rights", "Rights"},
        {"Source", "Source"},
        {"Image", "Image"},
        {"Status", "Status"},
        {"Lens", "Lens"},
        {"Light Source", "Light Source"},
    };
    // Puts T: before what it translates, so the expected texts show both the wording and that it
    // went through the translation.
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const MModulator modulator;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modulator.displayString(MString(QString::fromLatin1(c.name))).qstring(),
                  QStringLiteral("T:") + QString::fromLatin1(c.text));
    }
    // Other names come back as they are, untranslated.
    for (const char *name : {"Rights", "IPTC", "", "exif", "Date/time"}) {
        // The translator is still installed here, so a text without the mark proves that it was
        // not asked. Case matters: rights is a category, Rights is not.
        SCOPED_TRACE(name);
        EXPECT_EQ(modulator.displayString(MString(QString::fromLatin1(name))).qstring(), QString::fromLatin1(name));
    }
    // Taken out before the local translator goes, so that later tests see unmarked texts.
    QCoreApplication::removeTranslator(&translator);
}

TEST(ModulatorNames, QuotingKeepsNamesInsideTheirFolder)
{
    struct Case
    {
        const char16_t *text;
        const char16_t *sql;
        const char16_t *fileName;
        const char16_t *folderName;
    };
    // SQL quoting only doubles single quotes. A file name turns both slashes into _, then loses
    // its leading dots, so ../../etc gives _.._etc. A folder name keeps its separators and treats
    // each part by itself: in x/./y//z/ the dot becomes _, the empty parts fall away and x/_/y/z
    // remains. Dropping empty parts also makes /abs relative.
    const Case cases[] = {
        {u"", u"", u"", u""},
        {u"it's", u"it''s", u"it's", u"it's"},
        {u"''", u"''''", u"''", u"''"},
        {u"a\\b", u"a\\b", u"a_b", u"a\\b"},
        {u" a:b/c ", u" a:b/c ", u"a_b_c", u"a_b/c"},
        {u"a**b", u"a**b", u"a__b", u"a__b"},
        {u"one\ttwo \n three", u"one\ttwo \n three", u"one two three", u"one two three"},
        {u"c:*?", u"c:*?", u"c___", u"c___"},
        {u"<>|\"", u"<>|\"", u"____", u"____"},
        // Names from metadata never leave the folder they are made in.
        {u"../../etc", u"../../etc", u"_.._etc", u"_/_/etc"},
        {u"/abs", u"/abs", u"_abs", u"abs"},
        {u"..", u"..", u"_", u"_"},
        {u".", u".", u"_", u"_"},
        {u"...", u"...", u"_", u"_"},
        // Nor do they hide what they name.
        {u".x", u".x", u"x", u"x"},
        {u"a/..b/.c", u"a/..b/.c", u"a_..b_.c", u"a/b/c"},
        {u"x/./y//z/", u"x/./y//z/", u"x_._y__z_", u"x/_/y/z"},
        {u"2011/05 Trip", u"2011/05 Trip", u"2011_05 Trip", u"2011/05 Trip"},
        // Control characters go; U+0085 counts as white space.
        {u"a\u0001b\u007fc\u0085d\u009fe", u"a\u0001b\u007fc\u0085d\u009fe", u"a_b_c d_e", u"a_b_c d_e"},
        {u"caf\u00e9 \u65e5\u672c", u"caf\u00e9 \u65e5\u672c", u"caf\u00e9 \u65e5\u672c", u"caf\u00e9 \u65e5\u672c"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // Blanks, backslashes and control characters must pass through unchanged here, or a name
        // looked up in the database would no longer match the stored one.
        EXPECT_EQ(MModulator::quoteForSQL(text).qstring(), QString::fromUtf16(c.sql));
        EXPECT_EQ(MModulator::quoteForFileName(text).qstring(), QString::fromUtf16(c.fileName));
        EXPECT_EQ(MModulator::quoteForDirectoryName(text).qstring(), QString::fromUtf16(c.folderName));
    }
    // Every folder is cut to the 255 bytes of a folder entry on a character boundary: 150 two-byte
    // characters (300 bytes) keep 127 (254 bytes), 100 three-byte ones keep 85 (255 bytes), and
    // 100 four-byte ones (surrogate pairs) keep 63 (252 bytes). A file name is left whole for its
    // caller, which adds the extension.
    struct Long
    {
        QString unit;
        int count;
        int kept;
    };
    // The plain letters reach the limit exactly, while the others stop at or below it, as one more
    // character would pass 255: 64 emojis would take 256 bytes.
    for (const Long &c : {Long{QString::fromUtf16(u"\u00e9"), 150, 127}, Long{QString::fromUtf16(u"\u65e5"), 100, 85},
                          Long{QString::fromUtf16(u"\U0001F600"), 100, 63}, Long{QStringLiteral("a"), 300, 255}}) {
        const QString text = c.unit.repeated(c.count);
        SCOPED_TRACE(c.count);
        EXPECT_EQ(MModulator::quoteForFileName(text).qstring(), text);
        // Two long parts behind a short one show that the limit holds for each part and not for
        // the path as a whole.
        EXPECT_EQ(MModulator::quoteForDirectoryName(QStringLiteral("2020/") + text + QStringLiteral("/") + text).qstring(),
                  QStringLiteral("2020/") + c.unit.repeated(c.kept) + QStringLiteral("/") + c.unit.repeated(c.kept));
    }
}

TEST(ModulatorNames, IptcCharacterSetCodes)
{
    const MModulator modulator;
    // The sequence ESC % G announces UTF-8. The length decides how much is looked at, so the same
    // bytes with a length of 2 are no known code, and an unknown code gives an empty name.
    EXPECT_EQ(modulator.IPTCCodeToCodecName("\x1b%G", 3), QStringLiteral("UTF-8"));
    EXPECT_EQ(modulator.IPTCCodeToCodecName("\x1b%G", 2), QString());
    EXPECT_EQ(modulator.IPTCCodeToCodecName("\x1b%@", 3), QString());
    EXPECT_EQ(modulator.IPTCCodeToCodecName(nullptr, 0), QString());
}

TEST(ModulatorNames, EveryInstanceBuildsItsOwnTables)
{
    ModulatorGlobals owner;
    const MModulator *shared = owner.globals()->modulator();
    ASSERT_EQ(shared, owner.modulator());
    {
        // Lives only in this block. The checks after it show that its end takes nothing away from
        // the shared modulator.
        const MModulator second;
        for (int id = 0; id < 300; ++id) {
            EXPECT_EQ(second.getName(id).qstring(), shared->getName(id).qstring());
            // Ids without a name are included: their empty name must give the same answer from
            // both tables.
            EXPECT_EQ(second.getTag(second.getName(id)), shared->getTag(shared->getName(id)));
        }
    }
    EXPECT_EQ(shared->getName(4).qstring(), QStringLiteral("Date/Time"));
    EXPECT_EQ(shared->getTag(QStringLiteral("Date/Time")), 126);
}

TEST(ModulatorNames, TheGlobalsOwnTheInstalledConverter)
{
    // Held by pointer so that the test can end the life of the globals halfway and look at what is
    // left.
    auto owner = std::make_unique<ModulatorGlobals>();
    // Compares addresses: the current converter is the very modulator that the globals own, not a
    // second one with the same rules.
    EXPECT_EQ(&XmpValueConverter::current(), owner->modulator());
    // The installed converter answers with the modulator's rules.
    EXPECT_EQ(XmpValueConverter::current().xmpString(QVariant(QStringLiteral("10/0")), 140).qstring(),
              QStringLiteral("0/1"));
    owner.reset();
    // Gone with the globals: the generic converter answers again.
    EXPECT_EQ(dynamic_cast<const MModulator *>(&XmpValueConverter::current()), nullptr);
    // The same text and tag as above, now with the other answer: the generic converter passes 10/0
    // on as it is, where the modulator makes 0/1 of a zero denominator. Code that converts without
    // the globals in place gets these plainer results.
    EXPECT_EQ(XmpValueConverter::current().xmpString(QVariant(QStringLiteral("10/0")), 140).qstring(),
              QStringLiteral("10/0"));
}
