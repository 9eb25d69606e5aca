/*
 * Checks the XMP wrapper (SXMPMeta, SXMPIterator, SXMPUtils) and its XQString string type, from
 * single property calls up to whole packets. Small helpers carry the data: bytes go through
 * parsed() into a packet, serialised() turns a packet back into bytes, allNodes() flattens one for
 * comparison, and parseErrorOf() turns a thrown XMP_Error into its number. Further helpers build
 * packets of a chosen depth or crowdedness to probe the limits that hold before the toolkit
 * parses. The toolkit's start and its namespace registry are shared by the whole process, so the
 * fixture ensures the start before its tests, and a test that registers names uses its own.
 */
#include "XMPToolkit.h"
#include "XQString.h"

#include "TestSupport.h"
#include "Watchdog.h"
#include "XMPPacketScan.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstring>

using xmptest::kTestNS;

namespace {

// A missing property is a non-fatal failure naming the path. The caller then goes on with an empty
// string, so its own comparison normally fails as well and shows what was expected.
QString get(const SXMPMeta &meta, const char *ns, const char *path)
{
    XQString value;
    EXPECT_TRUE(meta.GetProperty(ns, path, &value)) << path;
    return value;
}

// The index counts from 1, as XMP paths do. kXMP_ArrayLastItem is accepted too and picks the last
// item.
QString item(const SXMPMeta &meta, const char *ns, const char *array, XMP_Index index)
{
    XQString value;
    EXPECT_TRUE(meta.GetArrayItem(ns, array, index, &value)) << array << '[' << index << ']';
    return value;
}

// Gives the item texts in array order. A missing array counts 0 items and yields an empty list,
// but a property that exists and is not an array makes CountArrayItems throw.
QStringList items(const SXMPMeta &meta, const char *ns, const char *array)
{
    QStringList list;
    const XMP_Index count = meta.CountArrayItems(ns, array);
    // The loop includes count itself because items run from 1 to count; starting at 0 or stopping
    // before count would lose an item.
    for (XMP_Index i = 1; i <= count; ++i)
        list << item(meta, ns, array, i);
    return list;
}

// Every node of the packet as "schema|path|value|options", sorted (a parse may order the
// properties of a schema differently from the order they were set in).
QStringList allNodes(const SXMPMeta &meta)
{
    QStringList nodes;
    // Without a schema or path argument the iterator walks the whole packet, and schema nodes are
    // reported too. A packet with one simple property therefore gives two entries.
    SXMPIterator it(meta);
    XQString schema, path, value;
    XMP_OptionBits options = 0;
    while (it.Next(&schema, &path, &value, &options))
        nodes << QStringLiteral("%1|%2|%3|%4").arg(schema, path, value).arg(options, 0, 16);
    nodes.sort();
    return nodes;
}

// The default form is compact and has no xpacket wrapper, so the bytes begin directly with the
// XML. Passing 0 gives the toolkit's default form with the wrapper.
QByteArray serialised(const SXMPMeta &meta, XMP_OptionBits options = kXMP_OmitPacketWrapper | kXMP_UseCompactFormat)
{
    XQString text;
    meta.SerializeToBuffer(&text, options, 0);
    return text.toUtf8();
}

// Parses the bytes in one call and lets XMP_Error pass to the caller. Returning by value is cheap,
// since copies of an SXMPMeta share one packet (see CopiesShareClonesDoNot).
SXMPMeta parsed(const QByteArray &bytes)
{
    SXMPMeta meta;
    meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
    return meta;
}

// Gives the number of the XMP_Error that parsing throws, or -1 when the bytes are read without
// one. The message is written only on an error, so after a -1 it holds whatever the caller put
// there.
XMP_Int32 parseErrorOf(const QByteArray &bytes, std::string *message = nullptr)
{
    try {
        parsed(bytes);
    } catch (const XMP_Error &e) {
        if (message)
            *message = e.GetErrMsg();
        return e.GetID();
    }
    return -1;
}

// The smallest useful packet: one property, dc:format, written as an attribute. Being a plain char
// array it also serves the calls that take NUL-terminated text. Several tests use it as the good
// packet that must still parse after a failed one.
const char kSimplePacket[] =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/x-raw'/>"
    "</rdf:RDF></x:xmpmeta>";

// A packet with every kind of property: simple (with text that needs escaping and is not
// ASCII), ordered and unordered arrays, a language alternative, a struct, an array of structs
// holding a nested struct, and typed values.
void fillEveryKind(SXMPMeta &meta)
{
    // The ampersand, angle brackets and quotes need escaping in XML and the umlauts take two bytes
    // in UTF-8, so a slip in either step shows up in this one value.
    meta.SetProperty(kTestNS, "Label", XQString(QStringLiteral("Grüße & <tags> \"quoted\"")));
    meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Ann");
    meta.AppendArrayItem(kXMP_NS_DC, "creator", kXMP_PropArrayIsOrdered, "Bo");
    meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "sky");
    meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "sea");
    // The languages are added item by item: SetLocalizedText would also give a lone x-default
    // the new text. Two of them, because the toolkit gives a single language beside x-default
    // the text of x-default when it reads or writes the packet (see LanguageAlternatives).
    meta.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Hello");
    meta.AppendArrayItem(kXMP_NS_DC, "title", kXMP_PropArrayIsAltText, XQString(QStringLiteral("Hallo Welt")));
    meta.SetQualifier(kXMP_NS_DC, "title[2]", kXMP_NS_XML, "lang", "de-DE");
    meta.AppendArrayItem(kXMP_NS_DC, "title", kXMP_PropArrayIsAltText, XQString(QStringLiteral("Ça va")));
    meta.SetQualifier(kXMP_NS_DC, "title[3]", kXMP_NS_XML, "lang", "fr-FR");
    meta.SetStructField(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiAdrCity",
                        XQString(QStringLiteral("Zürich")));
    meta.SetStructField(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiEmailWork", "a@b.example");
    // Each round adds an empty struct item and then fills it through its path. The digit in the
    // name selects the nested value: "v1" has '1' at index 1 and gets "0.5", "v2" gets "-1.25".
    for (const char *name : {"v1", "v2"}) {
        meta.AppendArrayItem(kTestNS, "Versions", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
        XQString itemPath, settingsPath;
        // The path becomes Versions[last()], which means the item just appended. It has to be used
        // before the next append, because from then on the same path names the newer item.
        SXMPUtils::ComposeArrayItemPath(kTestNS, "Versions", kXMP_ArrayLastItem, &itemPath);
        meta.SetStructField(kTestNS, itemPath.c_str(), kTestNS, "Name", name);
        // Settings is never created by a call of its own: setting Exposure below this path brings
        // the inner struct into being.
        SXMPUtils::ComposeStructFieldPath(kTestNS, itemPath.c_str(), kTestNS, "Settings", &settingsPath);
        meta.SetStructField(kTestNS, settingsPath.c_str(), kTestNS, "Exposure", name[1] == '1' ? "0.5" : "-1.25");
    }
    meta.SetProperty_Int(kTestNS, "Count", -42);
    meta.SetProperty_Bool(kTestNS, "Flag", true);
    meta.SetProperty_Float(kTestNS, "Ratio", 1.5);
    // 2 to the power 40 does not fit into 32 bits, so a value cut down to an XMP_Int32 on the way
    // would be noticed.
    meta.SetProperty_Int64(kTestNS, "Big", 1LL << 40);
}

// The counterpart of fillEveryKind: a property added or changed there needs its check here. An
// ASSERT leaves only this function, not the test that called it, so the caller goes on to its next
// statement.
void expectEveryKind(const SXMPMeta &meta)
{
    EXPECT_EQ(get(meta, kTestNS, "Label"), QStringLiteral("Grüße & <tags> \"quoted\""));
    XMP_OptionBits options = 0;
    // A null value pointer asks for the option bits alone, which is what tells an ordered array
    // from an unordered one or from a language alternative.
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_DC, "creator", nullptr, &options));
    EXPECT_TRUE(XMP_ArrayIsOrdered(options));
    EXPECT_EQ(items(meta, kXMP_NS_DC, "creator"), QStringList({"Ann", "Bo"}));
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_DC, "subject", nullptr, &options));
    // Unordered is the plain array form, so the array bit is tested along with the absence of an
    // order.
    EXPECT_TRUE(XMP_PropIsArray(options) && XMP_ArrayIsUnordered(options));
    EXPECT_EQ(items(meta, kXMP_NS_DC, "subject"), QStringList({"sky", "sea"}));

    XQString lang, text;
    ASSERT_TRUE(meta.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", &lang, &text));
    EXPECT_EQ(lang, QStringLiteral("x-default"));
    EXPECT_EQ(text, QStringLiteral("Hello"));
    ASSERT_TRUE(meta.GetLocalizedText(kXMP_NS_DC, "title", "de", "de-DE", &lang, &text));
    EXPECT_EQ(lang, QStringLiteral("de-DE"));
    EXPECT_EQ(text, QStringLiteral("Hallo Welt"));
    ASSERT_TRUE(meta.GetLocalizedText(kXMP_NS_DC, "title", "fr", "fr-FR", &lang, &text));
    EXPECT_EQ(text, QStringLiteral("Ça va"));
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_DC, "title", nullptr, &options));
    EXPECT_TRUE(XMP_ArrayIsAltText(options));

    XQString field;
    ASSERT_TRUE(meta.GetStructField(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiAdrCity", &field));
    EXPECT_EQ(field, QStringLiteral("Zürich"));
    ASSERT_TRUE(meta.GetStructField(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiEmailWork", &field));
    EXPECT_EQ(field, QStringLiteral("a@b.example"));

    // The count is asserted first, so that a missing item stops the checks here instead of
    // producing a row of failures from the paths below.
    ASSERT_EQ(meta.CountArrayItems(kTestNS, "Versions"), 2);
    EXPECT_EQ(get(meta, kTestNS, "Versions[1]/lmtest:Name"), QStringLiteral("v1"));
    EXPECT_EQ(get(meta, kTestNS, "Versions[1]/lmtest:Settings/lmtest:Exposure"), QStringLiteral("0.5"));
    EXPECT_EQ(get(meta, kTestNS, "Versions[2]/lmtest:Name"), QStringLiteral("v2"));
    EXPECT_EQ(get(meta, kTestNS, "Versions[2]/lmtest:Settings/lmtest:Exposure"), QStringLiteral("-1.25"));

    // The start values differ from the expected ones, so a getter that reports success without
    // writing its result is caught.
    XMP_Int32 count = 0;
    bool flag = false;
    double ratio = 0;
    XMP_Int64 big = 0;
    ASSERT_TRUE(meta.GetProperty_Int(kTestNS, "Count", &count));
    ASSERT_TRUE(meta.GetProperty_Bool(kTestNS, "Flag", &flag));
    ASSERT_TRUE(meta.GetProperty_Float(kTestNS, "Ratio", &ratio));
    ASSERT_TRUE(meta.GetProperty_Int64(kTestNS, "Big", &big));
    EXPECT_EQ(count, -42);
    EXPECT_TRUE(flag);
    // 1.5 has an exact binary form and survives the text "1.500000" unchanged, so comparing for
    // equality is sound here.
    EXPECT_EQ(ratio, 1.5);
    EXPECT_EQ(big, 1LL << 40);
    // Typed values are stored as text. The text forms are pinned too, because other readers of the
    // packet see these and not the C++ values.
    EXPECT_EQ(get(meta, kTestNS, "Flag"), QStringLiteral("True"));
    EXPECT_EQ(get(meta, kTestNS, "Ratio"), QStringLiteral("1.500000"));
}

// Each TEST_F gets the toolkit started before its body runs. The XQString test is a plain TEST
// because it makes no toolkit call.
class XMPToolkit : public ::testing::Test
{
protected:
    void SetUp() override { xmptest::ensureToolkit(); }
};

} // namespace

TEST(XQString, CarriesUtf8BothWays)
{
    XQString s(QStringLiteral("Café ☃"));
    // é is C3 A9 and the snowman E2 98 83 in UTF-8, so the seven bytes before the snowman's end
    // differ in number from the six characters of the QString.
    EXPECT_STREQ(s.c_str(), "Caf\xC3\xA9 \xE2\x98\x83");
    // The UTF-8 view follows changes made through QString operations.
    s.append(QStringLiteral("!"));
    EXPECT_STREQ(s.c_str(), "Caf\xC3\xA9 \xE2\x98\x83!");
    // assign takes exactly the given bytes: no terminator needed, embedded text cut off.
    const char bytes[] = "\xC3\xBC"
                         "berXYZ";
    // The five bytes are C3 BC for ü and then b, e, r; XYZ stays out. The literal is written in
    // two parts because b and e are hex digits and would otherwise be taken into the \xBC escape.
    s.assign(bytes, 5);
    EXPECT_EQ(s, QStringLiteral("über"));
    // With a null pointer the length must be ignored: the result is an empty string whose c_str()
    // is still a valid "" and not null.
    s.assign(nullptr, 3);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_STREQ(s.c_str(), "");

    // Covers copy construction, assignment from a plain QString and assignment between two
    // XQStrings. The old "x" must be gone afterwards.
    XQString copy(XQString(QStringLiteral("x")));
    XQString other;
    other = QStringLiteral("abc");
    copy = other;
    EXPECT_EQ(QString(copy), QStringLiteral("abc"));
    EXPECT_EQ(copy.length(), 3);
}

TEST_F(XMPToolkit, RoundTripsEveryKindOfProperty)
{
    SXMPMeta meta;
    fillEveryKind(meta);
    // The values are checked before anything is written, so a failure inside the loop below points
    // at serialising or parsing and not at the setters.
    expectEveryKind(meta);
    // Compact without wrapper (sidecars, catalog text) and the default form with wrapper and
    // padding both read back with the same values and the same nodes.
    for (XMP_OptionBits options : {XMP_OptionBits(kXMP_OmitPacketWrapper | kXMP_UseCompactFormat), XMP_OptionBits(0)}) {
        SCOPED_TRACE(options);
        const QByteArray text = serialised(meta, options);
        // Only the form with options 0 carries the <?xpacket wrapper. This shows that the two
        // rounds really test different output.
        EXPECT_EQ(text.contains("<?xpacket"), options == 0);
        const SXMPMeta back = parsed(text);
        expectEveryKind(back);
        // expectEveryKind looks up known properties and would not notice a stray one; comparing
        // the full node lists does, and it covers the option bits as well.
        EXPECT_EQ(allNodes(back), allNodes(meta));
    }
}

// Lets an independent reader judge the packet. A round trip alone would not reveal an error that
// writing and reading have in common.
TEST_F(XMPToolkit, ExiftoolReadsTheSerialisedPacket)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool not installed";
    SXMPMeta meta;
    fillEveryKind(meta);
    // -struct keeps structures as nested JSON objects instead of flattened tags, and -G1 puts the
    // group in front of each name, hence keys such as "XMP-dc:Creator".
    const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(serialised(meta), {"-j", "-struct", "-xmp:all", "-a", "-G1"});
    ASSERT_FALSE(tags.isEmpty());
    EXPECT_EQ(tags.value("XMP-lmtest:Label").toString(), QStringLiteral("Grüße & <tags> \"quoted\""));
    EXPECT_EQ(tags.value("XMP-dc:Creator").toArray(), QJsonArray({"Ann", "Bo"}));
    EXPECT_EQ(tags.value("XMP-dc:Subject").toArray(), QJsonArray({"sky", "sea"}));
    // exiftool gives the x-default text the bare tag name and adds the language to the name of the
    // others.
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Hello"));
    EXPECT_EQ(tags.value("XMP-dc:Title-de-DE").toString(), QStringLiteral("Hallo Welt"));
    EXPECT_EQ(tags.value("XMP-dc:Title-fr-FR").toString(), QStringLiteral("Ça va"));
    const QJsonObject contact = tags.value("XMP-iptcCore:CreatorContactInfo").toObject();
    EXPECT_EQ(contact.value("CiAdrCity").toString(), QStringLiteral("Zürich"));
    EXPECT_EQ(contact.value("CiEmailWork").toString(), QStringLiteral("a@b.example"));
    const QJsonArray versions = tags.value("XMP-lmtest:Versions").toArray();
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions.at(1).toObject().value("Name").toString(), QStringLiteral("v2"));
    // exiftool may write such a value as a JSON number or as a string. Going through QVariant
    // gives the same text for both.
    EXPECT_EQ(versions.at(1).toObject().value("Settings").toObject().value("Exposure").toVariant().toString(),
              QStringLiteral("-1.25"));
    EXPECT_EQ(tags.value("XMP-lmtest:Count").toVariant().toString(), QStringLiteral("-42"));
}

TEST_F(XMPToolkit, NamespaceRegistryAndPrefixes)
{
    // Registration goes through static functions and outlasts any one SXMPMeta. The URI and the
    // prefix must therefore not be registered anywhere else in the run, or the first expectation
    // below fails.
    const char ns[] = "http://ns.lumora-pro.org/RegistryTest/1.0/";
    XQString prefix;
    // The result is true when the namespace ends up with the suggested prefix, and false when it
    // has another one. The prefix actually in force comes back in the last argument, with its
    // colon.
    EXPECT_TRUE(SXMPMeta::RegisterNamespace(ns, "lmreg", &prefix));
    EXPECT_EQ(prefix, QStringLiteral("lmreg:"));
    // Registering again is harmless and keeps the first prefix.
    EXPECT_FALSE(SXMPMeta::RegisterNamespace(ns, "other", &prefix));
    EXPECT_EQ(prefix, QStringLiteral("lmreg:"));
    // A prefix that is taken gets a replacement, and the namespace still works.
    const char second[] = "http://ns.lumora-pro.org/RegistryTest2/1.0/";
    // The prefix belongs to the first URI already, so the result is false and the replacement is
    // returned. Callers have to use the returned prefix rather than the one they suggested.
    EXPECT_FALSE(SXMPMeta::RegisterNamespace(second, "lmreg", &prefix));
    EXPECT_NE(prefix, QStringLiteral("lmreg:"));
    SXMPMeta meta;
    meta.SetProperty(second, "x", "1");
    EXPECT_EQ(get(meta, second, "x"), QStringLiteral("1"));

    XQString found;
    EXPECT_TRUE(SXMPMeta::GetNamespacePrefix(ns, &found));
    EXPECT_EQ(found, QStringLiteral("lmreg:"));
    // The look-up by prefix takes it without the colon, while the look-up by URI returns it with
    // one.
    EXPECT_TRUE(SXMPMeta::GetNamespaceURI("lmreg", &found));
    EXPECT_EQ(found, QString::fromLatin1(ns));
    EXPECT_TRUE(SXMPMeta::GetNamespacePrefix(kXMP_NS_DC, &found));
    EXPECT_EQ(found, QStringLiteral("dc:"));
    EXPECT_FALSE(SXMPMeta::GetNamespacePrefix("http://ns.lumora-pro.org/Unknown/", &found));
    EXPECT_FALSE(SXMPMeta::GetNamespaceURI("nosuchprefix", &found));

    // A try block is used because the number and the message are examined too. The message has to
    // name the call that failed.
    try {
        meta.SetProperty("http://ns.lumora-pro.org/Unknown/", "x", "1");
        FAIL() << "an unregistered namespace must throw";
    } catch (const XMP_Error &e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadSchema);
        EXPECT_NE(std::string(e.GetErrMsg()).find("SetProperty"), std::string::npos) << e.GetErrMsg();
    }
    // A prefix has to be a valid XML name, which cannot begin with a digit. An empty URI is
    // refused as well.
    EXPECT_THROW(SXMPMeta::RegisterNamespace("http://ns.lumora-pro.org/Bad/", "1bad"), XMP_Error);
    EXPECT_THROW(SXMPMeta::RegisterNamespace("", "p"), XMP_Error);
}

TEST_F(XMPToolkit, ArrayItemsCountsAndInsertion)
{
    SXMPMeta meta;
    // Counting an array that does not exist is no error and gives 0, the same as for an empty
    // array; DoesPropertyExist tells the two apart.
    EXPECT_EQ(meta.CountArrayItems(kTestNS, "List"), 0);
    meta.SetProperty(kTestNS, "List", nullptr, kXMP_PropArrayIsOrdered); // empty array, no value
    EXPECT_TRUE(meta.DoesPropertyExist(kTestNS, "List"));
    EXPECT_EQ(meta.CountArrayItems(kTestNS, "List"), 0);
    for (const char *v : {"a", "b", "c"})
        meta.AppendArrayItem(kTestNS, "List", 0, v);
    EXPECT_EQ(items(meta, kTestNS, "List"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(item(meta, kTestNS, "List", kXMP_ArrayLastItem), QStringLiteral("c"));
    // An index just past the end is simply not found and returns false. A negative index that has
    // no special meaning throws, as -2 does further down.
    EXPECT_FALSE(meta.GetArrayItem(kTestNS, "List", 4, static_cast<XQString *>(nullptr)));
    EXPECT_TRUE(meta.DoesArrayItemExist(kTestNS, "List", 3));
    EXPECT_FALSE(meta.DoesArrayItemExist(kTestNS, "List", 4));

    // Each index refers to the list as it stands at that moment: a,B,c, then first,a,B,c, then
    // after-c behind item 4. With five items, index 6 is one past the end and appends.
    meta.SetArrayItem(kTestNS, "List", 2, "B");
    meta.SetArrayItem(kTestNS, "List", 1, "first", kXMP_InsertBeforeItem);
    meta.SetArrayItem(kTestNS, "List", 4, "after-c", kXMP_InsertAfterItem);
    meta.SetArrayItem(kTestNS, "List", 6, "appended");
    EXPECT_EQ(items(meta, kTestNS, "List"), QStringList({"first", "a", "B", "c", "after-c", "appended"}));
    // Struct items, inserted or appended, get their fields through their path.
    meta.SetArrayItem(kTestNS, "List", 2, nullptr, kXMP_InsertBeforeItem | kXMP_PropValueIsStruct);
    // The new struct sits at position 2 at this point. Deleting item 1 next moves it to position
    // 1, and the count is 6 + 1 - 1 = 6.
    meta.SetProperty(kTestNS, "List[2]/lmtest:Field", "f");
    meta.DeleteArrayItem(kTestNS, "List", 1);
    EXPECT_EQ(meta.CountArrayItems(kTestNS, "List"), 6);
    XMP_OptionBits options = 0;
    ASSERT_TRUE(meta.GetArrayItem(kTestNS, "List", 1, static_cast<XQString *>(nullptr), &options));
    EXPECT_TRUE(XMP_PropIsStruct(options));
    EXPECT_EQ(get(meta, kTestNS, "List[1]/lmtest:Field"), QStringLiteral("f"));
    EXPECT_EQ(item(meta, kTestNS, "List", 2), QStringLiteral("a"));

    // Wrong forms are errors, not silent changes.
    meta.SetProperty(kTestNS, "Plain", "text");
    // Unlike a missing property, one that exists with a simple value is not taken for an empty
    // array.
    EXPECT_THROW(meta.CountArrayItems(kTestNS, "Plain"), XMP_Error);
    EXPECT_THROW(meta.AppendArrayItem(kTestNS, "Plain", kXMP_PropArrayIsOrdered, "x"), XMP_Error);
    // NewList does not exist and the array options are 0, so the toolkit cannot tell which kind of
    // array to create. For the existing List above, 0 was enough.
    EXPECT_THROW(meta.AppendArrayItem(kTestNS, "NewList", 0, nullptr, kXMP_PropValueIsStruct), XMP_Error);
    EXPECT_THROW(meta.SetProperty(kTestNS, "List", "value on an array"), XMP_Error);
    EXPECT_THROW(meta.GetArrayItem(kTestNS, "List", -2, static_cast<XQString *>(nullptr)), XMP_Error);
    // The refused append must not have turned the simple value into an array or altered its text.
    EXPECT_EQ(get(meta, kTestNS, "Plain"), QStringLiteral("text"));
}

TEST_F(XMPToolkit, LanguageAlternatives)
{
    const SXMPMeta meta = parsed(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:description><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Default</rdf:li><rdf:li xml:lang='en-GB'>Colour</rdf:li>"
        "<rdf:li xml:lang='fr-FR'>\xC3\x89preuve</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF>"
        "</x:xmpmeta>");
    // One look-up: the generic and the specific language asked for, then the language and text
    // that should be chosen.
    struct Case
    {
        const char *generic, *specific, *expectLang, *expectText;
    } cases[] = {
        {"", "x-default", "x-default", "Default"},
        {"en", "en-GB", "en-GB", "Colour"},
        {"en", "en-US", "en-GB", "Colour"}, // same generic language
        {"fr", "fr-CA", "fr-FR", "\xC3\x89preuve"},
        {"de", "de-DE", "x-default", "Default"}, // no German: the default
    };
    // The choice goes from the exact language to one with the same generic part and then to
    // x-default. For "en-US" there is no exact item, "en" matches en-GB, and the result is
    // "Colour".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.specific);
        XQString lang, text;
        // The call also returns the language it settled on, so a caller can tell an exact match
        // from a substitute.
        ASSERT_TRUE(meta.GetLocalizedText(kXMP_NS_DC, "description", c.generic, c.specific, &lang, &text));
        EXPECT_EQ(lang, QString::fromUtf8(c.expectLang));
        EXPECT_EQ(text, QString::fromUtf8(c.expectText));
    }
    XQString lang;
    // A property that does not exist returns false without a fallback. A null text pointer is
    // allowed when the text is not wanted.
    EXPECT_FALSE(meta.GetLocalizedText(kXMP_NS_DC, "rights", "", "x-default", &lang, nullptr));
    // The language sits in an xml:lang qualifier of the item.
    XQString qualifier;
    ASSERT_TRUE(meta.GetQualifier(kXMP_NS_DC, "description[2]", kXMP_NS_XML, "lang", &qualifier));
    EXPECT_EQ(qualifier, QStringLiteral("en-GB"));

    // Setting follows the toolkit's rules: the first language also creates "x-default", a
    // language added beside a lone "x-default" gives it its text too, and a changed language
    // takes along an "x-default" that had the same text.
    SXMPMeta edited;
    // One call creates two items, x-default and de-DE, both "Hallo".
    edited.SetLocalizedText(kXMP_NS_DC, "title", "de", "de-DE", "Hallo");
    EXPECT_EQ(items(edited, kXMP_NS_DC, "title"), QStringList({"Hallo", "Hallo"}));
    edited.SetLocalizedText(kXMP_NS_DC, "title", "fr", "fr-FR", "Salut");
    EXPECT_EQ(items(edited, kXMP_NS_DC, "title"), QStringList({"Hallo", "Hallo", "Salut"}));
    // x-default still equals the German text here, so both turn into "Servus" while the French
    // item stays as it is.
    edited.SetLocalizedText(kXMP_NS_DC, "title", "de", "de-DE", "Servus");
    EXPECT_EQ(items(edited, kXMP_NS_DC, "title"), QStringList({"Servus", "Servus", "Salut"}));
    edited.DeleteLocalizedText(kXMP_NS_DC, "title", "", "fr-FR");
    EXPECT_EQ(edited.CountArrayItems(kXMP_NS_DC, "title"), 2);

    // A single language beside x-default keeps its place and its language. (Its text is a known
    // limit of exempi's reading, which gives it the text of x-default; users' sidecars are
    // therefore written by replacing only the program's own properties.)
    const SXMPMeta pair = parsed(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Hello</rdf:li><rdf:li xml:lang='de-DE'>Hallo</rdf:li></rdf:Alt>"
        "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>");
    // The text of the second item is left unchecked on purpose; only the count, the first text and
    // the second language are promised.
    ASSERT_EQ(pair.CountArrayItems(kXMP_NS_DC, "title"), 2);
    EXPECT_EQ(item(pair, kXMP_NS_DC, "title", 1), QStringLiteral("Hello"));
    ASSERT_TRUE(pair.GetQualifier(kXMP_NS_DC, "title[2]", kXMP_NS_XML, "lang", &qualifier));
    EXPECT_EQ(qualifier, QStringLiteral("de-DE"));
}

TEST_F(XMPToolkit, StructFieldsQualifiersAndPaths)
{
    XQString path;
    // The Compose functions only build path text from their arguments. No SXMPMeta is involved, so
    // the array need not exist.
    SXMPUtils::ComposeArrayItemPath(kTestNS, "Versions", 3, &path);
    EXPECT_EQ(path, QStringLiteral("Versions[3]"));
    SXMPUtils::ComposeArrayItemPath(kTestNS, "Versions", kXMP_ArrayLastItem, &path);
    EXPECT_EQ(path, QStringLiteral("Versions[last()]"));
    // Namespaces go in as URIs and come out as their registered prefixes, which is why the
    // namespace of the field has to be registered.
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_NS_IPTCCore, "CiAdrCity", &path);
    EXPECT_EQ(path, QStringLiteral("CreatorContactInfo/Iptc4xmpCore:CiAdrCity"));
    // A field name that already carries the right prefix is taken as it is; the prefix is not put
    // in front a second time.
    SXMPUtils::ComposeStructFieldPath(kTestNS, "Versions[1]", kTestNS, "lmtest:Name", &path);
    EXPECT_EQ(path, QStringLiteral("Versions[1]/lmtest:Name"));
    SXMPUtils::ComposeQualifierPath(kXMP_NS_DC, "title[1]", kXMP_NS_XML, "lang", &path);
    EXPECT_EQ(path, QStringLiteral("title[1]/?xml:lang"));
    // Three refusals: a namespace without a registered prefix, a name whose prefix belongs to
    // another namespace, and a name containing a slash, which would act as a further path step.
    EXPECT_THROW(SXMPUtils::ComposeStructFieldPath(kTestNS, "S", "http://ns.lumora-pro.org/Unknown/", "f", &path),
                 XMP_Error);
    EXPECT_THROW(SXMPUtils::ComposeStructFieldPath(kTestNS, "S", kTestNS, "dc:f", &path), XMP_Error);
    EXPECT_THROW(SXMPUtils::ComposeStructFieldPath(kTestNS, "S", kTestNS, "a/b", &path), XMP_Error);

    SXMPMeta meta;
    // Setting a field creates the struct around it when it does not exist yet.
    meta.SetStructField(kTestNS, "Box", kTestNS, "Width", "3");
    meta.SetStructField(kTestNS, "Box", kXMP_NS_DC, "format", "cm"); // field of another schema
    XMP_OptionBits options = 0;
    ASSERT_TRUE(meta.GetProperty(kTestNS, "Box", nullptr, &options));
    EXPECT_TRUE(XMP_PropIsStruct(options));
    EXPECT_TRUE(meta.DoesStructFieldExist(kTestNS, "Box", kXMP_NS_DC, "format"));
    meta.DeleteStructField(kTestNS, "Box", kTestNS, "Width");
    EXPECT_FALSE(meta.DoesStructFieldExist(kTestNS, "Box", kTestNS, "Width"));
    // Reading a field of a struct that does not exist returns false and does not throw.
    EXPECT_FALSE(meta.GetStructField(kTestNS, "Missing", kTestNS, "Width", static_cast<XQString *>(nullptr)));

    meta.SetProperty(kTestNS, "Note", "n");
    meta.SetQualifier(kTestNS, "Note", kTestNS, "Source", "camera");
    XQString value;
    ASSERT_TRUE(meta.GetQualifier(kTestNS, "Note", kTestNS, "Source", &value));
    EXPECT_EQ(value, QStringLiteral("camera"));
    // The qualifier hangs on the property and leaves its value untouched.
    EXPECT_EQ(get(meta, kTestNS, "Note"), QStringLiteral("n"));
    // Setting a qualifier does not create the property it belongs to, so that property has to
    // exist first.
    EXPECT_THROW(meta.SetQualifier(kTestNS, "Absent", kTestNS, "Source", "x"), XMP_Error);
    meta.DeleteQualifier(kTestNS, "Note", kTestNS, "Source");
    EXPECT_FALSE(meta.DoesQualifierExist(kTestNS, "Note", kTestNS, "Source"));
}

TEST_F(XMPToolkit, IterationOverSchemaAndChildren)
{
    SXMPMeta meta;
    fillEveryKind(meta);
    // The immediate children of one schema, by leaf name (as the metadata import walks them).
    QStringList names;
    {
        SXMPIterator it(meta, kTestNS, kXMP_IterJustChildren | kXMP_IterJustLeafName);
        XQString path;
        while (it.Next(nullptr, &path))
            names << path;
    }
    // The names are compared in the order fillEveryKind set them, unsorted. That holds because
    // this packet was built in memory and never parsed.
    EXPECT_EQ(names, QStringList({"lmtest:Label", "lmtest:Versions", "lmtest:Count", "lmtest:Flag",
                                  "lmtest:Ratio", "lmtest:Big"}));
    // The children of one property.
    QStringList fields;
    {
        // Naming a property as well as a schema starts the walk at that property, and only its own
        // fields are returned.
        SXMPIterator it(meta, kXMP_NS_IPTCCore, "CreatorContactInfo", kXMP_IterJustChildren | kXMP_IterJustLeafName);
        XQString path, value;
        while (it.Next(nullptr, &path, &value))
            fields << path + QLatin1Char('=') + value;
    }
    EXPECT_EQ(fields, QStringList({"Iptc4xmpCore:CiAdrCity=Zürich", "Iptc4xmpCore:CiEmailWork=a@b.example"}));
    // A full walk reports schema nodes and can skip a subtree.
    SXMPIterator it(meta, kTestNS);
    XQString path;
    XMP_OptionBits options = 0;
    // Without kXMP_IterJustChildren the first node reported is the schema itself. It is taken off
    // here so that the loop below sees only properties.
    ASSERT_TRUE(it.Next(nullptr, &path, nullptr, &options));
    EXPECT_TRUE(XMP_NodeIsSchema(options));
    QStringList walked;
    while (it.Next(nullptr, &path, nullptr, &options)) {
        walked << path;
        // The skip applies to the node just returned, so it has to come before the next call of
        // Next. Versions itself is still in the list, but nothing below it is.
        if (path == QStringLiteral("lmtest:Versions"))
            it.Skip(kXMP_IterSkipSubtree);
    }
    // Count was set after Versions. Finding it shows that the skip left out one subtree and did
    // not end the walk.
    EXPECT_TRUE(walked.contains(QStringLiteral("lmtest:Count")));
    EXPECT_FALSE(walked.contains(QStringLiteral("lmtest:Versions[1]")));
    // An iterator keeps the packet it walks alive.
    std::unique_ptr<SXMPIterator> kept;
    {
        // This SXMPMeta is destroyed at the end of the block, before the iterator takes its first
        // step.
        SXMPMeta transient;
        transient.SetProperty(kTestNS, "Only", "one");
        kept = std::make_unique<SXMPIterator>(transient, kTestNS, kXMP_IterJustChildren);
    }
    XQString value;
    ASSERT_TRUE(kept->Next(nullptr, nullptr, &value));
    EXPECT_EQ(value, QStringLiteral("one"));
}

TEST_F(XMPToolkit, MalformedPacketsThrowAndChangeNothing)
{
    const QByteArray good(kSimplePacket);
    struct Case
    {
        const char *label;
        // Held as QByteArray so that the binary case can contain NUL bytes. Its length is given as
        // 18 because the text would otherwise end at the first NUL.
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"truncated before the end tag", good.left(good.size() - 5)},
        {"garbage text", "this is not an XMP packet"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
        {"XML of another kind", "<html><body>hi</body></html>"},
        {"unbalanced XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><a></b></x:xmpmeta>"},
        {"bad RDF", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Bag/></rdf:RDF></x:xmpmeta>"},
        {"blank", "   \n  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SXMPMeta meta;
        // Put in before the parse so that there is something to lose: a failed parse must leave
        // the old content alone.
        meta.SetProperty(kTestNS, "Kept", "yes");
        try {
            meta.ParseFromBuffer(c.bytes.constData(), XMP_StringLen(c.bytes.size()));
            ADD_FAILURE() << "no exception";
        } catch (const XMP_Error &e) {
            // The bad inputs fail at different stages, so one of three errors is accepted instead
            // of fixing the exact one for each case.
            EXPECT_TRUE(e.GetID() == kXMPErr_BadXML || e.GetID() == kXMPErr_BadRDF || e.GetID() == kXMPErr_BadXMP)
                << e.GetID();
            const std::string message = e.GetErrMsg();
            EXPECT_NE(message.find("ParseFromBuffer"), std::string::npos) << message;
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(allNodes(meta).size(), 2); // schema node and "Kept"
        EXPECT_EQ(get(meta, kTestNS, "Kept"), QStringLiteral("yes"));
        // The next parse starts clean.
        meta.ParseFromBuffer(good.constData(), XMP_StringLen(good.size()));
        EXPECT_EQ(get(meta, kXMP_NS_DC, "format"), QStringLiteral("image/x-raw"));
        // A successful parse replaces the whole packet and does not merge into it, so the earlier
        // property is gone.
        EXPECT_FALSE(meta.DoesPropertyExist(kTestNS, "Kept"));
    }
    std::string message;
    // The input "<x:xmpmeta" is ten characters long, which is where the "10 bytes" in the message
    // comes from.
    EXPECT_EQ(parseErrorOf(QByteArray("<x:xmpmeta"), &message), kXMPErr_BadXML);
    // The toolkit's number, its name and its own text, and the call that failed.
    EXPECT_EQ(message, "XMP error 201 (bad XML): XML parsing failure in ParseFromBuffer(\"10 bytes\")");
}

namespace {

// A packet whose description holds `body`.
QByteArray packetAround(const QByteArray &body)
{
    // Binds the lmtest prefix to kTestNS, so a body can use it without declaring it. The body is
    // inserted as it is, unchecked, which lets callers pass broken XML on purpose.
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:lmtest='"
           + QByteArray(kTestNS) + "'>" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Properties nested `levels` deep inside the description (three levels of their own around them).
QByteArray nestedProperties(int levels, const QByteArray &open = "<lmtest:a rdf:parseType='Resource'>",
                            const QByteArray &between = QByteArray())
{
    QByteArray body;
    // `between` follows each start tag directly and so lies inside the element just opened. Since
    // the end tags below are fixed, `open` has to start an lmtest:a element.
    for (int i = 0; i < levels; ++i)
        body += open + between;
    body += "<lmtest:leaf>x</lmtest:leaf>";
    for (int i = 0; i < levels; ++i)
        body += "</lmtest:a>";
    return packetAround(body);
}

} // namespace

TEST_F(XMPToolkit, DeepOrHugePacketsAreRefusedBeforeTheToolkitParsesThem)
{
    // The description sits at level 3 and the leaf below the nested properties, so this many
    // properties reach exactly the deepest level read.
    const int deepest = xmppacket::kMaxDepth - 4;
    // The count is x:xmpmeta, rdf:RDF and rdf:Description, then the nested properties, then the
    // leaf: 3 + (kMaxDepth - 4) + 1 = kMaxDepth. The search for "|x|" finds the leaf because
    // allNodes puts each value between bars.
    EXPECT_TRUE(allNodes(parsed(nestedProperties(deepest))).join(u'\n').contains(QStringLiteral("|x|")))
        << "a deep packet within the limit is read";

    // Two end tags for each real start tag. A depth count that took them for markup would go up
    // one and down two at each level and never reach the limit.
    const QByteArray fakeEnds = "</lmtest:a></lmtest:a>";
    const struct
    {
        const char *label;
        QByteArray bytes;
    } cases[] = {
        {"one level too deep", nestedProperties(deepest + 1)},
        {"plain elements", nestedProperties(deepest + 1, "<lmtest:a>")},
        // About 1 MB: exempi's parser overflows the stack on this one.
        {"40,000 levels", nestedProperties(40000)},
        {"too deep, then malformed", nestedProperties(deepest + 1).replace("</rdf:Description>", "</oops>")},
        {"end tags in comments", nestedProperties(deepest + 1, "<lmtest:a>", "<!--" + fakeEnds + "-->")},
        {"end tags in CDATA", nestedProperties(deepest + 1, "<lmtest:a>", "<![CDATA[" + fakeEnds + "]]>")},
        {"end tags in instructions", nestedProperties(deepest + 1, "<lmtest:a>", "<?pi " + fakeEnds + "?>")},
        {"an empty-tag end in an attribute", nestedProperties(deepest + 1, "<lmtest:a lmtest:q='/>'>")},
        {"UTF-16", [&] {
             // utf16() gives 16-bit units, hence twice the size in bytes. The QByteArray copies
             // them, so it stays valid after the local string is gone.
             const QString text = QString::fromUtf8(nestedProperties(deepest + 1));
             return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
         }()},
        {"document type", "<!DOCTYPE x [<!ENTITY e '<lmtest:a>'>]>" + packetAround("<lmtest:b>&e;</lmtest:b>")},
        {"over 16 MiB", packetAround("<lmtest:big>" + QByteArray(int(xmppacket::kMaxBytes), 'x')
                                     + "</lmtest:big>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::string message;
        // The message is printed with a mismatch, so an error from a later stage can be told from
        // the early refusal.
        EXPECT_EQ(parseErrorOf(c.bytes, &message), kXMPErr_BadXML) << message;
    }

    // Pieces that add up to too much are refused as soon as they do, and the next parse starts
    // clean.
    SXMPMeta meta;
    // Four quarters make exactly kMaxBytes, which is still accepted. The single "<" after them is
    // the first byte too many.
    const QByteArray piece(int(xmppacket::kMaxBytes / 4), ' ');
    for (int i = 0; i < 4; ++i)
        meta.ParseFromBuffer(piece.constData(), XMP_StringLen(piece.size()), kXMP_ParseMoreBuffers);
    // It throws although the flag announces more data, so an endless stream of pieces cannot pile
    // up until a final call.
    EXPECT_THROW(meta.ParseFromBuffer("<", 1, kXMP_ParseMoreBuffers), XMP_Error);
    const QByteArray good(kSimplePacket);
    // A call without the flag would have completed the pending pieces. That this packet is read
    // correctly shows they were dropped with the error.
    meta.ParseFromBuffer(good.constData(), XMP_StringLen(good.size()));
    EXPECT_EQ(get(meta, kXMP_NS_DC, "format"), QStringLiteral("image/x-raw"));
}

namespace {

// `count` attributes lmtest:pN='v' on the description.
QByteArray attributeProperties(int count)
{
    QByteArray attributes;
    // The number makes each name different, which is necessary because XML forbids the same
    // attribute twice on one element.
    for (int i = 0; i < count; ++i)
        attributes += " lmtest:p" + QByteArray::number(i) + "='v'";
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:lmtest='"
           + QByteArray(kTestNS) + "'" + attributes + "/></rdf:RDF></x:xmpmeta>";
}

// `count` element properties <lmtest:eN>v</lmtest:eN> of one node: the description's, or each
// of `structs` structs' own.
QByteArray elementProperties(int count, int structs = 0)
{
    // The fields are built once and reused for each struct. Equal names do not clash there, since
    // each struct is a node of its own.
    QByteArray fields;
    for (int i = 0; i < count; ++i)
        fields += "<lmtest:e" + QByteArray::number(i) + ">v</lmtest:e" + QByteArray::number(i) + ">";
    // With no structs the fields go straight into the description, which makes that one node hold
    // the full count.
    if (structs == 0)
        return packetAround(fields);
    QByteArray body;
    for (int s = 0; s < structs; ++s)
        body += "<lmtest:s" + QByteArray::number(s) + " rdf:parseType='Resource'>" + fields + "</lmtest:s"
                + QByteArray::number(s) + ">";
    return packetAround(body);
}

// `count` descriptions, each with one property in a schema of its own.
QByteArray schemasOfOneProperty(int count)
{
    QByteArray body;
    for (int i = 0; i < count; ++i) {
        // The number goes into both the prefix and the URI, so each description brings a new
        // schema holding one property, p.
        const QByteArray n = QByteArray::number(i);
        body += "<rdf:Description rdf:about='' xmlns:s" + n + "='http://ns.example/s" + n + "/' s" + n + ":p='v'/>";
    }
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" + body
           + "</rdf:RDF></x:xmpmeta>";
}

// `count` keywords in one bag.
QByteArray keywords(int count)
{
    // The items are array members without names of their own, in contrast to the packets built by
    // the functions above.
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += "<rdf:li>k" + QByteArray::number(i) + "</rdf:li>";
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag>"
           + items + "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
}

} // namespace

// The toolkit looks every property up among its node's others before it adds it, so a packet of
// many properties of one node took minutes (200,000 attributes: some two). Up to 10,000 properties
// of one node, or as many in all spread over nodes, are read; past that the packet is refused
// before the toolkit parses it, at once, whether the properties are attributes, elements, fields
// of structs or schemas of their own. Array items cost no look-up: 200,000 keywords are read.
TEST_F(XMPToolkit, PacketsCrowdedWithPropertiesAreRefusedBeforeTheToolkitParsesThem)
{
    struct Case {
        const char *label;
        QByteArray bytes;
        // True when the packet is within the limit and has to be read, false when it has to be
        // refused.
        bool read;
    };
    // The look-ups grow with the square of a node's properties. 99 structs cost in proportion to
    // 99 x 1,000 x 1,000 = 99 million, just below the 10,000 x 10,000 = 100 million of one full
    // node, whereas 20 x 4,000 x 4,000 = 320 million is well above it.
    const Case cases[] = {
        {"10,000 attributes of one node", attributeProperties(10000), true},
        {"10,001 attributes of one node", attributeProperties(10001), false},
        {"200,000 attributes of one node", attributeProperties(200000), false},
        {"10,001 elements of one node", elementProperties(10001), false},
        {"99 structs of 1,000 fields", elementProperties(1000, 99), true},
        {"20 structs of 4,000 fields", elementProperties(4000, 20), false},
        {"40,000 schemas of one property", schemasOfOneProperty(40000), false},
        {"200,000 keywords", keywords(200000), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The parse runs inside expectEnds because the time counts as much as the result: the
        // right error after minutes would miss the point of refusing early.
        lumoratest::expectEnds(20, [&] {
            std::string message;
            EXPECT_EQ(parseErrorOf(c.bytes, &message), c.read ? -1 : XMP_Int32(kXMPErr_BadXML)) << message;
            if (!c.read) {
                // Packets that are too deep or too large are refused with the same error number,
                // so only the text shows that the property count was the reason.
                EXPECT_NE(message.find("too many properties"), std::string::npos) << message;
            }
        });
    }
    // What is read is all there: the last attribute, the last struct's last field, the keywords.
    EXPECT_EQ(get(parsed(attributeProperties(10000)), kTestNS, "p9999"), QStringLiteral("v"));
    // Numbering starts at 0, so the last of 99 structs is s98 and the last of its 1,000 fields is
    // e999.
    const SXMPMeta structs = parsed(elementProperties(1000, 99));
    XQString field;
    EXPECT_TRUE(structs.GetStructField(kTestNS, "s98", kTestNS, "e999", &field));
    EXPECT_EQ(field, QStringLiteral("v"));
    EXPECT_EQ(parsed(keywords(200000)).CountArrayItems(kXMP_NS_DC, "subject"), 200000);
}

TEST_F(XMPToolkit, APacketWithoutXmpMetaIsReadOrRefusedNeverReadEmpty)
{
    // The property's value mentions xmpmeta on purpose. Deciding by a text search whether the
    // element is present would go wrong on this packet.
    const QByteArray description = "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                                   "dc:format='notes on xmpmeta'/>";
    const QByteArray bare = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" + description
                            + "</rdf:RDF>";
    // Whatever its text mentions, a packet whose root is rdf:RDF is read.
    const struct
    {
        const char *label;
        QByteArray bytes;
    } readable[] = {
        {"bare", bare},
        {"a comment naming xmpmeta", "<!-- no x:xmpmeta here -->" + bare},
        {"packet wrapper", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>" + bare + "<?xpacket end='w'?>"},
        {"UTF-16 with a declaration", [&] {
             // FF FE is the little-endian byte order mark, which matches what utf16() yields on a
             // little-endian machine. The declaration inside the text names the same encoding.
             const QString text = QStringLiteral("<?xml version='1.0' encoding='UTF-16'?>") + QString::fromUtf8(bare);
             return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
         }()},
    };
    for (const auto &c : readable) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(get(parsed(c.bytes), kXMP_NS_DC, "format"), QStringLiteral("notes on xmpmeta"));
    }

    // Properties that cannot be read are an error, not an empty packet that a write-back would
    // save over the sidecar.
    SXMPMeta strict;
    // With kXMP_RequireXMPMeta the caller insists on the x:xmpmeta element, so the same bytes that
    // are read above now throw.
    EXPECT_THROW(strict.ParseFromBuffer(bare.constData(), XMP_StringLen(bare.size()), kXMP_RequireXMPMeta), XMP_Error);
    EXPECT_EQ(parseErrorOf("<foo>" + bare + "</foo>"), kXMPErr_BadXMP);
    // An RDF without properties is an empty packet.
    EXPECT_TRUE(allNodes(parsed("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'/></rdf:RDF>"))
                    .isEmpty());
}

TEST_F(XMPToolkit, ParseFormsAndBuffers)
{
    // Pieces with kXMP_ParseMoreBuffers, then the end.
    const QByteArray good(kSimplePacket);
    SXMPMeta meta;
    // Cutting at 40 bytes splits tags and names at arbitrary places, and qMin shortens the last
    // piece. The last piece carries the flag too, so nothing has yet marked the end of the packet.
    for (int at = 0; at < good.size(); at += 40)
        meta.ParseFromBuffer(good.constData() + at, XMP_StringLen(qMin<qsizetype>(40, good.size() - at)),
                             kXMP_ParseMoreBuffers);
    // Until the end is announced the properties are not visible, although all the bytes have been
    // handed over.
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));
    // With pieces pending, an empty call without the flag means "that was all" and completes the
    // parse. Further down an empty buffer with nothing pending clears the packet instead.
    meta.ParseFromBuffer(nullptr, 0);
    EXPECT_EQ(get(meta, kXMP_NS_DC, "format"), QStringLiteral("image/x-raw"));

    // NUL-terminated, and the constructor form.
    SXMPMeta terminated(kSimplePacket, kXMP_UseNullTermination);
    // kXMP_UseNullTermination stands in for the length, so the constructor finds the end of the
    // text itself.
    EXPECT_EQ(get(terminated, kXMP_NS_DC, "format"), QStringLiteral("image/x-raw"));

    // A packet that starts at rdf:RDF (no x:xmpmeta) is read too, with an XML declaration.
    const QByteArray bare = "<?xml version='1.0' encoding='UTF-8'?>\n<rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                            "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='bare'/></rdf:RDF>";
    EXPECT_EQ(get(parsed(bare), kXMP_NS_DC, "format"), QStringLiteral("bare"));

    // An empty buffer empties the packet; an empty x:xmpmeta is a valid empty packet.
    meta.ParseFromBuffer("", 0);
    EXPECT_TRUE(allNodes(meta).isEmpty());
    EXPECT_TRUE(allNodes(parsed("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")).isEmpty());
}

TEST_F(XMPToolkit, CopiesShareClonesDoNot)
{
    SXMPMeta meta;
    // Copying copies a reference to the packet, not its content. A change through one of the three
    // objects is therefore a change to the others.
    SXMPMeta shared = meta;
    SXMPMeta assigned;
    assigned = meta;
    shared.SetProperty(kTestNS, "A", "1");
    EXPECT_TRUE(meta.DoesPropertyExist(kTestNS, "A"));
    EXPECT_TRUE(assigned.DoesPropertyExist(kTestNS, "A"));
    // A parse through one copy is seen through the others.
    assigned.ParseFromBuffer(kSimplePacket, kXMP_UseNullTermination);
    EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));

    // Clone makes a separate packet with the content of this moment, which is why it holds
    // dc:format from the parse above.
    SXMPMeta clone = meta.Clone();
    clone.SetProperty(kTestNS, "OnlyInClone", "x");
    EXPECT_FALSE(meta.DoesPropertyExist(kTestNS, "OnlyInClone"));
    EXPECT_TRUE(clone.DoesPropertyExist(kXMP_NS_DC, "format"));

    // Erase works on the shared packet, so meta is empty as well, while the clone keeps its
    // properties. Use Clone where a copy has to outlive such a change.
    shared.Erase();
    EXPECT_TRUE(allNodes(meta).isEmpty());
    EXPECT_FALSE(allNodes(clone).isEmpty());
}

TEST_F(XMPToolkit, TypedValuesAndConversions)
{
    XQString text;
    SXMPUtils::ConvertFromInt(7, "%d", &text);
    EXPECT_EQ(text, QStringLiteral("7"));
    // A null or empty format picks the default for the type: plain digits for integers and six
    // decimals for floating-point values.
    SXMPUtils::ConvertFromInt(-3, nullptr, &text);
    EXPECT_EQ(text, QStringLiteral("-3"));
    SXMPUtils::ConvertFromInt(5, "%03d", &text);
    EXPECT_EQ(text, QStringLiteral("005"));
    SXMPUtils::ConvertFromInt64(-(1LL << 50), "", &text);
    EXPECT_EQ(text, QStringLiteral("-1125899906842624"));
    SXMPUtils::ConvertFromFloat(0.25, nullptr, &text);
    EXPECT_EQ(text, QStringLiteral("0.250000"));
    SXMPUtils::ConvertFromBool(false, &text);
    EXPECT_EQ(text, QStringLiteral("False"));

    // The words are matched without regard to case, and a single letter or digit is enough. Other
    // text throws rather than counting as false.
    EXPECT_TRUE(SXMPUtils::ConvertToBool("TRUE"));
    EXPECT_TRUE(SXMPUtils::ConvertToBool("t"));
    EXPECT_FALSE(SXMPUtils::ConvertToBool("0"));
    EXPECT_EQ(SXMPUtils::ConvertToInt(" 42 "), 42);
    // The smallest and largest values have to convert; "2147483648", one above the 32-bit maximum,
    // is among the refused texts below.
    EXPECT_EQ(SXMPUtils::ConvertToInt("-2147483648"), std::numeric_limits<XMP_Int32>::min());
    EXPECT_EQ(SXMPUtils::ConvertToInt("0x1F"), 31);
    EXPECT_EQ(SXMPUtils::ConvertToInt64("9223372036854775807"), std::numeric_limits<XMP_Int64>::max());
    EXPECT_EQ(SXMPUtils::ConvertToFloat("-2.5e1"), -25.0);
    EXPECT_EQ(SXMPUtils::ConvertToFloat("+1.5"), 1.5);
    // The whole text has to be one integer in range. Trailing letters, a fraction, a doubled sign,
    // a hex prefix without digits and empty text are errors, not 0 or a partly read number.
    for (const char *bad : {"12abc", "", "2147483648", "1.5", "--1", "0x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SXMPUtils::ConvertToInt(bad), XMP_Error);
    }
    EXPECT_THROW(SXMPUtils::ConvertToBool("yes please"), XMP_Error);
    // The decimal separator is a point; a comma is refused and not read as 1.
    EXPECT_THROW(SXMPUtils::ConvertToFloat("1,5"), XMP_Error);

    SXMPMeta meta;
    meta.SetProperty(kTestNS, "Text", "12abc");
    // 99 is a marker. It has to survive both the throwing call and the one that finds nothing, so
    // callers can put a default in the variable beforehand.
    XMP_Int32 number = 99;
    EXPECT_THROW(meta.GetProperty_Int(kTestNS, "Text", &number), XMP_Error);
    EXPECT_FALSE(meta.GetProperty_Int(kTestNS, "Absent", &number));
    EXPECT_EQ(number, 99);
    meta.AppendArrayItem(kTestNS, "Array", kXMP_PropArrayIsOrdered, "1");
    EXPECT_THROW(meta.GetProperty_Int(kTestNS, "Array", &number), XMP_Error);
}

TEST_F(XMPToolkit, ToolkitStartIsCounted)
{
    EXPECT_TRUE(SXMPMeta::IsInitialized());
    // A second start on top of the one made by the fixture. It has to come before Terminate, which
    // would otherwise take away the start that the rest of the run depends on.
    ASSERT_TRUE(SXMPMeta::Initialize());
    SXMPMeta::Terminate();
    EXPECT_TRUE(SXMPMeta::IsInitialized()); // the test run's own start still holds
    SXMPMeta meta;
    meta.SetProperty(kTestNS, "AfterNestedTerminate", "ok");
    EXPECT_TRUE(meta.DoesPropertyExist(kTestNS, "AfterNestedTerminate"));
}

TEST_F(XMPToolkit, ReadsRealSidecars)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QDir dir(lumoratest::testImagesDir() + QStringLiteral("/xmp"));
    const QStringList files = dir.entryList({QStringLiteral("*.xmp")}, QDir::Files, QDir::Name);
    // Without this check a folder with no .xmp file would let the loop pass without testing
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (name == QStringLiteral("XMP2.xmp")) {
            // f-spot's rdf:nodeID references are outside the XMP subset of RDF: refused with
            // the toolkit's error, not read in part.
            EXPECT_EQ(parseErrorOf(bytes), kXMPErr_BadXMP);
            continue;
        }
        const SXMPMeta meta = parsed(bytes);
        const QStringList nodes = allNodes(meta);
        // One property already gives two nodes, its schema and itself, so more than one node means
        // that something was really read.
        EXPECT_GT(nodes.size(), 1);
        // What we read survives our own serialisation.
        EXPECT_EQ(allNodes(parsed(serialised(meta))), nodes);
    }

    // If a file cannot be opened, the expectation fails and the empty data parses to an empty
    // packet, so the look-ups that follow fail too instead of crashing.
    auto load = [&](const char *name) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return parsed(file.readAll());
    };
    const SXMPMeta xmp = load("XMP.xmp");
    EXPECT_EQ(get(xmp, kXMP_NS_EXIF, "PixelXDimension"), QStringLiteral("1136"));
    const SXMPMeta xmp3 = load("XMP3.xmp");
    EXPECT_EQ(items(xmp3, kXMP_NS_DC, "creator"), QStringList({"bad_list_type_A", "bad_list_type_B"}));
    const SXMPMeta xmp6 = load("XMP6.xmp"); // "xmp:xmpmeta" instead of "x:xmpmeta"
    EXPECT_EQ(get(xmp6, kXMP_NS_XMP, "Rating"), QStringLiteral("2"));
    XQString lang, title;
    ASSERT_TRUE(xmp6.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", &lang, &title));
    EXPECT_EQ(title, QStringLiteral("a title"));
    const char iptcExt[] = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
    const SXMPMeta xmp7 = load("XMP7.xmp");
    // The count is asserted before LocationShown[2] is used, so a wrongly read array is reported
    // as such and not as a missing city.
    ASSERT_EQ(xmp7.CountArrayItems(iptcExt, "LocationShown"), 3);
    XQString city;
    ASSERT_TRUE(xmp7.GetStructField(iptcExt, "LocationShown[2]", iptcExt, "City", &city));
    EXPECT_EQ(city, QStringLiteral("Paris"));
    const SXMPMeta plus = load("PLUS.xmp");
    ASSERT_TRUE(plus.GetLocalizedText(kXMP_NS_DC, "rights", "", "x-default", &lang, &title));
    EXPECT_EQ(title, QStringLiteral("Copyright © 2016 Phil Harvey"));
}
