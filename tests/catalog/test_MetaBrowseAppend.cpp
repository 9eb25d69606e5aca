// A version's and an image master's metadata values added to the metadata browser's data.

#include "MetaBrowseAppend.h"

#include "ExifList.h"
#include "FactoryTables.h"
#include "MetadataTestSupport.h"
#include "OptionList.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records what reaches it, and answers as told.
class RecordingSink : public MetaBrowseSink
{
public:
    // The pair is recorded before the answer is given, so a refused insert still shows up in the
    // list. Order and repeats are kept, which lets a test compare the whole sequence.
    bool insert(const QString &path, const QString &type) override
    {
        inserted.emplace_back(path, type);
        return answer;
    }
    std::vector<std::pair<QString, QString>> inserted;
    bool answer = true;
};

using Inserted = std::vector<std::pair<QString, QString>>;

// Members are built in the order declared, so the tables and globals exist before the version list
// and the sink, and outlive them.
class MetaBrowseAppend : public ::testing::Test
{
protected:
    FactoryTables tables;
    lumoratest::ExifTables exifTables;
    lumoratest::ModulatorGlobals globals;
    OptionList version{true};
    RecordingSink sink;

    // The id is asked of the fixture's own list but also used with lists local to a test, so it
    // must depend on the name alone.
    int id(const char *name) const { return version.idFromName(QLatin1String(name), 0); }
};

} // namespace

TEST_F(MetaBrowseAppend, StringsOfAVersion)
{
    // A null prefix leaves the choice of path to the append: City goes under IPTC;Image, rights
    // and Source under IPTC;Status. A leading language tag is cut from rights ("de-DE|Alle Rechte"
    // gives "Alle Rechte"), but "Ann|Bob" has no such tag and stays whole, as does any bar in
    // Source.
    const struct
    {
        const char *option;
        const char *value; // null: not held
        Inserted expected;
    } cases[] = {
        {"City", "Paris", {{"Root of All Meta;IPTC;Image;City;Paris", "STRING"}}},
        {"City", ";;Paris", {{"Root of All Meta;IPTC;Image;City;Paris", "STRING"}}},
        // The insert, not this, divides a value with ";" into levels.
        {"City", "Paris;Nord", {{"Root of All Meta;IPTC;Image;City;Paris;Nord", "STRING"}}},
        {"rights", "de-DE|Alle Rechte", {{"Root of All Meta;IPTC;Status;rights;Alle Rechte", "STRING"}}},
        {"rights", "Ann|Bob", {{"Root of All Meta;IPTC;Status;rights;Ann|Bob", "STRING"}}},
        {"Source", "en-GB|kept whole", {{"Root of All Meta;IPTC;Status;Source;en-GB|kept whole", "STRING"}}},
        {"City", "   ", {}},
        {"City", nullptr, {}},
    };
    for (const auto &c : cases) {
        // The null value needs its own text here, since appending a null pointer to a std::string
        // is undefined.
        SCOPED_TRACE(std::string(c.option) + " " + (c.value ? c.value : "(none)"));
        // A new list for each case keeps the previous value out; otherwise the last case would
        // still hold the blanks of the one before.
        OptionList list(true);
        if (c.value)
            list.setString(QLatin1String(c.option), 0, QLatin1String(c.value));
        sink.inserted.clear();
        // True is expected even where nothing is inserted: a blank or absent value is not a
        // failure.
        EXPECT_TRUE(metabrowse::appendMetaString(list, id(c.option), 0, sink, MString(QString()), MString(QString())));
        EXPECT_EQ(sink.inserted, c.expected);
    }
}

TEST_F(MetaBrowseAppend, DatesOfAVersion)
{
    // The path ends at the hour, so minutes, seconds and the zone are dropped. "09:05:00+02:00"
    // files under 09, not 07: the hour is taken as written. Text that is no date stays one level,
    // with its ";" taken out so that it cannot split.
    const struct
    {
        const char *value;
        const char *path;
    } cases[] = {
        {"2011-05-03 14:20:00.500", "Root of All Meta;EXIF;Date/Time;2011;05;03;14"},
        {"2011-05-03T09:05:00+02:00", "Root of All Meta;EXIF;Date/Time;2011;05;03;09"},
        {"some;time", "Root of All Meta;EXIF;Date/Time;sometime"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        OptionList list(true);
        list.setString(QStringLiteral("Date"), 0, QLatin1String(c.value));
        sink.inserted.clear();
        EXPECT_TRUE(metabrowse::appendMetaDate(list, id("Date"), 0, sink, MString(QString())));
        EXPECT_EQ(sink.inserted, (Inserted{{QLatin1String(c.path), QStringLiteral("DATETIME")}}));
    }
    OptionList none(true);
    sink.inserted.clear();
    EXPECT_TRUE(metabrowse::appendMetaDate(none, id("Date"), 0, sink, MString(QString())));
    EXPECT_TRUE(sink.inserted.empty());
}

TEST_F(MetaBrowseAppend, ValuesOfAMastersFieldsUnderItsPrefix)
{
    ExifList exif;
    exif.setString(QStringLiteral("TIFFTAG_MODEL"), 0, QStringLiteral("NIKON D90"));
    exif.setInt(QStringLiteral("TIFFTAG_ISO"), 0, 200);
    exif.setDouble(QStringLiteral("TIFFTAG_EXPOSEURETIME"), 0, 0.0025);
    // Six significant digits are kept, so 1234567 is expected as 1.23457e+06, while 0.0025 comes
    // out unchanged.
    exif.setDouble(QStringLiteral("TIFFTAG_FOCALLENGTH"), 0, 1234567);
    exif.setString(QStringLiteral("TIFFTAG_ORIGINALDATETIME"), 0, QStringLiteral("2011-05-03 14:20:00"));
    const MString prefix(QStringLiteral("Root of All Meta;EXIF;"));
    const auto field = [](const char *key) { return ExifList::exifIdFromName(QLatin1String(key)); };
    const MModulator &names = *globals.modulator();
    EXPECT_TRUE(metabrowse::appendMetaString(exif, field("TIFFTAG_MODEL"), 0, sink, prefix, MString(QString())));
    // The last argument, when given, replaces the field's name as the level above the value.
    EXPECT_TRUE(metabrowse::appendMetaString(exif, field("TIFFTAG_MODEL"), 0, sink, prefix, MString("Camera")));
    EXPECT_TRUE(metabrowse::appendMetaInteger(exif, field("TIFFTAG_ISO"), 0, sink, prefix));
    EXPECT_TRUE(metabrowse::appendMetaRational(exif, field("TIFFTAG_EXPOSEURETIME"), 0, sink, prefix));
    EXPECT_TRUE(metabrowse::appendMetaRational(exif, field("TIFFTAG_FOCALLENGTH"), 0, sink, prefix));
    EXPECT_TRUE(metabrowse::appendMetaDate(exif, field("TIFFTAG_ORIGINALDATETIME"), 0, sink, prefix));
    // Fields the list does not hold add nothing.
    EXPECT_TRUE(metabrowse::appendMetaInteger(exif, field("TIFFTAG_FLASH"), 0, sink, prefix));
    EXPECT_TRUE(metabrowse::appendMetaRational(exif, field("TIFFTAG_FNUMBER"), 0, sink, prefix));
    const auto name = [&](const char *key) { return names.getName(field(key)).qstring(); };
    const Inserted expected = {
        {"Root of All Meta;EXIF;" + name("TIFFTAG_MODEL") + ";NIKON D90", "STRING"},
        {"Root of All Meta;EXIF;Camera;NIKON D90", "STRING"},
        {"Root of All Meta;EXIF;" + name("TIFFTAG_ISO") + ";200", "INTEGER"},
        {"Root of All Meta;EXIF;" + name("TIFFTAG_EXPOSEURETIME") + ";0.0025", "RATIONAL"},
        {"Root of All Meta;EXIF;" + name("TIFFTAG_FOCALLENGTH") + ";1.23457e+06", "RATIONAL"},
        {"Root of All Meta;EXIF;" + name("TIFFTAG_ORIGINALDATETIME") + ";2011;05;03;14", "DATETIME"},
    };
    // This also proves that the two absent fields added nothing, since an extra entry would break
    // the match.
    EXPECT_EQ(sink.inserted, expected);
    // The expected paths use the same name look-up as the code under test, so an empty name could
    // match on both sides; this rules that out.
    EXPECT_FALSE(name("TIFFTAG_MODEL").isEmpty());
}

TEST_F(MetaBrowseAppend, TheInsertsAnswerIsTheAnswer)
{
    version.setString(QStringLiteral("City"), 0, QStringLiteral("Paris"));
    version.setString(QStringLiteral("Date"), 0, QStringLiteral("2011-05-03 14:20:00"));
    version.setInt(QStringLiteral("rating"), 0, 3);
    // All three values are held, so each call reaches the sink. With an absent value the append
    // would return true without asking it.
    sink.answer = false;
    EXPECT_FALSE(metabrowse::appendMetaString(version, id("City"), 0, sink, MString(QString()), MString(QString())));
    EXPECT_FALSE(metabrowse::appendMetaDate(version, id("Date"), 0, sink, MString(QString())));
    EXPECT_FALSE(metabrowse::appendMetaInteger(version, id("rating"), 0, sink, MString("Root of All Meta;")));
}
