// The items a metadata or keyword value becomes: one per node its Browse rows hang under.

#include "BulkMetadataItems.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the name, path and value put into a settings row, and the items its
// expansion must give, in order.
struct ExpansionCase
{
    const char *what;
    const char *name;
    const char *metaPath;
    // The raw text of the row. In a metadata value ';' is plain text, while in a keyword it parts
    // the levels, so "a;b" is one Headline node but keyword b under a.
    const char *value;
    // Picks the expansion: expandKeywordRow when true, expandMetadataRow when false.
    bool keyword;
    // "metaPath > value" per item, "*" before an implied one, "-" before a removal.
    QStringList items;
    // One text for the whole row, since every item, implied parents included, must carry the same
    // one: both items of the keyword "a;b" hold "a;b".
    const char *pathLessValue;
};

// Flattens an item to one line, so that a failed list comparison prints readable paths.
QString itemText(const NewSettingsItem &item)
{
    // The removal sign comes before the implied one: removing "a;b" gives "-*Root of All
    // Meta;Keywords > a" for the parent.
    return QString::fromLatin1(item.nuke() ? "-" : "") + (item.implied() ? QStringLiteral("*") : QString())
           + item.metaPath() + QStringLiteral(" > ") + item.value();
}

TEST(BulkMetadataItems, ValuesBecomeOneItemPerNode)
{
    // These prefixes end without a separator: a case appends " > " for a value right under the
    // node, or ";" to go a level deeper.
    const QString exif = QStringLiteral("Root of All Meta;EXIF");
    const QString date = exif + QStringLiteral(";Date/Time");
    const QString headline = QStringLiteral("Root of All Meta;IPTC;Content;Headline");
    const QString title = QStringLiteral("Root of All Meta;IPTC;Content;Title");
    const QString keywords = QStringLiteral("Root of All Meta;Keywords");
    const QList<ExpansionCase> cases = {
        {"a date: its node first, then hour, day, month and year",
         "Date",
         "Root of All Meta;EXIF;Date/Time",
         "2011-05-06T12:34:56",
         false,
         {"*" + exif + " > Date/Time", date + ";2011;05;06 > 12", "*" + date + ";2011;05 > 06",
          "*" + date + ";2011 > 05", "*" + date + " > 2011"},
         "Root of All Meta;EXIF;Date/Time;2011;05;06;12"},
        {"an IPTC value with ';' is one node",
         "Headline",
         "Root of All Meta;IPTC;Content;Headline",
         "a;b",
         false,
         {headline + " > a;b", "*Root of All Meta;IPTC;Content > Headline", "*Root of All Meta;IPTC > Content"},
         "Root of All Meta;IPTC;Content;Headline;a;b"},
        {"a language tag goes",
         "title",
         "Root of All Meta;IPTC;Content;Title",
         "x-default|Sunset",
         false,
         {title + " > Sunset", "*Root of All Meta;IPTC;Content > Title", "*Root of All Meta;IPTC > Content"},
         "Root of All Meta;IPTC;Content;Title;Sunset"},
        {"a text before '|' that is no tag stays",
         "title",
         "Root of All Meta;IPTC;Content;Title",
         "xx yy|z",
         false,
         {title + " > xx yy|z", "*Root of All Meta;IPTC;Content > Title", "*Root of All Meta;IPTC > Content"},
         "Root of All Meta;IPTC;Content;Title;xx yy|z"},
        {"a path of two segments makes none", "Tag", "Root of All Meta", "x", false, {}, ""},
        {"an emptied field makes none", "Headline", "Root of All Meta;IPTC;Content;Headline", "", false, {}, ""},
        {"a keyword: the keyword, then its parents",
         "keywordlist",
         "Root of All Meta;Keywords",
         "a;b",
         true,
         {keywords + ";a > b", "*" + keywords + " > a"},
         "a;b"},
        {"a removal", "keywordlist", "Root of All Meta;Keywords", "-a;b", true, {"-" + keywords + ";a > b", "-*" + keywords + " > a"}, "a;b"},
        {"an addition of a name beginning with \"-\"", "keywordlist", "Root of All Meta;Keywords", ";+-20 C;x", true,
         {keywords + ";-20 C > x", "*" + keywords + " > -20 C"}, "-20 C;x"},
        {"empty elements go", "keywordlist", "Root of All Meta;Keywords", ",,a,", true, {keywords + " > a"}, "a"},
    };
    for (const ExpansionCase &c : cases) {
        SCOPED_TRACE(c.what);
        NewSettingsItem row;
        row.setName(QLatin1String(c.name));
        row.setMetaPath(QLatin1String(c.metaPath));
        row.setValue(QLatin1String(c.value));
        // The layer is not part of itemText, so no case checks which layer the items get.
        row.setLayer(0);
        const QList<NewSettingsItem> items = c.keyword ? bulkitems::expandKeywordRow(row) : bulkitems::expandMetadataRow(row);
        QStringList texts;
        for (const NewSettingsItem &item : items) {
            texts << itemText(item);
            // Runs once per item, so the two cases that expect no items never compare their empty
            // pathLessValue.
            EXPECT_EQ(item.pathLessValue(), QLatin1String(c.pathLessValue));
        }
        // Compares count and order too: a date's implied "EXIF > Date/Time" must come first,
        // whereas a Headline's implied parents follow its value.
        EXPECT_EQ(texts, c.items);
    }
}

} // namespace
