// Layer options in the settings XMP and in catalog settings rows, and the option namespaces.

#include "BaseOptionList.h"
#include "CurveArrays.h"
#include "FactoryTables.h"
#include "NewSettingsItem.h"
#include "OptionList.h"
#include "OptionXmpTestSupport.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <vector>

using namespace optionxmptest;
using xmptest::LogCapture;

namespace {

// The group numbers only have to be non-zero and distinct: group 0 holds the built-in options, and
// an option is addressed by its id together with its group. Groups 5, 6 and 7 each stand for one
// way a group name can behave when it is written.
constexpr int kXmpPlugGroup = 5;     // named "TestPlug"
constexpr int kNamelessGroup = 6; // the plug-in manager knows no name for it
constexpr int kBadNameGroup = 7;  // named "Bad Name", which is no XML name
// Group names that are no XML names or that hold a ".", and one that holds what looks like an
// escape of the forms that carry the others.
constexpr int kFirstOddGroup = 8;
// The position in this array fixes the group number: entry i belongs to group 8 + i, so the six
// names take groups 8 to 13. A new name is best appended, and no other group may use the numbers
// that follow. The text is read back with QString::fromUtf8, so the literals must be UTF-8 in the
// built program.
const char *const kOddGroupNames[] = {"com.acme.denoise", "3D Look", "\u00dcbersicht", "a_x0041_b", "-", "_x0041_"};
constexpr int kOddGroups = int(std::size(kOddGroupNames));

// XMP array indexes start at 1, so this is the options structure of the first layer. It has no
// trailing slash: importXMP takes the path of the structure itself, while exportXMP takes a prefix
// for each name and gets the slash added by its callers.
constexpr char kLayerOptions[] = "mset:layers[1]/mlay:options";

// Handed to FactoryTables as a callback, so these options join the built-in ones in the option
// table. TestPlug has one option each with a double, integer, string, boolean, curve and date
// value, which takes a round trip through each conversion also for plug-in groups.
void registerXmpTestPlugins()
{
    const QString stage = QStringLiteral("PlugFilter");
    // A curve's text form puts the two dimensions before the cells, so this 2 by 2 array reads
    // "2,2,1,2,3,4".
    unsigned short cells[] = {1, 2, 3, 4};
    OptionList::madd(1, kXmpPlugGroup, "strength", "Strength", "Plug", "Strength", 0.5, 0.0, 0, 0x1000, stage);
    // The same name as a built-in option: only the group tells them apart.
    OptionList::madd(2, kXmpPlugGroup, "exposureval", "Exposure", "Plug", "Exposure", 3, 0, 0, 0x1000, stage);
    OptionList::madd(3, kXmpPlugGroup, "mode", "Mode", "Plug", "Mode", QStringLiteral("fast"), QStringLiteral(""), 0, 0x1000, stage);
    OptionList::madd(4, kXmpPlugGroup, "on", "On", "Plug", "On", true, false, 0, 0x1000, stage);
    OptionList::madd(5, kXmpPlugGroup, "curve", "Curve", "Plug", "Curve", QVariant::fromValue(int2Array(2, 2, cells)),
                     QVariant::fromValue(int2Array(2, 2, cells)), 0, 0x1000, stage);
    OptionList::madd(6, kXmpPlugGroup, "since", "Since", "Plug", "A date", QVariant(QDate(2001, 2, 3)),
                     QVariant(QDate(2001, 2, 3)), 0, 0x1000, stage);
    // A third exposureval, with 7 where TestPlug has 3. testGroupName gives no name for this
    // group, so an export that dropped the group and wrote the bare name would overwrite the
    // built-in option's value.
    OptionList::madd(1, kNamelessGroup, "exposureval", "Exposure", "Plug", "Exposure", 7, 0, 0, 0x1000, stage);
    OptionList::madd(1, kBadNameGroup, "x", "X", "Plug", "X", 1, 0, 0, 0x1000, stage);
    for (int g = 0; g < kOddGroups; ++g) {
        OptionList::madd(1, kFirstOddGroup + g, "x", "X", "Plug", "X", 1, 0, 0, 0x1000, stage);
        // The option name itself holds spaces and a dot. Since a dot also separates group from
        // option in the persisted name, this shows whether the two parts can still be told apart
        // afterwards.
        OptionList::madd(2, kFirstOddGroup + g, "two words.and a dot", "Y", "Plug", "Y", QStringLiteral("y"),
                         QStringLiteral(""), 0, 0x1000, stage);
    }
}

// Inverse of testGroupName for the named groups; "3D Look" is entry 1 of the odd names and gives 8
// + 1 = 9. An unknown name gives -1, which matches no registered group, so options such as
// "Nope.strength" stay unresolved.
int testGroupId(const QString &name)
{
    if (name == QLatin1String("TestPlug"))
        return kXmpPlugGroup;
    if (name == QLatin1String("Bad Name"))
        return kBadNameGroup;
    for (int g = 0; g < kOddGroups; ++g)
        if (name == QString::fromUtf8(kOddGroupNames[g]))
            return kFirstOddGroup + g;
    return -1;
}

// The nameless group falls through to the null string at the end, as does any number outside the
// registered ones. Group 9 gives entry 9 - 8 = 1, "3D Look".
QString testGroupName(int group)
{
    if (group == kXmpPlugGroup)
        return QStringLiteral("TestPlug");
    if (group == kBadNameGroup)
        return QStringLiteral("Bad Name");
    if (group >= kFirstOddGroup && group < kFirstOddGroup + kOddGroups)
        return QString::fromUtf8(kOddGroupNames[group - kFirstOddGroup]);
    return QString();
}

// Fixture for the tests that need the option table. The factory and test plug-in options are
// registered while its members are constructed, and SetUp then adds the namespaces and the two
// group lookups; the tests resolve built-in names to ids through the probe list.
class OptionXMP : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The XMP toolkit rejects a path whose prefix is not registered, so this has to come
        // before a test builds a packet with mset, mlay or mopt names.
        ensureNamespaces();
        BaseOptionList::setPluginGroupLookup(&testGroupId, &testGroupName);
    }
    // The lookup is set on the class and not on a list, so it would outlive the fixture and still
    // answer for the test groups in later tests.
    void TearDown() override { BaseOptionList::setPluginGroupLookup(nullptr, nullptr); }

    // Looks the name up in one group, by default the built-in one. Ids come from the table, so a
    // test need not know their numbers.
    int id(const char *name, int group = 0) const { return probe.idFromName(QString::fromLatin1(name), group); }

    // A packet with one layer whose options structure exists.
    static SXMPMeta layerPacket()
    {
        SXMPMeta meta;
        // Creates the ordered array if it is absent and appends an empty structure as its first
        // item, which is what index 1 in kLayerOptions refers to. A structure node carries no text
        // of its own, hence the empty and null values here and in the next call.
        meta.AppendArrayItem(kXMP_NS_Settings, "mset:layers", kXMP_PropArrayIsOrdered, "", kXMP_PropValueIsStruct);
        meta.SetProperty(kXMP_NS_Settings, kLayerOptions, nullptr, kXMP_PropValueIsStruct);
        return meta;
    }
    // For "title" the result is "mset:layers[1]/mlay:options/mopt:title". It is returned by value,
    // so a pointer from constData() lives just until the end of the calling expression; the
    // callers use it directly as an argument.
    static QByteArray optionPath(const char *xmpName)
    {
        return QByteArray(kLayerOptions) + "/mopt:" + xmpName;
    }

    // Declaration order matters: members are constructed from top to bottom and destroyed in
    // reverse, so the tables exist before the probe list is built and until after it is gone.
    FactoryTables tables{false, &registerXmpTestPlugins};
    // The argument true starts a list with nothing held, while false starts it with the options of
    // the table held. Name lookups need the table, not held values, so the empty list is enough.
    OptionList probe{true};
};

// Gives every option the list holds a value of its own, different from its default, that the
// XMP reader takes back unchanged (language alternatives with their tag, a normalised keyword
// list, crop values and marks in range, non-empty IPTC dates). With sixDigits the doubles and
// curve cells survive the catalog rows' six significant digits.
void giveDistinctValues(OptionList &list, bool sixDigits)
{
    // getGroup returns a translated group title, so the comparison text goes through the same
    // translation; a plain "Crop" would fail to match under another language.
    const QString crop = QCoreApplication::translate("QObject", "Crop");
    for (int index = 0; index < list.maxOptions(); ++index) {
        int id = 0;
        int group = 0;
        // Options that are not held are passed over, so the caller decides what gets a value by
        // how it built the list.
        if (!list.getIdGroup(index, id, group) || !list.contains(id, group))
            continue;
        const QString name = list.getName(id, group);
        bool found = false;
        switch (list.getType(id, group, found)) {
        // Multiplying the index by 7919 gives each option its own number, and the offset yields
        // both signs: index 63 gives 498897 - 500000 = -1103, index 64 gives 6816. A value that
        // ends up at the wrong option therefore shows.
        case OptionTable::eInt:
            // The marks stay inside the tool bar's ranges (stars and labels 0 to 5, the flag 0 to 2).
            if (group == 0
                && (name == QLatin1String("rating") || name == QLatin1String("label") || name == QLatin1String("tag")))
                list.setInt(id, group, 2, false);
            else
                list.setInt(id, group, index * 7919 - 500000, false);
            break;
        // With sixDigits the values are eighths from 0.125 to 1, which six digits write exactly.
        // Otherwise they are fractions such as 1/7 that need full precision. At index 4 that is
        // 0.625 against 1/7; at the odd index 5, outside the crop group, it is -750 against -125.
        case OptionTable::eDouble: {
            // Crop values stay inside their valid ranges.
            double value = sixDigits ? 0.125 * (index % 8 + 1) : 1.0 / (index + 3);
            if (list.getGroup(id, group) != crop && index % 2)
                value = -value * 1000;
            list.setDouble(id, group, value, false);
            break;
        }
        // A boolean has just two values, so the held one is flipped; the list must still hold its
        // defaults for the result to differ from them.
        case OptionTable::eBool:
            list.setBool(id, group, !list.getBool(id, group, found), false);
            break;
        // The general text has outer blanks, markup characters, quotes, a tab, a line break and
        // non-ASCII letters, so lost escaping or trimming shows. The named options get texts their
        // reader leaves alone: an untagged title, for example, would come back with "x-default|"
        // in front and fail the comparison.
        case OptionTable::eString:
            if (name == QLatin1String("cropmenuitem"))
                list.setString(id, group, QString(), false); // an empty text survives too
            else if (name == QLatin1String("title") || name == QLatin1String("rights")
                     || name == QLatin1String("description") || name == QLatin1String("UsageTerms"))
                list.setString(id, group, QStringLiteral("en-GB|Colour %1 & <more>").arg(index), false);
            else if (name == QLatin1String("keywordlist"))
                list.setString(id, group, QStringLiteral("Places;France,People,Zoë"), false);
            else if (name == QLatin1String("Category") || name == QLatin1String("SupplementalCategory"))
                list.setString(id, group, QStringLiteral("one,two %1").arg(index), false);
            else
                list.setString(id, group, QStringLiteral("  text %1 <&>\"' ünï\tline\nnext  ").arg(index), false);
            break;
        case OptionTable::eVariant: {
            // The table reports just "variant" for curves and dates alike, so the kind is taken
            // from the value held so far. It has to be read before it is replaced.
            const QVariant old = list.getVariant(id, group, found);
            if (old.userType() == int2Array::s_vtype) {
                // 65535 and 0 are the ends of the unsigned short range, so a conversion through a
                // narrower or signed type would change a cell. The last cell carries the index to
                // keep the curves apart.
                unsigned short cells[] = {9, 8, 7, 65535, 0, quint16(index)};
                list.setVariant(id, group, QVariant::fromValue(int2Array(2, 3, cells)), false);
            } else if (old.userType() == float2Array::s_vtype) {
                double cells[] = {0.5, 1.25, -3, 1e-05};
                list.setVariant(id, group, QVariant::fromValue(float2Array(2, 2, cells)), false);
            } else {
                list.setVariant(id, group, QVariant(QDate(2024, 12, 31)), false);
            }
            break;
        }
        default:
            break;
        }
    }
}

// The catalog rows of a list, as the settings model writes them: one row per held option
// (one per entry of a list option), plug-in options under "group.option".
QList<NewSettingsItem> settingsRows(const OptionList &list)
{
    QList<NewSettingsItem> rows;
    const auto add = [&](const QString &name, const QString &value) {
        NewSettingsItem row;
        row.setName(name);
        row.setValue(value);
        // The old value differs from each value written by giveDistinctValues, so a reader that
        // picks the wrong column of the row is noticed.
        row.setOldValue(QStringLiteral("stale"));
        rows.append(row);
    };
    for (int index = 0; index < list.maxOptions(); ++index) {
        int id = 0;
        int group = 0;
        if (!list.getIdGroup(index, id, group) || !list.contains(id, group))
            continue;
        // An option of a group without a name has no persisted name, so it gets no row. The
        // callers have to clear it from what they expect to read back.
        const QString name = list.persistedName(id, group);
        if (name.isEmpty())
            continue;
        bool found = false;
        QString value;
        switch (list.getType(id, group, found)) {
        case OptionTable::eInt: value = QString::number(list.getInt(id, group, found)); break;
        // Six significant digits: 1/7 would be stored as 0.142857 and come back as another number.
        // That is why the catalog test asks giveDistinctValues for values that fit.
        case OptionTable::eDouble: value = QString::number(list.getDouble(id, group, found), 'g', 6); break;
        case OptionTable::eBool: value = list.getBool(id, group, found) ? QStringLiteral("1") : QStringLiteral("0"); break;
        case OptionTable::eString: value = list.getString(id, group, found).qstring(); break;
        case OptionTable::eVariant: value = variantToString(list.getVariant(id, group, found)); break;
        default: continue;
        }
        // A list option is split at its commas, so "one,two 12" gives the rows "one" and "two 12"
        // under the same name. Empty parts are kept, which means an empty text still gives one row
        // and the option does not vanish.
        if (list.table()->flags(index) & OptionTable::eListValue) {
            for (const QString &entry : value.split(u',', Qt::KeepEmptyParts))
                add(name, entry);
        } else {
            add(name, value);
        }
    }
    return rows;
}

NewSettingsItem row(const char *name, const char *value, const char *oldValue = "")
{
    NewSettingsItem item;
    item.setName(QString::fromUtf8(name));
    item.setValue(QString::fromUtf8(value));
    item.setOldValue(QString::fromUtf8(oldValue));
    return item;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(OptionXMP, RegisterXMPRegistersTheProgramsPrefixesAndFillsTheSchemaTableOnce)
{
    SXMPMeta meta;
    EXPECT_TRUE(registerXMP(meta));
    const std::pair<const char *, QString> own[] = {
        {"dmf", QStringLiteral("DigitalMasterFile/1.0/")},    {"cprops", QStringLiteral("PrivateCameraProperties/1.0/")},
        {"dmfversion", QStringLiteral("DigitalMasterFileVersion/1.0/")},
        {"mib", QStringLiteral("MarletToplevel/5.0/")},        {"mibp", QStringLiteral("MarletPrivate/5.0/")},
        {"mset", QStringLiteral("MarletSettings/5.0/")},       {"mopt", QStringLiteral("MarletOpt/5.0/")},
        {"mlay", QStringLiteral("MarletLayers/5.0/")},         {"mreg", QStringLiteral("MarletRegions/5.0/")},
        {"mhis", QStringLiteral("MarletHistory/5.0/")},       {"mfld", QStringLiteral("MetadataFields/1.0/")},
    };
    // Looks each prefix up in the toolkit's registry rather than trusting the return value of
    // registerXMP. The assertion stops the test at a missing prefix, since the URI would have no
    // meaning then.
    for (const auto &[prefix, path] : own) {
        XQString uri;
        ASSERT_TRUE(SXMPMeta::GetNamespaceURI(prefix, &uri)) << prefix;
        EXPECT_EQ(QString(uri), QStringLiteral("http://ns.lumora-pro.org/") + path);
    }
    XQString uri;
    ASSERT_TRUE(SXMPMeta::GetNamespaceURI("mib", &uri));
    EXPECT_EQ(QString(uri), QString::fromLatin1(kXMP_NS_TopLevel));

    const QList<MString> prefixes = {"Iptc4xmpCore", "dc", "exif", "lr", "photoshop", "tiff", "xap", "xmpRights"};
    EXPECT_EQ(g_schemas.keys(), prefixes); // the map's own order
    EXPECT_EQ(g_schemas.value("exif"), MString(kXMP_NS_EXIF));
    EXPECT_EQ(g_schemas.value("tiff"), MString(kXMP_NS_TIFF));
    EXPECT_EQ(g_schemas.value("xap"), MString(kXMP_NS_XMP));
    EXPECT_EQ(g_schemas.value("Iptc4xmpCore"), MString(kXMP_NS_IPTCCore));
    EXPECT_FALSE(g_schemas.contains("mset"));
    EXPECT_FALSE(g_schemas.contains("mopt"));

    // Again: nothing changes.
    EXPECT_TRUE(registerXMP(meta));
    EXPECT_EQ(g_schemas.keys(), prefixes);
    ASSERT_TRUE(SXMPMeta::GetNamespaceURI("mopt", &uri));
    EXPECT_EQ(QString(uri), QString::fromLatin1(kXMP_NS_Options));
}

// Takes values from a list through exportXMP, serialised text and a new parse into a second list.
// Going through the text matters: a name that is not valid in XML could sit in the in-memory
// packet and fail just when it is written or read.
TEST_F(OptionXMP, EveryFactoryOptionSurvivesTheLayerXMPThroughASerialisedPacket)
{
    OptionList source(false); // every option held
    giveDistinctValues(source, false);

    SXMPMeta meta = layerPacket();
    LogCapture log;
    // The prefix ends in a slash because the option name is appended to it directly; the import
    // below names the same structure without one.
    EXPECT_TRUE(source.exportXMP(meta, QString::fromLatin1(kLayerOptions) + u'/', QString::fromLatin1(kXMP_NS_Settings)));
    const SXMPMeta back = parsed(serialised(meta));

    OptionList read(true);
    read.setInt(id("colormode"), 0, 99, false); // replaced: the list is emptied first
    EXPECT_TRUE(read.importXMP(back, QString::fromLatin1(kLayerOptions), QString::fromLatin1(kXMP_NS_Settings), 66, false));

    // The options of the nameless plug-in group cannot be written; every other option comes
    // back exactly, whatever its group's name.
    OptionList expected(true);
    // The copy takes over the values of the source, so the one option that cannot be written is
    // removed here and the source stays intact for the comparisons further down.
    expected = source;
    expected.clear(1, kNamelessGroup);
    expectSameOptions(expected, read);
    EXPECT_EQ(heldText(read, "exposureval"), heldText(source, "exposureval")); // not the plug-in's
    EXPECT_EQ(heldText(read, 2, kXmpPlugGroup), heldText(source, 2, kXmpPlugGroup));
    EXPECT_EQ(heldText(read, 1, kBadNameGroup), heldText(source, 1, kBadNameGroup));
    for (int g = kFirstOddGroup; g < kFirstOddGroup + kOddGroups; ++g) {
        EXPECT_EQ(heldText(read, 1, g), heldText(source, 1, g)) << g;
        EXPECT_EQ(heldText(read, 2, g), heldText(source, 2, g)) << g;
    }
    // The message names the option by its index in the table, not by its id within the group,
    // hence the lookUp.
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid settings name in XMP export ignored. id: %1")
                                 .arg(source.table()->lookUp(1, kNamelessGroup))));
    EXPECT_FALSE(log.contains(QStringLiteral("XMP Error"))) << log.lines().join(u'\n').toStdString();
    // Names that are XML names already are written as they are.
    EXPECT_TRUE(serialised(meta).contains("mopt:TestPlug.strength"));
}

// A reader outside the program finds a plug-in's options under the escaped names, with the values
// written: exiftool parses the packet and lists every odd group's two options. (exiftool capitalises
// a structure field's first letter, so that letter is compared without case.)
TEST_F(OptionXMP, ExiftoolReadsPluginOptionsUnderTheirEscapedNames)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    OptionList source(false);
    giveDistinctValues(source, false);
    SXMPMeta meta = layerPacket();
    ASSERT_TRUE(source.exportXMP(meta, QString::fromLatin1(kLayerOptions) + u'/', QString::fromLatin1(kXMP_NS_Settings)));
    // The -struct switch keeps the nesting, so the options arrive as one object inside the first
    // layer instead of as flattened tag names; -G1 puts the specific group into the key, which
    // gives "XMP-mset:Layers".
    const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(serialised(meta), {"-j", "-n", "-G1", "-a", "-struct", "-xmp:all"});
    const QJsonObject options = tags.value(QStringLiteral("XMP-mset:Layers")).toArray().at(0).toObject()
                                        .value(QStringLiteral("Options")).toObject();
    ASSERT_FALSE(options.isEmpty()) << QJsonDocument(tags).toJson().toStdString();
    // Both sides of the lookup get a lower-case first letter, here for the tool's keys and below
    // for the expected prefix. Names that start with an escape begin with "_" and are unaffected.
    QHash<QString, QJsonValue> byName;
    for (auto it = options.begin(); it != options.end(); ++it)
        byName.insert(it.key().left(1).toLower() + it.key().mid(1), it.value());
    // The escaped forms, worked out by hand from the rule: letters and "_" stay, digits and "-"
    // only after the first character, any other unit and a "_" that would start an escape become
    // "_xHHHH_".
    const struct { const char *group, *escaped; } cases[] = {
        {"com.acme.denoise", "com_x002E_acme_x002E_denoise"}, {"3D Look", "_x0033_D_x0020_Look"},
        {"\u00dcbersicht", "_x00DC_bersicht"}, {"a_x0041_b", "a_x005F_x0041_b"},
        {"-", "_x002D_"}, {"_x0041_", "_x005F_x0041_"}};
    for (const auto &c : cases) {
        const int group = testGroupId(QString::fromUtf8(c.group));
        // testGroupId returns -1 for a name it does not know, so a case that no longer agrees with
        // kOddGroupNames stops here instead of comparing values of a wrong group.
        ASSERT_GE(group, kFirstOddGroup) << c.group;
        const QString prefix = QString::fromLatin1(c.escaped).left(1).toLower() + QString::fromLatin1(c.escaped).mid(1) + u'.';
        const QJsonValue x = byName.value(prefix + QStringLiteral("x"));
        EXPECT_EQ(QString::number(x.toInteger()), heldText(source, 1, group)) << c.group;
        // The dot inside the option name is written as _x002E_, so the one plain dot left in the
        // whole name is the separator between group and option.
        const QJsonValue y = byName.value(prefix + QStringLiteral("two_x0020_words_x002E_and_x0020_a_x0020_dot"));
        EXPECT_EQ(y.toString(), heldText(source, 2, group)) << c.group;
    }
}

TEST_F(OptionXMP, ExportWritesHeldOptionsAsSimplePropertiesInTheirTextForms)
{
    SXMPMeta meta;
    OptionList empty(true);
    // An empty list succeeds and leaves no trace, not even an unused options namespace in the
    // serialised text.
    EXPECT_TRUE(empty.exportXMP(meta, QString(), QString::fromLatin1(kXMP_NS_Options)));
    EXPECT_FALSE(serialised(meta).contains("mopt"));

    // Without a prefix the options are top-level properties of the given namespace. An array
    // standing at an option's path gives way to the simple property.
    meta.AppendArrayItem(kXMP_NS_Options, "mopt:layerOpacity", kXMP_PropValueIsArray, "old");
    OptionList list(true);
    // The texts are the shortest that give the same double back. 0.1 stays "0.1", the sum of 0.1
    // and 0.2 needs 17 digits, and 1234567 keeps its last digit, which six-digit output would lose
    // as 1.23457e+06.
    const struct {
        const char *name;
        double value;
        const char *text;
    } doubles[] = {{"layerOpacity", 0.1, "0.1"},   {"exposureval", 100000, "100000"}, {"rotateangle", 1234567, "1234567"},
                   {"shadowval", 0.00001, "1e-05"}, {"highlightval", -1, "-1"},       {"fillamount", 0.1 + 0.2, "0.30000000000000004"}};
    for (const auto &d : doubles)
        list.setDouble(id(d.name), 0, d.value, false);
    list.setInt(id("colormode"), 0, -12, false);
    list.setBool(id("sharpenon"), 0, true, false);
    list.setBool(id("autolevel"), 0, false, false);
    list.setString(id("cropmenuitem"), 0, QString(), false);
    // Two cells in a 2 by 1 array: the dimensions lead, so the expected text is "2,1,2,3".
    unsigned short cells[] = {2, 3};
    list.setVariant(id("curves_m_cn"), 0, QVariant::fromValue(int2Array(2, 1, cells)), false);
    list.setDouble(1, kXmpPlugGroup, 0.75, false);
    EXPECT_TRUE(list.exportXMP(meta, QString(), QString::fromLatin1(kXMP_NS_Options)));

    for (const auto &d : doubles)
        EXPECT_EQ(property(meta, kXMP_NS_Options, (QByteArray("mopt:") + d.name).constData()), QString::fromLatin1(d.text))
            << d.name;
    EXPECT_EQ(property(meta, kXMP_NS_Options, "mopt:colormode"), QStringLiteral("-12"));
    EXPECT_EQ(property(meta, kXMP_NS_Options, "mopt:sharpenon"), QStringLiteral("true"));
    EXPECT_EQ(property(meta, kXMP_NS_Options, "mopt:autolevel"), QStringLiteral("false"));
    EXPECT_EQ(property(meta, kXMP_NS_Options, "mopt:cropmenuitem"), QStringLiteral(""));
    EXPECT_EQ(property(meta, kXMP_NS_Options, "mopt:curves_m_cn"), QStringLiteral("2,1,2,3"));
    EXPECT_EQ(property(meta, kXMP_NS_Options, "mopt:TestPlug.strength"), QStringLiteral("0.75"));
    // A null string from the helper means the property is absent. An option that is not held is
    // left out of the packet rather than written with its default.
    EXPECT_TRUE(property(meta, kXMP_NS_Options, "mopt:whitetype").isNull()); // not held
    XMP_OptionBits form = 0;
    // Passing null for the value asks just for the form bits. They show that the array put at this
    // path before the export is now a simple property, not an array with a new item.
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_Options, "mopt:layerOpacity", nullptr, &form));
    EXPECT_TRUE(XMP_PropIsSimple(form));
}

// Each case writes a few leaf properties, imports them for a given version and compares the held
// texts. A new repair rule fits in as another row, unless it concerns plug-in options, whose
// values need a check of their own after the loop.
TEST_F(OptionXMP, ImportConvertsTextsAndRepairsOlderFiles)
{
    struct Case
    {
        const char *what;
        // The version selects the rules. For 65 a plain title stays untagged, Date and Time are
        // joined into Date, and a blank Headline is dropped; for 66 the title gets "x-default|",
        // Time is ignored and an empty Headline is kept.
        int version;
        std::vector<std::pair<const char *, const char *>> properties; // leaf name after "mopt:", text
        std::vector<std::pair<const char *, const char *>> expected;   // option, held text or null
        // Null means the case makes no statement about the log, not that the log must be empty.
        const char *logLine = nullptr;
    };
    // The crop rows show that one bad value clears the crop options together: cropleft -0.5 also
    // drops cropon and cropwidth, though cropstickydpi survives. The limits are per option: -1 is
    // accepted for cropleft but not for cropheight or croppercent, and cropdpi passes at 50000000
    // and fails at 50000001. Unreadable numbers and booleans become 0 and false, whereas an
    // unreadable curve is not held at all.
    const Case cases[] = {
        {"tag added to a plain title", 66, {{"title", "Hello"}}, {{"title", "x-default|Hello"}}},
        {"tagged titles kept", 66, {{"title", "en-US|Hi"}, {"rights", "x-default|(c) me"}},
         {{"title", "en-US|Hi"}, {"rights", "x-default|(c) me"}}},
        {"a tag needs a hyphen", 66, {{"description", "de|Hallo"}}, {{"description", "x-default|de|Hallo"}}},
        {"a hyphenated word is text", 66, {{"title", "Self-portrait"}, {"UsageTerms", "Jean-Paul"}},
         {{"title", "x-default|Self-portrait"}, {"UsageTerms", "x-default|Jean-Paul"}}},
        {"version 65 keeps IPTC texts", 65, {{"title", "Hello"}, {"City", "  Paris "}, {"Headline", "  "}},
         {{"title", "Hello"}, {"City", "  Paris "}, {"Headline", nullptr}}},
        {"version 65 joins date and time", 65, {{"Date", "2020-01-02"}, {"Time", "10:11:12"}},
         {{"Date", "2020-01-02 10:11:12"}}},
        {"version 65 date without time", 65, {{"Date", "2020-01-02"}}, {{"Date", "2020-01-02"}}},
        {"version 65 time without date", 65, {{"Time", "10:11:12"}}, {{"Date", nullptr}}},
        {"version 66 Time is no option", 66, {{"Date", "2020-01-02 10:11:12"}, {"Time", "09:00:00"}},
         {{"Date", "2020-01-02 10:11:12"}}},
        {"empty IPTC dates dropped", 66, {{"Date", " "}, {"DigitizedDateTime", ""}, {"Headline", ""}},
         {{"Date", nullptr}, {"DigitizedDateTime", nullptr}, {"Headline", ""}}},
        {"keyword list normalised", 66, {{"keywordlist", "a; b,, c"}}, {{"keywordlist", "a;b,c"}}},
        {"crop values in range", 66,
         {{"cropleft", "-1"}, {"croptop", "0.25"}, {"cropdpi", "50000000"}, {"croppercent", "1"}, {"cropon", "true"}},
         {{"cropleft", "-1"}, {"croptop", "0.25"}, {"cropdpi", "50000000"}, {"croppercent", "1"}, {"cropon", "true"}}},
        {"negative crop left", 66, {{"cropon", "true"}, {"cropleft", "-0.5"}, {"cropstickydpi", "300"}, {"cropwidth", "0.5"}},
         {{"cropon", nullptr}, {"cropleft", nullptr}, {"cropwidth", nullptr}, {"cropstickydpi", "300"}},
         "bad crop values in xmp. clearing crop values"},
        {"crop height -1", 66, {{"cropheight", "-1"}}, {{"cropheight", nullptr}}, "bad crop values in xmp. clearing crop values"},
        {"crop dpi too large", 66, {{"cropdpi", "50000001"}}, {{"cropdpi", nullptr}}, "bad crop values in xmp. clearing crop values"},
        {"crop percent -1", 66, {{"croppercent", "-1"}, {"cropmenuitem", "4x6"}}, {{"cropmenuitem", nullptr}},
         "bad crop values in xmp. clearing crop values"},
        {"crop width not a number", 66, {{"cropwidth", "nan"}, {"cropstyle", "2"}}, {{"cropstyle", nullptr}},
         "bad crop values in xmp. clearing crop values"},
        {"bool texts", 66,
         {{"sharpenon", "TRUE"}, {"autolevel", "1"}, {"whiteauto", "2"}, {"mqz_enabled", "yes"}, {"mqz_auto", ""}, {"mqz_turbo", "true"}},
         {{"sharpenon", "true"}, {"autolevel", "true"}, {"whiteauto", "false"}, {"mqz_enabled", "false"}, {"mqz_auto", "false"}, {"mqz_turbo", "true"}}},
        {"numbers that are none", 66, {{"colormode", "12abc"}, {"exposureval", "1,5"}, {"rotateangle", "inf"}},
         {{"colormode", "0"}, {"exposureval", "0"}, {"rotateangle", "0"}}},
        {"unknown names skipped", 66, {{"nosuch", "1"}, {"Nope.strength", "0.9"}, {"TestPlug.nosuch", "1"}}, {}},
        {"plug-in names", 66, {{"TestPlug.strength", "0.25"}, {"TestPlug.exposureval", "11"}, {"exposureval", "1.5"}},
         {{"exposureval", "1.5"}}},
        {"curve arrays", 66, {{"curves_m_cn", "4,1,3,3,3,3"}, {"curves_m_imid", "4,1,0.5,1,1.5,2"}},
         {{"curves_m_cn", "variant:4,1,3,3,3,3"}, {"curves_m_imid", "variant:4,1,0.5,1,1.5,2"}}},
        {"unreadable int curve", 66, {{"curves_m_cn", "x,y"}}, {{"curves_m_cn", nullptr}},
         "int2Array::setString FAILED in importXMP for int2Array::s_vtype value x,y"},
        {"unreadable float curve", 66, {{"curves_m_imid", "x,1"}}, {{"curves_m_imid", nullptr}},
         "int2Array::setString FAILED in importXMP for float2Array::s_vtype value x,1"},
        {"oversized curve", 66, {{"curves_m_cx", "1000,1000,1"}}, {{"curves_m_cx", nullptr}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new packet and a new list for each case, so that no property or value of one case can
        // satisfy the next.
        SXMPMeta meta = layerPacket();
        for (const auto &[name, text] : c.properties)
            meta.SetProperty(kXMP_NS_Settings, optionPath(name).constData(), text);
        OptionList list(true);
        LogCapture log;
        EXPECT_TRUE(list.importXMP(meta, QString::fromLatin1(kLayerOptions), QString::fromLatin1(kXMP_NS_Settings), c.version, false));
        // A null text in the table expects the option not to be held. Both sides go through
        // shown() so that a missing option and one holding an empty text, such as Headline in the
        // empty dates case, compare as different.
        for (const auto &[name, text] : c.expected)
            EXPECT_EQ(shown(heldText(list, name)), text ? std::string(text) : shown(QString())) << name;
        if (c.logLine) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logLine))) << log.lines().join(u'\n').toStdString();
        }
        // This case has no expected entries, so the loop above checks nothing; the count proves
        // that no unknown name left a value behind.
        if (QByteArray(c.what) == "unknown names skipped") {
            EXPECT_EQ(list.count(), 0);
        }
        // The expected pairs are looked up in group 0, so the plug-in values are read by id and
        // group here. Three options are held: TestPlug's strength and exposureval, and the
        // built-in exposureval with its own 1.5.
        if (QByteArray(c.what) == "plug-in names") {
            EXPECT_EQ(heldText(list, 1, kXmpPlugGroup), QStringLiteral("0.25"));
            EXPECT_EQ(heldText(list, 2, kXmpPlugGroup), QStringLiteral("11"));
            EXPECT_EQ(list.count(), 3);
        }
    }
}

TEST_F(OptionXMP, ImportKeepsOrEmptiesTheListAndSkipsCompositeChildren)
{
    SXMPMeta meta = layerPacket();
    meta.SetProperty(kXMP_NS_Settings, optionPath("colormode").constData(), "3");
    // A structure and an array among the options hold no option value.
    meta.SetProperty(kXMP_NS_Settings, optionPath("title").constData(), nullptr, kXMP_PropValueIsStruct);
    // The field gives the structure a child of its own. That child must not be taken for an
    // option, and the title above it must not be read as a text.
    meta.SetStructField(kXMP_NS_Settings, optionPath("title").constData(), kXMP_NS_Options, "x", "y");
    meta.AppendArrayItem(kXMP_NS_Settings, optionPath("keywordlist").constData(), kXMP_PropValueIsArray, "k");

    OptionList list(true);
    // These two values are there before the import: title meets a composite property in the
    // packet, and workingspace does not occur in it. With the last argument true, both must
    // outlast the import.
    list.setString(id("title"), 0, QStringLiteral("x-default|Kept"), false);
    list.setInt(id("workingspace"), 0, 4, false);
    LogCapture log;
    list.importXMP(meta, QString::fromLatin1(kLayerOptions), QString::fromLatin1(kXMP_NS_Settings), 66, true);
    EXPECT_EQ(heldText(list, "colormode"), QStringLiteral("3"));
    EXPECT_EQ(heldText(list, "title"), QStringLiteral("x-default|Kept"));
    EXPECT_EQ(heldText(list, "workingspace"), QStringLiteral("4"));
    EXPECT_TRUE(heldText(list, "keywordlist").isNull());
    EXPECT_EQ(log.lines().filter(QStringLiteral("is not a simple property")).size(), 2);

    // The same packet with the last argument false: the list is emptied first and colormode is the
    // one simple property to read, so title and workingspace are gone and the count is 1.
    list.importXMP(meta, QString::fromLatin1(kLayerOptions), QString::fromLatin1(kXMP_NS_Settings), 66, false);
    EXPECT_EQ(list.count(), 1);

    // A structure without children, or none at all, empties the list and reads nothing.
    SXMPMeta none = layerPacket();
    list.importXMP(none, QString::fromLatin1(kLayerOptions), QString::fromLatin1(kXMP_NS_Settings), 66, false);
    EXPECT_EQ(list.count(), 0);
    list.setInt(id("colormode"), 0, 1, false);
    // The packet has one layer, so this path does not exist. The value set just before shows that
    // the list is emptied even when there is nothing to read.
    list.importXMP(none, QStringLiteral("mset:layers[9]/mlay:options"), QString::fromLatin1(kXMP_NS_Settings), 66, false);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(OptionXMP, ImportIntoAPlainListSkipsTheMetadataRepairs)
{
    // Uses the same option table as OptionList but the base class's import. The cropleft of -0.5
    // below would make an OptionList clear its crop values; here it is stored as it stands.
    BaseOptionList plain(OptionList::s_table);
    SXMPMeta meta = layerPacket();
    meta.SetProperty(kXMP_NS_Settings, optionPath("title").constData(), "Hello");
    meta.SetProperty(kXMP_NS_Settings, optionPath("cropleft").constData(), "-0.5");
    plain.importXMP(meta, QString::fromLatin1(kLayerOptions), QString::fromLatin1(kXMP_NS_Settings), 65, false);
    EXPECT_EQ(heldText(plain, "title"), QStringLiteral("Hello"));
    EXPECT_EQ(heldText(plain, "cropleft"), QStringLiteral("-0.5"));
}

// setOption takes the persisted name, with the group before a dot for plug-in options. Its result
// tells whether the name was resolved, not whether the text could be converted: "abc" for an
// integer returns true and stores 0.
TEST_F(OptionXMP, SetOptionResolvesNamesAndConvertsByType)
{
    OptionList list(true);
    EXPECT_FALSE(list.setOption(QStringLiteral("nosuch"), QStringLiteral("1")));
    EXPECT_FALSE(list.setOption(QStringLiteral("Nope.strength"), QStringLiteral("1")));
    EXPECT_FALSE(list.setOption(QStringLiteral("mopt:colormode"), QStringLiteral("1"))); // no prefix is removed
    EXPECT_EQ(list.count(), 0);

    EXPECT_TRUE(list.setOption(QStringLiteral("colormode"), QStringLiteral("abc")));
    EXPECT_EQ(heldText(list, "colormode"), QStringLiteral("0"));
    EXPECT_TRUE(list.setOption(QStringLiteral("TestPlug.exposureval"), QStringLiteral("8")));
    EXPECT_EQ(heldText(list, 2, kXmpPlugGroup), QStringLiteral("8"));
    EXPECT_TRUE(heldText(list, "exposureval").isNull());
    // An empty group part before the dot means the built-in group here. Catalog rows treat the
    // same name differently: fromSettingsItems passes over ".exposureval" with a message.
    EXPECT_TRUE(list.setOption(QStringLiteral(".exposureval"), QStringLiteral("-0.5")));
    EXPECT_EQ(heldText(list, "exposureval"), QStringLiteral("-0.5"));
    // No repairs here: a plain title stays plain.
    EXPECT_TRUE(list.setOption(QStringLiteral("title"), QStringLiteral("Hello")));
    EXPECT_EQ(heldText(list, "title"), QStringLiteral("Hello"));

    // A variant of another kind than the curve arrays is read back through its text, and
    // refused with a message when that does not give it back.
    EXPECT_TRUE(list.setOption(QStringLiteral("TestPlug.since"), QStringLiteral("2010-05-06")));
    bool found = false;
    EXPECT_EQ(list.getVariant(6, kXmpPlugGroup, found).toDate(), QDate(2010, 5, 6));
    LogCapture log;
    // The name resolves, so the result is true, yet the text gives no date. The date set before
    // stays in place, and one message reports the refusal.
    EXPECT_TRUE(list.setOption(QStringLiteral("TestPlug.since"), QStringLiteral("someday")));
    EXPECT_EQ(heldText(list, 6, kXmpPlugGroup), QStringLiteral("variant:2010-05-06"));
    EXPECT_EQ(log.lines().filter(QStringLiteral("cannot be read from the text")).size(), 1);
}

TEST_F(OptionXMP, EveryFactoryOptionSurvivesTheCatalogRows)
{
    OptionList source(false);
    giveDistinctValues(source, true);
    const QList<NewSettingsItem> rows = settingsRows(source);

    OptionList read(true);
    // The last argument chooses the column: true reads the value of each row, false its old value,
    // as the second half of the test does.
    EXPECT_TRUE(read.fromSettingsItems(rows, false, true));
    OptionList expected(true);
    expected = source;
    expected.clear(1, kNamelessGroup);
    expectSameOptions(expected, read);

    // The previous values instead.
    OptionList stale(true);
    LogCapture log; // curve arrays and dates cannot be read from "stale"
    stale.fromSettingsItems(rows, false, false);
    EXPECT_EQ(heldText(stale, "title"), QStringLiteral("stale"));
    // The keyword text has three comma-separated entries and so gave three rows; each contributes
    // its old value, and they are joined again with commas.
    EXPECT_EQ(heldText(stale, "keywordlist"), QStringLiteral("stale,stale,stale"));
    EXPECT_EQ(heldText(stale, "colormode"), QStringLiteral("0"));
}

// Covers what a plain round trip does not show: joining onto a text already held, repeated rows,
// and rows whose names belong to no option.
TEST_F(OptionXMP, CatalogRowsJoinListOptionsAndSkipPseudoAndUnknownRows)
{
    const QList<NewSettingsItem> keywords = {row("keywordlist", "a"), row("keywordlist", "b"), row("keywordlist", "c")};
    OptionList list(true);
    EXPECT_TRUE(list.fromSettingsItems({}, false, true));
    EXPECT_EQ(list.count(), 0);

    list.fromSettingsItems(keywords, false, true);
    EXPECT_EQ(heldText(list, "keywordlist"), QStringLiteral("a,b,c"));
    // The rows are appended to what the list holds, since this call does not empty it first. A
    // caller that wants to replace the keywords must clear them beforehand.
    list.setString(id("keywordlist"), 0, QStringLiteral("x"), false);
    list.fromSettingsItems(keywords, false, true);
    EXPECT_EQ(heldText(list, "keywordlist"), QStringLiteral("x,a,b,c"));
    // A text of blanks counts as empty, so the result has neither the blanks nor a leading comma.
    list.setString(id("keywordlist"), 0, QStringLiteral("   "), false);
    list.fromSettingsItems(keywords, false, true);
    EXPECT_EQ(heldText(list, "keywordlist"), QStringLiteral("a,b,c"));

    OptionList other(true);
    LogCapture log;
    other.fromSettingsItems({row("-layerID", "3"), row("-name", "Layer"), row("nosuch", "1"), row("Nope.strength", "0.9"),
                             row(".exposureval", "2"), row("colormode", "1"), row("colormode", "2"),
                             row("TestPlug.strength", "0.125"), row("Category", "one"), row("Category", "two")},
                            false, true);
    // Ten rows leave three options: colormode, TestPlug's strength and Category. The repeated
    // colormode is no list option, so its last row wins with 2, while the two Category rows are
    // joined.
    EXPECT_EQ(other.count(), 3);
    EXPECT_EQ(heldText(other, "colormode"), QStringLiteral("2"));
    EXPECT_EQ(heldText(other, 1, kXmpPlugGroup), QStringLiteral("0.125"));
    EXPECT_EQ(heldText(other, "Category"), QStringLiteral("one,two"));
    EXPECT_TRUE(heldText(other, "exposureval").isNull());
    EXPECT_EQ(log.lines().filter(QStringLiteral("! plugName.isEmpty()")).size(), 1);
}

// A plain TEST without the fixture, as trimKeywordList works on text alone. Commas separate
// keywords and semicolons the levels inside one. Blank entries and levels disappear along with
// their separators: in "Alps, ; ,Snow;" the middle entry has just empty levels and goes, and Snow
// loses its empty last level, which leaves "Alps,Snow". Runs of white space inside a word shrink
// to one blank.
TEST(KeywordLists, TrimKeywordListNormalisesEntriesAndLevels)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a , b ; c", "a,b;c"},
        {"a; b,, c", "a;b,c"},
        {"  Places ;  France  ,People", "Places;France,People"},
        {"a, ,b", "a,b"},
        {",,,", ""},
        {"Alps,,Snow", "Alps,Snow"},
        {";", ""},
        {"Alps, ; ,Snow;", "Alps,Snow"},
        {"", ""},
        {"   ", ""},
        {"a;;b", "a;b"},
        {"x\t\ny", "x y"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(trimKeywordList(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
}
