// The circular region's model: defaults, copies and comparison, the transform, its XMP and text
// forms (with what exiftool reads of them) and the remembered radii.

#include "CircularSettingsRegion.h"

#include "ExiftoolRecord.h"
#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "RegionServices.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"
#include "XmpTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTransform>

#include <memory>

namespace {

// Checks the circular region as plain data, without rendering a tile. Several tests turn a region
// into text with toString(), edit that text where bad input is wanted, and read it into a second
// region with fromString(). circle() sets the inner radius before the outer because setRad2
// measures its minimum from the inner radius already held. Tests that go through XMP call
// xmptest::ensureToolkit() first, and a MessageCapture has to exist before the call whose log line
// it should hear. The preference test works on a temporary settings file.
std::unique_ptr<CircularSettingsRegion> circle(QPoint centre, int inner, int outer)
{
    auto region = std::make_unique<CircularSettingsRegion>();
    region->setPoint(centre);
    region->setRad1(inner);
    region->setRad2(outer);
    return region;
}

class CircularRegionPrefs : public testing::Test
{
protected:
    // Declared before the globals because members are built in this order and m_globals needs the
    // path. Destruction runs the other way, so the globals are gone before the directory is
    // removed.
    QTemporaryDir m_home;
    lumoratest::ScopedGlobals m_globals{m_home.filePath(QStringLiteral("settings.ini"))};
};

} // namespace

TEST(CircularSettingsRegion, DefaultsCopiesAndComparison)
{
    xmptest::ensureToolkit();
    CircularSettingsRegion fresh;
    EXPECT_EQ(fresh.point(), QPoint(0, 0));
    EXPECT_EQ(fresh.radius1(), 0);
    EXPECT_EQ(fresh.radius2(), 0);
    EXPECT_EQ(fresh.revision(), 1);
    EXPECT_EQ(fresh.type(), SettingsRegion::Circular);
    EXPECT_STREQ(fresh.regionText(), "Circular");
    EXPECT_EQ(fresh.xmpVersion(), 1);
    EXPECT_EQ(fresh.name().qstring(), QStringLiteral("Circle"));
    EXPECT_TRUE(fresh.toString().contains(QStringLiteral("Circular")));

    // setRad2 keeps the band at least 2 wide; setRad1 is unchecked.
    struct Clamp {
        int inner, outer, expected;
    };
    // The outer radius becomes the larger of the given value and inner + 2: with inner 10, 5 is
    // raised to 12, 12 sits on the limit and 13 passes through. With inner 0, -7 gives 2.
    for (const Clamp &c : {Clamp{10, 5, 12}, Clamp{10, 12, 12}, Clamp{10, 13, 13}, Clamp{0, -7, 2}}) {
        CircularSettingsRegion region;
        region.setRad1(c.inner);
        region.setRad2(c.outer);
        EXPECT_EQ(region.radius2(), c.expected) << c.inner << " " << c.outer;
    }
    CircularSettingsRegion region;
    region.setRad1(10);
    region.setRad2(5);
    // Raising the inner radius afterwards does not push the outer one along: 50 is stored beside
    // the 12 that setRad2 left. Code that needs a band has to call setRad1 first and setRad2
    // second.
    region.setRad1(50);
    EXPECT_EQ(region.radius1(), 50);
    EXPECT_EQ(region.radius2(), 12);

    // Equal by centre, radii and type only.
    auto a = circle(QPoint(5, 6), 10, 30);
    auto b = circle(QPoint(5, 6), 10, 30);
    b->setName(MString(QStringLiteral("Other")));
    b->setBlendMode(SettingsRegion::Subtractive);
    b->setEnabled(false);
    b->setInvertsAlpha(true);
    EXPECT_TRUE(*a == *b);
    struct Differ {
        const char *what;
        std::function<void(CircularSettingsRegion &)> change;
    };
    // Each entry alters one compared property of a region that otherwise equals a, so a failure
    // names the property that was ignored. The outer radius of 31 is above the minimum of 12 and
    // is stored as given.
    const Differ differences[] = {
        {"centre", [](CircularSettingsRegion &r) { r.setPoint(QPoint(5, 7)); }},
        {"inner", [](CircularSettingsRegion &r) { r.setRad1(11); }},
        {"outer", [](CircularSettingsRegion &r) { r.setRad2(31); }},
        {"type", [](CircularSettingsRegion &r) { r.setType(SettingsRegion::CircleClone); }},
    };
    for (const Differ &d : differences) {
        auto c = circle(QPoint(5, 6), 10, 30);
        d.change(*c);
        EXPECT_FALSE(*a == *c) << d.what;
    }

    // Copies keep the common fields and the type; duplicate answers a region of its own.
    b->setRegionID(4);
    b->setRegionPos(2);
    b->setType(SettingsRegion::CircleClone);
    // duplicate() hands over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<SettingsRegion> copy(b->duplicate());
    EXPECT_TRUE(*copy == *b);
    EXPECT_EQ(copy->type(), SettingsRegion::CircleClone);
    EXPECT_EQ(copy->regionID(), 4);
    EXPECT_EQ(copy->regionPos(), 2);
    EXPECT_EQ(copy->name().qstring(), QStringLiteral("Other"));
    EXPECT_EQ(copy->blendMode(), SettingsRegion::Subtractive);
    EXPECT_EQ(copy->revision(), 1);
    CircularSettingsRegion assigned;
    // The cast picks the base class's assignment, as code holding a SettingsRegion reference
    // would. The centre, radii and type must still arrive, or the comparison below fails.
    static_cast<SettingsRegion &>(assigned) = *b;
    EXPECT_TRUE(assigned == *b);
    EXPECT_EQ(assigned.regionID(), 4);

    // The centre is mapped and rounded; the radii stay.
    auto moved = circle(QPoint(0, 0), 10, 20);
    moved->applyTransform(QTransform::fromTranslate(10.5, 0));
    EXPECT_EQ(moved->point(), QPoint(11, 0));
    EXPECT_EQ(moved->radius1(), 10);
    EXPECT_EQ(moved->radius2(), 20);

    // The kind is known to the settings readers, whatever the case of its text.
    std::unique_ptr<SettingsRegion> made(SettingsRegion::makeKind(QStringLiteral("circular")));
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<CircularSettingsRegion *>(made.get()));
}

TEST(CircularSettingsRegion, DeletionIsAnnounced)
{
    auto region = std::make_unique<CircularSettingsRegion>();
    int deleted = 0;
    // The counter is captured by reference and so has to outlive the region. The connection is
    // direct: the signal has been counted by the time reset() returns.
    QObject::connect(region.get(), &CircularSettingsRegion::deleted, [&] { ++deleted; });
    region.reset();
    EXPECT_EQ(deleted, 1);
}

TEST(CircularSettingsRegion, TextFormRoundTripsAndRefusesBadText)
{
    xmptest::ensureToolkit();
    auto region = circle(QPoint(-3, 7), 40, 90);
    region->setRegionID(3);
    region->setRegionPos(1);
    const QString text = region->toString();
    ASSERT_FALSE(text.isEmpty());
    // The compact form writes simple fields as attributes.
    for (const char *field : {"<rdf:li>-3</rdf:li>", "<rdf:li>7</rdf:li>", "mreg:rad1=\"40\"", "mreg:rad2=\"90\""})
        EXPECT_TRUE(text.contains(QLatin1String(field))) << field << "\n" << text.toStdString();

    CircularSettingsRegion read;
    EXPECT_TRUE(read.fromString(text));
    EXPECT_TRUE(read == *region);
    EXPECT_EQ(read.regionID(), 3);

    // Empty text changes nothing; a field that is missing keeps its value.
    EXPECT_TRUE(read.fromString(QString()));
    EXPECT_TRUE(read == *region);
    QString noOuter = text;
    noOuter.replace(QRegularExpression(QStringLiteral("<mreg:rad2>90</mreg:rad2>|mreg:rad2=\"90\"")), QString());
    ASSERT_NE(noOuter, text);
    // The inner radius must change from 1 to 40 while the outer stays at 55. As 55 is above 40 +
    // 2, the minimum band cannot alter it and the check sees the kept value.
    auto other = circle(QPoint(1, 1), 1, 55);
    EXPECT_TRUE(other->fromString(noOuter));
    EXPECT_EQ(other->radius2(), 55);
    EXPECT_EQ(other->radius1(), 40);

    lumoratest::MessageCapture messages;
    CircularSettingsRegion bad;
    EXPECT_FALSE(bad.fromString(QStringLiteral("<x:xmpmeta><unclosed")));
    EXPECT_TRUE(messages.contains(QStringLiteral("XMP Error: ")));
}

// Values from outside are kept where the mask can handle them, with a debug line.
TEST(CircularSettingsRegion, StoredCoordinatesAreClamped)
{
    xmptest::ensureToolkit();
    auto source = circle(QPoint(-3, 7), 40, 90);
    QString text = source->toString();
    // Both replacement numbers fit in a 32-bit int, so this tests the range limit and not a failed
    // conversion. The limit is the same on both sides of zero, 131070 and -131070; the y of 7 is
    // in range and stays.
    text.replace(QStringLiteral("90"), QStringLiteral("2000000000"));
    text.replace(QStringLiteral("-3"), QStringLiteral("-999999"));
    lumoratest::MessageCapture messages;
    CircularSettingsRegion read;
    // Values out of range are corrected, not refused: the read still returns true, and the debug
    // lines below are what tells of the change.
    ASSERT_TRUE(read.fromString(text)) << text.toStdString();
    EXPECT_EQ(read.radius2(), 131070);
    EXPECT_EQ(read.point(), QPoint(-131070, 7));
    EXPECT_TRUE(messages.contains(QStringLiteral("outer radius 2000000000 read as 131070")));
    EXPECT_TRUE(messages.contains(QStringLiteral("centre x -999999 read as -131070")));
}

// Radii from a sidecar are kept as the panel keeps them: an inner radius of at least 2 (the size
// slider's 5) and an outer one at least 2 beyond it (the feather slider's 2).
TEST(CircularSettingsRegion, StoredRadiiAreKeptAsThePanelKeepsThem)
{
    xmptest::ensureToolkit();
    const QString text = circle(QPoint(10, 20), 40, 90)->toString();
    // The outer radius is measured against the corrected inner one: 300 with 100 gives 302, and 40
    // with -5 gives 42. Text that is no number, such as "abc", ends at the same minimum of 2 as
    // "0" and "-250".
    const struct
    {
        const char *inner;
        const char *outer;
        int radius1, radius2;
    } cases[] = {
        {"-250", "90", 2, 90}, {"0", "90", 2, 90},     {"abc", "90", 2, 90},
        {"300", "100", 300, 302}, {"40", "-5", 40, 42}, {"40", "90", 40, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inner << " " << c.outer);
        QString hostile = text;
        // The whole attribute is matched instead of the bare number, so another 40 or 90 in the
        // packet stays untouched. This relies on toString() writing the radii as attributes.
        hostile.replace(QStringLiteral("mreg:rad1=\"40\""), QStringLiteral("mreg:rad1=\"%1\"").arg(QLatin1String(c.inner)));
        hostile.replace(QStringLiteral("mreg:rad2=\"90\""), QStringLiteral("mreg:rad2=\"%1\"").arg(QLatin1String(c.outer)));
        CircularSettingsRegion read;
        ASSERT_TRUE(read.fromString(hostile)) << hostile.toStdString();
        EXPECT_EQ(read.radius1(), c.radius1);
        EXPECT_EQ(read.radius2(), c.radius2);
    }
}

TEST(CircularSettingsRegion, ExiftoolReadsTheLocationAndRadii)
{
    xmptest::ensureToolkit();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    auto region = circle(QPoint(-3, 7), 40, 90);
    region->setRegionID(0);
    region->setRegionPos(0);
    QByteArray json;
    const QJsonObject settings = regiontest::exiftoolRecord(region->toString(), &json);
    ASSERT_FALSE(settings.isEmpty()) << json.toStdString();
    QJsonArray location;
    QJsonValue rad1, rad2;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        // Keys are matched without regard to case, so the test does not depend on how the tool
        // capitalises them.
        if (it.key().compare(QStringLiteral("location"), Qt::CaseInsensitive) == 0)
            location = it.value().toArray();
        if (it.key().compare(QStringLiteral("rad1"), Qt::CaseInsensitive) == 0)
            rad1 = it.value();
        if (it.key().compare(QStringLiteral("rad2"), Qt::CaseInsensitive) == 0)
            rad2 = it.value();
    }
    ASSERT_EQ(location.size(), 2) << json.toStdString();
    // Going through QVariant accepts a number as well as a numeric string; QJsonValue::toInt()
    // would answer 0 for a string.
    EXPECT_EQ(location.at(0).toVariant().toInt(), -3);
    EXPECT_EQ(location.at(1).toVariant().toInt(), 7);
    EXPECT_EQ(rad1.toVariant().toInt(), 40);
    EXPECT_EQ(rad2.toVariant().toInt(), 90);
}

TEST_F(CircularRegionPrefs, RadiiAreRemembered)
{
    CircularSettingsRegion region;
    // Nothing is stored yet, so these are the defaults of loadPrefs(), not the zeros a new region
    // starts with.
    region.loadPrefs();
    EXPECT_EQ(region.radius1(), 75);
    EXPECT_EQ(region.radius2(), 200);

    region.setRad1(30);
    region.setRad2(60);
    // The argument selects what is saved: 1 leaves the radii out, 0 writes them.
    region.savePrefs(1);
    EXPECT_FALSE(m_globals->appSettings()->contains(QStringLiteral("regions/Circular/rad1")));
    region.savePrefs(0);
    EXPECT_EQ(m_globals->appSettings()->value(QStringLiteral("regions/Circular/rad1")).toInt(), 30);
    CircularSettingsRegion other;
    other.loadPrefs();
    EXPECT_EQ(other.radius1(), 30);
    EXPECT_EQ(other.radius2(), 60);

    // Written straight to the store, past the setters, so loadPrefs() itself has to apply the
    // limit.
    m_globals->appSettings()->setValue(QStringLiteral("regions/Circular/rad2"), 2000000000);
    lumoratest::MessageCapture messages;
    other.loadPrefs();
    EXPECT_EQ(other.radius2(), 131070);
    EXPECT_TRUE(messages.contains(QStringLiteral("outer radius 2000000000 read as 131070")));
}

// The item comes from the window layer through the hook table; none installed gives none.
TEST(CircularSettingsRegion, ItemThroughRegionServices)
{
    CircularSettingsRegion region;
    EXPECT_EQ(region.createGraphicsItem({}, {}, 1, 1, 0, nullptr, nullptr), nullptr);

    QStringList asked;
    RegionServices recording;
    // The hook works in two steps: asked for a kind, it returns the function that makes the item.
    recording.itemMaker = [&](const QString &kind) -> RegionServices::ItemMaker {
        asked << kind;
        return [](SettingsRegion *, const AssetPtr<VersionAsset> &, const AssetPtr<SettingsAsset> &, int layerId, int,
                  int regionId, QGraphicsScene *, QGraphicsItem *) {
            // A made-up address that encodes the arguments: layer 3 and region 4 give 3 * 100 + 4
            // + 1 = 305. The added 1 keeps it from being null when both are 0. It may be compared
            // but not followed.
            return reinterpret_cast<QGraphicsItem *>(quintptr(layerId * 100 + regionId + 1));
        };
    };
    // install() returns the table it replaces. That one is put back below, since the hook refers
    // to the local list; EXPECT instead of ASSERT keeps a failure from skipping the restore.
    const RegionServices previous = RegionServices::install(recording);
    EXPECT_EQ(region.createGraphicsItem({}, {}, 3, 1, 4, nullptr, nullptr), reinterpret_cast<QGraphicsItem *>(305));
    RegionServices::install(previous);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Circular")});
}
