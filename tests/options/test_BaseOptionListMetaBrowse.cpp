// The places of the browsable metadata options in the metadata browser's tree.

#include "FactoryTables.h"
#include "MarkingTranslator.h"
#include "MetaChildItem.h"
#include "OptionList.h"
#include "QtPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Expected and actual answers for one option, compared as a whole: placeOf() collects them from
// the list, and the table in the first test spells them out. The defaulted comparison covers all
// three texts, and since QString treats null and empty as equal, a QString() answer matches an
// expected "".
struct Place
{
    QString path;
    QString itemType;
    QString listType;
    bool operator==(const Place &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Place;
// a failed comparison then prints readable texts.
void PrintTo(const Place &p, std::ostream *os)
{
    *os << '(' << p.path.toStdString() << ", " << p.itemType.toStdString() << ", " << p.listType.toStdString() << ')';
}

// The three answers for an option.
Place placeOf(const OptionList &list, const char *name)
{
    const int id = list.idFromName(QLatin1String(name), 0);
    const MetaChildItem item = list.getMetaItem(id, 0);
    // The path is reachable in two ways, through the item and through getMetaName(), and both must
    // agree. These checks are EXPECT rather than ASSERT because ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_EQ(item.getName(), list.getMetaName(id, 0)) << name;
    EXPECT_FALSE(item.getID().isValid());
    EXPECT_EQ(item.versionCount(), 0);
    EXPECT_FALSE(item.implied());
    // Only comma-list options are asked for their list type (asking another browsable option is
    // a programming error); an option without a place has none.
    const QString path = list.getMetaName(id, 0).qstring();
    // For "City" the path is filled and the name differs, so listType stays empty without a call;
    // "Headline" has an empty path, so getMetaType() is really asked and must answer with an empty
    // text.
    const bool askType = qstrcmp(name, "keywordlist") == 0 || path.isEmpty();
    return {path, item.getType().qstring(), askType ? list.getMetaType(id, 0).qstring() : QString()};
}

} // namespace

TEST(MetaBrowse, EveryBrowsableOptionHasItsPlace)
{
    // Declared before the list so that it is destroyed after it: its destructor puts the old table
    // pointers back and then deletes the tables built here.
    FactoryTables tables;
    OptionList list(true);
    const struct
    {
        const char *name;
        Place place;
    } cases[] = {
        {"Date", {"Root of All Meta;EXIF;Date/Time", "DATETIME", ""}},
        {"City", {"Root of All Meta;IPTC;Image;City", "STRING", ""}},
        {"State", {"Root of All Meta;IPTC;Image;State", "STRING", ""}},
        {"Country", {"Root of All Meta;IPTC;Image;Country", "STRING", ""}},
        {"IntellectualGenre", {"Root of All Meta;IPTC;Image;IntellectualGenre", "STRING", ""}},
        {"Location", {"Root of All Meta;IPTC;Image;Location", "STRING", ""}},
        {"Scene", {"Root of All Meta;IPTC;Image;Scene", "STRING", ""}},
        {"rights", {"Root of All Meta;IPTC;Status;rights", "STRING", ""}},
        {"TransmissionReference", {"Root of All Meta;IPTC;Status;TransmissionReference", "STRING", ""}},
        {"Source", {"Root of All Meta;IPTC;Status;Source", "STRING", ""}},
        {"creator", {"Root of All Meta;IPTC;Other;creator", "STRING", ""}},
        {"Credit", {"Root of All Meta;IPTC;Other;Credit", "STRING", ""}},
        {"UsageTerms", {"Root of All Meta;IPTC;Other;UsageTerms", "STRING", ""}},
        {"SubjectCode", {"Root of All Meta;IPTC;Other;SubjectCode", "STRING", ""}},
        {"tag", {"Root of All Meta;Tag", "TAG", ""}},
        {"keywordlist", {"Root of All Meta;Keywords", "KW", "KW"}},
        {"rating", {"Root of All Meta;Rating", "RATING", ""}},
        {"label", {"Root of All Meta;Color Label", "LABEL", ""}},
        {"lens", {"Root of All Meta;EXIF;Lens", "LENSINFO", ""}},
        // Without the browse flag: no place.
        {"Headline", {"", "", ""}},
        {"Category", {"", "", ""}},
        {"SupplementalCategory", {"", "", ""}},
        {"whitetype", {"", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeOf(list, c.name), c.place);
    }
    EXPECT_TRUE(list.getMetaType(list.idFromName(QStringLiteral("Category"), 0), 0).isEmpty());
    // An id that is not in the table gives empty answers instead of ending the program.
    EXPECT_TRUE(list.getMetaName(99999, 0).isEmpty());
    EXPECT_TRUE(list.getMetaItem(99999, 0).getName().isEmpty());
}

TEST(MetaBrowse, TheSectionIsComparedAsTranslatedWhenTheTableWasBuilt)
{
    // A table built under a translator carries translated sections, which the mapping compares
    // with the translated "IPTC".
    lumoratest::MarkingTranslator translator;
    // Must come before the tables are built, because the sections get their text then: "IPTC"
    // looked up in the "QObject" context becomes "T:IPTC". The expected path still has the plain
    // "IPTC". The inner block destroys list and tables while the translator is still installed.
    QCoreApplication::installTranslator(&translator);
    {
        FactoryTables tables;
        OptionList list(true);
        EXPECT_EQ(list.getMetaName(list.idFromName(QStringLiteral("City"), 0), 0).qstring(),
                  QStringLiteral("Root of All Meta;IPTC;Image;City"));
    }
    QCoreApplication::removeTranslator(&translator);
}

using MetaBrowseDeathTest = ::testing::Test;

TEST_F(MetaBrowseDeathTest, ABrowsableOptionWithoutAPlaceIsAProgrammingError)
{
    FactoryTables tables;
    OptionTable table;
    // The browse flag is set on an option that the mapping has no place for, which is the
    // combination that must stop the program.
    table.addInt(5000, 0, "stray", "Stray", "Metadata", "", "", 0, 0, OptionTable::eBrowsable);
    table.finalize();
    BaseOptionList list(&table);
    // Each EXPECT_DEATH runs its call in a child process, so the test goes on to the next one; the
    // text is matched against the child's error output.
    EXPECT_DEATH(list.getMetaName(5000, 0), "add a case for this meta data option");
    EXPECT_DEATH(list.getMetaItem(5000, 0), "add a case for this meta data option");
    EXPECT_DEATH(list.getMetaType(5000, 0), "add a case for this meta data option");
}
