/*
 * Checks the copying of a QObject's stored properties into an XMP packet and back by
 * CXMPPropertyScribe, and the typed reads and writes of XMPHelper under a single namespace. Small
 * QObject classes supply the properties, fill() gives one of them known values, and the tests
 * export it, inspect the packet with toolkit calls or text(), then import into a second object
 * whose preset values reveal what was overwritten. The scribe reports trouble as a false result
 * plus log lines, which LogCapture collects, while the helper lets toolkit exceptions through. The
 * toolkit has to be up before any packet is made, which the XMPScribe fixture sees to.
 */
#include "XMPHelper.h"
#include "XMPPropertyScribe.h"

#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QRect>

using xmptest::LogCapture;

// Settings of the kind the slideshow stores: an enumeration, lists of several, one and no
// entries, text, numbers and a flag.
class XmpShowSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(Transition transition MEMBER m_transition)
    Q_PROPERTY(QStringList music MEMBER m_music)
    Q_PROPERTY(QStringList folders MEMBER m_folders)
    Q_PROPERTY(QStringList captions MEMBER m_captions)
    Q_PROPERTY(int seconds MEMBER m_seconds)
    Q_PROPERTY(double speed MEMBER m_speed)
    Q_PROPERTY(bool loop MEMBER m_loop)
    Q_PROPERTY(QString scratch MEMBER m_scratch STORED false)

public:
    // Q_ENUM makes the key names available at run time, so Slide travels as the text "Slide" and
    // not as 2. The valid values are 0 to 2, which is why a test can use 7 as a number outside the
    // enumeration.
    enum Transition { Cut, Fade, Slide };
    Q_ENUM(Transition)

    QString m_title;
    Transition m_transition = Cut;
    QStringList m_music;
    QStringList m_folders;
    QStringList m_captions;
    int m_seconds = 0;
    double m_speed = 1;
    bool m_loop = false;
    // Declared STORED false, so the scribe has to pass it over. fill() changes it to "changed",
    // and a target object that still says "unchanged" after an import proves that it did not
    // travel.
    QString m_scratch = QStringLiteral("unchanged");
};

// Adds a property with a getter and no setter: export can read it, import cannot set it. Being
// declared in the derived class, it comes after the inherited properties in the meta-object, and
// so last in the expected log.
class XmpShowWithVersion : public XmpShowSettings
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version)

public:
    QString version() const { return QStringLiteral("2.1"); }
};

// Holds a valid value of a type the scribe does not handle and a QVariant with no value at all.
// The ordinary int is declared last on purpose: it reaches the packet only if the scribe carries
// on after both failures.
class XmpOddSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRect area MEMBER m_area)
    Q_PROPERTY(QVariant nothing MEMBER m_nothing)
    Q_PROPERTY(int plain MEMBER m_plain)

public:
    QRect m_area{0, 0, 2, 2};
    QVariant m_nothing;
    int m_plain = 3;
};

namespace {

// Must equal the URI the scribe builds from the schema name "SlideshowSettings". The tests use it
// to look into packets without going through the scribe.
const char kShowNS[] = "http://ns.lumora-pro.org/SlideshowSettings/1.0/";

// Gives the stored properties values that differ from their defaults, except m_captions, which
// stays empty to stand for the list without entries. With three music entries and one folder, the
// three list forms are covered; the accents and symbols in the texts would expose a wrong
// encoding.
void fill(XmpShowSettings &s)
{
    s.setObjectName(QStringLiteral("show"));
    s.m_title = QStringLiteral("Été à Montréal – ☀");
    s.m_transition = XmpShowSettings::Slide;
    s.m_music = {QStringLiteral("a.mp3"), QStringLiteral("b é.mp3"), QStringLiteral("c.mp3")};
    s.m_folders = {QStringLiteral("/photos/2024")};
    s.m_seconds = 12;
    s.m_speed = 0.75;
    s.m_loop = true;
    s.m_scratch = QStringLiteral("changed");
}

// Reads a value that must be a simple property; an array or struct fails the second check. EXPECT
// is used because ASSERT cannot return from a function with a result, so after a failure the
// caller still gets a string to compare.
QString text(const SXMPMeta &meta, const char *name)
{
    XQString value;
    XMP_OptionBits options = 0;
    EXPECT_TRUE(meta.GetProperty(kShowNS, name, &value, &options)) << name;
    EXPECT_TRUE(XMP_PropIsSimple(options)) << name;
    return value;
}

class XMPScribe : public ::testing::Test
{
protected:
    void SetUp() override { xmptest::ensureToolkit(); }
};

} // namespace

TEST_F(XMPScribe, WritesOnePropertyPerStoredProperty)
{
    CXMPPropertyScribe scribe(QStringLiteral("SlideshowSettings"), QStringLiteral("Slideshow"));
    // The URI is the schema name set between a fixed host and the version "1.0".
    EXPECT_EQ(scribe.namespaceURI(), QString::fromLatin1(kShowNS));
    XQString prefix;
    // The constructor has already registered the namespace, so the lookup succeeds before anything
    // is exported. The toolkit returns the prefix with its colon.
    ASSERT_TRUE(SXMPMeta::GetNamespacePrefix(kShowNS, &prefix));
    EXPECT_EQ(prefix, QStringLiteral("Slideshow:"));

    XmpShowSettings settings;
    fill(settings);
    SXMPMeta meta;
    ASSERT_TRUE(scribe.exportXMP(&settings, meta));
    EXPECT_EQ(text(meta, "objectName"), QStringLiteral("show"));
    EXPECT_EQ(text(meta, "title"), settings.m_title);
    EXPECT_EQ(text(meta, "transition"), QStringLiteral("Slide"));
    EXPECT_EQ(text(meta, "folders"), QStringLiteral("/photos/2024")); // one entry: a simple property
    EXPECT_EQ(text(meta, "seconds"), QStringLiteral("12"));
    EXPECT_EQ(text(meta, "speed"), QStringLiteral("0.75"));
    EXPECT_EQ(text(meta, "loop"), QStringLiteral("true"));
    XMP_OptionBits options = 0;
    // The null pointer says that no value is wanted, only the options that tell which form the
    // property has.
    ASSERT_TRUE(meta.GetProperty(kShowNS, "music", static_cast<XQString *>(nullptr), &options));
    // The mask keeps just the array bits, and equality demands exactly an ordered array. An
    // unordered one would lack the ordered bit, and an alternative array would carry a further
    // one.
    EXPECT_EQ(options & kXMP_PropArrayFormMask, XMP_OptionBits(kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered));
    EXPECT_EQ(meta.CountArrayItems(kShowNS, "music"), 3);
    EXPECT_FALSE(meta.DoesPropertyExist(kShowNS, "captions")); // empty list: nothing
    EXPECT_FALSE(meta.DoesPropertyExist(kShowNS, "scratch"));  // not stored

    XQString packet;
    meta.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
    EXPECT_TRUE(packet.contains(QStringLiteral("xmlns:Slideshow=\"http://ns.lumora-pro.org/SlideshowSettings/1.0/\"")));
    EXPECT_TRUE(packet.contains(QStringLiteral("<rdf:Seq>")));
}

TEST_F(XMPScribe, RoundTripsThroughAPacketText)
{
    CXMPPropertyScribe scribe(QStringLiteral("SlideshowSettings"), QStringLiteral("Slideshow"));
    XmpShowSettings settings;
    fill(settings);
    SXMPMeta out;
    ASSERT_TRUE(scribe.exportXMP(&settings, out));
    XQString packet;
    out.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);

    SXMPMeta in;
    // The parser takes UTF-8 and a length in bytes, not characters: "é" counts as two. The named
    // array also keeps the bytes alive during the call.
    const QByteArray utf8 = packet.toUtf8();
    in.ParseFromBuffer(utf8.constData(), XMP_StringLen(utf8.size()));
    XmpShowSettings back;
    // Stale entries are planted in both lists. folders must be replaced by the packet's single
    // entry, and captions must end up empty, because a list that is absent from the packet reads
    // as an empty list and not as an error.
    back.m_folders = {QStringLiteral("old")};
    back.m_captions = {QStringLiteral("stale")};
    LogCapture log;
    ASSERT_TRUE(scribe.importXMP(&back, in)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(back.objectName(), QStringLiteral("show"));
    EXPECT_EQ(back.m_title, settings.m_title);
    EXPECT_EQ(back.m_transition, XmpShowSettings::Slide);
    EXPECT_EQ(back.m_music, settings.m_music);
    EXPECT_EQ(back.m_folders, settings.m_folders);
    EXPECT_TRUE(back.m_captions.isEmpty());
    EXPECT_EQ(back.m_seconds, 12);
    // Exact comparison is fine here, as 0.75 has an exact binary form and "0.75" converts back to
    // the same double.
    EXPECT_EQ(back.m_speed, 0.75);
    EXPECT_TRUE(back.m_loop);
    EXPECT_EQ(back.m_scratch, QStringLiteral("unchanged"));
}

TEST_F(XMPScribe, ListsFollowThePacketAndReplaceEarlierValues)
{
    CXMPPropertyScribe scribe(QStringLiteral("SlideshowSettings"), QStringLiteral("Slideshow"));
    XmpShowSettings settings;
    fill(settings);
    SXMPMeta meta;
    ASSERT_TRUE(scribe.exportXMP(&settings, meta));
    // Exporting again into the same packet does not repeat list entries, and a list that
    // shrank to one entry replaces the array.
    settings.m_music = {QStringLiteral("only.mp3")};
    // The opposite change from music: folders was a simple property with one entry and must now
    // become an array of two.
    settings.m_folders = {QStringLiteral("x"), QStringLiteral("y")};
    ASSERT_TRUE(scribe.exportXMP(&settings, meta));
    // The second export of the same values is the one that would show appending: folders would
    // then count 4 entries instead of 2.
    ASSERT_TRUE(scribe.exportXMP(&settings, meta));
    EXPECT_EQ(text(meta, "music"), QStringLiteral("only.mp3"));
    EXPECT_EQ(meta.CountArrayItems(kShowNS, "folders"), 2);
    // An emptied list has to remove what an earlier export left behind. Merely writing nothing
    // would leave x and y in the packet.
    settings.m_folders.clear();
    ASSERT_TRUE(scribe.exportXMP(&settings, meta));
    EXPECT_FALSE(meta.DoesPropertyExist(kShowNS, "folders"));

    // Whatever length the object's lists have now, the packet's form decides how they read.
    XmpShowSettings back;
    back.m_music = {QStringLiteral("one"), QStringLiteral("two")};  // several, packet has one
    back.m_folders = {QStringLiteral("stale")};                     // one, packet has none
    XmpShowSettings three;
    fill(three);
    SXMPMeta threeMeta;
    ASSERT_TRUE(scribe.exportXMP(&three, threeMeta));
    XmpShowSettings single;
    // The object holds one entry while the packet holds an array of three, so a reader that judged
    // by the object's present length would look for a simple property and fail.
    single.m_music = {QStringLiteral("one")}; // one, packet has three
    ASSERT_TRUE(scribe.importXMP(&single, threeMeta));
    EXPECT_EQ(single.m_music, three.m_music);
    LogCapture log;
    ASSERT_TRUE(scribe.importXMP(&back, meta)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(back.m_music, QStringList({"only.mp3"}));
    // The packet lost folders in the last export, so the import clears "stale" and still succeeds.
    EXPECT_TRUE(back.m_folders.isEmpty());
}

TEST_F(XMPScribe, MissingAndReadOnlyPropertiesFail)
{
    CXMPPropertyScribe scribe(QStringLiteral("SlideshowSettings"), QStringLiteral("Slideshow"));
    {
        // A packet without objectName and title: both reported, the rest still read.
        SXMPMeta meta;
        // Values are set straight through the toolkit to get a packet that no export would
        // produce. The three lists are missing as well, yet they are not reported, since absence
        // means empty for them.
        meta.SetProperty(kShowNS, "seconds", "5");
        meta.SetProperty(kShowNS, "transition", "Fade");
        meta.SetProperty(kShowNS, "speed", "2");
        meta.SetProperty(kShowNS, "loop", "false");
        XmpShowSettings settings;
        settings.m_title = QStringLiteral("kept");
        LogCapture log;
        EXPECT_FALSE(scribe.importXMP(&settings, meta));
        // The order is part of the check: objectName belongs to QObject itself and so precedes the
        // properties of the derived class.
        EXPECT_EQ(log.lines(), QStringList({"XMPPropertyScribe importXMP Error:  Error getting property 'objectName'",
                                            "XMPPropertyScribe importXMP Error:  Error getting property 'title'"}));
        // A property that could not be read leaves the object's earlier value in place.
        EXPECT_EQ(settings.m_title, QStringLiteral("kept"));
        EXPECT_EQ(settings.m_seconds, 5);
        EXPECT_EQ(settings.m_transition, XmpShowSettings::Fade);
        EXPECT_EQ(settings.m_speed, 2.0);
    }
    {
        // A read-only stored property is written, and reading it back fails.
        XmpShowWithVersion settings;
        fill(settings);
        SXMPMeta meta;
        ASSERT_TRUE(scribe.exportXMP(&settings, meta));
        EXPECT_EQ(text(meta, "version"), QStringLiteral("2.1"));
        meta.SetProperty(kShowNS, "transition", "Wipe"); // no such key: refused, the default kept
        // "soon" does not convert to an int, so setting the property must fail and not store 0.
        meta.SetProperty(kShowNS, "seconds", "soon");
        XmpShowWithVersion back;
        back.m_transition = XmpShowSettings::Slide;
        LogCapture log;
        EXPECT_FALSE(scribe.importXMP(&back, meta));
        // The failures follow declaration order, base class first, and none of them stops the
        // loop: version is still tried after transition and seconds were refused.
        EXPECT_EQ(log.lines(), QStringList({"XMPPropertyScribe importXMP Error:  Could not set property 'transition'",
                                            "XMPPropertyScribe importXMP Error:  Could not set property 'seconds'",
                                            "XMPPropertyScribe importXMP Error:  Could not set property 'version'"}));
        EXPECT_EQ(back.m_transition, XmpShowSettings::Slide);
        // A number that is none of the enum's values is refused alike.
        meta.SetProperty(kShowNS, "transition", "7");
        // seconds and version fail in this import too, so the false result says little about "7".
        // The Slide that stays in place is what shows the number was refused.
        EXPECT_FALSE(scribe.importXMP(&back, meta));
        EXPECT_EQ(back.m_transition, XmpShowSettings::Slide);
        EXPECT_EQ(back.m_title, settings.m_title);
    }
    SXMPMeta meta;
    // A null object is answered with false in both directions.
    EXPECT_FALSE(scribe.exportXMP(nullptr, meta));
    EXPECT_FALSE(scribe.importXMP(nullptr, meta));
}

TEST_F(XMPScribe, UnsupportedValuesAndToolkitErrors)
{
    CXMPPropertyScribe scribe(QStringLiteral("OddSettings"), QString()); // prefix = schema name
    XQString prefix;
    ASSERT_TRUE(SXMPMeta::GetNamespacePrefix("http://ns.lumora-pro.org/OddSettings/1.0/", &prefix));
    EXPECT_EQ(prefix, QStringLiteral("OddSettings:"));
    XmpOddSettings odd;
    SXMPMeta meta;
    {
        LogCapture log;
        EXPECT_FALSE(scribe.exportXMP(&odd, meta));
        // Both problems are logged in one run, so the first does not end the export. The overall
        // result is false although plain was written.
        EXPECT_EQ(log.lines(), QStringList({"XMPPropertyScribe Error:  Type not supported: QRect for property 'area'",
                                            "XMPPropertyScribe exportXMP Error:  Property 'nothing' is not valid."}));
        EXPECT_TRUE(meta.DoesPropertyExist("http://ns.lumora-pro.org/OddSettings/1.0/", "plain"));
    }
    {
        LogCapture log;
        // The packet holds neither area nor nothing, yet the messages speak of type and validity
        // instead of a failed lookup: the object's own property decides here, as it does in
        // export.
        EXPECT_FALSE(scribe.importXMP(&odd, meta));
        EXPECT_EQ(log.lines(), QStringList({"XMPPropertyScribe Error:  Type not supported: QRect for property 'area'",
                                            "XMPPropertyScribe importXMP Error:  Property 'nothing' is not valid."}));
    }
    {
        // A schema name that is no XML name cannot be registered: every operation then fails
        // with the toolkit's error instead of throwing.
        LogCapture log;
        // The log capture has to exist before this constructor runs, because the failed
        // registration is reported from inside it.
        CXMPPropertyScribe broken(QStringLiteral("Bad Name"), QStringLiteral("1bad"));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("CXMPPropertyScribe::CXMPPropertyScribe:  XMP Error: ")));
        XmpShowSettings settings;
        fill(settings);
        EXPECT_FALSE(broken.exportXMP(&settings, meta));
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("CXMPPropertyScribe::exportXMP:  XMP Error: 101, ")))
            << log.lines().last().toStdString();
        // The capture goes on collecting, so the checks look at the last line, which belongs to
        // the latest call.
        EXPECT_FALSE(broken.importXMP(&settings, meta));
        EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("CXMPPropertyScribe::importXMP:  XMP Error: 101, ")))
            << log.lines().last().toStdString();
    }
    {
        // A list whose packet value is a struct cannot be read as a list.
        CXMPPropertyScribe show(QStringLiteral("SlideshowSettings"), QStringLiteral("Slideshow"));
        SXMPMeta structMeta;
        // Setting a field creates music as a struct, a form that is neither a simple property nor
        // an array.
        structMeta.SetStructField(kShowNS, "music", kShowNS, "field", "x");
        const QMetaObject &metaObject = XmpShowSettings::staticMetaObject;
        XmpShowSettings settings;
        settings.m_music = {QStringLiteral("a"), QStringLiteral("b")};
        LogCapture log;
        // Calls the list reader directly, so the log holds its single message and nothing about
        // the other properties missing from this packet.
        EXPECT_FALSE(show.importStringList(&settings, structMeta,
                                           metaObject.property(metaObject.indexOfProperty("music"))));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("XMPPropertyScribe importStringList Error:  XMP Error: 102, ")))
            << log.lines()[0].toStdString();
        // After the failed read the old entries are still there: the list is not cleared ahead of
        // time.
        EXPECT_EQ(settings.m_music, QStringList({"a", "b"}));
    }
}

TEST_F(XMPScribe, TakenPrefixStillWorks)
{
    // "lmtest" belongs to the test namespace already: the toolkit picks another prefix.
    CXMPPropertyScribe scribe(QStringLiteral("PrefixClash"), QStringLiteral("lmtest"));
    XQString prefix;
    ASSERT_TRUE(SXMPMeta::GetNamespacePrefix("http://ns.lumora-pro.org/PrefixClash/1.0/", &prefix));
    // Export and import still work because properties are found by namespace URI; the prefix is
    // only a label in the text.
    EXPECT_NE(prefix, QStringLiteral("lmtest:"));
    XmpShowSettings settings;
    fill(settings);
    SXMPMeta meta;
    ASSERT_TRUE(scribe.exportXMP(&settings, meta));
    XmpShowSettings back;
    ASSERT_TRUE(scribe.importXMP(&back, meta));
    EXPECT_EQ(back.m_title, settings.m_title);
}

TEST_F(XMPScribe, HelperTypedReads)
{
    const char *domain = "http://ns.lumora-pro.org/HelperTest/1.0/";
    // The toolkit refuses properties of an unregistered namespace, so this comes before the first
    // write.
    SXMPMeta::RegisterNamespace(domain, "lmhelp");
    XMPHelper helper;
    // setDomain() returns the helper itself, which allows chained calls.
    EXPECT_EQ(&helper.setDomain(domain), &helper);
    EXPECT_EQ(helper.domain(), domain);

    struct BoolCase
    {
        const char *text;
        // Expected is true wherever the letters "true" occur, whatever their case, hence "untrue"
        // counts as true. "1" and "yes" do not.
        bool expected;
    } bools[] = {{"TRUE", true}, {"untrue", true}, {"True", true}, {"yes", false}, {"1", false}, {"false", false}};
    for (const BoolCase &c : bools) {
        SCOPED_TRACE(c.text);
        helper.write(QStringLiteral("flag"), QString::fromLatin1(c.text));
        // Starts as the opposite of the expected result, so a read that stores nothing is caught.
        bool value = !c.expected;
        EXPECT_TRUE(helper.read(QStringLiteral("flag"), value));
        EXPECT_EQ(value, c.expected);
    }
    struct IntCase
    {
        const char *text;
        // Text that is not entirely a number within int range gives 0, and read() still answers
        // true because the property exists. "12abc" is not cut to 12, and 99999999999 exceeds
        // 2147483647.
        int expected;
    } ints[] = {{"42", 42}, {"-7", -7}, {"12abc", 0}, {"", 0}, {"99999999999", 0}};
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.text);
        helper.write(QStringLiteral("number"), QString::fromLatin1(c.text));
        // A start value that no case expects tells a stored 0 apart from an untouched variable.
        int value = 1234;
        EXPECT_TRUE(helper.read(QStringLiteral("number"), value));
        EXPECT_EQ(value, c.expected);
    }

    // The largest 64-bit unsigned value, 2^64 - 1, would not survive a detour through a signed
    // type.
    helper.write(QStringLiteral("id"), QVariant::fromValue<qulonglong>(18446744073709551615ULL));
    unsigned long long id = 0;
    EXPECT_TRUE(helper.read(QStringLiteral("id"), id));
    EXPECT_EQ(id, 18446744073709551615ULL);
    // A negative text must give 0 and not wrap round to the maximum that id still holds from the
    // read before.
    helper.write(QStringLiteral("id"), QStringLiteral("-1"));
    EXPECT_TRUE(helper.read(QStringLiteral("id"), id));
    EXPECT_EQ(id, 0u);

    helper.write(QStringLiteral("ratio"), 2.5);
    float ratio = 0;
    EXPECT_TRUE(helper.read(QStringLiteral("ratio"), ratio));
    EXPECT_EQ(ratio, 2.5f);
    helper.write(QStringLiteral("ratio"), QStringLiteral("fast"));
    EXPECT_TRUE(helper.read(QStringLiteral("ratio"), ratio));
    EXPECT_EQ(ratio, 0.0f);

    helper.write(QStringLiteral("path"), QStringLiteral("/Fotos/Zürich"));
    helper.write(QStringLiteral("recurse"), true);
    QString path;
    EXPECT_TRUE(helper.read(QStringLiteral("path"), path));
    EXPECT_EQ(path, QStringLiteral("/Fotos/Zürich"));
    XQString raw;
    // Looks at the raw text: a bool is written as "true", which the bool read accepts, whereas "1"
    // would come back as false.
    ASSERT_TRUE(helper.GetProperty(domain, "recurse", &raw));
    EXPECT_EQ(raw, QStringLiteral("true"));

    // Absent properties answer false and leave the result alone.
    bool flag = true;
    int number = 5;
    QString textValue = QStringLiteral("keep");
    EXPECT_FALSE(helper.read(QStringLiteral("absent"), flag));
    EXPECT_FALSE(helper.read(QStringLiteral("absent"), number));
    EXPECT_FALSE(helper.read(QStringLiteral("absent"), textValue));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(textValue, QStringLiteral("keep"));

    // The helper is a packet: it serialises and parses like one.
    XQString packet;
    helper.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper);
    XMPHelper copy;
    // A domain has to be set before read() or write() is called on this second helper too.
    copy.setDomain(domain);
    const QByteArray utf8 = packet.toUtf8();
    copy.ParseFromBuffer(utf8.constData(), XMP_StringLen(utf8.size()));
    EXPECT_TRUE(copy.read(QStringLiteral("path"), path));
    EXPECT_EQ(path, QStringLiteral("/Fotos/Zürich"));
    // Toolkit errors reach the caller.
    EXPECT_THROW(helper.write(QStringLiteral("not a name"), 1), XMP_Error);
}

TEST_F(XMPScribe, HelperWithoutDomainIsABrokenInvariant)
{
    // The block runs in a child process that must die, and "m_domain" is searched for in its error
    // output, so the assertion text has to name that member.
    EXPECT_DEATH(
        {
            XMPHelper helper;
            helper.write(QStringLiteral("x"), 1);
        },
        "m_domain");
    EXPECT_DEATH(
        {
            XMPHelper helper;
            int value = 0;
            helper.read(QStringLiteral("x"), value);
        },
        "m_domain");
}

#include "test_XMPPropertyScribe.moc"
