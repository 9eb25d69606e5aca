/*
 * Checks that an import record survives being written as XMP text and read back, and what a read
 * does with gaps, odd values, broken XML and characters that XML cannot carry. One helper supplies
 * a record full of awkward values, and two others build packets by hand, so that reading is tested
 * apart from writing. Records are flattened to lists of strings, which lets one expectation
 * compare them and name the field that differs. Tests of incomplete or unreadable input start from
 * the filled record, so a field the reader leaves alone shows its old value. The XMP toolkit must
 * be running before a record is read or written, which the fixture sees to.
 */
#include "ImportSettings.h"

#include "XmpTestSupport.h"

#include <QDir>
#include <QMap>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Every field as "name=value", lists joined by "|".
QStringList fields(const ImportSettings &s)
{
    // The order matters: PacketsReadUpToTheirFirstGap pairs these entries by index with its own
    // list of names and takes entry 13 as QueueType. A new field has to go into both lists at the
    // same place. SelectedFiles is not included, so a test that uses it must compare it
    // separately.
    return {QStringLiteral("MoveCopy=%1").arg(s.MoveCopy),
            QStringLiteral("ImportPath=") + s.ImportPath,
            QStringLiteral("LibraryLoc=") + s.LibraryLoc,
            QStringLiteral("LibraryID=%1").arg(s.LibraryID),
            QStringLiteral("LibraryUuid=") + s.LibraryUuid,
            QStringLiteral("Organize=%1").arg(s.Organize),
            QStringLiteral("FolderTemplate=") + s.FolderTemplate,
            QStringLiteral("Recurse=%1").arg(s.Recurse),
            QStringLiteral("RenameOn=%1").arg(s.RenameOn),
            QStringLiteral("FileTemplate=") + s.FileTemplate,
            QStringLiteral("KeywordList=") + s.KeywordList,
            QStringLiteral("FolderFilter=") + s.FolderFilter.join(QLatin1Char('|')),
            QStringLiteral("JobName=") + s.JobName,
            QStringLiteral("QueueType=%1").arg(s.QueueType),
            QStringLiteral("QueueName=") + s.QueueName,
            QStringLiteral("PresetList=") + s.PresetList.join(QLatin1Char('|')),
            QStringLiteral("QueueOnlyNewFiles=%1").arg(s.QueueOnlyNewFiles)};
}

// The values are chosen to strain the text form: markup characters, quotes, accents, braces and
// brackets. They must also survive a round trip unchanged, so no list entry holds a comma, and
// SelectedFiles stays empty.
ImportSettings filled()
{
    ImportSettings s;
    s.MoveCopy = 0;
    s.ImportPath = QStringLiteral("/media/card/DCIM & <Paris>");
    s.LibraryLoc = QStringLiteral("Voyages/Été \"2019\"");
    // 2^64 - 1 does not fit a signed 64-bit number, so reading it through a signed type would
    // fail.
    s.LibraryID = std::numeric_limits<quint64>::max();
    s.LibraryUuid = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    s.Organize = 2;
    s.FolderTemplate = QStringLiteral("{Year}/{Month}");
    s.Recurse = true;
    s.RenameOn = true;
    s.FileTemplate = QStringLiteral("{Name}_{Counter}");
    // Already in normal form, without blanks around the groups or empty keywords; otherwise the
    // round trip would return a different string.
    s.KeywordList = QStringLiteral("Weddings;Bride,Family;Kids");
    s.FolderFilter = {QStringLiteral("*.jpg"), QStringLiteral("IMG[1].*")};
    s.JobName = QStringLiteral("Wedding");
    s.QueueType = ImportSettings::PrintQueue;
    s.QueueName = QStringLiteral("Proofs");
    s.PresetList = {QStringLiteral("Warm"), QStringLiteral("B&W")};
    s.QueueOnlyNewFiles = true;
    return s;
}

// A packet with the properties given, as another writer might have made it.
QString packet(const QMap<QString, QString> &properties)
{
    QString attributes;
    // The map iterates in key order, so the attributes stand alphabetically and not in the order
    // the reader asks for them. Escaping keeps quotes, "<" and "&" in a value from breaking the
    // attribute. Both arguments go in with one arg() call, so a "%1" inside a value is not
    // replaced.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        attributes += QStringLiteral(" mibp:%1=\"%2\"").arg(it.key(), it.value().toHtmlEscaped());
    return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                          "xmlns:mibp=\"http://ns.lumora-pro.org/MarletPrivate/5.0/\"%1/></rdf:RDF></x:xmpmeta>")
        .arg(attributes);
}

// Every property with a value unlike the defaults.
QMap<QString, QString> allProperties()
{
    // Each property the reader requires is present, so a packet made from this map has no gap.
    // Tests remove or change one entry to see the effect of that entry alone.
    return {{"MoveCopy", "2"},          {"LibraryLoc", "loc"},     {"LibraryID", "42"},      {"LibraryUuid", "uuid"},
            {"Organize", "1"},          {"FolderTemplate", "ft"},  {"Recurse", "true"},      {"RenameOn", "true"},
            {"FileTemplate", "fn"},     {"ImportPath", "/in"},     {"KeywordList", " a ; b "}, {"FolderFilter", "*.nef"},
            {"QueueOnlyNewFiles", "true"}, {"QueueName", "q"},     {"QueueType", "1"},       {"JobName", "job"},
            {"PresetList", "p1,p2"}};
}

class ImportSettingsTest : public ::testing::Test
{
protected:
    // Runs before each test, but the static inside ensureToolkit() starts the toolkit only once
    // per process.
    void SetUp() override { xmptest::ensureToolkit(); }
};

} // namespace

// The text reads back as the record, lists too; empty list entries are lost and an entry holding
// "," comes back as two.
TEST_F(ImportSettingsTest, TextFormReadsBack)
{
    const ImportSettings original = filled();
    ImportSettings copy;
    copy.fromString(original.toString());
    EXPECT_EQ(fields(copy), fields(original));

    ImportSettings defaults;
    // Starting from the filled record shows that defaults are really written: an empty or zero
    // field left out of the text would count as a gap and leave the old value standing.
    ImportSettings read = filled();
    read.fromString(defaults.toString());
    EXPECT_EQ(fields(read), fields(defaults));

    ImportSettings lists;
    // The entries are joined with commas to "a,,b,c"; splitting that drops the empty piece and
    // cuts "b,c" in two, which leaves a, b, c.
    lists.FolderFilter = {QStringLiteral("a"), QString(), QStringLiteral("b,c")};
    // One empty entry is written as an empty text, which reads back as no entries at all.
    lists.PresetList = {QString()};
    ImportSettings back;
    back.fromString(lists.toString());
    EXPECT_EQ(back.FolderFilter, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(back.PresetList.isEmpty());
}

// The text is the compact form without the packet wrapper: each property an attribute of the
// description, in the private schema, as an XML reader finds them.
TEST_F(ImportSettingsTest, TextFormIsCompact)
{
    const QString text = filled().toString();
    EXPECT_FALSE(text.contains(QLatin1String("<?xpacket")));
    QMap<QString, QString> attributes;
    // Qt's reader is independent of the toolkit that wrote the text, and it resolves entities, so
    // the values below are compared unescaped.
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Description")) {
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                // Leaves out rdf:about, which belongs to another namespace.
                if (attribute.namespaceUri() == QLatin1String("http://ns.lumora-pro.org/MarletPrivate/5.0/"))
                    attributes.insert(attribute.name().toString(), attribute.value().toString());
            }
        }
    }
    // atEnd() also becomes true on a parse error, so malformed text ends the loop quietly and has
    // to be caught here.
    ASSERT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_TRUE(text.contains(QLatin1String("xmlns:mibp=")));
    const QMap<QString, QString> expected = {
        {"MoveCopy", "0"},
        {"LibraryLoc", "Voyages/Été \"2019\""},
        {"LibraryID", "18446744073709551615"},
        {"LibraryUuid", "{0f8fad5b-d9cb-469f-a165-70867728950e}"},
        {"Organize", "2"},
        {"FolderTemplate", "{Year}/{Month}"},
        {"Recurse", "true"},
        {"RenameOn", "true"},
        {"FileTemplate", "{Name}_{Counter}"},
        {"ImportPath", "/media/card/DCIM & <Paris>"},
        {"KeywordList", "Weddings;Bride,Family;Kids"},
        {"FolderFilter", "*.jpg,IMG[1].*"},
        {"QueueName", "Proofs"},
        {"QueueType", "2"},
        {"QueueOnlyNewFiles", "true"},
        {"JobName", "Wedding"},
        {"PresetList", "Warm,B&W"},
    };
    // Comparing whole maps also fails on a surplus property, such as a second form of a plain text
    // or an empty list of chosen files.
    EXPECT_EQ(attributes, expected);
}

// A packet with a property missing, or a queue type out of range, sets the fields read before
// it; the others keep their values.
TEST_F(ImportSettingsTest, PacketsReadUpToTheirFirstGap)
{
    // Same order as fields(), not the order of reading. The cases below show the latter at its
    // end: QueueOnlyNewFiles, QueueName, QueueType, JobName, PresetList, with MoveCopy first of
    // all.
    const QStringList all = {"MoveCopy", "ImportPath", "LibraryLoc", "LibraryID", "LibraryUuid", "Organize",
                             "FolderTemplate", "Recurse", "RenameOn", "FileTemplate", "KeywordList", "FolderFilter",
                             "JobName", "QueueType", "QueueName", "PresetList", "QueueOnlyNewFiles"};
    // kept names the fields that must still hold the values of filled(), namely the faulty
    // property and those read after it.
    const struct {
        const char *name;
        const char *key;   // the property taken out, or given the value
        const char *value; // null: taken out
        QStringList kept;
    } cases[] = {
        {"QueueOnlyNewFiles missing", "QueueOnlyNewFiles", nullptr,
         {"QueueOnlyNewFiles", "QueueName", "QueueType", "JobName", "PresetList"}},
        {"QueueType 7", "QueueType", "7", {"QueueType", "JobName", "PresetList"}},
        {"QueueType -1", "QueueType", "-1", {"QueueType", "JobName", "PresetList"}},
        {"PresetList missing", "PresetList", nullptr, {"PresetList"}},
        {"MoveCopy missing", "MoveCopy", nullptr, all},
    };
    // What a complete read over the same record gives.
    ImportSettings full = filled();
    // Starts from the same record as each case, so a case and this complete read can differ only
    // through the property that was changed.
    full.fromString(packet(allProperties()));
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QMap<QString, QString> properties = allProperties();
        if (test.value)
            properties[QLatin1String(test.key)] = QLatin1String(test.value);
        else
            properties.remove(QLatin1String(test.key));
        ImportSettings read = filled();
        // With QueueType 7, for instance, QueueName has already been read and becomes "q", while
        // QueueType, JobName and PresetList stay at 2, "Wedding" and "Warm", "B&W".
        read.fromString(packet(properties));
        const QStringList before = fields(filled());
        const QStringList after = fields(full);
        const QStringList got = fields(read);
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(qPrintable(all[i]));
            // Each field is checked both ways: it must keep its old value if listed, and must have
            // taken the packet's value if not.
            EXPECT_EQ(got[i], test.kept.contains(all[i]) ? before[i] : after[i]);
        }
    }
    // Shows that a type within range is accepted, so the cases with 7 and -1 stop because of their
    // values. It also fails if the order of fields() shifts.
    EXPECT_EQ(fields(full)[13], QStringLiteral("QueueType=1"));
}

// Typed reads: "true" anywhere in any letter case, numbers in base 10, anything else 0.
TEST_F(ImportSettingsTest, TypedReads)
{
    // The test is for containing "true", which is why "untrue" counts as true while "1" and "yes"
    // do not.
    const struct {
        const char *recurse;
        bool expected;
    } booleans[] = {{"TRUE", true}, {"True", true}, {"untrue", true}, {"yes", false}, {"1", false}, {"", false}};
    for (const auto &test : booleans) {
        SCOPED_TRACE(test.recurse);
        QMap<QString, QString> properties = allProperties();
        properties[QStringLiteral("Recurse")] = QLatin1String(test.recurse);
        ImportSettings read;
        read.fromString(packet(properties));
        EXPECT_EQ(read.Recurse, test.expected);
    }
    const struct {
        const char *id;
        quint64 expected;
    } ids[] = {{"18446744073709551615", std::numeric_limits<quint64>::max()}, {"abc", 0}, {"17", 17}};
    for (const auto &test : ids) {
        SCOPED_TRACE(test.id);
        QMap<QString, QString> properties = allProperties();
        properties[QStringLiteral("LibraryID")] = QLatin1String(test.id);
        // MoveCopy is read first, so an ID of 17 still arriving shows that a number that cannot be
        // parsed gives 0 and does not end the read as a missing property would.
        properties[QStringLiteral("MoveCopy")] = QStringLiteral("x");
        ImportSettings read;
        read.fromString(packet(properties));
        EXPECT_EQ(read.LibraryID, test.expected);
        EXPECT_EQ(read.MoveCopy, 0);
    }
}

// Assignment puts the keyword list in its normal form; copying does not.
TEST_F(ImportSettingsTest, KeywordListNormalForm)
{
    ImportSettings source;
    source.KeywordList = QStringLiteral(" a ; b ");
    // The copy constructor takes the text as it is, blanks included; only the assignment below
    // tidies it.
    const ImportSettings copied(source);
    EXPECT_EQ(copied.KeywordList, QStringLiteral(" a ; b "));
    ImportSettings assigned;
    assigned = source;
    EXPECT_EQ(assigned.KeywordList, QStringLiteral("a;b"));

    // Blanks around each group go, and so does the empty keyword between the two commas; the order
    // of groups and keywords stays.
    source.KeywordList = QStringLiteral("  Weddings ; Bride,,Family;  Kids ");
    assigned = source;
    EXPECT_EQ(assigned.KeywordList, QStringLiteral("Weddings;Bride,Family;Kids"));
    ImportSettings read;
    // The round trip through text normalises as well, although source itself still holds the
    // untidy list.
    read.fromString(source.toString());
    EXPECT_EQ(read.KeywordList, QStringLiteral("Weddings;Bride,Family;Kids"));
}

// Text that is not XML logs the toolkit's error and changes nothing; a packet without any of the
// properties changes nothing and logs nothing.
TEST_F(ImportSettingsTest, UnreadableTextChangesNothing)
{
    {
        // The inner scope ends this capture before the next one starts, so each counts only its
        // own lines.
        xmptest::LogCapture log;
        ImportSettings read = filled();
        read.fromString(QStringLiteral("<x:xmpmeta><unclosed"));
        EXPECT_EQ(fields(read), fields(filled()));
        // An assertion and not an expectation, because first() must not be called on an empty
        // list.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(QLatin1String("ImportSettings::fromString() XMP Error ")));
        EXPECT_TRUE(log.lines().first().contains(QLatin1Char(',')));
    }
    xmptest::LogCapture log;
    ImportSettings read = filled();
    // Well-formed XML whose very first property is missing, so the read stops before it sets
    // anything, and that is no error to log.
    read.fromString(packet({}));
    EXPECT_EQ(fields(read), fields(filled()));
    EXPECT_TRUE(log.lines().isEmpty());
}

// Texts with characters a packet cannot carry (controls, DEL, non-characters) and chosen file names
// with commas, percent signs and every letter case read back exactly; a reader that knows only
// the plain properties reads blanks in their place. Plain texts are written as they were.
TEST_F(ImportSettingsTest, TextsAndChosenNamesReadBackExactly)
{
    // U+0001, U+001F, U+007F and U+FFFE are the characters at issue; tab is legal in XML. The
    // literal "%41" must come back as three characters: a percent-decoder run over unescaped text
    // would turn it into "A".
    const QString controls = QStringLiteral("/media/card/a") + QChar(0x01) + QStringLiteral("b") + QChar(0x1f)
                             + QChar(0x7f) + QChar(0xfffe) + QStringLiteral("\t%41 \u00e9");
    ImportSettings written = filled();
    written.ImportPath = controls;
    written.FolderTemplate = QStringLiteral("[year]") + QChar(0x08) + QStringLiteral("[month]");
    // An XML parser turns raw line breaks in an attribute into blanks, so CR and LF survive only
    // if they are written in an escaped form.
    written.FileTemplate = QStringLiteral("[oname]\r\n");
    // The comma must not split the first name, and "100%25 x.jpg" must not be decoded to "100%
    // x.jpg".
    written.SelectedFiles = {QStringLiteral("a,b.JPG"), QStringLiteral("IMG_1.JPG"), QStringLiteral("100%25 x.jpg"),
                             QStringLiteral("Ünï ćödé.nef")};
    const QString text = written.toString();
    ImportSettings read;
    ASSERT_TRUE(read.fromString(text));
    EXPECT_EQ(fields(read), fields(written));
    // Compared on its own because fields() does not cover it.
    EXPECT_EQ(read.SelectedFiles, written.SelectedFiles);

    // What the packet holds under the plain names.
    QMap<QString, QString> plain;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            for (const QXmlStreamAttribute &attribute : xml.attributes())
                plain.insert(attribute.name().toString(), attribute.value().toString());
        }
    }
    // One blank stands for each character that cannot be carried: one between a and b, three after
    // b for U+001F, U+007F and U+FFFE. The tab and "%41" stay as they are.
    EXPECT_EQ(plain.value("ImportPath"), QStringLiteral("/media/card/a b   \t%41 \u00e9"));
    // The exact text travels in a second property beside the plain one, so a reader that knows
    // only ImportPath still finds a usable value.
    EXPECT_TRUE(plain.contains("ImportPathExact"));
    EXPECT_FALSE(plain.contains("LibraryLocExact")) << "a plain text has no second form";

    // No chosen names: none written, none read.
    ImportSettings none;
    ASSERT_TRUE(none.fromString(filled().toString()));
    EXPECT_TRUE(none.SelectedFiles.isEmpty());
    // Not even an empty property is written, so a record without chosen names gives just the plain
    // set that TextFormIsCompact expects.
    EXPECT_FALSE(filled().toString().contains(QLatin1String("SelectedFiles")));
}
