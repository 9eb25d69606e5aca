// The XMP property readers and writers of metadata fields and the GPS coordinate texts.

#include "BaseOptionList.h"
#include "CurveArrays.h"
#include "FactoryTables.h"
#include "OptionList.h"
#include "OptionXmpTestSupport.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"
#include "XmpValueConverter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace optionxmptest;
using xmptest::LogCapture;

namespace {

// A stand-in for the image's EXIF field list: its own table, fields addressed by name, and
// the EXIF conversions of writeStdXmpTag switched on.
class FieldList : public BaseOptionList
{
public:
    // The list works on a table made elsewhere, so two lists can share one table and differ only
    // in the flag.
    FieldList(OptionTable *table, bool exif) : BaseOptionList(table), m_exif(exif) {}

protected:
    // This answer decides whether writeStdXmpTag converts a text before writing it. With true,
    // "2011:05:03 10:20:30" goes out as an ISO date; with false it goes out as it is.
    bool isExifFieldList() const override { return m_exif; }

private:
    bool m_exif;
};

// Builds a fresh table on each call. A field's description is its XMP path, "prefix:Property",
// which the readers and writers use when a test passes no path of its own. The array types are
// registered before variants of them are made as defaults, and finalize() comes after the last
// field.
std::unique_ptr<OptionTable> fieldTable()
{
    registerCurveArrayTypes();
    auto t = std::make_unique<OptionTable>();
    // The name serves for both name arguments, because these tests address the fields by it.
    const auto text = [&](int id, const char *name, const char *path) {
        t->addString(id, 0, name, name, "EXIF", path, "", "", 0, 0);
    };
    text(4, "TIFFTAG_DATETIME", "tiff:DateTime");
    text(5, "TIFFTAG_ORIGINALDATETIME", "exif:DateTimeOriginal");
    text(6, "TIFFTAG_DIGITZEDDATETIME", "exif:DateTimeDigitized");
    text(98, "TIFFTAG_SUBSECTIME", "exif:SubSecTime");
    text(99, "TIFFTAG_SUBSECTIMEORIGINAL", "exif:SubSecTimeOriginal");
    text(131, "TIFFTAG_SUBSECTIMEDIGITIZED", "exif:SubSecTimeDigitized");
    text(10, "TIFFTAG_MODEL", "tiff:Model");
    text(101, "GPSLatitudeRef", "exif:GPSLatitudeRef");
    text(102, "GPSLatitudeRAT", "exif:GPSLatitude");
    // Shares its path with the double field ExposureBias below. This one writes the rational as
    // text, such as "-1/3"; the other reads the property as a number.
    text(143, "TIFFTAG_EXPOSUREBIASRAT", "exif:ExposureBiasValue");
    t->addDouble(11, 0, "FNumber", "F", "EXIF", "exif:FNumber", "", 0.0, 0, 0);
    t->addDouble(12, 0, "ExposureBias", "EV", "EXIF", "exif:ExposureBiasValue", "", 0.0, 0, 0);
    t->addInt(13, 0, "Orientation", "O", "EXIF", "tiff:Orientation", "", 0, 0, 0);
    t->addInt(14, 0, "ISO", "ISO", "EXIF", "exif:ISOSpeedRatings", "", 0, 0, 0);
    t->addBool(15, 0, "Marked", "M", "EXIF", "xmpRights:Marked", "", false, 0, 0);
    // The empty default gives the option its kind: an int2Array here, a float2Array for Focal. The
    // two array writers each accept one kind and refuse the other.
    t->addVariant(100, 0, "GPSVersionID", "V", "GPS", "exif:GPSVersionID", "", QVariant::fromValue(int2Array()), 0, 0);
    t->addVariant(16, 0, "Focal", "Fo", "EXIF", "exif:FocalLength", "", QVariant::fromValue(float2Array()), 0, 0);
    t->finalize();
    return t;
}

// GoogleTest makes a new fixture object for each test, so packets and held options do not carry
// over from one test to the next. What is shared is the namespace registration and whatever the
// called functions keep globally, such as the installed converter.
class XMPCodecs : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so that the prefixes in the field paths have
    // their namespaces by the time a test sets or reads a property.
    static void SetUpTestSuite() { ensureNamespaces(); }

    SXMPMeta meta;
    FactoryTables tables;
    OptionList list{true};
    // Member order counts: plain and exif are built from this pointer, so the table has to be
    // declared before them. It is then also destroyed after them.
    std::unique_ptr<OptionTable> exifTable = fieldTable();
    // plain and exif see the same fields; a difference between their outputs comes from the EXIF
    // switch alone.
    FieldList plain{exifTable.get(), false};
    FieldList exif{exifTable.get(), true};
};

// ASSERT_TRUE leaves only this helper, not the calling test. A name the list does not know
// therefore marks the test as failed, prints the name and lets the test run on.
void setString(BaseOptionList &list, const char *name, const QString &value)
{
    ASSERT_TRUE(list.setString(QString::fromLatin1(name), 0, value)) << name;
}

// The items of an array, or nothing when it is missing.
QStringList arrayItems(const SXMPMeta &meta, const char *ns, const char *name)
{
    QStringList items;
    // A missing array counts 0 items, which gives the empty list.
    const XMP_Index count = meta.CountArrayItems(ns, name);
    // XMP arrays are numbered from 1, so the last item has the index count.
    for (XMP_Index i = 1; i <= count; ++i) {
        XQString item;
        meta.GetArrayItem(ns, name, i, &item);
        items.append(item);
    }
    return items;
}

// Gives the option bits of a property without its value. A missing property leaves bits at 0, and
// 0 also passes XMP_PropIsSimple, so a test that expects a simple property has to check its text
// as well.
XMP_OptionBits form(const SXMPMeta &meta, const char *ns, const char *name)
{
    XMP_OptionBits bits = 0;
    meta.GetProperty(ns, name, nullptr, &bits);
    return bits;
}

// The language alternative's items as "lang|text".
QStringList altItems(const SXMPMeta &meta, const char *ns, const char *name)
{
    QStringList items;
    const XMP_Index count = meta.CountArrayItems(ns, name);
    for (XMP_Index i = 1; i <= count; ++i) {
        XQString item;
        XQString lang;
        // GetQualifier wants a path where GetArrayItem takes an index: the second item of "title"
        // is addressed as "title[2]".
        const QByteArray path = QByteArray(name) + '[' + QByteArray::number(i) + ']';
        meta.GetArrayItem(ns, name, i, &item);
        meta.GetQualifier(ns, path.constData(), kXMP_NS_XML, "lang", &lang);
        items.append(QString(lang) + u'|' + QString(item));
    }
    return items;
}

// Installs a converter for as long as the object lives and then puts back the one that install()
// returned, also when an assertion leaves the test early. It does not own the converter, which has
// to outlive the scope: declare the converter first and the scope after it.
class ConverterScope
{
public:
    explicit ConverterScope(const XmpValueConverter *converter) : m_previous(XmpValueConverter::install(converter)) {}
    ~ConverterScope() { XmpValueConverter::install(m_previous); }

private:
    const XmpValueConverter *m_previous;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Readers

TEST_F(XMPCodecs, TypedReadersConvertThePropertyText)
{
    struct Case
    {
        // Picks both the function to call and, further down, a field of a type that this function
        // can store into.
        const char *reader; // "rational", "ushort", "intarray", "string"
        const char *text;
        // The expected heldText(). An option that holds an array shows as "variant:" followed by
        // rows, columns and cells, so "variant:3,1,1,2,3" is three rows of one column with the
        // cells 1, 2 and 3.
        const char *held;
    };
    // Text that is no proper number gives 0 instead of a failure. A rational uses its first two
    // parts, so "3/4/9" is 0.75, and a zero denominator gives 0. The two integer readers differ on
    // values beyond 16 bits: the single one turns 65536 and -1 into 0, while the array one wraps,
    // 70000 - 65536 = 4464 and -1 to 65535. An empty piece between commas still takes a cell, with
    // the value 0. The string reader keeps blanks and markup characters as they are.
    const Case cases[] = {
        {"rational", "5", "5"},       {"rational", "3/4", "0.75"}, {"rational", "3/4/9", "0.75"},
        {"rational", "7/0", "0"},     {"rational", "x/2", "0"},    {"rational", "-3/3", "-1"},
        {"rational", "", "0"},        {"rational", "nan/1", "0"},
        {"ushort", "65535", "65535"}, {"ushort", "65536", "0"},    {"ushort", "-1", "0"},
        {"ushort", "12abc", "0"},     {"ushort", "", "0"},         {"ushort", "7", "7"},
        {"intarray", "1,2,3", "variant:3,1,1,2,3"},                {"intarray", "1,,3", "variant:3,1,1,0,3"},
        {"intarray", "-1", "variant:1,1,65535"},                   {"intarray", "70000", "variant:1,1,4464"},
        {"intarray", "", "variant:1,1,0"},
        {"string", "", ""},           {"string", "  ", "  "},      {"string", " Canon <&> ", " Canon <&> "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " " + c.text);
        // A new list and packet for each case, so a value held from an earlier case cannot make a
        // later one pass.
        FieldList fields(exifTable.get(), true);
        SXMPMeta packet;
        const QByteArray reader(c.reader);
        const char *name = reader == "rational" ? "FNumber" : reader == "ushort" ? "Orientation"
                           : reader == "intarray" ? "GPSVersionID" : "TIFFTAG_MODEL";
        // Sets the property just where the reader will look when it gets no path: "exif:FNumber"
        // is cut at the colon, the prefix is turned into its namespace through g_schemas, and
        // "FNumber" is the local name.
        const QStringList path = fields.getDescription(QString::fromLatin1(name)).split(u':');
        packet.SetProperty(g_schemas.value(MString(path[0])).latin1(), path[1].toUtf8().constData(), c.text);
        bool read = false;
        if (reader == "rational")
            read = fields.readXmpRationalTag(packet, name, nullptr);
        else if (reader == "ushort")
            read = fields.readXmpUShortTag(packet, name, nullptr);
        else if (reader == "intarray")
            read = fields.readXmpIntArrayTag(packet, name, nullptr);
        else
            read = fields.readXmpStringTag(packet, name, nullptr);
        // The return value tells that a simple property was found and stored, not that its text
        // was a good number: "x/2" also returns true, with 0 held.
        EXPECT_TRUE(read);
        EXPECT_EQ(heldText(fields, name), QString::fromUtf8(c.held));
    }
}

TEST_F(XMPCodecs, ReadersLeaveTheOptionAloneWithoutASimpleProperty)
{
    // Known values go in first, so the end of the test can tell an untouched option from one that
    // a refused read has set to 0.
    plain.setDouble(QStringLiteral("FNumber"), 0, 4.0);
    plain.setInt(QStringLiteral("Orientation"), 0, 6);
    // Missing.
    EXPECT_FALSE(plain.readXmpRationalTag(meta, "FNumber", nullptr));
    EXPECT_FALSE(plain.readXmpUShortTag(meta, "Orientation", nullptr));
    EXPECT_FALSE(plain.readXmpStringTag(meta, "TIFFTAG_MODEL", nullptr));
    EXPECT_FALSE(plain.readXmpIntArrayTag(meta, "GPSVersionID", nullptr));
    EXPECT_FALSE(plain.readStdXMPTag(meta, "ISO", nullptr, 0));
    // An array where a simple value is expected.
    meta.AppendArrayItem(kXMP_NS_EXIF, "FNumber", kXMP_PropArrayIsOrdered, "8");
    // AppendArrayItem creates the array in the given form when the property is missing, so one
    // call is enough to put an array where a single value is expected.
    meta.AppendArrayItem(kXMP_NS_TIFF, "Model", kXMP_PropValueIsArray, "Canon");
    // Started after the reads of missing properties, so the count below covers the two reads of
    // array properties only.
    LogCapture log;
    EXPECT_FALSE(plain.readXmpRationalTag(meta, "FNumber", nullptr));
    EXPECT_FALSE(plain.readXmpStringTag(meta, "TIFFTAG_MODEL", nullptr));
    EXPECT_EQ(log.lines().filter(QStringLiteral("is not a simple property")).size(), 2);
    // The integer-array reader stores only into a variant option.
    meta.SetProperty(kXMP_NS_TIFF, "Orientation", "1,2");
    // "1,2" is a valid list, so the refusal comes from the option's type: Orientation is an
    // integer and keeps its 6.
    EXPECT_FALSE(plain.readXmpIntArrayTag(meta, "Orientation", nullptr));
    EXPECT_EQ(heldText(plain, "FNumber"), QStringLiteral("4"));
    EXPECT_EQ(heldText(plain, "Orientation"), QStringLiteral("6"));
    // A null text means that the option is not held at all. An option that holds an empty text
    // would give an empty but non-null one, as the string reader does for "".
    EXPECT_TRUE(heldText(plain, "TIFFTAG_MODEL").isNull());
    EXPECT_TRUE(heldText(plain, "GPSVersionID").isNull());

    // A list longer than an array may hold is refused.
    QString many = QStringLiteral("1");
    // The text already starts with one number, so kMaxCells more make kMaxCells + 1, one past the
    // limit.
    for (int i = 0; i < curvearray::kMaxCells; ++i)
        many += QStringLiteral(",1");
    meta.SetProperty(kXMP_NS_EXIF, "GPSVersionID", many.toLatin1().constData());
    EXPECT_FALSE(plain.readXmpIntArrayTag(meta, "GPSVersionID", nullptr));
    EXPECT_TRUE(heldText(plain, "GPSVersionID").isNull());
}

TEST_F(XMPCodecs, AGivenPathWinsOverTheDescriptionForEveryReader)
{
    // The option's own property and the one at the given path hold different values, so a reader
    // that ignored the path would be caught: FNumber would be 2 instead of 11/2 = 5.5, and ISO 100
    // instead of 640.
    meta.SetProperty(kXMP_NS_EXIF, "FNumber", "2");
    meta.SetProperty(kXMP_NS_EXIF, "ApertureValue", "11/2");
    meta.SetProperty(kXMP_NS_EXIF, "ISOSpeedRatings", "100");
    meta.SetProperty(kXMP_NS_EXIF, "PixelXDimension", "640");
    meta.SetProperty(kXMP_NS_EXIF, "GPSVersionID", "2,2,0,0");
    meta.SetProperty(kXMP_NS_EXIF, "ExifVersion", "3,0");
    meta.SetProperty(kXMP_NS_TIFF, "Model", "A");
    meta.SetProperty(kXMP_NS_TIFF, "Make", "B");
    EXPECT_TRUE(plain.readXmpRationalTag(meta, "FNumber", "exif:ApertureValue"));
    EXPECT_TRUE(plain.readXmpUShortTag(meta, "ISO", "exif:PixelXDimension"));
    EXPECT_TRUE(plain.readXmpIntArrayTag(meta, "GPSVersionID", "exif:ExifVersion"));
    EXPECT_TRUE(plain.readXmpStringTag(meta, "TIFFTAG_MODEL", "tiff:Make"));
    // tiff:Orientation is not in the packet at all, so the 100 can only come from the given path.
    EXPECT_TRUE(plain.readStdXMPTag(meta, "Orientation", "exif:ISOSpeedRatings", 0));
    EXPECT_EQ(heldText(plain, "FNumber"), QStringLiteral("5.5"));
    EXPECT_EQ(heldText(plain, "ISO"), QStringLiteral("640"));
    // "3,0" becomes two rows of one column, hence "2,1" before the cells.
    EXPECT_EQ(heldText(plain, "GPSVersionID"), QStringLiteral("variant:2,1,3,0"));
    EXPECT_EQ(heldText(plain, "TIFFTAG_MODEL"), QStringLiteral("B"));
    EXPECT_EQ(heldText(plain, "Orientation"), QStringLiteral("100"));
}

TEST_F(XMPCodecs, ReadStdXMPTagConvertsByTypeThroughTheInstalledConverter)
{
    // The blanks show a difference between the readers: readStdXMPTag stores "Canon EOS" without
    // them, while readXmpStringTag keeps the blanks of a text.
    meta.SetProperty(kXMP_NS_TIFF, "Model", "  Canon EOS  ");
    meta.SetProperty(kXMP_NS_EXIF, "ISOSpeedRatings", "400");
    meta.SetProperty(kXMP_NS_EXIF, "FNumber", "2.8");
    meta.SetProperty(kXMP_NS_XMP_Rights, "Marked", "TRUE");
    meta.SetProperty(kXMP_NS_TIFF, "Orientation", "   ");
    EXPECT_TRUE(plain.readStdXMPTag(meta, "TIFFTAG_MODEL", nullptr, 0));
    EXPECT_TRUE(plain.readStdXMPTag(meta, "ISO", nullptr, 0));
    EXPECT_TRUE(plain.readStdXMPTag(meta, "FNumber", nullptr, 0));
    EXPECT_TRUE(plain.readStdXMPTag(meta, "Marked", nullptr, 0));
    EXPECT_EQ(heldText(plain, "TIFFTAG_MODEL"), QStringLiteral("Canon EOS"));
    EXPECT_EQ(heldText(plain, "ISO"), QStringLiteral("400"));
    // heldText shows enough digits to tell doubles apart, and the double nearest to 2.8 prints
    // this way.
    EXPECT_EQ(heldText(plain, "FNumber"), QStringLiteral("2.7999999999999998"));
    EXPECT_EQ(heldText(plain, "Marked"), QStringLiteral("true"));
    // Blank text, a variant option, no name: nothing stored.
    EXPECT_FALSE(plain.readStdXMPTag(meta, "Orientation", nullptr, 0));
    EXPECT_TRUE(heldText(plain, "Orientation").isNull());
    meta.SetProperty(kXMP_NS_EXIF, "GPSVersionID", "2,2");
    LogCapture log;
    EXPECT_FALSE(plain.readStdXMPTag(meta, "GPSVersionID", nullptr, 0));
    // A usable path does not help without a name, because the name says which option receives the
    // value.
    EXPECT_FALSE(plain.readStdXMPTag(meta, nullptr, "exif:FNumber", 0));
    EXPECT_TRUE(log.contains(QStringLiteral("readStdXMPTag - invalid option type")));
    EXPECT_TRUE(log.contains(QStringLiteral("BaseOptionList::readStdXMPTag - no option passed in")));

    // A converter that finds no value in a text leaves the option as it was.
    struct NoValue : XmpValueConverter
    {
        // An invalid QVariant is the converter's way to say that the text holds no value. Texts
        // other than "none" go to the base class, so the rest of the conversion stays as it was.
        QVariant fromXmpString(const MString &text, int id, int type) const override
        {
            return text == "none" ? QVariant() : XmpValueConverter::fromXmpString(text, id, type);
        }
    } noValue;
    // Declared after noValue and so destroyed before it: the previous converter is back in place
    // before the object that the pointer refers to goes away.
    ConverterScope scope(&noValue);
    meta.SetProperty(kXMP_NS_EXIF, "ISOSpeedRatings", "none");
    // The 400 from the first part of the test is still held, which shows that "no value" does not
    // clear an option.
    EXPECT_FALSE(plain.readStdXMPTag(meta, "ISO", nullptr, 0));
    EXPECT_EQ(heldText(plain, "ISO"), QStringLiteral("400"));
}

// ---------------------------------------------------------------------------------------------
// Writers

TEST_F(XMPCodecs, WriteXmpTagReplacesAnyFormButNeverWritesABlankText)
{
    OptionList &l = list;
    // A blank text is refused before anything is created, so the property does not come into
    // being.
    EXPECT_FALSE(l.writeXmpTag(meta, QStringLiteral("photoshop:City"), XQString(QStringLiteral("  "))));
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_Photoshop, "City"));
    meta.SetProperty(kXMP_NS_Photoshop, "City", "Old");
    // The refusal also comes before the old value is removed: "Old" survives.
    EXPECT_FALSE(l.writeXmpTag(meta, QStringLiteral("photoshop:City"), XQString(QString())));
    EXPECT_EQ(property(meta, kXMP_NS_Photoshop, "City"), QStringLiteral("Old"));

    // One ordered array and one language alternative, the two forms that have to give way to a
    // simple property below.
    meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Ann");
    meta.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Old title");
    EXPECT_TRUE(l.writeXmpTag(meta, QStringLiteral("dc:creator"), XQString(QStringLiteral("Bo"))));
    EXPECT_TRUE(l.writeXmpTag(meta, QStringLiteral("dc:title"), XQString(QStringLiteral("New"))));
    EXPECT_TRUE(XMP_PropIsSimple(form(meta, kXMP_NS_DC, "creator")));
    EXPECT_EQ(property(meta, kXMP_NS_DC, "creator"), QStringLiteral("Bo"));
    EXPECT_TRUE(XMP_PropIsSimple(form(meta, kXMP_NS_DC, "title")));
    // Items of a language alternative carry a language qualifier. It has to go with the old form,
    // or the new simple value would still be marked with a language.
    EXPECT_FALSE(XMP_PropHasQualifiers(form(meta, kXMP_NS_DC, "title")));
    EXPECT_EQ(property(meta, kXMP_NS_DC, "title"), QStringLiteral("New"));
}

TEST_F(XMPCodecs, WriteStdXmpTagWritesByOptionType)
{
    // Not held: nothing, not even the default.
    EXPECT_FALSE(list.writeStdXmpTag(meta, "City", nullptr));
    // Held with its blanks and written without them, to City and to the path given for State
    // alike.
    setString(list, "City", QStringLiteral("  Paris  "));
    list.setInt(QStringLiteral("rating"), 0, 4);
    // The label is held as a number but written as a colour name: 4 gives "Blue", whereas the
    // rating's 4 stays "4".
    list.setInt(QStringLiteral("label"), 0, 4);
    EXPECT_TRUE(list.writeStdXmpTag(meta, "City", nullptr));
    EXPECT_TRUE(list.writeStdXmpTag(meta, "rating", nullptr));
    EXPECT_TRUE(list.writeStdXmpTag(meta, "label", nullptr));
    EXPECT_TRUE(list.writeStdXmpTag(meta, "City", "photoshop:State"));
    EXPECT_EQ(property(meta, kXMP_NS_Photoshop, "City"), QStringLiteral("Paris"));
    EXPECT_EQ(property(meta, kXMP_NS_Photoshop, "State"), QStringLiteral("Paris"));
    EXPECT_EQ(property(meta, kXMP_NS_XMP, "Rating"), QStringLiteral("4"));
    EXPECT_EQ(property(meta, kXMP_NS_XMP, "Label"), QStringLiteral("Blue"));
    // Label 0 has no colour name, so nothing is written.
    list.setInt(QStringLiteral("label"), 0, 0);
    // The "Blue" from before stays in the packet, since a label without a name neither writes nor
    // removes anything.
    EXPECT_FALSE(list.writeStdXmpTag(meta, "label", nullptr));
    EXPECT_EQ(property(meta, kXMP_NS_XMP, "Label"), QStringLiteral("Blue"));

    plain.setBool(QStringLiteral("Marked"), 0, true);
    EXPECT_TRUE(plain.writeStdXmpTag(meta, "Marked", nullptr));
    // The written form has a capital first letter. The held text of the same option is "true", so
    // the two must not be mixed up in a comparison.
    EXPECT_EQ(property(meta, kXMP_NS_XMP_Rights, "Marked"), QStringLiteral("True"));
    plain.setBool(QStringLiteral("Marked"), 0, false);
    EXPECT_TRUE(plain.writeStdXmpTag(meta, "Marked", nullptr));
    EXPECT_EQ(property(meta, kXMP_NS_XMP_Rights, "Marked"), QStringLiteral("False"));

    plain.setDouble(QStringLiteral("FNumber"), 0, 2.8);
    LogCapture log;
    // readStdXMPTag accepts a double field, but this writer does not: it logs the option's name
    // and leaves the packet alone.
    EXPECT_FALSE(plain.writeStdXmpTag(meta, "FNumber", nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("writeStdXmpTag - invalid option type FNumber")));
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_EXIF, "FNumber"));
}

TEST_F(XMPCodecs, TheEXIFFieldListWritesItsDatesAsISOTextAndOtherFieldsThroughTheConverter)
{
    // Each date is joined with its own sub-second field, whose digits are the places after the
    // decimal point: "5" becomes .500, "1234" is cut to .123, and the digitized date, whose field
    // is not set here, gets .000. The colons of the date part turn into dashes and a T replaces
    // the blank.
    setString(exif, "TIFFTAG_DATETIME", QStringLiteral("2011:05:03 10:20:30"));
    setString(exif, "TIFFTAG_SUBSECTIME", QStringLiteral("5"));
    setString(exif, "TIFFTAG_ORIGINALDATETIME", QStringLiteral("2011:05:03 10:20:31"));
    setString(exif, "TIFFTAG_SUBSECTIMEORIGINAL", QStringLiteral("1234"));
    setString(exif, "TIFFTAG_DIGITZEDDATETIME", QStringLiteral("2011:05:03 10:20:32"));
    // The converter cuts the blanks at both ends and shrinks each inner run, tabs included, to one
    // blank.
    setString(exif, "TIFFTAG_MODEL", QStringLiteral(" Canon   EOS\t6D "));
    EXPECT_TRUE(exif.writeStdXmpTag(meta, "TIFFTAG_DATETIME", nullptr));
    EXPECT_TRUE(exif.writeStdXmpTag(meta, "TIFFTAG_ORIGINALDATETIME", nullptr));
    EXPECT_TRUE(exif.writeStdXmpTag(meta, "TIFFTAG_DIGITZEDDATETIME", nullptr));
    EXPECT_TRUE(exif.writeStdXmpTag(meta, "TIFFTAG_MODEL", nullptr));
    EXPECT_EQ(property(meta, kXMP_NS_TIFF, "DateTime"), QStringLiteral("2011-05-03T10:20:30.500"));
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "DateTimeOriginal"), QStringLiteral("2011-05-03T10:20:31.123"));
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "DateTimeDigitized"), QStringLiteral("2011-05-03T10:20:32.000"));
    EXPECT_EQ(property(meta, kXMP_NS_TIFF, "Model"), QStringLiteral("Canon EOS 6D"));
    // The same texts from a list that is no EXIF field list go out unconverted.
    setString(plain, "TIFFTAG_DATETIME", QStringLiteral("2011:05:03 10:20:30"));
    EXPECT_TRUE(plain.writeStdXmpTag(meta, "TIFFTAG_DATETIME", "tiff:DateTime"));
    EXPECT_EQ(property(meta, kXMP_NS_TIFF, "DateTime"), QStringLiteral("2011:05:03 10:20:30"));

    // A date the converter cannot read writes nothing.
    setString(exif, "TIFFTAG_DATETIME", QStringLiteral("yesterday"));
    // The text that the plain list wrote a moment ago has to remain, so a failed conversion does
    // not remove the old property either.
    EXPECT_FALSE(exif.writeStdXmpTag(meta, "TIFFTAG_DATETIME", nullptr));
    EXPECT_EQ(property(meta, kXMP_NS_TIFF, "DateTime"), QStringLiteral("2011:05:03 10:20:30"));
}

TEST_F(XMPCodecs, LanguageAlternativesTakeATagOnlyBeforeABar)
{
    // The items that result, as "lang|text"; the toolkit gives a new alternative an x-default
    // item beside the first language.
    const std::pair<const char *, QStringList> cases[] = {
        {"en-GB|Colour", {"x-default|Colour", "en-GB|Colour"}},
        {"Hello", {"x-default|Hello"}},
        {"Hello|World", {"x-default|Hello|World"}},
        {"de-DE|a|b", {"x-default|a|b", "de-DE|a|b"}},
        {"en|Hi", {"x-default|en|Hi"}},
        {"x-default|Plain", {"x-default|Plain"}},
        // A hyphenated word without a bar is text, not a language.
        {"ab-cd", {"x-default|ab-cd"}},
        {"Self-portrait", {"x-default|Self-portrait"}},
        {"Jean-Paul", {"x-default|Jean-Paul"}},
    };
    // The value is cut at the first bar, and only when the part before it is a hyphenated tag:
    // "de-DE|a|b" gives the language de-DE and the text "a|b". "en|Hi" has no hyphen before the
    // bar, so the whole value, bar included, becomes the x-default text. With "x-default|Plain"
    // the language named is the default itself, so there is one item and not two.
    for (const auto &[value, items] : cases) {
        SCOPED_TRACE(value);
        SXMPMeta packet;
        setString(list, "title", QString::fromUtf8(value));
        EXPECT_TRUE(list.writeXmpAltLangTag(packet, QStringLiteral("title")));
        EXPECT_EQ(altItems(packet, kXMP_NS_DC, "title").join(u'#').toStdString(), items.join(u'#').toStdString());
    }

    // Not held, or blank: nothing. Over a simple property of that name (as other programs
    // write dc:title): replaced by the language alternative.
    SXMPMeta packet;
    OptionList empty(true);
    EXPECT_FALSE(empty.writeXmpAltLangTag(packet, QStringLiteral("title")));
    setString(list, "title", QStringLiteral("  "));
    EXPECT_FALSE(list.writeXmpAltLangTag(packet, QStringLiteral("title")));
    packet.SetProperty(kXMP_NS_DC, "title", "simple");
    setString(list, "title", QStringLiteral("Neu"));
    LogCapture log;
    // The simple text goes away altogether; it does not stay behind as an extra item.
    EXPECT_TRUE(list.writeXmpAltLangTag(packet, QStringLiteral("title")));
    EXPECT_EQ(altItems(packet, kXMP_NS_DC, "title"), QStringList{QStringLiteral("x-default|Neu")});
}

TEST_F(XMPCodecs, StringArraysFollowTheOptionIncludingRemovals)
{
    struct Case
    {
        const char *what;
        // The test appends these one by one, so with an empty list the property does not exist
        // when the writer runs.
        QStringList present; // items before; a null list: no property
        const char *value;
        // The writer's expected return value: whether it altered the packet, not whether the
        // option was found. "nothing new" is held and still returns false.
        bool changed;
        QStringList after;
    };
    const QStringList none;
    const Case cases[] = {
        {"new item appended", {"Smith"}, "Smith,Jones", true, {"Smith", "Jones"}},
        {"nothing new", {"Smith"}, "Smith", false, {"Smith"}},
        {"empty items skipped", none, "a,,b", true, {"a", "b"}},
        {"items not trimmed", none, "a, b", true, {"a", " b"}},
        {"removed item goes", {"Smith", "Jones"}, "Jones", true, {"Jones"}},
        {"removed and added", {"Smith", "Jones"}, "Jones,Lee", true, {"Jones", "Lee"}},
        {"repeats once", {"a", "a"}, "a,a", true, {"a"}},
        {"emptied", {"Smith"}, "", true, {}},
        {"order of the option", {"A", "B"}, "B,A", true, {"B", "A"}},
    };
    // Runs the same cases against an ordered array (dc:creator) and an unordered one
    // (SubjectCode). The results have to agree except for the case that only changes the order.
    for (bool ordered : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(ordered ? "ordered: " : "unordered: ") + c.what);
            const char *name = ordered ? "creator" : "SubjectCode";
            const char *ns = ordered ? kXMP_NS_DC : kXMP_NS_IPTCCore;
            const char *local = ordered ? "creator" : "SubjectCode";
            // The writer under test has to meet an array of its own form; a property of another
            // form is a case of its own after the loops.
            const XMP_OptionBits arrayForm = ordered ? kXMP_PropArrayIsOrdered : kXMP_PropValueIsArray;
            SXMPMeta packet;
            for (const QString &item : c.present)
                packet.AppendArrayItem(ns, local, arrayForm, item.toUtf8().constData());
            setString(list, name, QString::fromUtf8(c.value));
            const bool changed = ordered ? list.writeXmpOrderedStringArray(packet, QString::fromLatin1(name))
                                         : list.writeXmpUnorderedStringArray(packet, QString::fromLatin1(name));
            // A bag keeps its order when the option only reorders it.
            const bool reorderOnly = !ordered && QByteArray(c.what) == "order of the option";
            // For a bag holding A and B, the option "B,A" names the same items, so the writer
            // reports no change and A, B stays. The ordered array is rewritten as B, A and reports
            // a change.
            EXPECT_EQ(changed, reorderOnly ? false : c.changed);
            EXPECT_EQ(arrayItems(packet, ns, local), reorderOnly ? c.present : c.after);
            // An option emptied by the user removes the whole property, so there is no form left
            // to check; otherwise the array must have kept its kind.
            if (!c.after.isEmpty()) {
                const XMP_OptionBits bits = form(packet, ns, local);
                EXPECT_TRUE(XMP_PropIsArray(bits));
                EXPECT_EQ(XMP_ArrayIsOrdered(bits), ordered);
            } else {
                EXPECT_FALSE(packet.DoesPropertyExist(ns, local));
            }
        }
    }

    // An option the list does not hold leaves the array alone; a property of another form
    // under the array's name is replaced.
    SXMPMeta packet;
    packet.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Ann");
    OptionList empty(true);
    // Not held differs from held but empty: here the array stays, whereas the "emptied" case
    // above, with the option set to "", removes it.
    EXPECT_FALSE(empty.writeXmpOrderedStringArray(packet, QStringLiteral("creator")));
    EXPECT_EQ(arrayItems(packet, kXMP_NS_DC, "creator"), QStringList{QStringLiteral("Ann")});
    packet.SetProperty(kXMP_NS_IPTCCore, "Scene", "simple");
    setString(list, "Scene", QStringLiteral("011100,011200"));
    LogCapture log;
    EXPECT_TRUE(list.writeXmpUnorderedStringArray(packet, QStringLiteral("Scene")));
    // The items are texts and not numbers, so their leading zeros have to survive.
    EXPECT_EQ(arrayItems(packet, kXMP_NS_IPTCCore, "Scene"), (QStringList{"011100", "011200"}));
}

TEST_F(XMPCodecs, StructureFieldsAreWrittenIntoTheirStructure)
{
    // Nothing is held yet, so this call must not create an empty structure.
    EXPECT_FALSE(list.writeXmpStructTag(meta, "CiAdrCity"));
    setString(list, "CiAdrCity", QStringLiteral("Zürich"));
    setString(list, "CiEmailWork", QStringLiteral("a@b.example"));
    setString(list, "CiTelWork", QStringLiteral("   "));
    EXPECT_TRUE(list.writeXmpStructTag(meta, "CiAdrCity"));
    // The second field goes into the structure that the first call made. The check of CiAdrCity
    // below comes after this call and so also shows that the first field was not lost.
    EXPECT_TRUE(list.writeXmpStructTag(meta, "CiEmailWork"));
    EXPECT_FALSE(list.writeXmpStructTag(meta, "CiTelWork"));
    EXPECT_TRUE(XMP_PropIsStruct(form(meta, kXMP_NS_IPTCCore, "CreatorContactInfo")));
    XQString value;
    // Asserted, because value would otherwise still hold an older text and the comparison after it
    // would mean nothing.
    ASSERT_TRUE(meta.GetStructField(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiAdrCity", &value));
    EXPECT_EQ(QString(value), QStringLiteral("Zürich"));
    ASSERT_TRUE(meta.GetStructField(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiEmailWork", &value));
    EXPECT_EQ(QString(value), QStringLiteral("a@b.example"));
    EXPECT_FALSE(meta.DoesStructFieldExist(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiTelWork"));

    // A simple property where the structure belongs is replaced.
    SXMPMeta packet;
    packet.SetProperty(kXMP_NS_IPTCCore, "CreatorContactInfo", "flat");
    LogCapture log;
    // The option still holds the city from above; what differs is the packet, where a flat text
    // occupies the structure's name.
    EXPECT_TRUE(list.writeXmpStructTag(packet, "CiAdrCity"));
    ASSERT_TRUE(packet.GetStructField(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiAdrCity", &value));
    EXPECT_EQ(QString(value), QStringLiteral("Zürich"));
}

TEST_F(XMPCodecs, NumberAndArrayWritersFormTheirTexts)
{
    unsigned short oneColumn[] = {1, 2, 3};
    // The arguments are rows, columns and then the cells row by row, so this is a single column.
    plain.setVariant(QStringLiteral("GPSVersionID"), 0, QVariant::fromValue(int2Array(3, 1, oneColumn)));
    EXPECT_TRUE(plain.writeXmpIntArrayTag(meta, "GPSVersionID", nullptr));
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "GPSVersionID"), QStringLiteral("1,2,3"));
    unsigned short twoByTwo[] = {1, 2, 3, 4}; // rows (1, 2) and (3, 4)
    plain.setVariant(QStringLiteral("GPSVersionID"), 0, QVariant::fromValue(int2Array(2, 2, twoByTwo)));
    EXPECT_TRUE(plain.writeXmpIntArrayTag(meta, "GPSVersionID", nullptr));
    // The text runs down the columns, not along the rows: the first column (1, 3), then the second
    // (2, 4). A comma alone separates cells of one column, and a comma with a blank separates the
    // columns.
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "GPSVersionID"), QStringLiteral("1,3, 2,4"));
    double cells[] = {0.5, 1234567.0, -3, 1e-05};
    plain.setVariant(QStringLiteral("Focal"), 0, QVariant::fromValue(float2Array(2, 2, cells)));
    EXPECT_TRUE(plain.writeXmpFloatArrayTag(meta, "Focal", nullptr));
    // The rows (0.5, 1234567) and (-3, 1e-05) again come out by columns. Numbers have at most six
    // significant digits, so 1234567 is written as 1.23457e+06 and loses its last digit.
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "FocalLength"), QStringLiteral("0.5,-3, 1.23457e+06,1e-05"));
    // A variant of the other kind, or an option of another type, writes nothing.
    EXPECT_FALSE(plain.writeXmpIntArrayTag(meta, "Focal", "exif:ExifVersion"));
    EXPECT_FALSE(plain.writeXmpFloatArrayTag(meta, "GPSVersionID", "exif:ExifVersion"));
    // Both refused writes aimed at the same unused path, so this one check covers the two of them.
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_EXIF, "ExifVersion"));

    // The writer keeps the low 16 bits: 70000 - 65536 = 4464. The reader is stricter and gives 0
    // for a single number beyond 65535.
    plain.setInt(QStringLiteral("ISO"), 0, 70000);
    EXPECT_TRUE(plain.writeXmpUShortTag(meta, "ISO", nullptr));
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "ISOSpeedRatings"), QStringLiteral("4464"));
    plain.setInt(QStringLiteral("ISO"), 0, -1);
    // The same wrap at the lower end: -1 becomes 65535.
    EXPECT_TRUE(plain.writeXmpUShortTagModulate(meta, "ISO", nullptr));
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "ISOSpeedRatings"), QStringLiteral("65535"));
    EXPECT_FALSE(plain.writeXmpUShortTag(meta, "FNumber", nullptr)); // not held, not an int

    // Display texts: empty writes nothing unless forced (and a blank text never does); the
    // text of id 143 is written as it is.
    setString(plain, "TIFFTAG_MODEL", QString());
    EXPECT_FALSE(plain.writeXmpStringTag(meta, "TIFFTAG_MODEL", nullptr, false));
    // With force, true does not mean that something was written; the next line shows that the
    // property is still missing.
    EXPECT_TRUE(plain.writeXmpStringTag(meta, "TIFFTAG_MODEL", nullptr, true));
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_TIFF, "Model"));
    setString(plain, "TIFFTAG_EXPOSUREBIASRAT", QStringLiteral("-1/3"));
    EXPECT_TRUE(plain.writeXmpStringTag(meta, "TIFFTAG_EXPOSUREBIASRAT", nullptr, false));
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "ExposureBiasValue"), QStringLiteral("-1/3"));
    list.setInt(QStringLiteral("label"), 0, 2);
    // The number 2 goes out as its colour name, as with writeStdXmpTag.
    EXPECT_TRUE(list.writeXmpStringTag(meta, "label", nullptr, false));
    EXPECT_EQ(property(meta, kXMP_NS_XMP, "Label"), QStringLiteral("Yellow"));
}

// ---------------------------------------------------------------------------------------------
// GPS coordinate texts

TEST(GPSTexts, FromTheXMPFormToTheEXIFRationals)
{
    struct Case
    {
        const char *xmp;
        bool ok;
        // Both outputs are checked on failure too: the rationals must stay as the caller had them,
        // while the reference may already have been set.
        const char *exif;      // expected output (unchanged "keep" on failure)
        const char *reference; // expected reference output
    };
    // One comma needs decimal minutes, two commas need whole seconds, so "45,30N" and
    // "45,30,15.5N" fail. The fraction of the minutes becomes seconds over 6000: 0.25 * 60 = 15,
    // and 15 * 6000 = 90000. For 30.7 the double falls just short, hence 251999 and not 252000.
    // Numbers below 10 are padded with a blank to two characters. The last character is taken as
    // the reference without a check, so "45,30,15" yields the reference "5" and leaves 1 for the
    // seconds.
    const Case cases[] = {
        {"45,30,15N", true, "45/1,30/1,15/1", "N"},
        {"5,3,7S", true, " 5/1, 3/1, 7/1", "S"},
        {"120,3,7E", true, "120/1, 3/1, 7/1", "E"},
        {"45,30.25N", true, "45/1,30/1,90000/6000", "N"},
        {"45,30.5W", true, "45/1,30/1,180000/6000", "W"},
        {"45,30.7N", true, "45/1,30/1,251999/6000", "N"}, // truncated, not rounded
        {"45,30N", false, "keep", ""},
        {"45,30,15.5N", false, "keep", ""},
        {"45,x,15N", false, "keep", "N"}, // the reference is taken before the numbers
        {"45,30,15", true, "45/1,30/1, 1/1", "5"},
        {"", false, "keep", ""},
        {"45.5,30N", false, "keep", "N"},
        {"45,1.5e308N", false, "keep", "N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xmp);
        // Set anew for each case, so "keep" after a failed call proves that the output was not
        // touched.
        QString exif = QStringLiteral("keep");
        QString reference;
        EXPECT_EQ(BaseOptionList::makeEXIFLongLatStrings(QString::fromLatin1(c.xmp), exif, reference), c.ok);
        EXPECT_EQ(exif, QString::fromLatin1(c.exif));
        EXPECT_EQ(reference, QString::fromLatin1(c.reference));
    }
}

TEST_F(XMPCodecs, FromTheEXIFRationalsToTheXMPForm)
{
    // Decimal minutes always show their ".", are rounded to 1e-5 minute and never reach 60.
    const std::pair<const char *, const char *> cases[] = {
        {"45/1,30/1,15/1", "45,30,15N"},
        {"45/1,30/1,90000/6000", "45,30.25N"},
        {"45/1,3025/100,0/1", "45,30.25N"},
        {"45,30,15", "1,1,1N"},
        {"45/0,30/1,0/1", "45,30.0N"}, // a zero denominator leaves the numerator undivided
        {"91/2,0/1,0/1", "45,30.0N"},
        {"0/1,0/1,0/100", "0,0.0N"},
        {"45/1,59/1,359999/6000", "46,0.0N"},     // 59.9999972 minutes round up to a degree
        {"45/1,75/1,0/100", "46,15.0N"},          // minutes past 60 carry too
        {"48/1,51/1,177588/6000", "48,51.4933N"}, // 29.598 s
        {"48/1,0/1,1/6000", "48,0.0N"},           // below the rounding
        {"48/1,0/1,6/6000", "48,0.00002N"},
        {"", ""},
        {"45/1,30/1", ""},
        {"45/1,30/1,15/1,1/1", ""},
    };
    // Whole degrees, minutes and seconds keep the three-part form; otherwise seconds are folded
    // into the minutes: 177588/6000 = 29.598 s, / 60 = 0.4933 min, so "48,51.4933N". A fraction of
    // a degree moves down as well: 91/2 is 45.5 degrees, thus 45 degrees and 30.0 minutes. 75
    // minutes carry up to 46 degrees and 15. 1/6000 s is about 0.000003 min and rounds to 0.0,
    // while 6/6000 s is about 0.0000167 min and rounds to 0.00002. Other than three parts gives an
    // empty text.
    for (const auto &[rationals, expected] : cases) {
        SCOPED_TRACE(rationals);
        setString(plain, "GPSLatitudeRAT", QString::fromLatin1(rationals));
        setString(plain, "GPSLatitudeRef", QStringLiteral("N"));
        const QString text = plain.makeXMPLongLatString(QStringLiteral("GPSLatitudeRAT"), QStringLiteral("GPSLatitudeRef"));
        EXPECT_EQ(text, QString::fromLatin1(expected));
        // The program's own reader takes every text written.
        QString back;
        QString reference;
        // Ties the two directions together: the reader must succeed exactly where a text was made.
        // This is why the decimal point is always written, since "46,0N" would be refused where
        // "46,0.0N" is accepted.
        EXPECT_EQ(BaseOptionList::makeEXIFLongLatStrings(text, back, reference), !text.isEmpty());
    }
    // Without the reference option: nothing.
    FieldList fields(exifTable.get(), true);
    setString(fields, "GPSLatitudeRAT", QStringLiteral("45/1,30/1,15/1"));
    EXPECT_TRUE(fields.makeXMPLongLatString(QStringLiteral("GPSLatitudeRAT"), QStringLiteral("GPSLatitudeRef")).isEmpty());
    EXPECT_FALSE(fields.writeXmpLongLatTag(meta, "GPSLatitudeRAT", "GPSLatitudeRef", nullptr, false));
    // Force turns the result into true but still writes nothing, as the check below shows.
    EXPECT_TRUE(fields.writeXmpLongLatTag(meta, "GPSLatitudeRAT", "GPSLatitudeRef", nullptr, true));
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_EXIF, "GPSLatitude"));

    // Both ways: the XMP text of the EXIF text of an XMP coordinate is the coordinate.
    for (const char *coordinate : {"48,51.4933N", "2,17.5W", "48,51,30N"}) {
        // "2,17.5W" passes through " 2/1,17/1,180000/6000": the padding blank must not disturb the
        // way back, and 180000/6000 = 30 s is 0.5 minute again. For 51.4933 the rounding to 1e-5
        // minute absorbs the seconds that the truncation to 1/6000 loses.
        QString rationals;
        QString reference;
        ASSERT_TRUE(BaseOptionList::makeEXIFLongLatStrings(QString::fromLatin1(coordinate), rationals, reference));
        setString(fields, "GPSLatitudeRAT", rationals);
        setString(fields, "GPSLatitudeRef", reference);
        EXPECT_EQ(fields.makeXMPLongLatString(QStringLiteral("GPSLatitudeRAT"), QStringLiteral("GPSLatitudeRef")),
                  QString::fromLatin1(coordinate));
    }
    // The list still holds the last coordinate of the loop, "48,51,30N", and now has the reference
    // that the earlier calls lacked.
    EXPECT_TRUE(fields.writeXmpLongLatTag(meta, "GPSLatitudeRAT", "GPSLatitudeRef", nullptr, false));
    EXPECT_EQ(property(meta, kXMP_NS_EXIF, "GPSLatitude"), QStringLiteral("48,51,30N"));
}

// ---------------------------------------------------------------------------------------------
// Outside readers and real sidecars

TEST_F(XMPCodecs, ExiftoolReadsWhatTheWritersWrote)
{
    // An independent program reads the packet, so an error that the writers and readers here had
    // in common would still show. Without the program on the search path the test is skipped, not
    // failed.
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool not installed";

    // The ampersand, the angle brackets and the accented letters below have to survive the XML
    // escaping and the UTF-8 encoding of the packet.
    setString(list, "title", QStringLiteral("en-GB|Colour & <light>"));
    setString(list, "description", QStringLiteral("Self-portrait"));
    setString(list, "creator", QStringLiteral("Ann,Bo"));
    setString(list, "SubjectCode", QStringLiteral("04000000,Zoë"));
    setString(list, "CiAdrCity", QStringLiteral("Zürich"));
    setString(list, "City", QStringLiteral("Paris"));
    list.setInt(QStringLiteral("rating"), 0, 3);
    list.setInt(QStringLiteral("label"), 0, 5);
    EXPECT_TRUE(list.writeXmpAltLangTag(meta, QStringLiteral("title")));
    EXPECT_TRUE(list.writeXmpAltLangTag(meta, QStringLiteral("description")));
    EXPECT_TRUE(list.writeXmpOrderedStringArray(meta, QStringLiteral("creator")));
    EXPECT_TRUE(list.writeXmpUnorderedStringArray(meta, QStringLiteral("SubjectCode")));
    EXPECT_TRUE(list.writeXmpStructTag(meta, "CiAdrCity"));
    EXPECT_TRUE(list.writeStdXmpTag(meta, "City", nullptr));
    EXPECT_TRUE(list.writeStdXmpTag(meta, "rating", nullptr));
    EXPECT_TRUE(list.writeStdXmpTag(meta, "label", nullptr));
    setString(exif, "GPSLatitudeRAT", QStringLiteral("48/1,51/1,30/1"));
    setString(exif, "GPSLatitudeRef", QStringLiteral("N"));
    EXPECT_TRUE(exif.writeXmpLongLatTag(meta, "GPSLatitudeRAT", "GPSLatitudeRef", nullptr, false));

    // -n asks for plain numbers and not for formatted texts, -struct keeps CreatorContactInfo as a
    // nested object, and -G1 puts the group in front of each key, as in "XMP-dc:Creator".
    const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(serialised(meta), {"-j", "-n", "-struct", "-xmp:all", "-G1"});
    ASSERT_FALSE(tags.isEmpty());
    // exiftool adds the language code to the name of a tag that is not the default language; the
    // item without a code is the x-default one.
    EXPECT_EQ(tags.value("XMP-dc:Title-en-GB").toString(), QStringLiteral("Colour & <light>"));
    EXPECT_EQ(tags.value("XMP-dc:Description").toString(), QStringLiteral("Self-portrait"));
    EXPECT_EQ(tags.value("XMP-dc:Creator").toArray(), QJsonArray({"Ann", "Bo"}));
    EXPECT_EQ(tags.value("XMP-iptcCore:SubjectCode").toArray(), QJsonArray({"04000000", QStringLiteral("Zoë")}));
    EXPECT_EQ(tags.value("XMP-iptcCore:CreatorContactInfo").toObject().value("CiAdrCity").toString(), QStringLiteral("Zürich"));
    EXPECT_EQ(tags.value("XMP-photoshop:City").toString(), QStringLiteral("Paris"));
    // Goes through a variant so that the comparison holds whether the JSON has the rating as a
    // number or as a text.
    EXPECT_EQ(tags.value("XMP-xmp:Rating").toVariant().toString(), QStringLiteral("3"));
    EXPECT_EQ(tags.value("XMP-xmp:Label").toString(), QStringLiteral("Purple"));
    // 30 seconds are half a minute, so the expected value is 48 + 51.5 / 60 degrees, about
    // 48.8583.
    EXPECT_NEAR(tags.value("XMP-exif:GPSLatitude").toDouble(), 48 + 51.5 / 60, 1e-9);

    // And the program's own readers see the same texts in the packet.
    const SXMPMeta back = parsed(serialised(meta));
    // A separate list that holds nothing yet, so the values checked below can only come from the
    // packet.
    OptionList read(true);
    EXPECT_TRUE(read.readXmpStringTag(back, "City", nullptr));
    EXPECT_TRUE(read.readStdXMPTag(back, "rating", nullptr, 0));
    EXPECT_EQ(heldText(read, "City"), QStringLiteral("Paris"));
    EXPECT_EQ(heldText(read, "rating"), QStringLiteral("3"));
    QString rationals;
    QString reference;
    EXPECT_TRUE(BaseOptionList::makeEXIFLongLatStrings(property(back, kXMP_NS_EXIF, "GPSLatitude"), rationals, reference));
    // The denominators of 1 kept the three-part text "48,51,30N", which gives back the same
    // rationals that were set.
    EXPECT_EQ(rationals, QStringLiteral("48/1,51/1,30/1"));
    EXPECT_EQ(reference, QStringLiteral("N"));
}

TEST_F(XMPCodecs, RealSidecarsAreReadAndUpdated)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QDir folder(lumoratest::testImagesDir() + QStringLiteral("/xmp"));
    const auto load = [&](const char *name) {
        const QByteArray bytes = lumoratest::readBytes(folder.filePath(QString::fromLatin1(name)));
        // EXPECT and not ASSERT, because the fatal form returns without a value and so cannot be
        // used in a lambda that returns the parsed packet.
        EXPECT_FALSE(bytes.isEmpty()) << name;
        return parsed(bytes);
    };

    // A Photoshop sidecar: ratings, rationals, counts and a text.
    SXMPMeta photoshop = load("XMP.xmp");
    // Reads go into this list and writes come from the fixture's list, so a value set for writing
    // is never mistaken for one that was read.
    OptionList read(true);
    EXPECT_TRUE(read.readStdXMPTag(photoshop, "rating", nullptr, 0));
    EXPECT_EQ(heldText(read, "rating"), QStringLiteral("1"));
    EXPECT_TRUE(plain.readXmpRationalTag(photoshop, "FNumber", nullptr));
    EXPECT_TRUE(plain.readXmpRationalTag(photoshop, "ExposureBias", nullptr));
    EXPECT_TRUE(plain.readXmpUShortTag(photoshop, "Orientation", nullptr));
    EXPECT_TRUE(plain.readXmpStringTag(photoshop, "TIFFTAG_MODEL", nullptr));
    EXPECT_EQ(heldText(plain, "FNumber"), QStringLiteral("2.7999999999999998"));
    EXPECT_EQ(heldText(plain, "ExposureBias"), QStringLiteral("-1"));
    EXPECT_EQ(heldText(plain, "Orientation"), QStringLiteral("1"));
    EXPECT_EQ(heldText(plain, "TIFFTAG_MODEL"), QStringLiteral("Canon DIGITAL IXUS 40"));
    // Its keywords are a bag: no text for a simple field, but the array writer updates it.
    LogCapture log;
    EXPECT_FALSE(read.readXmpStringTag(photoshop, "subject", nullptr));
    setString(list, "subject", QStringLiteral("test1,new"));
    // The option replaces the whole set: "test1" is in the file and stays, "new" is appended, and
    // a keyword that the option does not name is removed.
    EXPECT_TRUE(list.writeXmpUnorderedStringArray(photoshop, QStringLiteral("subject")));
    const SXMPMeta updated = parsed(serialised(photoshop));
    EXPECT_EQ(arrayItems(updated, kXMP_NS_DC, "subject"), (QStringList{"test1", "new"}));
    // A property that the writer had no business with has to come through the update and the round
    // trip unchanged.
    EXPECT_EQ(property(updated, kXMP_NS_TIFF, "Model"), QStringLiteral("Canon DIGITAL IXUS 40"));

    // Unusual prefixes in the file change nothing: properties are found by namespace.
    SXMPMeta prefixes = load("XMP6.xmp");
    // The list still holds the 1 of the first sidecar, so a 2 shows that this read stored its own
    // value.
    EXPECT_TRUE(read.readStdXMPTag(prefixes, "rating", nullptr, 0));
    EXPECT_EQ(heldText(read, "rating"), QStringLiteral("2"));

    // RDF that is no XMP is refused with the toolkit's error, not read in part.
    const QByteArray rdf = lumoratest::readBytes(folder.filePath(QStringLiteral("XMP2.xmp")));
    ASSERT_FALSE(rdf.isEmpty());
    EXPECT_THROW(parsed(rdf), XMP_Error);

    // A title written as an attribute under another prefix is a language alternative: no text
    // for a simple field; the writer adds the language the option names.
    SXMPMeta odd = load("XMP3.xmp");
    EXPECT_FALSE(read.readXmpStringTag(odd, "title", nullptr));
    setString(list, "title", QStringLiteral("en-US|Renamed"));
    EXPECT_TRUE(list.writeXmpAltLangTag(odd, QStringLiteral("title")));
    // Looks for the one item and does not compare the whole list, since the title that the file
    // already had stays beside it.
    EXPECT_TRUE(altItems(parsed(serialised(odd)), kXMP_NS_DC, "title").contains(QStringLiteral("en-US|Renamed")));

    // PLUS: the rights and usage terms are language alternatives, the marked flag a boolean.
    SXMPMeta plus = load("PLUS.xmp");
    EXPECT_TRUE(plain.readStdXMPTag(plus, "Marked", nullptr, 0));
    EXPECT_EQ(heldText(plain, "Marked"), QStringLiteral("true"));
    EXPECT_FALSE(read.readXmpStringTag(plus, "rights", nullptr));
    EXPECT_TRUE(read.readStdXMPTag(plus, "rating", nullptr, 0));
    // A rating of 0 is a value like any other: the read returns true and replaces the 2 held from
    // the file before.
    EXPECT_EQ(heldText(read, "rating"), QStringLiteral("0"));
}
