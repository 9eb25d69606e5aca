/*
 * Checks how ExifList writes its IPTC fields as a Photoshop resource block with encodeIPTC and
 * reads bare IPTC records with parseIPTC. Small helpers build datasets byte by byte, split a
 * written block back into datasets, and pull the record out of a JPEG's APP13 markers. The early
 * tests compare bytes and fields directly, and a round trip then feeds a written block to the
 * parser. The last tests set the list against exiftool, in both directions, and skip themselves
 * when the tool isn't installed. Offsets tie the two sides together: the block has a 26-byte
 * header that must be skipped before parsing.
 */
#include "ExifList.h"

#include "ExifTestFiles.h"
#include "JpegTestFiles.h"
#include "MString.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"
#include "QtPrinters.h"
#include "PhotoshopResources.h"
#include "iccjpeg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using lumoratest::text;

namespace {

class Iptc : public ::testing::Test
{
protected:
    // Built anew for each test and before its body, so they exist before the test's first ExifList
    // and outlive its last.
    lumoratest::ExifTables tables;
    lumoratest::ModulatorGlobals globals;
};

// Builds one dataset: the marker 0x1C, record, number, a two-byte length with the high byte first,
// then the data. dataset(2, 5, "Tree") gives 1C 02 05 00 04 followed by the four letters. Only 16
// bits of the length are stored, so data must stay below 65536 bytes.
QByteArray dataset(int record, int number, const QByteArray &data)
{
    return QByteArray(1, '\x1C') + char(record) + char(number) + char(data.size() >> 8) + char(data.size() & 0xFF) + data;
}

// The datasets of a block from byte 26 on: (record:dataset, data) in order.
std::vector<std::pair<QString, QByteArray>> datasets(const QByteArray &block)
{
    std::vector<std::pair<QString, QByteArray>> out;
    // Byte 26 is where the header ends: 14 bytes of signature, then "8BIM", a two-byte id, a
    // two-byte empty name and a four-byte size. The loop needs five bytes for a dataset's head and
    // stops at the first byte that is no marker, so a zero used as padding ends it.
    for (qsizetype at = 26; at + 5 <= block.size() && block[at] == '\x1C';) {
        // char may be signed, so without the uchar casts a length byte of 0x80 or more would turn
        // negative.
        const int length = uchar(block[at + 3]) << 8 | uchar(block[at + 4]);
        out.emplace_back(QStringLiteral("%1:%2").arg(int(block[at + 1])).arg(int(uchar(block[at + 2]))),
                         block.mid(at + 5, length));
        // Moves past the five-byte head and the data to where the next marker must be.
        at += 5 + length;
    }
    return out;
}

// The IPTC record of a JPEG: its joined APP13 markers' resource 0x0404.
QByteArray iptcOfJpeg(const QByteArray &jpeg)
{
    // Stays empty when the JPEG has no IPTC profile, which callers can check before parsing.
    QByteArray record;
    lumoratest::withSavedMarkers(jpeg, [&](j_decompress_ptr cinfo) {
        QByteArray app13;
        // The joined profile still begins with the 14-byte "Photoshop 3.0" signature and its NUL.
        // Resources start after it, so both pointer and size are moved by 14.
        if (read_iptc_profile(cinfo, app13))
            record = photoshopResource(app13.constData() + 14, app13.size() - 14, kIptcResourceId);
    });
    return record;
}

// The IPTC fields of a file as exiftool reads them, under the list's keys; dates and times in
// their stored form (exiftool shows them with separators).
std::map<QString, QString> exiftoolIptc(const QString &path, const QStringList &options = {})
{
    // Maps exiftool's tag names to the list's keys. Names that aren't here, such as SourceFile or
    // ApplicationRecordVersion, are dropped below, so the result can be compared with iptcFields
    // directly.
    static const std::map<QString, QString> keys = {
        {"ObjectAttributeReference", "IntellectualGenre"}, {"ObjectName", "title"}, {"Urgency", "Priority"},
        {"Category", "Category"}, {"SupplementalCategories", "SupplementalCategory"}, {"Keywords", "subject"},
        {"SpecialInstructions", "Instructions"}, {"DateCreated", "Date"}, {"TimeCreated", "Time"},
        {"DigitalCreationDate", "DigitizedDate"}, {"DigitalCreationTime", "DigitizedTime"}, {"By-line", "creator"},
        {"By-lineTitle", "AuthorsPosition"}, {"City", "City"}, {"Sub-location", "Location"},
        {"Province-State", "State"}, {"Country-PrimaryLocationCode", "CountryCode"},
        {"Country-PrimaryLocationName", "Country"}, {"OriginalTransmissionReference", "TransmissionReference"},
        {"Headline", "Headline"}, {"Credit", "Credit"}, {"Source", "Source"}, {"CopyrightNotice", "rights"},
        {"Caption-Abstract", "description"}, {"Writer-Editor", "CaptionWriter"}};
    // -n turns off exiftool's readable forms, so the urgency comes as its bare number, as the list
    // holds it.
    const QByteArray json = lumoratest::runTool(QStringLiteral("exiftool"),
                                                QStringList{"-j", "-n", "-IPTC:all"} + options + QStringList{path});
    const QJsonObject object = QJsonDocument::fromJson(json).array().at(0).toObject();
    std::map<QString, QString> fields;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto key = keys.find(it.key());
        if (key == keys.end())
            continue;
        QString value;
        // A tag that occurs more than once comes as an array, a single one as a plain value.
        // Joining with commas matches how the list holds subject and SupplementalCategory.
        if (it->isArray()) {
            QStringList parts;
            for (const QJsonValue &part : it->toArray())
                parts << part.toVariant().toString();
            value = parts.join(u',');
        } else {
            value = it->toVariant().toString();
        }
        // Turns "2024:01:31" into "20240131" and "23:59:59+01:00" into "235959+0100". Only date
        // and time keys are touched, as a colon in a caption or title belongs to the text.
        if (key->second.startsWith(QLatin1String("Date")) || key->second.endsWith(QLatin1String("Date")) ||
            key->second.endsWith(QLatin1String("Time")))
            value.remove(u':');
        fields[key->second] = value;
    }
    return fields;
}

// Filters the held fields by their group, so EXIF fields that a TIFF also brings in don't disturb
// the comparison.
std::map<QString, QString> iptcFields(const ExifList &list)
{
    std::map<QString, QString> fields;
    for (const auto &[key, value] : lumoratest::heldFields(list))
        if (list.getGroup(list.idFromName(key, 0), 0) == QLatin1String("IPTC"))
            fields[key] = value;
    return fields;
}

} // namespace

TEST_F(Iptc, KeywordsAreWrittenOnePerWordSortedAndOnce)
{
    // Commas, semicolons and bars all part words. "b,a;c,a" loses its second "a",
    // "zoo,Zebra,,apple" loses its empty word, and "Zebra" sorts before "apple" because capitals
    // have lower codes.
    const struct
    {
        const char *subject;
        std::vector<const char *> words;
    } cases[] = {{"b,a;c,a", {"a", "b", "c"}},
                 {"Places|Europe|Paris", {"Europe", "Paris", "Places"}},
                 {"zoo,Zebra,,apple", {"Zebra", "apple", "zoo"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subject);
        ExifList list;
        list.setString(QStringLiteral("subject"), 0, QString::fromUtf8(c.subject));
        // Two datasets come before the words: the character set 1:90 declaring UTF-8, and the
        // version 2:0 with the value 4. The length 2 is given because the data starts with a NUL,
        // at which a plain C string would end.
        std::vector<std::pair<QString, QByteArray>> expected{{"1:90", "\x1B%G"}, {"2:0", QByteArray("\0\4", 2)}};
        for (const char *word : c.words)
            expected.emplace_back("2:25", word);
        EXPECT_EQ(datasets(list.encodeIPTC()), expected);
    }
}

TEST_F(Iptc, TheBlockLayout)
{
    // "Tree" needs 26 header bytes, 15 for the two fixed datasets and 5 + 4 for the title, 50 in
    // all, with a resource size of 24. "Trees" would make 51, so a padding byte brings it to 52,
    // and the size of 26 counts that byte too.
    const struct
    {
        const char *title;
        int length;
        quint32 size;
    } cases[] = {{"Tree", 50, 24}, {"Trees", 52, 26}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        ExifList list;
        list.setString(QStringLiteral("title"), 0, QLatin1String(c.title));
        const QByteArray block = list.encodeIPTC();
        // An ASSERT, so that the slices below are only taken from a block of the right length.
        ASSERT_EQ(block.size(), c.length);
        // The size is stored in four bytes, high byte first. Both sizes here fit in the last one,
        // so the other three are zero.
        EXPECT_EQ(block.left(26), QByteArray("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 22) +
                                      QByteArray("\0\0\0", 3) + char(c.size));
        EXPECT_EQ(block.mid(26, 15), QByteArray("\x1C\x01\x5A\x00\x03\x1B\x25\x47\x1C\x02\x00\x00\x02\x00\x04", 15));
        // The title's dataset starts at 26 + 15 = 41.
        EXPECT_EQ(block.mid(41, 5 + int(strlen(c.title))), dataset(2, 5, c.title));
        EXPECT_EQ(block.size() % 2, 0);
    }
    // Without a text to write there is no block at all, not even the two fixed datasets. The
    // urgency isn't written, so it alone doesn't bring a block about.
    for (const bool priority : {true, false}) {
        ExifList list;
        if (priority)
            list.setInt(QStringLiteral("Priority"), 0, 3);
        EXPECT_TRUE(list.encodeIPTC().isEmpty());
    }
}

TEST_F(Iptc, TextsAreCutToTheirLimitsOnWholeCharacters)
{
    // Limits count UTF-8 bytes, not characters. A title may take 64 bytes, so of 40 two-byte
    // letters 32 remain. For the category the limit is 3 and its first character takes 4 bytes:
    // nothing fits, and the "x" after it isn't moved up.
    const struct
    {
        const char *key;
        QString value;
        QByteArray written;
    } cases[] = {
        {"title", QString(70, u'a'), QByteArray(64, 'a')},
        {"title", QString(40, QChar(0xE9)), QString(32, QChar(0xE9)).toUtf8()},
        // A three-byte character that would straddle the limit of 32 is left out whole.
        {"City", QString(31, u'x') + QChar(0x20AC), QByteArray(31, 'x')},
        {"CountryCode", QStringLiteral("CANADA"), "CAN"},
        {"Category", QString::fromUcs4(U"\U0001F600x"), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ExifList list;
        list.setString(QLatin1String(c.key), 0, c.value);
        const auto written = datasets(list.encodeIPTC());
        // A text cut down to nothing counts as no text, so the whole block is empty.
        if (c.written.isEmpty()) {
            EXPECT_TRUE(written.empty());
            continue;
        }
        // The character set, the version and the text. The ASSERT guards the index 2 below.
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[2].second, c.written);
    }
}

TEST_F(Iptc, ReadingDecodesByTheCodedCharacterSet)
{
    const struct
    {
        const char *name;
        QByteArray record;
        QString title;
        // Whether the warning about an unknown character set must appear. The text is then read as
        // Latin-1, as if no set had been declared.
        bool logged;
    } cases[] = {
        {"Latin-1 by default", dataset(2, 5, "caf\xE9"), QStringLiteral("caf\u00E9"), false},
        {"UTF-8 declared", dataset(1, 90, "\x1B%G") + dataset(2, 5, "caf\xC3\xA9"), QStringLiteral("caf\u00E9"), false},
        {"an unknown set", dataset(1, 90, "\x1B%@") + dataset(2, 5, "caf\xE9"), QStringLiteral("caf\u00E9"), true},
        {"up to the first NUL", dataset(2, 5, QByteArray("ab\0cd", 5)), QStringLiteral("ab"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so a message from one row can't satisfy or fail another.
        lumoratest::MessageCapture messages;
        ExifList list;
        EXPECT_TRUE(list.parseIPTC(c.record.constData(), int(c.record.size())));
        EXPECT_EQ(text(list, "title"), c.title);
        // Compared with c.logged instead of just expected, so the other rows also prove that the
        // message stays away. "1b 25 40" are the bytes of the escape "\x1B%@" in that row.
        EXPECT_EQ(messages.contains(QStringLiteral("Codec escape code not recognized 1b 25 40 defaulting to ")), c.logged);
    }
}

TEST_F(Iptc, AListIsReplacedByItsFirstDatasetAndExtendedByTheOthers)
{
    const QByteArray record = dataset(2, 25, "x") + dataset(2, 25, "y") + dataset(2, 20, "cat");
    ExifList list;
    list.setString(QStringLiteral("subject"), 0, QStringLiteral("old"));
    // The first 2:25 replaces "old" with "x" and the second adds "y".
    list.parseIPTC(record.constData(), int(record.size()));
    EXPECT_EQ(text(list, "subject"), QStringLiteral("x,y"));
    // Which dataset counts as first is decided anew on each call. If it weren't, this second parse
    // would give "x,y,x,y".
    list.parseIPTC(record.constData(), int(record.size()));
    EXPECT_EQ(text(list, "subject"), QStringLiteral("x,y"));
    EXPECT_EQ(text(list, "SupplementalCategory"), QStringLiteral("cat"));
}

TEST_F(Iptc, TheWalkStopsAtWhatIsNoDataset)
{
    // Declared outside the loop because the message about the large field is looked for once,
    // after all rows.
    lumoratest::MessageCapture messages;
    // The length 33000 is 0x80E8, so the top bit of the length field is set. The row using it also
    // shows that the walk finds the title after the skipped data.
    const QByteArray big = dataset(2, 120, QByteArray(33000, 'a'));
    const struct
    {
        const char *name;
        QByteArray record;
        // Tells a stop from a skip. After a stray zero or a dataset cut short, the walk ends and
        // keeps what it has, while an unknown number such as 2:200 or record 3 is stepped over and
        // the title after it is still read.
        std::map<QString, QString> fields;
    } cases[] = {
        {"a padding byte ends it", dataset(2, 5, "T") + QByteArray(1, '\0') + dataset(2, 90, "C"), {{"title", "T"}}},
        {"a dataset past the end ends it", dataset(2, 5, "T") + dataset(2, 90, "Cambridge").left(8), {{"title", "T"}}},
        {"urgency as a number", dataset(2, 10, "5") + dataset(2, 15, "ABC"), {{"Priority", "5"}, {"Category", "ABC"}}},
        {"unknown datasets and records skipped", dataset(2, 200, "x") + dataset(3, 5, "y") + dataset(2, 5, "T"), {{"title", "T"}}},
        {"an empty dataset stores nothing", dataset(2, 5, ""), {}},
        {"a long character set is skipped", dataset(1, 90, QByteArray(32, '\x1B')) + dataset(2, 5, "\xE9"), {{"title", "\u00E9"}}},
        {"a dataset too large is skipped", big + dataset(2, 5, "T"), {{"title", "T"}}},
        {"no dataset", "garbage", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExifList list;
        // parseIPTC returns true only if it stored a field, so both an empty dataset and a record
        // without datasets give false.
        EXPECT_EQ(list.parseIPTC(c.record.constData(), int(c.record.size())), !c.fields.empty());
        EXPECT_EQ(iptcFields(list), c.fields);
    }
    EXPECT_TRUE(messages.hasLine(QStringLiteral("trying to load too large an IPTC field")));
}

TEST_F(Iptc, ABlockReadBackRestoresTheWrittenFields)
{
    ExifList written;
    // Some values are chosen to change on the way: the title and category are over their limits,
    // and the keywords and supplemental categories are out of order.
    const std::map<QString, QString> fields = {
        {"IntellectualGenre", "Genre"}, {"title", QString(70, u'T')}, {"Category", "ABCD"},
        {"SupplementalCategory", "s2,s1"}, {"subject", "Places|Europe|Paris,b;a"}, {"Instructions", "Handle with care"},
        {"Date", "20240131"}, {"Time", "235959+0100"}, {"DigitizedDate", "20240130"}, {"DigitizedTime", "120000"},
        {"creator", "Ann \u00C5kesson"}, {"AuthorsPosition", "Staff"}, {"City", "K\u00F8benhavn"}, {"Location", "Harbour"},
        {"State", "Capital"}, {"CountryCode", "DNK"}, {"Country", "Denmark"}, {"TransmissionReference", "ref"},
        {"Headline", "Head"}, {"Credit", "Credit"}, {"Source", "Source"}, {"rights", "\u00A9 2024"},
        {"description", "A caption \u20AC"}, {"CaptionWriter", "Writer"}};
    for (const auto &[key, value] : fields)
        written.setString(key, 0, value);
    // Set as a number and left out of fields, because it must not come back.
    written.setInt(QStringLiteral("Priority"), 0, 2);
    const QByteArray block = written.encodeIPTC();

    ExifList read;
    // The parser wants the bare record, so the 26 header bytes are taken off both the pointer and
    // the length.
    read.parseIPTC(block.constData() + 26, int(block.size()) - 26);
    std::map<QString, QString> expected = fields;
    // From here on expected differs from fields where writing changes a value: 70 letters are cut
    // to 64, "ABCD" to three bytes, and the keyword path and both lists come back as sorted single
    // words.
    expected["title"] = QString(64, u'T');
    expected["Category"] = "ABC";
    expected["subject"] = "Europe,Paris,Places,a,b";
    expected["SupplementalCategory"] = "s1,s2";
    EXPECT_EQ(iptcFields(read), expected) << "the urgency is not written";
}

TEST_F(Iptc, RealFilesReadAsExiftoolReadsThem)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    const QString jpegPath = lumoratest::testImagesDir() + QStringLiteral("/jpeg/exiftool/IPTC.jpg");
    ExifList fromJpeg;
    const QByteArray record = iptcOfJpeg(lumoratest::readBytes(jpegPath));
    // An empty record here would mean that the helper found no IPTC, and the comparison below
    // would then blame the parser.
    ASSERT_FALSE(record.isEmpty());
    fromJpeg.parseIPTC(record.constData(), int(record.size()));
    const auto expected = exiftoolIptc(jpegPath);
    // Guards the comparison itself: if exiftool returned nothing, two empty maps would otherwise
    // match.
    EXPECT_EQ(expected.size(), 19u) << "every IPTC field of the file";
    EXPECT_EQ(iptcFields(fromJpeg), expected);

    const QString tiffPath = lumoratest::testImagesDir() + QStringLiteral("/tiff/exiftool/ExifTool.tif");
    ExifList fromTiff;
    ASSERT_EQ(fromTiff.loadExif(MString(tiffPath)), 0);
    const auto expectedTiff = exiftoolIptc(tiffPath);
    EXPECT_EQ(expectedTiff.size(), 16u);
    EXPECT_EQ(iptcFields(fromTiff), expectedTiff);
    QFile file(tiffPath);
    // The same TIFF is loaded by path and through a Tiffer, and both ways must give the same IPTC
    // fields.
    Tiffer structure(file, 0);
    ExifList fromTiffer;
    fromTiffer.loadExif(structure);
    EXPECT_EQ(iptcFields(fromTiffer), iptcFields(fromTiff));
}

TEST_F(Iptc, Latin1AndUtf8RecordsThatExiftoolWrote)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    // The first two options tell exiftool which charset to use. The UTF-8 row also writes the 1:90
    // declaration, without which the parser would take the bytes for Latin-1.
    const struct
    {
        const char *name;
        QStringList options;
    } cases[] = {{"Latin-1", {"-charset", "iptc=Latin"}},
                 {"UTF-8", {"-charset", "iptc=UTF8", "-IPTC:CodedCharacterSet=UTF8"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fixture.jpg"));
        // Starts from a JPEG without extra markers, so the IPTC read below is what exiftool wrote.
        lumoratest::writeBytes(path, lumoratest::encodeJpeg({}));
        lumoratest::runTool(QStringLiteral("exiftool"),
                            QStringList{"-overwrite_original"} + c.options +
                                QStringList{QStringLiteral("-IPTC:ObjectName=Caf\u00E9 cr\u00E8me"),
                                            QStringLiteral("-IPTC:Keywords=\u00FCber"), QStringLiteral("-IPTC:Keywords=na\u00EFve"),
                                            QStringLiteral("-IPTC:City=M\u00FCnchen"), path});
        ExifList list;
        const QByteArray record = iptcOfJpeg(lumoratest::readBytes(path));
        list.parseIPTC(record.constData(), int(record.size()));
        EXPECT_EQ(text(list, "title"), QStringLiteral("Caf\u00E9 cr\u00E8me"));
        // Keywords keep the order of the file when read. Sorting happens only on writing.
        EXPECT_EQ(text(list, "subject"), QStringLiteral("\u00FCber,na\u00EFve"));
        // mid(0, 2) passes just the charset. The third option of the UTF-8 row is an assignment
        // and would make exiftool write to the file instead of reading it.
        EXPECT_EQ(iptcFields(list), exiftoolIptc(path, c.options.mid(0, 2)));
    }
}

TEST_F(Iptc, AWrittenMarkerAsExiftoolReadsIt)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    ExifList list;
    list.setString(QStringLiteral("subject"), 0, QStringLiteral("\u00E9t\u00E9,Places|Europe,Zoo"));
    list.setString(QStringLiteral("title"), 0, QString(40, QChar(0xE9)));
    list.setString(QStringLiteral("description"), 0, QStringLiteral("Caption \u20AC"));
    const QByteArray block = list.encodeIPTC();
    // write_iptc_profile gets the block without its first 14 bytes, the signature, and so starts
    // at "8BIM". The size is reduced by the same 14.
    const QByteArray jpeg = lumoratest::encodeJpeg([&](j_compress_ptr cinfo) {
        write_iptc_profile(cinfo, reinterpret_cast<const JOCTET *>(block.constData()) + 14, unsigned(block.size() - 14));
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.jpg"));
    lumoratest::writeBytes(path, jpeg);
    const QJsonObject read = QJsonDocument::fromJson(lumoratest::runTool(QStringLiteral("exiftool"),
                                                                         {"-j", "-IPTC:all", path}))
                                 .array()
                                 .at(0)
                                 .toObject();
    EXPECT_EQ(read.value("CodedCharacterSet").toString(), QStringLiteral("UTF8"));
    EXPECT_EQ(read.value("ApplicationRecordVersion").toInt(), 4);
    // The accented word comes last because its first UTF-8 byte, 0xC3, is above all ASCII letters.
    EXPECT_EQ(read.value("Keywords").toArray(),
              QJsonArray({QStringLiteral("Europe"), QStringLiteral("Places"), QStringLiteral("Zoo"), QStringLiteral("\u00E9t\u00E9")}));
    // 40 letters of two bytes make 80, and the limit of 64 leaves 32 of them.
    EXPECT_EQ(read.value("ObjectName").toString(), QString(32, QChar(0xE9)));
    EXPECT_EQ(read.value("Caption-Abstract").toString(), QStringLiteral("Caption \u20AC"));
    ExifList back;
    const QByteArray record = iptcOfJpeg(jpeg);
    back.parseIPTC(record.constData(), int(record.size()));
    // Closes the circle: the program's reader and exiftool must agree on the marker the program
    // wrote.
    EXPECT_EQ(iptcFields(back), exiftoolIptc(path));
}
