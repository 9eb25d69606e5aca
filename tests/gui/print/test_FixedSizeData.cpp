// The list of named print sizes: how a line reads (the file's edge cases as a table), the written
// numbers beside printf's "%g", the file of the interface language read as UTF-8, a missing or
// unreadable file, and the shipped lists, which must read whole.

#include "FixedSizeData.h"

#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// One line of the file and the entry expected from it. Where reads is false, the remaining fields
// are those of an entry just constructed, 2 by 3 inches without a name, because a refused line
// must leave the entry untouched.
struct LineCase
{
    const char *line;
    bool reads;
    const char *name;
    FixedSizeData::sizeUnits unit;
    double width;
    double height;
};

TEST(FixedSizeData, ReadingALine)
{
    using U = FixedSizeData;
    // A line needs at least four fields between bars; further ones are ignored. Only "mm", with
    // outer blanks and case disregarded, means millimetres, and everything else counts as inches,
    // so "cm" with 10 and 15 reads as inches. A number that does not parse with a decimal point,
    // or is not finite, becomes 0 without the line being refused: "8,5" gives 0. The name keeps
    // its outer blanks.
    const LineCase cases[] = {
            {"4x6|in|4|6", true, "4x6", U::Inches, 4, 6},
            {"A4| mm |210|297", true, "A4", U::Millimetres, 210, 297},
            {"Small|Mm|89|127", true, "Small", U::Millimetres, 89, 127},
            {"Wide|m m|1|2", true, "Wide", U::Inches, 1, 2},
            {"Metric|cm|10|15", true, "Metric", U::Inches, 10, 15},
            {"Blank unit||5|7", true, "Blank unit", U::Inches, 5, 7},
            {"  Spaced  |in|8.5|11", true, "  Spaced  ", U::Inches, 8.5, 11},
            {"Größe 13×18|mm|130|180", true, "Größe 13×18", U::Millimetres, 130, 180},
            {"Bad|in|x|7", true, "Bad", U::Inches, 0, 7},
            {"Comma|in|8,5|11", true, "Comma", U::Inches, 0, 11},
            {"Endless|in|inf|nan", true, "Endless", U::Inches, 0, 0},
            {"Extra|mm|100|150|ignored|too", true, "Extra", U::Millimetres, 100, 150},
            {"Three|in|4", false, "", U::Inches, 2, 3},
            {"no bars at all", false, "", U::Inches, 2, 3},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        // A new entry for each line, so a refused line is seen against the defaults and not
        // against the values of the line before.
        FixedSizeData entry;
        EXPECT_EQ(entry.fromString(QString::fromUtf8(c.line)), c.reads);
        EXPECT_EQ(entry.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(entry.sizeUnit(), c.unit);
        EXPECT_EQ(entry.size(), QSizeF(c.width, c.height));
    }
}

TEST(FixedSizeData, MillimetresOfEitherUnit)
{
    // An inch is 25.4 mm: 5 inches give 127 and 7 give 177.8. QSizeF compares with a tolerance, so
    // the product need not match to the last bit.
    EXPECT_EQ(FixedSizeData(QStringLiteral("a"), FixedSizeData::Inches, 5, 7).sizeMM(), QSizeF(127, 177.8));
    EXPECT_EQ(FixedSizeData(QStringLiteral("b"), FixedSizeData::Millimetres, 5, 7).sizeMM(), QSizeF(5, 7));
}

// The written numbers are what printf's "%g" writes in the C locale.
TEST(FixedSizeData, WrittenNumbersArePrintfG)
{
    if (!lumoratest::haveTool(QStringLiteral("printf")))
        GTEST_SKIP() << "printf is missing";
    // Chosen around the six significant digits of "%g": 1234567 becomes 1.23457e+06, 0.00001
    // becomes 1e-05, and 8.333333333 is cut to 8.33333, while 100 gets no trailing zeros.
    const QList<double> numbers = {100, 8.5, 0.1, 210, 1234567, 0.00001, 8.333333333, 1e21, 12.25};
    // The backslash is passed on for printf to expand. printf repeats its format until the
    // arguments are used up, so a single run gives one line for each number.
    QStringList arguments = {QStringLiteral("%g\\n")};
    for (double n : numbers)
        arguments << QString::number(n, 'r', 17);
    // LC_ALL outranks the other locale variables, so printf writes a decimal point whatever the
    // language of the machine.
    lumoratest::ScopedEnv locale("LC_ALL");
    locale.set("C");
    const QStringList expected = QString::fromLatin1(lumoratest::runTool(QStringLiteral("printf"), arguments))
                                         .split(u'\n', Qt::SkipEmptyParts);
    // The loop below indexes both lists together, so a differing length must end the test here.
    ASSERT_EQ(expected.size(), numbers.size());
    for (int i = 0; i < numbers.size(); ++i) {
        const FixedSizeData entry(QStringLiteral("n"), FixedSizeData::Millimetres, numbers.at(i), numbers.at(i));
        // Both places are marked %1, so the one argument fills width and height alike.
        EXPECT_EQ(entry.toString(), QStringLiteral("n|mm|%1|%1").arg(expected.at(i)));
    }
    EXPECT_EQ(FixedSizeData(QStringLiteral(" x "), FixedSizeData::Inches, 4, 6).toString(), QStringLiteral(" x |in|4|6"));
}

class SizeListFile : public ::testing::Test
{
protected:
    SizeListFile() : m_globals(m_dir.filePath(QStringLiteral("settings.ini")))
    {
        // The user home lies in the temporary folder, so the lists that the tests save never land
        // in a real home. Its locale folder does not exist until a test writes there.
        m_globals->setFolders(MString(m_dir.filePath(QStringLiteral("user"))), MString(lumoratest::defaultSystemHome()));
    }
    QString listPath() const { return m_dir.filePath(QStringLiteral("user/locale/en/printFixedSizes.txt")); }

    // Declared before the globals because their settings file lies in it: members are constructed
    // in this order and destroyed in reverse, so the folder outlives them.
    QTemporaryDir m_dir;
    lumoratest::ScopedGlobals m_globals;
};

TEST_F(SizeListFile, IsTheInterfaceLanguagesFileOfTheUserHome)
{
    EXPECT_EQ(FixedSizeDataController::filePath(), listPath());
}

TEST_F(SizeListFile, ReadsUtf8LinesInOrderSkippingBlanksAndShortLines)
{
    // Starts with a byte order mark and mixes both line endings, and its last line has none. The
    // literal is split before the "e" because that letter is a hex digit and would otherwise
    // become part of the escape before it.
    lumoratest::writeBytes(listPath(), "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F" "e|mm|130|180\r\n"
                                       "\n   \t \r\n"
                                       "Short|in|4\n"
                                       "5x7|in|5|7\n"
                                       "5x7|mm|127|178");
    FixedSizeDataController list;
    ASSERT_TRUE(list.loadData());
    QStringList lines;
    for (const FixedSizeData &entry : list.fixedSizeDataList())
        lines << entry.toString();
    // The first name comes without the byte order mark and the sizes without the carriage return.
    // The blank lines and the line of three fields are gone, and the two entries named 5x7 both
    // stay, in file order.
    EXPECT_EQ(lines, QStringList({QStringLiteral("Größe|mm|130|180"), QStringLiteral("5x7|in|5|7"),
                                  QStringLiteral("5x7|mm|127|178")}));
    ASSERT_TRUE(list.findByName(QStringLiteral("5x7")).has_value());
    EXPECT_EQ(list.findByName(QStringLiteral("5x7"))->sizeUnit(), FixedSizeData::Inches) << "the first of the name";
    // Names are compared with regard to case.
    EXPECT_FALSE(list.findByName(QStringLiteral("5X7")).has_value());

    ASSERT_TRUE(list.saveData());
    // Saving normalises the file: no byte order mark, plain line feeds, and one after the last
    // entry too. Lines skipped while reading do not come back, so a load followed by a save drops
    // them from the file.
    EXPECT_EQ(lumoratest::readBytes(listPath()), QByteArray("Größe|mm|130|180\n5x7|in|5|7\n5x7|mm|127|178\n"));
}

TEST_F(SizeListFile, MissingBlankAndUnreadableFiles)
{
    FixedSizeDataController list;
    {
        lumoratest::MessageCapture log;
        // Nothing has been written to the user folder yet, so this is the missing file: the load
        // answers false but stays silent.
        EXPECT_FALSE(list.loadData());
        EXPECT_FALSE(log.contains(QStringLiteral("Couldn't open"))) << "a missing list is not reported";
    }
    lumoratest::writeBytes(listPath(), "\n \n\r\n");
    // A file of blank lines is a valid empty list, unlike a missing one, so the load succeeds.
    EXPECT_TRUE(list.loadData());
    EXPECT_TRUE(list.fixedSizeDataList().isEmpty());

    QFile::remove(listPath());
    // A folder at the path of the list exists but cannot be opened as a file. Reading and writing
    // therefore both fail, without the test having to change permissions.
    ASSERT_TRUE(QDir().mkpath(listPath()));
    // A second capture, opened only now, so its messages belong to the unreadable file.
    lumoratest::MessageCapture log;
    EXPECT_FALSE(list.loadData());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't open %1 for reading").arg(listPath())));
    QString error;
    EXPECT_FALSE(list.saveData(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't open %1 for writing").arg(listPath())));
}

// Every shipped list reads whole, its lines already in the written form, with sizes the page's
// spin boxes can show exactly (so a queue set to one finds it chosen again).
TEST(FixedSizeData, TheShippedListsReadWhole)
{
    const QDir locale(lumoratest::defaultSystemHome() + QStringLiteral("/defaults/locale"));
    QStringList languages;
    // The folder names come sorted, so the expected languages below must be in alphabetical order.
    for (const QString &language : locale.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(locale.filePath(language + QStringLiteral("/printFixedSizes.txt"))))
            languages << language;
    }
    EXPECT_EQ(languages, QStringList({"de", "en", "fr", "it", "ja", "nl"}));
    for (const QString &language : std::as_const(languages)) {
        SCOPED_TRACE(language.toStdString());
        QTemporaryDir dir;
        lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
        // The shipped defaults serve as the user home here, so that the controller finds the
        // shipped files by its usual path. The test may only read: a saveData would write over
        // them.
        scoped->setFolders(MString(lumoratest::defaultSystemHome() + QStringLiteral("/defaults")),
                           MString(lumoratest::defaultSystemHome()));
        // The path of the list follows the interface language, so the language must be set before
        // the path is checked and the list is loaded.
        scoped->setLanguage(Globals::langIDforName(language), true);
        ASSERT_EQ(FixedSizeDataController::filePath(), locale.filePath(language + QStringLiteral("/printFixedSizes.txt")));
        FixedSizeDataController list;
        ASSERT_TRUE(list.loadData());
        EXPECT_GE(list.fixedSizeDataList().size(), 8);
        QStringList written;
        for (const FixedSizeData &entry : list.fixedSizeDataList()) {
            written << entry.toString();
            const QSizeF size = entry.size();
            for (double side : {size.width(), size.height()}) {
                EXPECT_GE(side, 0.5) << entry.name().toStdString();
                EXPECT_LE(side, 999.99) << entry.name().toStdString();
                // Holds for values of at most two decimals: 8.5 gives 850 and comes back as 8.5,
                // while 3.375 would give 338 and come back as 3.38.
                EXPECT_EQ(std::round(side * 100) / 100, side) << entry.name().toStdString();
            }
        }
        const QString text = QString::fromUtf8(lumoratest::readBytes(FixedSizeDataController::filePath()));
        // Compares every line of the file that is not empty with what the entries write. A skipped
        // line, a number in another form, a blank around the unit or a carriage return would all
        // show as a difference.
        EXPECT_EQ(written, text.split(u'\n', Qt::SkipEmptyParts));
    }
}

} // namespace
