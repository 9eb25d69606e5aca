// Settings in XMP: the packet text, the tree of layers and regions, versions, defaults of
// missing fields and damaged packets.

#include "Settings.h"
#include "MessageCapture.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <memory>

using namespace settingstest;
using optionxmptest::property;

namespace {

// Ends in a slash because the helpers below append the field path directly, so "mset:curLayer"
// becomes "mib:settings/mset:curLayer".
constexpr char kTop[] = "mib:settings/";

// The tests share one pattern: written() exports settings to a packet, set() and remove() change
// single fields in it, and read() imports the result into new settings. Edits stay in the
// SXMPMeta, so a test that tries several kinds of damage starts each case from a newly written
// packet.
class SettingsXMP : public SettingsTest
{
protected:
    // The settings written under "mib:settings/" into a new packet.
    static SXMPMeta written(Settings &s)
    {
        SXMPMeta meta;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(s.exportXMP(meta, kTop, kXMP_NS_TopLevel));
        return meta;
    }
    // `expected` is the result importXMP() must give. The settings are returned after a refused
    // import too, so that the caller can check that no layers were left in them.
    static std::unique_ptr<Settings> read(SXMPMeta &meta, bool expected = true)
    {
        auto s = std::make_unique<Settings>(false);
        EXPECT_EQ(s->importXMP(meta, kTop, kXMP_NS_TopLevel), expected);
        return s;
    }
    // The path is relative to kTop. The value goes in as plain text, which lets tests store texts
    // that are no number or flag. The temporary from toUtf8() lives until the call ends, so the
    // pointer into it stays valid long enough.
    static void set(SXMPMeta &meta, const QString &path, const char *value)
    {
        meta.SetProperty(kXMP_NS_TopLevel, (kTop + path).toUtf8().constData(), value);
    }
    static void remove(SXMPMeta &meta, const QString &path)
    {
        meta.DeleteProperty(kXMP_NS_TopLevel, (kTop + path).toUtf8().constData());
    }
    static QString get(const SXMPMeta &meta, const QString &path)
    {
        return property(meta, kXMP_NS_TopLevel, (kTop + path).toUtf8().constData());
    }

    // Layers 0, 1 and 2 at positions 0, 2 and 1, with options, regions on layer 1 and layer 2
    // current.
    std::unique_ptr<Settings> sample()
    {
        // Each pair is id and position. The packet lists the layers in this order and not by
        // position: layer 1 is "mset:layers[2]" although it is at position 2, the topmost of the
        // three. XMP indexes start at 1.
        std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 2}, {2, 1}}));
        s->mainLayer()->options()->setInt(id("cont"), 0, 12, false);
        s->mainLayer()->options()->setString(id("keywordlist"), 0, "Places;France,People", false);
        SettingsLayer *l1 = s->layerByID(1);
        l1->setName("Sky & <clouds>");
        l1->setEnabled(false);
        l1->options()->setDouble(id("exposureval"), 0, -0.75, false);
        l1->options()->setBool(id("invertRegions"), 0, true, false);
        // Id 0, position 1, radius 12.5. The clone added below has position 0 and is therefore
        // written ahead of the disc, as "mlay:regions[1]".
        auto *disc = new TestDisc(0, 1, 12.5);
        disc->setName("Sun");
        disc->setBlendMode(SettingsRegion::Subtractive);
        disc->setInvertsAlpha(true);
        l1->addRegion(disc);
        auto *clone = new TestCloneDisc(3, 0);
        clone->setEnabled(false);
        // A clone read back takes this flag from the layer's "invertRegions" option, which is why
        // both are true here.
        clone->setInvertsAlpha(true);
        l1->addRegion(clone);
        s->layerByID(2)->setName("Ground");
        s->setCurrentLayer(2);
        return s;
    }
};

TEST_F(SettingsXMP, PacketOfNewSettings)
{
    Settings s(true);
    XQString text("untouched");
    ASSERT_TRUE(s.writeToString(text));
    const QString packet = text;
    EXPECT_FALSE(packet.contains("xpacket")) << packet.toStdString();

    SXMPMeta meta = optionxmptest::parsed(packet.toUtf8());
    QStringList nodes;
    // The cast picks the constructor that takes option bits. A plain 0 converts equally well to
    // the pointer for a property name, and the call would be ambiguous. With no options set the
    // iterator goes down into structures and arrays.
    SXMPIterator it(meta, kXMP_NS_TopLevel, XMP_OptionBits(0));
    XQString path;
    XQString value;
    XMP_OptionBits form = 0;
    while (it.Next(nullptr, &path, &value, &form)) {
        // The schema node stands for the namespace itself and not for a field that was written.
        if (XMP_NodeIsSchema(form))
            continue;
        // Structures and arrays have no text of their own and are marked " {}", so an unexpected
        // empty container shows up in the comparison as well.
        nodes << QString(path) + (XMP_PropIsSimple(form) ? " = " + QString(value) : QString(" {}"));
    }
    // The compact form writes simple fields as attributes, ahead of the options structure, so
    // the order read back is not the order written.
    nodes.sort();
    QStringList expected({
        "mib:settings {}",
        "mib:settings/mset:settingsVersion = 66",
        "mib:settings/mset:respectsTransform = True",
        "mib:settings/mset:curLayer = 0",
        "mib:settings/mset:layers {}",
        "mib:settings/mset:layers[1] {}",
        "mib:settings/mset:layers[1]/mlay:options {}",
        "mib:settings/mset:layers[1]/mlay:layerId = 0",
        "mib:settings/mset:layers[1]/mlay:layerPos = 0",
        "mib:settings/mset:layers[1]/mlay:name = ",
        "mib:settings/mset:layers[1]/mlay:enabled = True",
    });
    expected.sort();
    // Joined into one text, so that a failure shows all the nodes and not just the first that
    // differs.
    EXPECT_EQ(nodes.join('\n').toStdString(), expected.join('\n').toStdString());
    XMP_OptionBits layersForm = 0;
    // The list above marks arrays and structures alike with " {}", so the kind of array is checked
    // here. Only the form is wanted, hence the null for the value.
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_TopLevel, "mib:settings/mset:layers", nullptr, &layersForm));
    EXPECT_TRUE(XMP_ArrayIsOrdered(layersForm));

    // Only settings with layers are written.
    Settings none(false);
    // Filled beforehand to show that a refused write leaves the caller's string alone.
    XQString kept("kept");
    EXPECT_FALSE(none.writeToString(kept));
    EXPECT_EQ(QString(kept), "kept");
}

TEST_F(SettingsXMP, WrittenAndReadBack)
{
    std::unique_ptr<Settings> s = sample();
    // A packet with version 40 would be refused, as even 64 is. That the text can be read back
    // shows that the writer does not pass this number on.
    s->setSettingsVersion(40);
    s->setRespectsTransform(false);
    s->addDeleteLayer(9);
    XQString text;
    ASSERT_TRUE(s->writeToString(text));

    Settings back(false);
    ASSERT_TRUE(back.readFromString(text));
    EXPECT_EQ(back.settingsVersion(), 66); // always written as 66
    EXPECT_FALSE(back.respectsTransform());
    EXPECT_EQ(back.numDelLayers(), 0); // the deleted layers are not read
    // describe() gives the same text although the versions are 40 and 66, so it does not cover the
    // version; that is why such fields have their own checks.
    EXPECT_EQ(describe(back), describe(*s));
    // Each entry is id@position, sorted by position: layer 2 at position 1 comes before layer 1 at
    // position 2.
    EXPECT_EQ(layerOrder(back), "0@0 2@1 1@2");

    // Reading again replaces the layers.
    ASSERT_TRUE(back.readFromString(text));
    // If the second read added to the layers of the first, there would be six instead of three.
    EXPECT_EQ(describe(back), describe(*s));

    // The same settings inside an image's XMP, in a version entry of the master file schema.
    SXMPMeta image;
    // The version entry has to exist as a structure before fields can be written below it.
    // Appending the first item also creates the array, and that item is then "dmf:versions[1]".
    image.AppendArrayItem(kXMP_NS_MasterFile, "dmf:versions", kXMP_PropArrayIsOrdered, "", kXMP_PropValueIsStruct);
    ASSERT_TRUE(s->exportXMP(image, "dmf:versions[1]/dmfversion:settings/", kXMP_NS_MasterFile));
    Settings fromImage(false);
    ASSERT_TRUE(fromImage.importXMP(image, "dmf:versions[1]/dmfversion:settings/", kXMP_NS_MasterFile));
    EXPECT_EQ(describe(fromImage), describe(*s));
}

TEST_F(SettingsXMP, WritingAgainReplacesOlderLayersAndRegions)
{
    std::unique_ptr<Settings> big = sample();
    SXMPMeta meta = written(*big);
    Settings small(true);
    small.mainLayer()->options()->setInt(id("sat"), 0, 4, false);
    // The packet still holds three layers from sample(), while these settings have one. Items 2
    // and 3 would be read back as layers if the export only overwrote the fields it writes.
    ASSERT_TRUE(small.exportXMP(meta, kTop, kXMP_NS_TopLevel));
    EXPECT_EQ(describe(*read(meta)), describe(small));

    // A layer that loses its regions writes none.
    std::unique_ptr<Settings> fewer = sample();
    // This first export puts the regions into the packet; without it the check below would hold
    // even if the second export removed nothing.
    ASSERT_TRUE(fewer->exportXMP(meta, kTop, kXMP_NS_TopLevel));
    fewer->layerByID(1)->removeRegionWithID(0);
    fewer->layerByID(1)->removeRegionWithID(3);
    ASSERT_TRUE(fewer->exportXMP(meta, kTop, kXMP_NS_TopLevel));
    // The whole array has to be gone, not just its items.
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_TopLevel, "mib:settings/mset:layers[2]/mlay:regions"));
}

TEST_F(SettingsXMP, SettingsVersions)
{
    // Readable versions run from 65 to 67. The cases cover each of them, the nearest number on
    // either side and a missing field.
    const struct
    {
        const char *version; // null: missing
        bool readable;
    } cases[] = {{"65", true}, {"66", true}, {"67", true}, {"64", false}, {"68", false}, {nullptr, false}};
    std::unique_ptr<Settings> s = sample();
    for (const auto &c : cases) {
        SXMPMeta meta = written(*s);
        if (c.version)
            set(meta, "mset:settingsVersion", c.version);
        else
            remove(meta, "mset:settingsVersion");
        // Has to exist before read() runs, since the message is logged during the import.
        lumoratest::MessageCapture log;
        std::unique_ptr<Settings> back = read(meta, c.readable);
        if (c.readable) {
            // The version from the packet is kept as read and not raised to 66; only writing does
            // that.
            EXPECT_EQ(back->settingsVersion(), QString(c.version).toInt());
            EXPECT_EQ(back->numLayers(), 3);
        } else {
            // Reported to the caller, not replaced by defaults.
            EXPECT_EQ(back->numLayers(), 0) << (c.version ? c.version : "missing");
            // The same message is expected for version 64 and for a missing version, not just for
            // 68.
            EXPECT_TRUE(log.contains("Error - Unable to load setting created with a later version of Marlet."));
        }
    }
}

TEST_F(SettingsXMP, MissingFieldsKeepTheirDefaults)
{
    std::unique_ptr<Settings> s = sample();
    SXMPMeta meta = written(*s);
    remove(meta, "mset:respectsTransform");
    remove(meta, "mset:curLayer");
    remove(meta, "mset:layers[2]/mlay:name"); // layer 1, at position 2
    remove(meta, "mset:layers[2]/mlay:enabled");
    remove(meta, "mset:layers[2]/mlay:regions[2]/mreg:name"); // the disc, at position 1
    remove(meta, "mset:layers[2]/mlay:regions[1]/mreg:enabled"); // the clone
    std::unique_ptr<Settings> back = read(meta);
    // The default for a missing field differs from the value in new settings, which are written
    // with "True".
    EXPECT_FALSE(back->respectsTransform());
    // A missing current layer gives -1, whereas a number that matches no layer falls back to an
    // existing layer, as checked at the end.
    EXPECT_EQ(back->currentLayer(), -1);
    EXPECT_EQ(back->layerByID(1)->name(), MString("Layer 2"));
    // sample() disables both this layer and the clone, so true can only come from the default.
    EXPECT_TRUE(back->layerByID(1)->enabled());
    EXPECT_EQ(back->layerByID(1)->regionByID(0)->name(), MString("Disc 1"));
    EXPECT_TRUE(back->layerByID(1)->regionByID(3)->enabled());

    // A current layer that is not there becomes the lowest one.
    set(meta, "mset:curLayer", "7");
    EXPECT_EQ(read(meta)->currentLayer(), 0);
}

TEST_F(SettingsXMP, LayerPositionsAndIdsAreMadeUnique)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {4, 1}, {7, 2}, {9, 3}}));
    SXMPMeta meta = written(*s);
    set(meta, "mset:layers[2]/mlay:layerPos", "3");
    set(meta, "mset:layers[3]/mlay:layerPos", "3");  // taken: two items were read, so 2
    set(meta, "mset:layers[4]/mlay:layerPos", "2");  // taken, and so is 3: the next free, 4
    set(meta, "mset:layers[3]/mlay:layerId", "4");   // read before: the next id, 5
    set(meta, "mset:layers[4]/mlay:layerId", "-5");  // no id: the next id, 6
    std::unique_ptr<Settings> back = read(meta);
    // Position 1 stays free: gaps that arise while clashes are resolved are not closed.
    EXPECT_EQ(layerOrder(*back), "0@0 5@2 4@3 6@4");

    set(meta, "mset:layers[1]/mlay:layerPos", "-1");
    remove(meta, "mset:layers[1]/mlay:layerId");
    // No item was read before the first one, so its position falls back to 0. Its missing id
    // becomes 1, which leaves no layer with id 0. The later items come out as before.
    EXPECT_EQ(layerOrder(*read(meta)), "1@0 5@2 4@3 6@4");
}

TEST_F(SettingsXMP, OptionsOfTheFirstAndOfLaterLayers)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {1, 1}}));
    s->mainLayer()->options()->setInt(id("colormode"), 0, 2, false);
    SXMPMeta meta = written(*s);
    // Later layers keep only options kept per layer.
    set(meta, "mset:layers[2]/mlay:options/mopt:colormode", "0");
    set(meta, "mset:layers[2]/mlay:options/mopt:cont", "7");
    set(meta, "mset:layers[1]/mlay:options/mopt:rating", "4");
    // The "0" put on the second layer must neither stay there nor replace the 2 of the main layer.
    std::unique_ptr<Settings> back = read(meta);
    const OptionList *main = back->mainLayer()->options();
    const OptionList *other = back->layerByID(1)->options();
    EXPECT_EQ(optionxmptest::heldText(*main, "colormode"), "2");
    EXPECT_EQ(optionxmptest::heldText(*main, "rating"), "4");
    EXPECT_FALSE(main->contains(id("cont"), 0)); // absent options read their defaults
    bool found = true;
    EXPECT_EQ(main->getInt(id("cont"), 0, found), 0);
    EXPECT_FALSE(other->contains(id("colormode"), 0));
    EXPECT_EQ(optionxmptest::heldText(*other, "cont"), "7");
}

TEST_F(SettingsXMP, RegionItems)
{
    std::unique_ptr<Settings> s = sample();
    SXMPMeta meta = written(*s);
    const QString clone = "mset:layers[2]/mlay:regions[1]/";
    const QString disc = "mset:layers[2]/mlay:regions[2]/";
    EXPECT_EQ(get(meta, disc + "mreg:type"), "Circular");
    EXPECT_EQ(get(meta, disc + "mreg:regionVersion"), "1");
    // The number stored for SettingsRegion::Subtractive.
    EXPECT_EQ(get(meta, disc + "mreg:blendMode"), "1");
    EXPECT_EQ(get(meta, clone + "mreg:type"), "CircleClone");

    // Type texts match in any case; a clone is never subtractive.
    set(meta, disc + "mreg:type", "cIRCULAR");
    set(meta, clone + "mreg:blendMode", "1");
    std::unique_ptr<Settings> back = read(meta);
    SettingsLayer *l1 = back->layerByID(1);
    EXPECT_EQ(regionOrder(*l1), "3@0 0@1");
    EXPECT_EQ(l1->regionByID(0)->type(), SettingsRegion::Circular);
    EXPECT_EQ(l1->regionByID(0)->blendMode(), SettingsRegion::Subtractive);
    EXPECT_EQ(l1->regionByID(0)->revision(), 1);
    EXPECT_EQ(l1->regionByID(3)->blendMode(), SettingsRegion::Additive);
    EXPECT_TRUE(l1->regionByID(3)->invertsAlpha()); // from the layer's "invertRegions"
    // The cast is unchecked and relies on "Circular" creating a TestDisc. The radius shows that
    // the fields of the derived class are read as well.
    EXPECT_EQ(static_cast<TestDisc *>(l1->regionByID(0))->radius(), 12.5);

    // Unknown kinds and regions without id or position are skipped; the others stay.
    const struct
    {
        const char *field;
        const char *value; // null: removed
        const char *logged;
    } damaged[] = {
        {"mreg:type", "Hexagon", "Don't know how to create region of type : hexagon"},
        {"mreg:type", nullptr, nullptr},
        {"mreg:regionid", nullptr, nullptr},
        {"mreg:regionpos", nullptr, nullptr},
        {"mreg:regionid", "-3", "region with id -3 dropped"},
        {"mreg:regionid", "three", "is malformed; read as missing"},
        {"mreg:blendMode", "7", nullptr}, // read as additive
    };
    // Each case damages only the disc, so the clone has to survive them all. The type is logged in
    // lower case, "hexagon" for "Hexagon", because it is matched without regard to case.
    for (const auto &d : damaged) {
        SXMPMeta copy = written(*s);
        if (d.value)
            set(copy, disc + d.field, d.value);
        else
            remove(copy, disc + d.field);
        lumoratest::MessageCapture log;
        std::unique_ptr<Settings> r = read(copy);
        const bool kept = QString(d.field) == "mreg:blendMode";
        EXPECT_EQ(r->layerByID(1)->numRegions(), kept ? 2 : 1) << d.field;
        EXPECT_NE(r->layerByID(1)->regionByID(3), nullptr);
        if (d.logged) {
            EXPECT_TRUE(log.contains(d.logged)) << d.logged;
        }
        if (kept) {
            // The disc was written as subtractive, so additive shows that the 7 was replaced.
            EXPECT_EQ(r->layerByID(1)->regionByID(0)->blendMode(), SettingsRegion::Additive);
        }
    }

    // Two regions at one position: the later one goes after the last.
    SXMPMeta same = written(*s);
    set(same, clone + "mreg:regionpos", "1");
    // The clone is the first item and keeps position 1. The disc then finds 1 taken and moves to
    // 2.
    EXPECT_EQ(regionOrder(*read(same)->layerByID(1)), "3@1 0@2");
}

TEST_F(SettingsXMP, MalformedFieldsReadAsMissing)
{
    // A field whose text is no number or flag costs only itself: the settings read as if it were
    // missing, everything else included.
    std::unique_ptr<Settings> s = sample();
    // "99999999999" consists of digits but does not fit an int, and "1.5" is not a whole number;
    // both count as malformed.
    const struct
    {
        const char *path;
        const char *value;
    } cases[] = {
        {"mset:settingsVersion", "sixty-six"}, // missing: the settings are refused
        {"mset:respectsTransform", "maybe"},
        {"mset:curLayer", "abc"},
        {"mset:curLayer", ""},
        {"mset:layers[1]/mlay:layerId", "zero"},
        {"mset:layers[2]/mlay:layerPos", "99999999999"},
        {"mset:layers[2]/mlay:layerPos", "second"},
        {"mset:layers[2]/mlay:enabled", "perhaps"},
        {"mset:layers[2]/mlay:regions[1]/mreg:enabled", "x"},
        {"mset:layers[2]/mlay:regions[2]/mreg:regionVersion", "v1"},
        {"mset:layers[2]/mlay:regions[2]/mreg:blendMode", "sub"},
        {"mset:layers[2]/mlay:regions[2]/mreg:regionpos", "1.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " = " + c.value);
        SXMPMeta malformed = written(*s);
        set(malformed, c.path, c.value);
        SXMPMeta missing = written(*s);
        remove(missing, c.path);
        lumoratest::MessageCapture log;
        Settings fromMalformed(false);
        Settings fromMissing(false);
        // The packet without the field sets the standard: the malformed one must give the same
        // result and the same settings.
        const bool read = fromMissing.importXMP(missing, kTop, kXMP_NS_TopLevel);
        EXPECT_EQ(fromMalformed.importXMP(malformed, kTop, kXMP_NS_TopLevel), read);
        // Makes sure that only the version case is refused. Two refused imports would otherwise
        // compare as equal and hide the mistake.
        EXPECT_EQ(read, QString(c.path) != "mset:settingsVersion");
        EXPECT_EQ(describe(fromMalformed), describe(fromMissing));
        EXPECT_EQ(fromMalformed.respectsTransform(), fromMissing.respectsTransform());
        EXPECT_TRUE(log.contains("is malformed; read as missing"));
    }
}

TEST_F(SettingsXMP, PositionsAtTheEndOfTheIntRangeAreReadAfterTheLast)
{
    std::unique_ptr<Settings> s(settingsWith({{0, 0}, {4, 1}, {7, 2}, {9, 3}}));
    SettingsLayer *l4 = s->layerByID(4);
    for (int r = 0; r < 3; ++r)
        l4->addRegion(new TestDisc(r, r));
    SXMPMeta meta = written(*s);
    // The largest 32-bit int. Adding 1 to it to find the next id or position would overflow.
    const char top[] = "2147483647";
    set(meta, "mset:layers[2]/mlay:layerPos", top);
    set(meta, "mset:layers[3]/mlay:layerPos", "3"); // so that the next layer's fallback is taken
    set(meta, "mset:layers[4]/mlay:layerPos", top);
    set(meta, "mset:layers[2]/mlay:regions[1]/mreg:regionid", top);
    set(meta, "mset:layers[2]/mlay:regions[2]/mreg:regionpos", top);
    set(meta, "mset:layers[2]/mlay:regions[3]/mreg:regionpos", top);
    std::unique_ptr<Settings> back = read(meta);
    // Layer 4 cannot keep the top position and gets 1, the number of items read before it. Layer 7
    // takes 3. Layer 9 would fall back to 3 as well, finds it taken and gets 4.
    EXPECT_EQ(layerOrder(*back), "0@0 4@1 7@3 9@4");
    SettingsLayer *layer = back->layerByID(4);
    // The highest id is kept, unlike the highest position. The other two discs go after the last
    // one read, to 1 and then 2.
    EXPECT_EQ(regionOrder(*layer), "2147483647@0 1@1 2@2");
    EXPECT_EQ(layer->nextRegionID(), 0); // no id above the highest: the lowest free one
    // One above the highest position, 4. This works only because the top value was never stored as
    // a position.
    EXPECT_EQ(back->nextLayerPos(), 5);
}

TEST_F(SettingsXMP, PacketsThatWouldTakeTooMuchMemoryAreRefused)
{
    // Each layer asks for eight curve arrays of 65536 cells in a few dozen bytes of text.
    std::unique_ptr<Settings> s(settingsWith({{0, 0}}));
    SXMPMeta meta = written(*s);
    const char *curves[] = {"curves_m_cn", "curves_m_cy", "curves_m_cx", "curves_m_imid",
                            "curves_m_olo", "curves_m_ilo", "curves_m_ihi", "curves_m_ohi"};
    // The full path, because AppendArrayItem() is called directly here, while set() puts kTop in
    // front by itself.
    const QByteArray layers = QByteArray(kTop) + "mset:layers";
    // Item 1 is the layer already written. The 49 added here ask for 392 curve arrays, about 25.7
    // million cells. Each "256,256" gives only the dimensions, 256 * 256 = 65536 cells, and no
    // cell values.
    for (int item = 2; item <= 50; ++item) {
        meta.AppendArrayItem(kXMP_NS_TopLevel, layers.constData(), kXMP_PropArrayIsOrdered, nullptr,
                             kXMP_PropValueIsStruct);
        const QString layer = QStringLiteral("mset:layers[%1]/mlay:").arg(item);
        set(meta, layer + "layerId", QByteArray::number(item).constData());
        set(meta, layer + "layerPos", QByteArray::number(item - 1).constData());
        for (const char *curve : curves)
            set(meta, layer + "options/mopt:" + curve, "256,256");
    }
    lumoratest::MessageCapture log;
    std::unique_ptr<Settings> back = read(meta, false);
    // The import is refused as a whole; the layers that would still have fitted are not kept.
    EXPECT_EQ(back->numLayers(), 0);
    EXPECT_TRUE(log.contains("Error - settings that take more than 32 MB are not read."));

    // A few such layers are read.
    for (int item = 50; item > 3; --item)
        meta.DeleteArrayItem(kXMP_NS_TopLevel, layers.constData(), item);
    // Items 50 down to 4 are gone, deleted from the end so that the remaining indexes do not
    // shift. That leaves the plain layer and two with eight curve arrays each.
    EXPECT_EQ(read(meta)->numLayers(), 3);
}

TEST_F(SettingsXMP, DamagedPacketsAreRefused)
{
    std::unique_ptr<Settings> s = sample();
    // Layers that are no array.
    SXMPMeta simple = written(*s);
    // The array has to go first: the XMP toolkit does not accept a text value for a node that is
    // an array.
    remove(simple, "mset:layers");
    set(simple, "mset:layers", "3");
    // The check is the one inside read(), so the returned settings are not needed.
    read(simple, false);

    // Texts that are no packet.
    for (const char *text : {"", "<x:xmpmeta", "not xml at all", "<a><b></a>"}) {
        // Starts with a layer on purpose: a failed read empties the settings, whereas a failed
        // write leaves its string as it was.
        Settings back(true);
        XQString packet(QString::fromLatin1(text));
        lumoratest::MessageCapture log;
        EXPECT_FALSE(back.readFromString(packet)) << text;
        EXPECT_EQ(back.numLayers(), 0);
    }
}

TEST_F(SettingsXMP, ExiftoolReadsThePacket)
{
    const QString exiftool = QStandardPaths::findExecutable("exiftool");
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool not installed";
    std::unique_ptr<Settings> s = sample();
    XQString text;
    ASSERT_TRUE(s->writeToString(text));
    // "-struct" keeps the nesting of layers and regions, which exiftool otherwise flattens into
    // single tags. It also capitalizes the first letter of names, so "curLayer" is looked up as
    // "CurLayer".
    const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(QString(text).toUtf8(), {"-j", "-struct", "-xmp:all"});
    ASSERT_FALSE(tags.isEmpty());
    const QJsonObject settings = tags.value("Settings").toObject();
    ASSERT_FALSE(settings.isEmpty()) << QJsonDocument(tags).toJson().constData();
    // Going through QVariant accepts the value both as a JSON number and as a JSON string.
    EXPECT_EQ(settings.value("SettingsVersion").toVariant().toInt(), 66);
    EXPECT_EQ(settings.value("CurLayer").toVariant().toInt(), 2);
    const QJsonArray layers = settings.value("Layers").toArray();
    ASSERT_EQ(layers.size(), 3);
    // JSON arrays count from 0, so this is "mset:layers[2]" of the packet, layer 1. The disc is
    // likewise region 1 below.
    const QJsonObject l1 = layers.at(1).toObject();
    // The "&" and "<" have to be escaped in the packet text and come back as plain characters from
    // an independent reader.
    EXPECT_EQ(l1.value("Name").toString(), "Sky & <clouds>");
    EXPECT_EQ(l1.value("LayerPos").toVariant().toInt(), 2);
    const QJsonArray regions = l1.value("Regions").toArray();
    ASSERT_EQ(regions.size(), 2);
    EXPECT_EQ(regions.at(1).toObject().value("Type").toString(), "Circular");
    EXPECT_EQ(regions.at(1).toObject().value("Name").toString(), "Sun");
    EXPECT_EQ(l1.value("Options").toObject().value("Exposureval").toVariant().toDouble(), -0.75);
}

} // namespace
