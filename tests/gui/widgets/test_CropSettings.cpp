// The crop preset record, its text form and the presets file. Numbers are expected as the C
// library's printf "%g" writes them.

#include "CropSettings.h"

#include "LockedFolder.h"
#include "MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace cropsettingstest {

// Checks the semicolon-separated text form of a crop preset in both directions, then the files
// that hold one such line per preset. Single records go through fromString() and toString() first,
// and croppresets::read() and write() build on them; bytesOf() and writeBytes() bypass that code,
// so files are compared byte for byte. printfG() supplies the expected numbers, with at most six
// significant digits and no trailing zeros: 266.666672 gives 266.667 and 1234567 gives
// 1.23457e+06, well within its 64 bytes.
QString printfG(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return QString::fromLatin1(text);
}

// A file that cannot be opened yields a marker text instead of nothing, so it is not mistaken for
// an empty file.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns void because the ASSERT macros require it. A failed one ends only this helper, not the
// calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Has no unit, because the test derives that from aspect.
struct Parsed
{
    QString name;
    double width, height, dpi;
    bool aspect;
};

} // namespace cropsettingstest

using namespace cropsettingstest;

TEST(CropSettings, TextFormsReadAsFivePartsWithEmptyPartsDropped)
{
    const struct Case
    {
        // Empty parts are dropped before counting: "A;;2;3;300;Size" splits into six, one of them
        // empty, and reads as five. "A;2;3;300;Aspect;x" has six real parts and is refused.
        const char *line;
        // nullopt marks a line that must be refused. A word in place of a number reads as 0, while
        // nan, inf and negative numbers refuse the line. Only the exact word Aspect sets aspect.
        std::optional<Parsed> parsed;
    } cases[] = {
            {"2x3;2;3;300;Aspect", Parsed{"2x3", 2, 3, 300, true}},
            {"800x800;800;800;300;Size", Parsed{"800x800", 800, 800, 300, false}},
            {"A;2;3;300;aspect", Parsed{"A", 2, 3, 300, false}},
            {"A;;2;3;300;Size", Parsed{"A", 2, 3, 300, false}},
            {"A;x;3;300;Size", Parsed{"A", 0, 3, 300, false}},
            {" Wide ;16;9;72.5;Aspect", Parsed{" Wide ", 16, 9, 72.5, true}},
            {"A;2;3;Aspect", std::nullopt},
            {"A;2;3;300;Aspect;x", std::nullopt},
            {"a;b;2;3;300;Size", std::nullopt},
            {"A;nan;3;300;Size", std::nullopt},
            {"A;2;inf;300;Size", std::nullopt},
            {"A;-2;3;300;Size", std::nullopt},
            {"A;2;3;-300;Aspect", std::nullopt},
            {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        CropSettings record;
        // Values that no line in the table has, so a half-applied line shows: "A;2;inf;300;Size"
        // has a good name and width before the part that fails.
        record.name = QStringLiteral("before");
        record.size = QSizeF(7, 9);
        const bool read = record.fromString(QString::fromUtf8(c.line));
        ASSERT_EQ(read, c.parsed.has_value());
        if (!c.parsed) {
            EXPECT_EQ(record.name, QStringLiteral("before")) << "a line that does not read leaves the record";
            EXPECT_EQ(record.size, QSizeF(7, 9));
            continue;
        }
        EXPECT_EQ(record.name, c.parsed->name);
        EXPECT_EQ(record.size, QSizeF(c.parsed->width, c.parsed->height));
        EXPECT_FLOAT_EQ(record.dpi, float(c.parsed->dpi));
        EXPECT_EQ(record.aspect, c.parsed->aspect);
        EXPECT_EQ(record.unit, c.parsed->aspect ? 0 : 1);
    }
}

TEST(CropSettings, NumbersAreWrittenAsPrintfG)
{
    for (const double value : {2.5, 2.50, 300.0, 266.666672, 1333.3333, 0.125, 1234567.0, 32766.0}) {
        SCOPED_TRACE(value);
        CropSettings record;
        record.name = QStringLiteral("n");
        record.size = QSizeF(value, 3);
        record.dpi = float(value);
        record.aspect = false;
        // The dpi is held as a float, so its expected text goes through the same narrowing; the
        // width stays a double.
        EXPECT_EQ(record.toString(), QStringLiteral("n;%1;3;%2;Size").arg(printfG(value), printfG(double(float(value)))));
    }
    CropSettings aspect;
    aspect.name = QStringLiteral("2x3");
    aspect.size = QSizeF(2, 3);
    // Neither dpi nor aspect was set, so this also pins the defaults of 300 and Aspect.
    EXPECT_EQ(aspect.toString(), QStringLiteral("2x3;2;3;300;Aspect"));
}

TEST(CropSettings, ANameWithASemicolonDoesNotFitATextForm)
{
    for (const char *name : {"a;b", "x;y;z"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CropSettings::nameFits(QString::fromUtf8(name)));
        CropSettings record;
        record.name = QString::fromUtf8(name);
        record.size = QSizeF(2, 3);
        CropSettings back;
        // "a;b" writes "a;b;2;3;300;Aspect", which is six parts and not five.
        EXPECT_FALSE(back.fromString(record.toString())) << "which is why such names are refused";
    }
    CropSettings trailing;
    trailing.name = QStringLiteral("Wide;");
    EXPECT_FALSE(CropSettings::nameFits(trailing.name));
    CropSettings back;
    // "Wide;" writes "Wide;;2;3;300;Aspect". The empty part is dropped and five remain, so the
    // line reads without an error but loses the semicolon. That is why nameFits() has to refuse
    // this name too.
    ASSERT_TRUE(back.fromString(trailing.toString()));
    EXPECT_EQ(back.name, QStringLiteral("Wide")) << "it would come back under another name";
    EXPECT_TRUE(CropSettings::nameFits(QStringLiteral("Wide 16:9")));
}

TEST(CropPresetsFile, ReadsInOrderSkippingBlankLinesAndReportingBadOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cropsize.txt"));
    QList<CropSettings> presets;
    EXPECT_FALSE(croppresets::read(path, presets)) << "a missing file";
    EXPECT_TRUE(presets.isEmpty());

    // Six lines: an empty one, one of blanks and one with too few parts give no preset, which
    // leaves three.
    writeBytes(path, QByteArray("2x3;2.0;3.00;300;Aspect\n\n   \t\nbroken;1;2\n\xe6\xad\xa3\xe6\x96\xb9\xe5\xbd\xa2;1;1;300;Aspect\n"
                                "800x800;800;800;300;Size"));
    lumoratest::MessageCapture log;
    // A line that does not parse is logged and skipped; the read as a whole still succeeds.
    ASSERT_TRUE(croppresets::read(path, presets));
    ASSERT_EQ(presets.size(), 3);
    EXPECT_EQ(presets[0].toString(), QStringLiteral("2x3;2;3;300;Aspect"));
    EXPECT_EQ(presets[1].name, QString::fromUtf8("\xe6\xad\xa3\xe6\x96\xb9\xe5\xbd\xa2")) << "UTF-8 whatever the locale";
    EXPECT_EQ(presets[2].toString(), QStringLiteral("800x800;800;800;300;Size")) << "a last line without its newline";
    EXPECT_TRUE(log.contains(QStringLiteral("Error parsing line")));
    EXPECT_TRUE(log.contains(QStringLiteral("broken;1;2")));
}

TEST(CropPresetsFile, WritesNormalisedLinesInOrderIntoAFolderItMakes)
{
    QTemporaryDir dir;
    // Neither locale nor de exists in the new temporary folder, so write() has to make both.
    const QString path = dir.filePath(QStringLiteral("locale/de/cropsize.txt"));
    QList<CropSettings> presets(2);
    presets[0].fromString(QStringLiteral("Wide;2.50;1.000;300.0;Aspect"));
    presets[1].fromString(QString::fromUtf8("Quadrat \xc3\xa4;800;800;300;Size"));
    QString error;
    ASSERT_TRUE(croppresets::write(path, presets, error)) << error.toStdString();
    // 2.50, 1.000 and 300.0 come out as 2.5, 1 and 300, and the last line gets its newline too.
    EXPECT_EQ(bytesOf(path), QByteArray("Wide;2.5;1;300;Aspect\nQuadrat \xc3\xa4;800;800;300;Size\n"));
}

TEST(CropPresetsFile, AFailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("en"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/cropsize.txt");
    writeBytes(path, "2x3;2;3;300;Aspect\n");
    QList<CropSettings> presets(1);
    presets[0].fromString(QStringLiteral("New;4;5;300;Aspect"));
    QString error;
    {
        // The lock lasts only for this block, so the folder is usable again for the checks below
        // and for the temporary folder's removal.
        lumoratest::LockedFolder locked(folder);
        // Where the lock has no effect the write would simply succeed, so there is no failure to
        // test.
        if (!locked.locked())
            GTEST_SKIP() << "the folder cannot be locked here";
        EXPECT_FALSE(croppresets::write(path, presets, error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytesOf(path), QByteArray("2x3;2;3;300;Aspect\n"));
    // Hidden files are listed as well, since a leftover temporary file could have a hidden name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cropsize.txt")})
            << "no temporary file left";
}

// Every language's shipped list reads whole: an authoring slip would drop a preset silently.
TEST(CropPresetsFile, TheShippedListsReadWhole)
{
    // The macro is a string literal that the compiler joins with the relative path, so the lists
    // come from the source tree.
    const QDir locale(QStringLiteral(LUMORA_SOURCE_IMAGES "/../defaults/locale"));
    const QStringList languages = locale.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // With no languages found the loop would run zero times and the test would pass without
    // checking anything.
    ASSERT_FALSE(languages.isEmpty());
    for (const QString &language : languages) {
        SCOPED_TRACE(language.toStdString());
        const QString path = locale.filePath(language + QStringLiteral("/cropsize.txt"));
        QList<CropSettings> presets;
        lumoratest::MessageCapture log;
        ASSERT_TRUE(croppresets::read(path, presets));
        EXPECT_FALSE(log.contains(QStringLiteral("Error parsing line")));
        EXPECT_GE(presets.size(), 5);
        // Skipping empty parts drops the piece after the final newline, which has no preset to
        // match.
        QStringList lines = QString::fromUtf8(bytesOf(path)).split(u'\n', Qt::SkipEmptyParts);
        QStringList written;
        for (const CropSettings &preset : std::as_const(presets)) {
            // A mistyped number reads as 0 without a log line, so the size has to be checked as
            // well as the log.
            EXPECT_FALSE(preset.sizeIsEmpty()) << preset.name.toStdString();
            written << preset.toString();
        }
        // Comparing whole lists in order also catches a skipped line or a number such as 2.0 that
        // would be rewritten as 2.
        EXPECT_EQ(written, lines) << "the shipped lines are already in the form the panel writes";
    }
}
