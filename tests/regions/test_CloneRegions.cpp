// The heal and clone kinds: the clone part of their XMP record (with what exiftool reads of it),
// the mode read for shape and circle kinds, swapping source and target, the source drag of the
// shape kinds and the remembered circle clone defaults.

#include "BezierCloneRegion.h"
#include "CircularCloneRegion.h"
#include "PolygonCloneRegion.h"

#include "ExiftoolRecord.h"
#include "GlobalsTestSupport.h"
#include "RegionItemLink.h"
#include "RegionServices.h"
#include "Settings.h"
#include "TestSupport.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QGraphicsSceneMouseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Runs the same checks over the polygon, bezier and circle clone kinds through the kKinds table,
// whose makers return a finished region behind the common SettingsRegion pointer. cloneOf()
// reaches the offset and composition mode the kinds share, while position and radii need a cast to
// the shape or circle class. The record test rewrites a packet from toString() as text and reads
// it into regions that start with another offset, so that kept and read values can be told apart.
// The drag test passes mouse events straight to the shape and catches the posted change through an
// installed RegionServices table, which it restores.
const QList<QPoint> kCloneSquare = {{0, 0}, {100, 0}, {100, 80}, {0, 80}};

std::unique_ptr<SettingsRegion> polygonClone(QPoint offset, int mode)
{
    auto region = std::make_unique<PolygonCloneRegion>();
    for (const QPoint &p : kCloneSquare)
        region->addPoint(p);
    region->setFeatherRadius(6);
    // The outline is added before the switch to edit mode, the mode in which the drag test presses
    // on the shape. The position is kept apart from the points, which stay relative to it.
    region->setInputMode(CShapeRegion::eEditShape);
    region->setPos(QPoint(300, 200));
    region->setOffset(offset);
    region->setCompositionMode(ICloneRegion::eCompositionMode(mode));
    return region;
}

std::unique_ptr<SettingsRegion> bezierClone(QPoint offset, int mode)
{
    // No position is set here, unlike for the polygon; the drag test expects this shape at (0, 0).
    auto region = std::make_unique<BezierCloneRegion>();
    for (const QPoint &p : kCloneSquare)
        region->addPoint(p);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setOffset(offset);
    region->setCompositionMode(ICloneRegion::eCompositionMode(mode));
    return region;
}

std::unique_ptr<SettingsRegion> circleClone(QPoint offset, int mode)
{
    auto region = std::make_unique<CircularCloneRegion>();
    region->setPoint(QPoint(400, 300));
    // The inner radius goes first because the outer one is limited against it. Both differ from
    // the 25 and 45 a new circle clone has.
    region->setRad1(30);
    region->setRad2(60);
    region->setOffset(offset);
    region->setCompositionMode(ICloneRegion::eCompositionMode(mode));
    return region;
}

// The result is null for a region without a clone part. It points into the region passed in, which
// keeps its owner. Later tests use it unchecked, which holds because the kinds in the table are
// all clones.
ICloneRegion *cloneOf(SettingsRegion *region)
{
    return dynamic_cast<ICloneRegion *>(region);
}

// The packet with the property's value replaced, in the element or the attribute form.
QString withValue(QString packet, const QString &name, const QString &value)
{
    // Group 1 puts back the text before the value, and the closing quote is never matched, so it
    // stays. A value that starts with a digit makes the replacement read "\11"; with a single
    // group in the pattern, Qt takes that as group 1 followed by a 1.
    packet.replace(QRegularExpression(QStringLiteral("(mreg:%1=\")[^\"]*").arg(name)), QStringLiteral("\\1") + value);
    packet.replace(QRegularExpression(QStringLiteral("(<mreg:%1>)[^<]*").arg(name)), QStringLiteral("\\1") + value);
    return packet;
}
// Takes out the property with the white space before it, in the attribute or the element form. A
// packet without the property comes back unchanged, so a caller has to check that something was
// removed.
QString withoutProperty(QString packet, const QString &name)
{
    packet.remove(QRegularExpression(QStringLiteral("\\s*mreg:%1=\"[^\"]*\"").arg(name)));
    packet.remove(QRegularExpression(QStringLiteral("\\s*<mreg:%1>[^<]*</mreg:%1>").arg(name)));
    return packet;
}

using Maker = std::function<std::unique_ptr<SettingsRegion>(QPoint, int)>;
// One row for each clone kind. make builds a region with the offset and mode it is given, while
// defaultOffset is what a region straight from makeKind() has.
struct Kind {
    const char *name;
    Maker make;
    int type;
    QPoint defaultOffset;
};
// The order matters: the drag test takes entries 0 and 1 and casts them to CShapeRegion, so the
// circle has to stay behind the two shape kinds.
const Kind kKinds[] = {
        {"PolygonClone", polygonClone, SettingsRegion::PolygonClone, {50, 50}},
        {"BezierClone", bezierClone, SettingsRegion::BezierClone, {200, 200}},
        {"CircleClone", circleClone, SettingsRegion::CircleClone, {50, 50}},
};

} // namespace

TEST(CloneRegions, KindsDefaultsAndRegistration)
{
    xmptest::ensureToolkit();
    for (const Kind &kind : kKinds) {
        // The name is passed in lower case, so the lookup has to ignore case, while regionText()
        // must still answer the mixed-case form.
        std::unique_ptr<SettingsRegion> made(SettingsRegion::makeKind(QString::fromLatin1(kind.name).toLower()));
        ASSERT_NE(made, nullptr) << kind.name;
        EXPECT_EQ(int(made->type()), kind.type);
        EXPECT_STREQ(made->regionText(), kind.name);
        ASSERT_NE(cloneOf(made.get()), nullptr);
        EXPECT_EQ(cloneOf(made.get())->offset(), kind.defaultOffset) << kind.name;
        EXPECT_EQ(cloneOf(made.get())->compositionMode(), ICloneRegion::eDefaultComposition);
        // Copies carry offset and mode.
        auto region = kind.make({-7, 9}, 0);
        std::unique_ptr<SettingsRegion> copy(region->duplicate());
        EXPECT_EQ(int(copy->type()), kind.type);
        EXPECT_EQ(cloneOf(copy.get())->offset(), QPoint(-7, 9));
    }
    CircularCloneRegion circle;
    EXPECT_EQ(circle.radius1(), 25);
    EXPECT_EQ(circle.radius2(), 45);
    EXPECT_EQ(circle.name().qstring(), QStringLiteral("Circle Clone"));
}

// Offset (-120, 35) and mode 0 round-trip for every kind; a shape kind reads heal as clone, the
// circle keeps it; clone version 2 loads the outline only; without an offset the mode is read.
TEST(CloneRegions, XmpRecordOfTheClonePart)
{
    xmptest::ensureToolkit();
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto region = kind.make({-120, 35}, 0);
        region->setRegionID(4);
        const QString packet = region->toString();
        EXPECT_TRUE(packet.contains(QStringLiteral("-120 35"))) << packet.toStdString();
        EXPECT_TRUE(packet.contains(QLatin1String(kind.name)));

        // The reader starts at (1, 1), so finding (-120, 35) afterwards proves that the offset
        // came from the packet.
        auto read = kind.make({1, 1}, 0);
        EXPECT_TRUE(read->fromString(packet));
        EXPECT_EQ(cloneOf(read.get())->offset(), QPoint(-120, 35));
        EXPECT_EQ(cloneOf(read.get())->compositionMode(), ICloneRegion::eDefaultComposition);

        auto heal = kind.make({1, 1}, 0);
        EXPECT_TRUE(heal->fromString(withValue(packet, QStringLiteral("compositionMode"), QStringLiteral("1"))));
        const bool circle = kind.type == SettingsRegion::CircleClone;
        EXPECT_EQ(int(cloneOf(heal.get())->compositionMode()), circle ? 1 : 0);

        auto later = kind.make({1, 1}, 0);
        // A false result does not mean the packet was malformed: the later version makes the read
        // report failure and leaves the offset at (1, 1).
        EXPECT_FALSE(later->fromString(withValue(packet, QStringLiteral("cloneVersion"), QStringLiteral("2"))));
        EXPECT_EQ(cloneOf(later.get())->offset(), QPoint(1, 1));

        auto noOffset = kind.make({5, 6}, 0);
        // The mode is set to 1 as well, because the region already has 0 and a mode that was
        // skipped would look the same as one that was read.
        const QString without = withValue(withoutProperty(packet, QStringLiteral("cloneOffset")),
                                          QStringLiteral("compositionMode"), QStringLiteral("1"));
        ASSERT_FALSE(without.contains(QStringLiteral("-120 35")));
        // False does not mean that nothing changed: the offset stays at (5, 6), but the circle has
        // taken over the mode. A caller that wants the old state after a failure has to keep a
        // copy.
        EXPECT_FALSE(noOffset->fromString(without));
        EXPECT_EQ(cloneOf(noOffset.get())->offset(), QPoint(5, 6));
        if (circle) {
            EXPECT_EQ(int(cloneOf(noOffset.get())->compositionMode()), 1) << "the mode is still read";
        }

        // Values no saved region has: an offset beyond twice the coordinate limit counts as
        // missing, an unknown mode keeps the one the region had.
        for (const char *bad : {"262141 0", "0 -2147483648", "99999999999 1"}) {
            auto far = kind.make({5, 6}, 0);
            EXPECT_FALSE(far->fromString(withValue(packet, QStringLiteral("cloneOffset"), QLatin1String(bad)))) << bad;
            EXPECT_EQ(cloneOf(far.get())->offset(), QPoint(5, 6)) << bad;
        }
        // The limit itself is still accepted, on both sides of zero.
        auto edge = kind.make({5, 6}, 0);
        EXPECT_TRUE(edge->fromString(withValue(packet, QStringLiteral("cloneOffset"), QStringLiteral("-262140 262140"))));
        EXPECT_EQ(cloneOf(edge.get())->offset(), QPoint(-262140, 262140));
        // Unlike a bad offset, an unknown mode does not fail the read.
        auto unknown = kind.make({5, 6}, 0);
        EXPECT_TRUE(unknown->fromString(withValue(packet, QStringLiteral("compositionMode"), QStringLiteral("7"))));
        EXPECT_EQ(cloneOf(unknown.get())->compositionMode(), ICloneRegion::eDefaultComposition);
    }
}

TEST(CloneRegions, ExiftoolReadsTheClonePart)
{
    xmptest::ensureToolkit();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    // The mode is 1 here so that the field read back differs from the default mode, 0.
    auto region = circleClone({-120, 35}, 1);
    region->setRegionID(0);
    QByteArray json;
    const QJsonObject settings = regiontest::exiftoolRecord(region->toString(), &json);
    QMap<QString, QString> found;
    // Lower-case keys make the lookup independent of the tool's capitals, and the QVariant turns
    // numbers and strings alike into text.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        found.insert(it.key().toLower(), it.value().toVariant().toString());
    EXPECT_EQ(found.value(QStringLiteral("cloneversion")), QStringLiteral("1")) << json.toStdString();
    // The offset is one text of two numbers with a space between, not a list like the location of
    // the circle.
    EXPECT_EQ(found.value(QStringLiteral("cloneoffset")), QStringLiteral("-120 35")) << json.toStdString();
    EXPECT_EQ(found.value(QStringLiteral("compositionmode")), QStringLiteral("1")) << json.toStdString();
}

TEST(CloneRegions, SwapOffsetTwiceRestoresAndHealDoesNotMove)
{
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto region = kind.make({40, -25}, 0);
        // The position lives in different places: getPos() for the shape kinds, the centre for the
        // circle. The static_cast is reached when the region is no CShapeRegion, which in this
        // table leaves the circle.
        const auto where = [&]() -> QPoint {
            if (auto *shape = dynamic_cast<CShapeRegion *>(region.get()))
                return shape->getPos();
            return static_cast<CircularSettingsRegion *>(region.get())->point();
        };
        const QPoint start = where();
        // The region moves onto its source and the offset turns round, so that the old target
        // becomes the source. For the polygon, (300, 200) goes to (340, 175) with offset (-40,
        // 25), and the second swap adds that offset and is back at (300, 200).
        cloneOf(region.get())->swapOffset();
        EXPECT_EQ(where(), start + QPoint(40, -25));
        EXPECT_EQ(cloneOf(region.get())->offset(), QPoint(-40, 25));
        cloneOf(region.get())->swapOffset();
        EXPECT_EQ(where(), start);
        EXPECT_EQ(cloneOf(region.get())->offset(), QPoint(40, -25));
        // In heal mode the swap does nothing: neither the position nor the offset changes.
        cloneOf(region.get())->setCompositionMode(ICloneRegion::eHeal);
        cloneOf(region.get())->swapOffset();
        EXPECT_EQ(where(), start);
        EXPECT_EQ(cloneOf(region.get())->offset(), QPoint(40, -25));
    }
}

namespace {

// Stands in for the graphics item that the mouse handlers are given. Its answers are fixed, and
// repainting and scheduling do nothing, so what a drag posts is seen through the RegionServices
// hook alone.
class LinkDouble : public RegionItemLink
{
public:
    int layerID() const override { return 2147483647; }
    int layerPos() const override { return 1; }
    bool layerEnabled() const override { return true; }
    int regionID() const override { return 3; }
    DbID versionID() const override { return DbID(); }
    AssetPtr<VersionAsset> versionAsset() const override { return {}; }
    void repaintItem() override {}
    void scheduleChange() override {}
};

// last is the position of the event before, so pos - last is the step a handler can add to the
// offset. With no scene around, the scene position is simply set to the same point.
std::unique_ptr<QGraphicsSceneMouseEvent> mouseEvent(QEvent::Type type, QPointF pos, QPointF last)
{
    auto event = std::make_unique<QGraphicsSceneMouseEvent>(type);
    event->setPos(pos);
    event->setLastPos(last);
    event->setScenePos(pos);
    event->setButton(Qt::LeftButton);
    return event;
}

} // namespace

// A press inside the source's feather outline drags the source; the release posts one
// "Move Clone" holding the offset, even without a move between.
TEST(CloneRegions, ShapeSourceDragPostsOneMoveClone)
{
    QStringList posted;
    QList<QPoint> offsets;
    RegionServices services;
    // The hook owns the change it receives. The offsets are copied out before the delete, because
    // the layers and regions are reached through that object.
    services.pushSettingsChange = [&](const DbID &, Settings *change, const QString &text) {
        posted << text;
        for (SettingsLayer *layer : change->layersByID())
            for (SettingsRegion *region : layer->regionsByID())
                offsets << cloneOf(region)->offset();
        delete change;
        return true;
    };
    const RegionServices previous = RegionServices::install(services);
    for (const Kind &kind : {kKinds[0], kKinds[1]}) {
        SCOPED_TRACE(kind.name);
        posted.clear();
        offsets.clear();
        auto region = kind.make({200, 0}, 0);
        auto *shape = static_cast<CShapeRegion *>(region.get());
        LinkDouble link;
        // The square covers x 0 to 100 and y 0 to 80, and the offset of (200, 0) puts its source
        // at x 200 to 300. (250, 40) is the middle of the source and well outside the target, so
        // the press cannot be taken for a drag of the shape itself. The point is relative to the
        // shape, so the polygon's position does not enter.
        const QPointF inSource(250, 40);
        auto press = mouseEvent(QEvent::GraphicsSceneMousePress, inSource, inSource);
        shape->mousePressEvent(press.get(), &link);
        auto release = mouseEvent(QEvent::GraphicsSceneMouseRelease, inSource, inSource);
        shape->mouseReleaseEvent(release.get(), &link);
        EXPECT_EQ(posted, QStringList{QStringLiteral("Move Clone")});
        EXPECT_EQ(offsets, QList<QPoint>{QPoint(200, 0)});

        posted.clear();
        offsets.clear();
        // The first drag ended where it began, so the offset is still (200, 0) and the same press
        // event hits the source again.
        shape->mousePressEvent(press.get(), &link);
        auto move = mouseEvent(QEvent::GraphicsSceneMouseMove, inSource + QPointF(10, 5), inSource);
        EXPECT_TRUE(shape->mouseMoveEvent(move.get(), &link));
        EXPECT_EQ(cloneOf(region.get())->offset(), QPoint(210, 5)) << "the live offset follows";
        // The release carries a last step of its own: (210, 5) plus (2, 0) gives (212, 5). The
        // list below holds a single offset, which shows that the move before posted nothing.
        auto done = mouseEvent(QEvent::GraphicsSceneMouseRelease, inSource + QPointF(12, 5), inSource + QPointF(10, 5));
        shape->mouseReleaseEvent(done.get(), &link);
        EXPECT_EQ(offsets, QList<QPoint>{QPoint(212, 5)});
        // Dragging the source leaves the target where it was.
        EXPECT_EQ(shape->getPos(), kind.type == SettingsRegion::PolygonClone ? QPoint(300, 200) : QPoint(0, 0));
    }
    // The hook refers to this test's local lists, so it must not stay installed after they are
    // gone.
    RegionServices::install(previous);
}

namespace {

class ClonePrefs : public testing::Test
{
protected:
    // Has to stay above m_globals, which takes its path when it is built and is destroyed first.
    QTemporaryDir m_home;
    lumoratest::ScopedGlobals m_globals{m_home.filePath(QStringLiteral("settings.ini"))};
};

} // namespace

TEST_F(ClonePrefs, DefaultsAreKeptAsStoredAndSavedByWhat)
{
    CircularCloneRegion fresh;
    // These values differ from the defaults, so the checks show that loadPrefs() on an empty store
    // overwrites what the region held instead of leaving it alone.
    fresh.setRad1(1);
    fresh.setCompositionMode(ICloneRegion::eHeal);
    fresh.loadPrefs();
    EXPECT_EQ(fresh.radius1(), 25);
    EXPECT_EQ(fresh.radius2(), 45);
    EXPECT_EQ(fresh.compositionMode(), ICloneRegion::eDefaultComposition);

    QSettings *store = m_globals->appSettings();
    store->setValue(QStringLiteral("regions/CircleClone/rad1"), 60);
    // An outer radius below the inner one is not corrected on loading; the band that setRad2 keeps
    // on the plain circle would have made it 62.
    store->setValue(QStringLiteral("regions/CircleClone/rad2"), 40);
    store->setValue(QStringLiteral("regions/CircleClone/compositionMode"), 1);
    CircularCloneRegion read;
    read.loadPrefs();
    EXPECT_EQ(read.radius1(), 60);
    EXPECT_EQ(read.radius2(), 40) << "kept as read";
    EXPECT_EQ(read.compositionMode(), ICloneRegion::eHeal);

    // Emptied so that the checks on missing keys see what savePrefs() writes and not the values
    // stored above.
    store->clear();
    CircularCloneRegion chosen;
    chosen.setRad1(33);
    chosen.setRad2(70);
    chosen.setCompositionMode(ICloneRegion::eHeal);
    // 1 saves the mode alone and 0 the radii alone, so keeping both takes two calls. The store is
    // cleared in between, or the mode from the first call would still be found after the second.
    chosen.savePrefs(1);
    EXPECT_EQ(store->value(QStringLiteral("regions/CircleClone/compositionMode")).toInt(), 1);
    EXPECT_FALSE(store->contains(QStringLiteral("regions/CircleClone/rad1")));
    store->clear();
    chosen.savePrefs(0);
    EXPECT_EQ(store->value(QStringLiteral("regions/CircleClone/rad1")).toInt(), 33);
    EXPECT_EQ(store->value(QStringLiteral("regions/CircleClone/rad2")).toInt(), 70);
    EXPECT_FALSE(store->contains(QStringLiteral("regions/CircleClone/compositionMode")));
    // The clone has a key group of its own, so its radii do not replace those remembered for the
    // plain circle.
    EXPECT_FALSE(store->contains(QStringLiteral("regions/Circular/rad1")));
}
