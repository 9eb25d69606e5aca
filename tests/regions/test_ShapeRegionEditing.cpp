// Editing a shape region through its handlers: each event and what it commits (undo text, forced
// reset, the committed points, or a deletion), the point hit test, scaling, the feather keys and
// the area rule, with a recording undo stack and region manager in place of the program's.

#include "BezierRegion.h"
#include "BrushRegion.h"
#include "BrushStroke.h"
#include "PolygonRegion.h"

#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "PolygonTestSupport.h"
#include "RegionServices.h"
#include "Settings.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using regiontest::closedPolygon;

namespace {

// The three ids differ from one another, so a change or deletion that mixes up layer id, layer
// position and region id fails a check. A deletion of this region under this layer reads "4/7".
constexpr int kLayerId = 4;
constexpr int kLayerPos = 2;
constexpr int kRegionId = 7;

// The item's side of the handlers: its ids, no version, counted repaints.
class LinkDouble : public RegionItemLink
{
public:
    int layerID() const override { return kLayerId; }
    int layerPos() const override { return kLayerPos; }
    bool layerEnabled() const override { return true; }
    int regionID() const override { return kRegionId; }
    // The recorder in SetUp compares the version of each pushed change with this same pair, so the
    // two must be changed together.
    DbID versionID() const override { return DbID(1, 99); }
    // A null asset: the handlers get no picture through the link. The test of the refused shape
    // depends on this, since a shape that could be cut to a picture would not be refused.
    AssetPtr<VersionAsset> versionAsset() const override { return {}; }
    void repaintItem() override { ++repaints; }
    void scheduleChange() override { ++scheduled; }
    // Counts calls and draws nothing, so a test can also show that a hover asked for no repaint.
    int repaints = 0;
    // Counts the requests to take an edit up. The polygon cases expect one for a posted edit of a
    // closed region and none while drawing.
    int scheduled = 0;
};

// What one pushed change held, copied out as plain values, because the change itself is destroyed
// as soon as the recorder returns. The first five members are filled by position in SetUp, so
// their order matters.
struct Post
{
    QString text;
    bool force = false;
    QList<QPoint> points;
    int feather = 0;
    // Holds the input mode of the region inside the change, not that of the region being edited;
    // -1 marks an entry that was never filled.
    int mode = -1;
    // For a brush: its strokes, the last one's mode and points.
    int strokes = 0;
    // Both stay -1 for a polygon, a curve or a brush without strokes.
    int lastStrokeMode = -1;
    int lastStrokePoints = -1;
    // A brush's record as the change holds it.
    QString record = QString();
};

// Both sides of a comparison go through this conversion, so a check covers the coordinates, their
// number and their order at once.
QString describe(const QList<QPoint> &points)
{
    return CShapeRegion::pointListToString(points);
}

// Drives the handlers directly, without a scene or view. A static helper builds the Qt event and
// passes it with the link to the region; the region pushes a change or asks for a deletion through
// RegionServices, and the recorders installed in SetUp turn that into entries in posts and
// deletions. The edited region itself is not updated by this, because nothing here applies the
// change.
class ShapeEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegionServices recording;
        // The pushed pointer is owned from the first statement on, so the early returns free the
        // change too. Returning false reports to the caller that the change was not taken.
        recording.pushSettingsChange = [this](const DbID &version, Settings *change, const QString &text) {
            std::unique_ptr<Settings> owned(change);
            EXPECT_EQ(version, DbID(1, 99));
            // One layer under the item's ids, holding one region under the item's region id.
            EXPECT_EQ(owned->numLayers(), 1);
            SettingsLayer *layer = owned->layerByID(kLayerId);
            // EXPECT and a return are used in place of ASSERT, because ASSERT returns without a
            // value and cannot stand in a function that returns bool.
            EXPECT_NE(layer, nullptr);
            if (!layer)
                return false;
            EXPECT_EQ(layer->layerPos(), kLayerPos);
            EXPECT_EQ(layer->currentRegion(), kRegionId);
            EXPECT_EQ(layer->options(), nullptr);
            EXPECT_EQ(layer->numRegions(), 1);
            // A missing id gives a null pointer and a region of another kind fails the cast, so
            // both end at the same check below. Polygons, curves and brushes pass it.
            auto *shape = dynamic_cast<CShapeRegion *>(layer->regionsByID().value(kRegionId));
            EXPECT_NE(shape, nullptr);
            if (!shape)
                return false;
            // Everything is copied by value here. Keeping a pointer to the region instead would
            // dangle once the owner above goes out of scope.
            Post post{text, owned->forceReset(), shape->points(), shape->getFeatherRadius(), int(shape->inputMode())};
            // The stroke count is tested before last() is called, which must not be called on an
            // empty list.
            if (auto *brush = dynamic_cast<CBrushRegion *>(shape); brush && brush->strokeCount() > 0) {
                post.strokes = brush->strokeCount();
                post.lastStrokeMode = int(brush->strokes().last()->paintMode());
                post.lastStrokePoints = int(brush->strokes().last()->points().size());
                // The serialised brush is kept so that a test can load it into a fresh region
                // later, when the change is gone.
                post.record = brush->toString();
            }
            posts.append(post);
            return true;
        };
        // A deletion comes by its own service and not as a settings change, so the cases that
        // delete expect an entry here and an empty posts list.
        recording.postRegionDeletion = [this](int layerId, int regionId) {
            deletions << QStringLiteral("%1/%2").arg(layerId).arg(regionId);
        };
        // install() hands back the set it replaces, which is kept for TearDown.
        m_previous = RegionServices::install(recording);
    }
    // The recorders capture this fixture, so they must be taken out before it is destroyed; a
    // later test would otherwise call into a dead object.
    void TearDown() override { RegionServices::install(m_previous); }

    // Sends one left-button press at a position in the region's own coordinates. Modifiers are set
    // on the event itself, so the state of the real keyboard plays no part.
    static void press(CShapeRegion &region, LinkDouble &link, QPointF pos, Qt::KeyboardModifiers modifiers = {})
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setPos(pos);
        event.setButton(Qt::LeftButton);
        event.setModifiers(modifiers);
        region.mousePressEvent(&event, &link);
    }
    // Passes the handler's answer on, because the tests also check whether the region took the
    // move.
    static bool move(CShapeRegion &region, LinkDouble &link, QPointF pos)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
        event.setPos(pos);
        return region.mouseMoveEvent(&event, &link);
    }
    static void release(CShapeRegion &region, LinkDouble &link, QPointF pos)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
        event.setPos(pos);
        event.setButton(Qt::LeftButton);
        region.mouseReleaseEvent(&event, &link);
    }
    static void doubleClick(CShapeRegion &region, LinkDouble &link)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
        region.mouseDoubleClickEvent(&event, &link);
    }
    // One call is one half of a key stroke. Press and release are sent apart since the feather
    // keys change the radius on the first and post on the second.
    static void key(CShapeRegion &region, LinkDouble &link, int code, bool pressed)
    {
        QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, code, Qt::NoModifier);
        if (pressed)
            region.keyPressEvent(&event, &link);
        else
            region.keyReleaseEvent(&event, &link);
    }
    // The delta is in Qt's units of an eighth of a degree, so 120 is one notch of a common wheel
    // and a negative value turns it the other way.
    static void wheel(CShapeRegion &region, LinkDouble &link, QPointF pos, int delta,
                      Qt::KeyboardModifiers modifiers = {})
    {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setPos(pos);
        event.setDelta(delta);
        event.setModifiers(modifiers);
        region.wheelEvent(&event, &link);
    }
    static void hover(CShapeRegion &region, LinkDouble &link, QPointF pos, Qt::KeyboardModifiers modifiers = {})
    {
        QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverMove);
        event.setPos(pos);
        event.setModifiers(modifiers);
        region.hoverMoveEvent(&event, &link);
    }

    // Entries pile up over a whole test. The table-driven tests clear both lists before a case,
    // and the others count on from what is already there.
    QList<Post> posts;
    QStringList deletions;

private:
    RegionServices m_previous;
};

// The corners are 100 px apart, far more than the 12 px reach, so a position near one corner
// cannot also hit another. The last point joins back to the first, which makes the left side the
// closing edge.
const QList<QPoint> kSquare = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
// The side of 2560 makes the wheel factors come out whole: 2560 x 1.00234375 = 2566, whose
// centroid 1283 goes back to 1280, so the corners land on -3 and 2563 without rounding. The area
// of about 6.6 M px stays well under the 40 M bound.
const QList<QPoint> kBig = {{0, 0}, {2560, 0}, {2560, 2560}, {0, 2560}};

} // namespace

// Runs a table of gestures on polygons. A row states the starting shape, the events and the one
// change or deletion they must lead to, or that nothing comes of them.
TEST_F(ShapeEditing, EventsAndWhatTheyCommit)
{
    using Region = std::unique_ptr<CPolygonRegion>;
    // When text is null the loop stops before force, result and resultFeather are read, so those
    // rows fill them with placeholders. The deletion is compared for every row.
    struct Case
    {
        const char *name;
        QList<QPoint> points;
        bool drawing;
        int feather;
        std::function<void(CShapeRegion &, LinkDouble &)> act;
        const char *text;      // null: nothing is posted
        bool force;
        QList<QPoint> result;  // the committed points
        int resultFeather;
        const char *deletion;  // the deletion asked for, or null
    };
    const auto shift = Qt::ShiftModifier;
    const auto alt = Qt::AltModifier;
    // The feather rows fit a step of 7.5 for one notch, or 1.875 with Shift, with the fraction
    // dropped after adding: 10 + 7.5 gives 17, 10 - 7.5 gives 2 and 10 + 1.875 gives 11. From 3
    // the result would fall below zero and is held at 2. At -12000 the scale stops at 0.1, which
    // leaves a side of 256 about 1280, so 1152 to 1408.
    const Case cases[] = {
        {"shift click 12 px from an edge inserts after its first point", kSquare, false, 2,
         [](auto &r, auto &l) { press(r, l, {150, 88}, shift); }, "Add Point", true,
         {{100, 100}, {150, 88}, {200, 100}, {200, 200}, {100, 200}}, 2, nullptr},
        {"shift click 12.01 px away does nothing", kSquare, false, 2,
         [](auto &r, auto &l) { press(r, l, {150, 87.99}, shift); }, nullptr, false, {}, 0, nullptr},
        {"shift click by the closing edge appends", kSquare, false, 2,
         [](auto &r, auto &l) { press(r, l, {88, 150}, shift); }, "Add Point", true,
         {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {88, 150}}, 2, nullptr},
        {"alt click on a point removes it", kSquare, false, 2,
         [](auto &r, auto &l) { press(r, l, {111, 89}, alt); }, "Remove Point", true,
         {{200, 100}, {200, 200}, {100, 200}}, 2, nullptr},
        {"alt click on nothing does nothing", kSquare, false, 2,
         [](auto &r, auto &l) { press(r, l, {150, 150}, alt); }, nullptr, false, {}, 0, nullptr},
        {"alt click on a two-point shape deletes the region", {{100, 100}, {200, 100}}, false, 2,
         [](auto &r, auto &l) { press(r, l, {100, 100}, alt); }, nullptr, false, {}, 0, "4/7"},
        {"a dragged point is committed on release", kSquare, false, 2,
         [](auto &r, auto &l) {
             // The press grabs the corner with index 2. The two moves lead to no entry of their
             // own: one change is expected in the end, holding the release position, and the
             // region's own points still read as at the start.
             press(r, l, {200, 200});
             EXPECT_TRUE(move(r, l, {215, 225}));
             EXPECT_TRUE(move(r, l, {220, 230}));
             release(r, l, {220, 230});
         },
         "Move Point", true, {{100, 100}, {200, 100}, {220, 230}, {100, 200}}, 2, nullptr},
        {"a release with nothing grabbed does nothing", kSquare, false, 2,
         [](auto &r, auto &l) {
             // The centre is 50 px from each corner on both axes, so the press finds no point to
             // grab.
             press(r, l, {150, 150});
             release(r, l, {160, 160});
         },
         nullptr, false, {}, 0, nullptr},
        {"a click while drawing appends", {{10, 10}, {50, 10}}, true, 2,
         [](auto &r, auto &l) { press(r, l, {60, 60}); }, "Add Point", false, {{10, 10}, {50, 10}, {60, 60}}, 2,
         nullptr},
        {"a click on the last point while drawing adds no copy", {{10, 10}, {50, 10}}, true, 2,
         [](auto &r, auto &l) { press(r, l, {50, 10}); }, "Add Point", false, {{10, 10}, {50, 10}}, 2, nullptr},
        {"escape with one point deletes", {{10, 10}}, true, 2,
         [](auto &r, auto &l) { key(r, l, Qt::Key_Escape, true); }, nullptr, false, {}, 0, "4/7"},
        {"escape with two points closes", {{10, 10}, {50, 10}}, true, 2,
         [](auto &r, auto &l) { key(r, l, Qt::Key_Escape, true); }, "End shape creation", false,
         {{10, 10}, {50, 10}}, 2, nullptr},
        {"double click with one point deletes", {{10, 10}}, true, 2, [](auto &r, auto &l) { doubleClick(r, l); },
         nullptr, false, {}, 0, "4/7"},
        {"double click with two points closes", {{10, 10}, {50, 10}}, true, 2,
         [](auto &r, auto &l) { doubleClick(r, l); }, "End shape creation", false, {{10, 10}, {50, 10}}, 2, nullptr},
        {"double click while editing does nothing", kSquare, false, 2, [](auto &r, auto &l) { doubleClick(r, l); },
         nullptr, false, {}, 0, nullptr},
        // 2560 x 1.009375 = 2584: the centroid 1292 goes back to 1280.
        {"wheel inside scales by 1.009375", kBig, false, 2, [](auto &r, auto &l) { wheel(r, l, {400, 400}, 120); },
         "Scale Shape", false, {{-12, -12}, {2572, -12}, {2572, 2572}, {-12, 2572}}, 2, nullptr},
        {"shift wheel inside scales by 1.00234375", kBig, false, 2,
         [](auto &r, auto &l) { wheel(r, l, {400, 400}, 120, shift); }, "Scale Shape", false,
         {{-3, -3}, {2563, -3}, {2563, 2563}, {-3, 2563}}, 2, nullptr},
        {"a wheel of -12000 scales by the floor 0.1", kBig, false, 2,
         [](auto &r, auto &l) { wheel(r, l, {400, 400}, -12000); }, "Scale Shape", false,
         {{1152, 1152}, {1408, 1152}, {1408, 1408}, {1152, 1408}}, 2, nullptr},
        {"wheel outside: feather 10 to 17", kSquare, false, 10, [](auto &r, auto &l) { wheel(r, l, {400, 400}, 120); },
         "Scale Feather Radius", false, kSquare, 17, nullptr},
        {"shift wheel outside: feather 10 to 11", kSquare, false, 10,
         [](auto &r, auto &l) { wheel(r, l, {400, 400}, 120, shift); }, "Scale Feather Radius", false, kSquare, 11,
         nullptr},
        {"wheel down outside: feather 10 to 2", kSquare, false, 10,
         [](auto &r, auto &l) { wheel(r, l, {400, 400}, -120); }, "Scale Feather Radius", false, kSquare, 2, nullptr},
        {"wheel down outside: feather 3 to 2", kSquare, false, 3,
         [](auto &r, auto &l) { wheel(r, l, {400, 400}, -120); }, "Scale Feather Radius", false, kSquare, 2, nullptr},
        {"[ at 2 posts 2 on the release", kSquare, false, 2,
         [](auto &r, auto &l) {
             // The radius is already at its floor, so the press alters nothing but still marks a
             // key as pending. The release posts on that mark and not on a difference in value,
             // which is why an unchanged 2 is committed.
             key(r, l, Qt::Key_BracketLeft, true);
             EXPECT_EQ(r.getFeatherRadius(), 2);
             EXPECT_TRUE(r.featherKeyPending());
             key(r, l, Qt::Key_BracketLeft, false);
             EXPECT_FALSE(r.featherKeyPending());
         },
         "Scale Feather Radius", false, kSquare, 2, nullptr},
        {"] changes the live radius at once and posts it on the release", kSquare, false, 5,
         [](auto &r, auto &l) {
             // Unlike a dragged point, the radius is changed in the live region at once: 5 becomes
             // 6 on the press. The release then commits the value the region already has.
             key(r, l, Qt::Key_BracketRight, true);
             EXPECT_EQ(r.getFeatherRadius(), 6);
             key(r, l, Qt::Key_BracketRight, false);
         },
         "Scale Feather Radius", false, kSquare, 6, nullptr},
        {"a box of 40 M px or more posts nothing", {{0, 0}, {7000, 0}, {7000, 7000}, {0, 7000}}, false, 2,
         [](auto &r, auto &l) { wheel(r, l, {9000, 9000}, 120); }, nullptr, false, {}, 0, nullptr},
    };
    // A fresh region and link per row keep a grabbed point, a pending key or a repaint count from
    // leaking into the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posts.clear();
        deletions.clear();
        Region region = closedPolygon(c.points, c.feather);
        // The id must be set before the events run, because the recorder looks the region up by it
        // and a deletion reports it.
        region->setRegionID(kRegionId);
        // The helper returns a polygon ready for editing, so the drawing rows are switched back to
        // the creating mode here.
        if (c.drawing)
            region->setInputMode(CShapeRegion::eCreateShape);
        LinkDouble link;
        c.act(*region, link);
        // Compared before the branch below, so a row that posts a change also proves that it asked
        // for no deletion, and the reverse.
        EXPECT_EQ(deletions, c.deletion ? QStringList{QString::fromLatin1(c.deletion)} : QStringList{});
        if (!c.text) {
            // value(0) gives an empty entry when the list is empty, so the message can be built
            // without indexing past the end. The 7000 px box ends here: 7000 x 7000 is 49 M, over
            // the 40 M bound.
            EXPECT_TRUE(posts.isEmpty()) << posts.value(0).text.toStdString();
            continue;
        }
        // Exactly one entry is required, since first() below needs one. A failure ends the whole
        // test, so the rows after it are not run.
        ASSERT_EQ(posts.size(), 1);
        const Post &post = posts.first();
        EXPECT_EQ(post.text, QString::fromLatin1(c.text));
        EXPECT_EQ(post.force, c.force);
        EXPECT_EQ(describe(post.points), describe(c.result));
        EXPECT_EQ(post.feather, c.resultFeather);
        // The shown region changes only when the change is applied; drawing closes the same way.
        if (QLatin1String(c.text) == QLatin1String("End shape creation")) {
            EXPECT_EQ(post.mode, int(CShapeRegion::eEditShape));
        }
        EXPECT_EQ(describe(region->points()), describe(c.points));
        // The image is asked to take the edit up only for a closed region.
        EXPECT_EQ(link.scheduled, c.drawing ? 0 : 1);
    }
}

TEST_F(ShapeEditing, WheelDirectionFollowsThePreference)
{
    // Declared before the scoped globals, so it is destroyed after them and the settings file
    // keeps its directory as long as it is in use.
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    scoped->appSettings()->setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), false);
    auto region = closedPolygon(kSquare, 10);
    LinkDouble link;
    // With the preference off, a notch down does what a notch up does otherwise: the radius goes
    // from 10 to 17 and not to 2.
    wheel(*region, link, {400, 400}, -120);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().feather, 17);
}

// Checks the two different reaches: a point is hit when both axis distances are under 12, while
// the outline still counts at exactly 12.
TEST_F(ShapeEditing, PointReachAndShiftHover)
{
    auto region = closedPolygon(kSquare);
    // Strictly within 12 px on both axes; the first of two points in reach.
    EXPECT_EQ(region->findPointIndex({111, 111}), 0);
    // Exactly 12 px away on one axis is already out of reach, here on x and in the next line on y.
    EXPECT_EQ(region->findPointIndex({112, 100}), -1);
    EXPECT_EQ(region->findPointIndex({100, 88}), -1);
    // The first two points are 6 px apart, so their reaches overlap. At x = 3 both qualify and the
    // lower index wins; at x = 17 the first is 17 away and the second 11, so index 1 is found.
    auto pair = closedPolygon({{0, 0}, {6, 0}, {50, 50}});
    EXPECT_EQ(pair->findPointIndex({3, 0}), 0);
    EXPECT_EQ(pair->findPointIndex({17, 0}), 1);

    LinkDouble link;
    // The pointer is 5 px off the corner, yet the point shown is the corner itself and not the
    // pointer's position.
    hover(*region, link, {105, 95});
    EXPECT_TRUE(region->tempPointValid());
    EXPECT_EQ(region->tempIndex(), 0);
    EXPECT_EQ(region->tempPoint(), QPoint(100, 100));
    // Shift within 12 px of the outline shows where a click inserts; beyond, nothing.
    hover(*region, link, {150, 88}, Qt::ShiftModifier);
    EXPECT_TRUE(region->tempPointValid());
    // An index of -1 with a valid point tells a place for a new point from an existing one, so
    // tempPointValid() must be asked before the index is read.
    EXPECT_EQ(region->tempIndex(), -1);
    EXPECT_EQ(region->tempPoint(), QPoint(150, 88));
    hover(*region, link, {150, 87.99}, Qt::ShiftModifier);
    EXPECT_FALSE(region->tempPointValid());
    // The third hover repaints as well, although it shows nothing: the marker left by the second
    // has to be wiped away.
    EXPECT_EQ(link.repaints, 3);
    hover(*region, link, {150, 50});
    EXPECT_EQ(link.repaints, 3) << "nothing shown, nothing to repaint";
    EXPECT_TRUE(posts.isEmpty());
}

TEST_F(ShapeEditing, SpaceFlag)
{
    auto region = closedPolygon(kSquare);
    LinkDouble link;
    key(*region, link, Qt::Key_Space, true);
    EXPECT_TRUE(region->spaceDown());
    // The flag follows the last key pressed, so it can fall without a release of Space.
    key(*region, link, Qt::Key_A, true);
    EXPECT_FALSE(region->spaceDown()) << "another key clears it";
    key(*region, link, Qt::Key_Space, true);
    key(*region, link, Qt::Key_Space, false);
    EXPECT_FALSE(region->spaceDown());
    EXPECT_TRUE(posts.isEmpty());
}

TEST(ShapeScale, AboutTheCentroid)
{
    auto square = closedPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // A point p goes to c + 2 (p - c) with the centroid c at (5, 5): 0 becomes -5 and 10 becomes
    // 15.
    square->scale(2.0);
    EXPECT_EQ(square->points(), (QList<QPoint>{{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}));

    // No area: the points stay, with the debug line.
    lumoratest::MessageCapture messages;
    // Three points on one line enclose no area, and the centroid formula divides by the area. The
    // capture above has to exist before scale() runs to see the message.
    auto line = closedPolygon({{0, 0}, {5, 0}, {10, 0}});
    line->scale(2.0);
    EXPECT_EQ(line->points(), (QList<QPoint>{{0, 0}, {5, 0}, {10, 0}}));
    EXPECT_TRUE(messages.contains(QStringLiteral("Couldn't compute Centroid - WTF!!!")));
}

// ---------------------------------------------------------------------------------------------
// Curves: the same handlers, their edits posted without a forced reset, handles scaled.

namespace {

// Builds a curve with the id the recorder expects. The mode is set last and explicitly, so the
// result does not depend on the mode a new curve starts in.
std::unique_ptr<CBezierRegion> curveOf(const QList<QPoint> &points, bool drawing = false)
{
    auto curve = std::make_unique<CBezierRegion>();
    for (const QPoint &point : points)
        curve->addPoint(point);
    curve->setRegionID(kRegionId);
    curve->setInputMode(drawing ? CShapeRegion::eCreateShape : CShapeRegion::eEditShape);
    return curve;
}

// Above the middle of the top segment, the height at which the outline is the distance away.
double heightAtDistance(CBezierRegion &curve, double distance)
{
    // The search keeps inside at a height where the outline is no farther than the distance, and
    // outside at one where it is farther. It relies on the distance growing as y falls from 0 to
    // -100.
    double inside = 0, outside = -100;
    int edge = -1;
    // Sixty halvings shrink the interval of 100 below what a double can tell apart at this size,
    // so no test for convergence is needed.
    for (int i = 0; i < 60; ++i) {
        const double y = (inside + outside) / 2;
        if (std::sqrt(curve.distSquared(QPointF(50, y), &edge)) > distance)
            outside = y;
        else
            inside = y;
    }
    // The near side is returned, so the found position still counts as within the distance when it
    // is used for a click that must hit.
    return inside;
}

} // namespace

// Runs the gestures on curves. Their outline need not be the straight line between two points, so
// the click positions at a given distance are measured on a probe and not written down as numbers.
TEST_F(ShapeEditing, CurveEventsAndWhatTheyCommit)
{
    const QList<QPoint> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    auto probe = curveOf(square);
    // The outline is built here because the measuring below asks for distances to it straight
    // away.
    probe->buildShape();
    const double at12 = heightAtDistance(*probe, 12.0);
    // The extra 0.01 moves the position outward, since the search returns the near side and this
    // click must lie beyond the distance.
    const double at125 = heightAtDistance(*probe, 12.5) - 0.01;
    const auto shift = Qt::ShiftModifier;
    // There is no field for the forced reset or the feather: the loop expects every posted curve
    // edit to be unforced and leaves the feather unchecked.
    struct Case
    {
        const char *name;
        QList<QPoint> points;
        bool drawing;
        std::function<void(CShapeRegion &, LinkDouble &)> act;
        const char *text;
        QList<QPoint> result;
        const char *deletion;
    };
    // The height measured over the top segment also serves as the x position beside the closing
    // segment, because the square is symmetric about its diagonal. An inserted point is stored in
    // whole pixels, hence the rounding in the expected lists.
    const Case cases[] = {
        {"a press while drawing adds a point", {{0, 0}, {50, 0}}, true,
         [](auto &r, auto &l) { press(r, l, {60, 60}); }, "Add Point", {{0, 0}, {50, 0}, {60, 60}}, nullptr},
        {"a press on the last point posts the unchanged copy", {{0, 0}, {50, 0}}, true,
         [](auto &r, auto &l) { press(r, l, {50, 0}); }, "Add Point", {{0, 0}, {50, 0}}, nullptr},
        {"shift 12 px from the outline inserts", square, false,
         [at12](auto &r, auto &l) { press(r, l, {50, at12}, Qt::ShiftModifier); }, "Add Point",
         {{0, 0}, {50, int(std::lround(at12))}, {100, 0}, {100, 100}, {0, 100}}, nullptr},
        {"shift 12.5 px away does nothing", square, false,
         [at125, shift](auto &r, auto &l) { press(r, l, {50, at125}, shift); }, nullptr, {}, nullptr},
        {"shift by the closing segment appends", square, false,
         [at12](auto &r, auto &l) { press(r, l, {at12, 50}, Qt::ShiftModifier); }, "Add Point",
         {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {int(std::lround(at12)), 50}}, nullptr},
        {"alt on a point of three leaves two", {{0, 0}, {100, 0}, {50, 80}}, false,
         [](auto &r, auto &l) { press(r, l, {50, 80}, Qt::AltModifier); }, "Remove Point", {{0, 0}, {100, 0}}, nullptr},
        {"alt on a point of two deletes", {{0, 0}, {100, 0}}, false,
         [](auto &r, auto &l) { press(r, l, {100, 0}, Qt::AltModifier); }, nullptr, {}, "4/7"},
        {"press and release without a move posts the point in place", square, false,
         [](auto &r, auto &l) {
             // The press grabs the point, and that alone makes the release post a change, even
             // with equal coordinates.
             press(r, l, {100, 100});
             release(r, l, {100, 100});
         },
         "Move Point", square, nullptr},
        {"a drag moves the point", square, false,
         [](auto &r, auto &l) {
             press(r, l, {100, 100});
             EXPECT_TRUE(move(r, l, {130, 120}));
             release(r, l, {130, 120});
         },
         "Move Point", {{0, 0}, {100, 0}, {130, 120}, {0, 100}}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posts.clear();
        deletions.clear();
        auto curve = curveOf(c.points, c.drawing);
        LinkDouble link;
        c.act(*curve, link);
        EXPECT_EQ(deletions, c.deletion ? QStringList{QString::fromLatin1(c.deletion)} : QStringList{});
        if (!c.text) {
            EXPECT_TRUE(posts.isEmpty());
            continue;
        }
        // Guards the calls to first() below, which need an entry.
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts.first().text, QString::fromLatin1(c.text));
        EXPECT_FALSE(posts.first().force) << "curve edits are never forced";
        EXPECT_EQ(describe(posts.first().points), describe(c.result));
    }
}

TEST_F(ShapeEditing, CurveMovesScaleAndPaint)
{
    // Moves are taken in both modes; only an edited curve follows them.
    auto drawn = curveOf({{0, 0}, {50, 0}}, true);
    LinkDouble link;
    // The move is reported as taken although the curve does nothing with it: no temporary point
    // appears while drawing.
    EXPECT_TRUE(move(*drawn, link, {70, 70}));
    EXPECT_FALSE(drawn->tempPointValid());

    auto square = curveOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Copied before scaling, so the handles can be compared pair by pair afterwards.
    const CBezierRegion::ControlPoints before = square->controlPoints();
    square->scale(2.0);
    EXPECT_EQ(square->points(), (QList<QPoint>{{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}));
    const CBezierRegion::ControlPoints after = square->controlPoints();
    // The loop indexes both lists with one counter, so equal lengths are a condition for going on.
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        // The same mapping as for the points, written as a doubling and a shift: with the centroid
        // at 5, the shift is 5 - 2 x 5 = -5. Handles scaled about another centre would bend the
        // curve.
        EXPECT_EQ(after.at(i).first, before.at(i).first * 2.0 + QPoint(-5, -5));
        EXPECT_EQ(after.at(i).second, before.at(i).second * 2.0 + QPoint(-5, -5));
    }

    lumoratest::MessageCapture messages;
    auto line = curveOf({{0, 0}, {5, 0}, {10, 0}});
    // Kept to show that the refused scale leaves the handles alone too, and not just the points.
    const CBezierRegion::ControlPoints lineHandles = line->controlPoints();
    line->scale(2.0);
    EXPECT_EQ(line->points(), (QList<QPoint>{{0, 0}, {5, 0}, {10, 0}}));
    EXPECT_EQ(line->controlPoints(), lineHandles);
    EXPECT_TRUE(messages.contains(QStringLiteral("Couldn't compute Centroid - WTF!!!")));

    // The pen is 2 screen pixels wide: 1 unit at zoom 2.
    RegionServices zoomed = RegionServices::current();
    zoomed.painterZoom = [] { return 2.0; };
    const RegionServices previous = RegionServices::install(zoomed);
    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The scaled square spans -5 to 15, so doubling and moving by 20 puts it at 10 to 50 on the
    // canvas, with room for the pen. The painter's scale matches the zoom the service reports.
    painter.translate(20, 20);
    painter.scale(2, 2);
    square->paint(painter, nullptr, nullptr);
    // The painter has to finish before the pixels of the canvas are read.
    painter.end();
    RegionServices::install(previous);
    EXPECT_DOUBLE_EQ(square->pen().widthF(), 1.0);
    // Dark pixels are counted rather than checked at fixed places. A side is about 40 px long on
    // the canvas, so the bound asks for little more than one side's worth and leaves room for soft
    // edges.
    int black = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            black += qGray(canvas.pixel(x, y)) < 128;
    EXPECT_GT(black, 40) << "the outline is drawn in black";
}

// ---------------------------------------------------------------------------------------------
// Brushes: strokes committed on the release, the size by wheel and brackets without a change.

TEST_F(ShapeEditing, BrushStrokesAreCommittedOnTheRelease)
{
    CBrushRegion brush(QSize(2000, 1500));
    brush.setRegionID(kRegionId);
    LinkDouble link;
    // Begun with Shift: an eraser, whatever the paint mode; the flag goes with the release.
    press(brush, link, {10, 10}, Qt::ShiftModifier);
    EXPECT_TRUE(brush.temporaryEraser());
    EXPECT_TRUE(move(brush, link, {20, 10}));
    // Repeats the last position on purpose: the move is still reported as taken, but the path
    // keeps its two points.
    EXPECT_TRUE(move(brush, link, {20, 10}));
    EXPECT_EQ(brush.points().size(), 2) << "a move onto the last point adds none";
    release(brush, link, {20, 10});
    EXPECT_FALSE(brush.temporaryEraser());
    EXPECT_TRUE(brush.points().isEmpty());
    // The release resets the live path and the drawing position together, so the next stroke
    // starts from nothing.
    EXPECT_EQ(brush.lastDrawnIndex(), 0);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].text, QStringLiteral("Add brush stroke"));
    EXPECT_FALSE(posts[0].force);
    EXPECT_EQ(posts[0].strokes, 1);
    EXPECT_EQ(posts[0].lastStrokeMode, int(CBrushRegion::Eraser));
    EXPECT_EQ(posts[0].lastStrokePoints, 2);
    // For a brush the geometry sits in the strokes; the shape's own point list stays empty in the
    // change.
    EXPECT_TRUE(posts[0].points.isEmpty());
    EXPECT_EQ(brush.strokeCount(), 0) << "the region gains the stroke when the change is applied";

    // A click without a move: one point, an empty path, still committed.
    press(brush, link, {50, 50});
    release(brush, link, {50, 50});
    // The list is not cleared in this test, so the second stroke is entry 1. Its normal mode shows
    // that the eraser flag of the first one did not carry over.
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[1].lastStrokeMode, int(CBrushRegion::Normal));
    EXPECT_EQ(posts[1].lastStrokePoints, 1);
    EXPECT_TRUE(deletions.isEmpty()) << "a brush of one point is not deleted";
}

// A record's brush sizes beyond the range (a damaged sidecar, a pasted preset) are kept to it, so
// the stroke painted next has a rectangle that fits and shows, and it survives reloading.
TEST_F(ShapeEditing, AStrokeAfterAHostileBrushSizeShowsAndSurvivesReloading)
{
    // The packets below are XMP, so the toolkit is made ready before the first one is written.
    xmptest::ensureToolkit();
    CBrushRegion source(QSize(2000, 1500));
    auto *first = new CBrushStroke(40, 0.8, Qt::white, CBrushRegion::Normal);
    first->setPoints(QList<QPoint>{{500, 500}, {700, 520}});
    source.appendStroke(first);
    // A size other than the stroke's 40. The packet then holds two sizes, one for the brush and
    // one for its stroke, and both are replaced below.
    source.setBrushSize(60);
    for (const char *hostile : {"2147483647", "-2147483648", "1000"}) {
        SCOPED_TRACE(hostile);
        posts.clear();
        QString packet = source.toString();
        const int sizes = int(packet.count(QStringLiteral("mreg:brushSize=\"")));
        // Makes sure the pattern below has two places to act on. If the attribute were written
        // differently, the replacement would do nothing and the test would check ordinary sizes.
        ASSERT_EQ(sizes, 2) << packet.toStdString();
        packet.replace(QRegularExpression(QStringLiteral("mreg:brushSize=\"\\d+\"")),
                       QStringLiteral("mreg:brushSize=\"%1\"").arg(QLatin1String(hostile)));
        lumoratest::MessageCapture log;
        CBrushRegion brush;
        ASSERT_TRUE(brush.fromString(packet));
        // A size below the range is raised to the minimum and one above it is lowered to the
        // maximum, so the sign of the text decides which bound to expect.
        const int kept = QByteArray(hostile).toLongLong() < 0 ? CBrushRegion::kMinBrushSize : CBrushRegion::kMaxBrushSize;
        EXPECT_EQ(brush.brushSize(), kept);
        ASSERT_EQ(brush.strokeCount(), 1);
        EXPECT_EQ(brush.strokes().first()->brushSize(), kept);
        EXPECT_TRUE(log.contains(QStringLiteral("CBrushRegion::loadXMP: brush size %1 read as %2").arg(QLatin1String(hostile)).arg(kept)))
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("CBrushStroke::loadXMP: brush size %1 read as %2").arg(QLatin1String(hostile)).arg(kept)));

        brush.setRegionID(kRegionId);
        LinkDouble link;
        // Paints with the size that was just loaded, so the new stroke takes over the bounded
        // value.
        press(brush, link, {100, 100});
        move(brush, link, {200, 140});
        release(brush, link, {300, 120});
        ASSERT_EQ(posts.size(), 1);
        CBrushRegion reloaded;
        // Loads the record from the posted change and not from the brush, which does not have the
        // new stroke yet. The two strokes are the loaded one and the one just painted.
        ASSERT_TRUE(reloaded.fromString(posts[0].record));
        ASSERT_EQ(reloaded.strokeCount(), 2);
        const std::shared_ptr<CBrushStroke> painted = reloaded.strokes().last();
        EXPECT_EQ(painted->brushSize(), kept);
        // How far the rectangle reaches beyond the points on each side, in whole pixels: a size of
        // 400 gives int(200.25) = 200, a size of 2 gives int(1.25) = 1. With 200 the rectangle
        // runs from (-100, -100) to (400, 340).
        const int grow = int((0.5 + kept) / 2);
        // The press and the move place its points; the release adds none.
        EXPECT_EQ(painted->boundingRect(), QRect(QPoint(100 - grow, 100 - grow), QPoint(200 + grow, 140 + grow)));
        // It shows, all along its path.
        const QImage shown = painted->coverage(painted->boundingRect());
        // Follows the line from (100, 100) to (200, 140), where y rises by 40 over 100: at x = 150
        // the pixel looked at is y = 120. The end points are left out.
        for (int x = 110; x <= 190; x += 10)
            EXPECT_GT(shown.pixelColor(x - painted->boundingRect().left(), 100 + (x - 100) * 40 / 100 - painted->boundingRect().top()).alpha(), 0) << x;
    }
}

TEST_F(ShapeEditing, BrushSizeByWheelAndBrackets)
{
    // A row gives the size before, the wheel delta, whether Shift is held, and the size after.
    struct Case
    {
        int size;
        int delta;
        bool shift;
        int result;
    };
    // The sizes fit the same step as the feather, with the fraction dropped after adding: 80 + 7.5
    // gives 87, 80 - 7.5 gives 72, and with Shift 80 + 1.875 gives 81. The last two rows meet the
    // limits: 2 stays at 2, and 398 stops at 400.
    const Case cases[] = {{80, 120, false, 87}, {80, -120, false, 72}, {80, 120, true, 81},
                          {80, -120, true, 78}, {2, -120, false, 2},   {398, 120, false, 400}};
    LinkDouble link;
    for (const Case &c : cases) {
        CBrushRegion brush;
        brush.setBrushSize(c.size);
        wheel(brush, link, {5, 5}, c.delta, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(brush.brushSize(), c.result) << c.size << " by " << c.delta << (c.shift ? " with Shift" : "");
    }
    {
        QTemporaryDir dir;
        lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
        scoped->appSettings()->setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), false);
        CBrushRegion brush;
        // The brush keeps the size it was made with. One notch down ends at 87, as a notch up does
        // from 80 in the table, so the direction is turned round and the step is the same.
        wheel(brush, link, {5, 5}, -120);
        EXPECT_EQ(brush.brushSize(), 87);
    }
    CBrushRegion brush;
    brush.setBrushSize(2);
    // A whole key stroke at each limit: neither the press nor the release may push the size past 2
    // or 400.
    key(brush, link, Qt::Key_BracketLeft, true);
    key(brush, link, Qt::Key_BracketLeft, false);
    EXPECT_EQ(brush.brushSize(), 2);
    brush.setBrushSize(400);
    key(brush, link, Qt::Key_BracketRight, true);
    key(brush, link, Qt::Key_BracketRight, false);
    EXPECT_EQ(brush.brushSize(), 400);
    // Without a release, so the change of size is seen to come from the press alone.
    key(brush, link, Qt::Key_BracketLeft, true);
    EXPECT_EQ(brush.brushSize(), 399);
    EXPECT_TRUE(posts.isEmpty()) << "size changes make no undo step";

    // Space held shows the strokes; any other key, a bracket too, hides them.
    key(brush, link, Qt::Key_Space, true);
    EXPECT_TRUE(brush.spaceDown());
    key(brush, link, Qt::Key_BracketRight, true);
    EXPECT_FALSE(brush.spaceDown());
    key(brush, link, Qt::Key_Space, true);
    key(brush, link, Qt::Key_Space, false);
    EXPECT_FALSE(brush.spaceDown());
}

// ---------------------------------------------------------------------------------------------
// Shapes far larger than the picture: cut to what can reach it, refused (and said) otherwise.

namespace {

// Twice the signed area, by the shoelace formula.
qint64 doubleArea(const QList<QPoint> &points)
{
    // The products are widened to 64 bits before the subtraction, so large coordinates cannot
    // overflow an int. The index wraps round to join the last point to the first, and an empty
    // list gives 0. The sign depends on the winding: a square of side 10 gives 200 or -200, so
    // callers take the absolute value.
    qint64 sum = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPoint &a = points[i], &b = points[(i + 1) % points.size()];
        sum += qint64(a.x()) * b.y() - qint64(b.x()) * a.y();
    }
    return sum;
}

// The rectangle includes its last row and column, so points from 100 to 200 give a width of 101.
// An empty list gives the null rectangle that the cases with nothing inside expect.
QRect boundsOf(const QList<QPoint> &points)
{
    return points.isEmpty() ? QRect() : QPolygon(points).boundingRect();
}

} // namespace

// The cut polygon covers, inside the rectangle, what the polygon covers: its area and bounds are
// those of the intersection worked out by hand.
TEST(ShapeClipping, APolygonCutToARectangle)
{
    // One more than 1000, since the right edge of a QRect is left + width - 1.
    const QRect rect(0, 0, 1001, 1001); // x and y 0 .. 1000
    const struct
    {
        const char *name;
        QList<QPoint> polygon;
        // The plain area, doubled at the comparison because doubleArea() gives twice the area.
        qint64 area; // of the part inside, 0 for none
        QRect bounds;
    } cases[] = {
        {"a square round the rectangle", {{-100, -100}, {1100, -100}, {1100, 1100}, {-100, 1100}}, 1000 * 1000, rect},
        {"a triangle half outside", {{-500, 0}, {500, 0}, {0, 500}}, 500 * 500 / 2, QRect(0, 0, 501, 501)},
        // Its sides x - y = 700 and the like cut a corner of legs 300 off each corner.
        {"a diamond through all four sides", {{500, -200}, {1200, 500}, {500, 1200}, {-200, 500}},
         1000 * 1000 - 4 * (300 * 300 / 2), rect},
        {"a square wholly inside", {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 100 * 100, QRect(100, 100, 101, 101)},
        {"a square beside it", {{2000, 0}, {3000, 0}, {3000, 1000}, {2000, 1000}}, 0, QRect()},
        {"a line", {{-10, 5}, {2000, 5}}, 0, QRect()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPoint> cut = CShapeRegion::clippedToRect(c.polygon, rect);
        // The absolute value lets the cut come back in either winding.
        EXPECT_EQ(std::abs(doubleArea(cut)), 2 * c.area);
        EXPECT_EQ(boundsOf(cut), c.bounds);
        // A shape that meets the rectangle in no area must give an empty list, not a flat polygon
        // of a few points. The line through the rectangle is the case that tells the two apart.
        EXPECT_EQ(cut.isEmpty(), c.area == 0);
    }
}

// A square polygon 12,000 px across over a 512-px picture covers it as one 800 px across does:
// every pixel of the picture inside the mask. Curves and shapes missing the picture are not cut.
TEST(ShapeClipping, AShapeFarLargerThanThePictureIsCutAndStillCoversIt)
{
    const QSize picture(512, 512);
    // The picture with one pixel added on each side, so -1 to 512. The cut shape has to cover this
    // larger rectangle, which keeps its own new edges off the picture.
    const QRect reached = QRect(0, 0, 512, 512).adjusted(-1, -1, 1, 1);
    for (const int across : {800, 12000}) {
        SCOPED_TRACE(across);
        // Centres the square on the picture: 800 across runs from -144 to 656, and 12000 from
        // -5744 to 6256.
        const int from = 256 - across / 2, to = 256 + across / 2;
        auto square = closedPolygon({{from, from}, {to, from}, {to, to}, {from, to}}, 8);
        // The bound is 1536, so the larger square alone is cut. The smaller one goes to the mask
        // as it is and shows what the cut one must match.
        if (across > 3 * 512) {
            ASSERT_TRUE(square->cutToPicture(picture));
            EXPECT_TRUE(boundsOf(square->points()).contains(reached));
            // The cut must also make the shape small: under 1024 px wide in place of 12000.
            EXPECT_LT(boundsOf(square->points()).width(), 2 * 512);
        }
        const QImage mask = square->createSourceAlphaImg(QRect(QPoint(0, 0), picture));
        ASSERT_EQ(mask.size(), picture);
        // Counts the pixels at full value. The shape has a feather of 8, so an edge left too close
        // to the picture would show here as pixels below 255.
        int inside = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                inside += qGray(mask.pixel(x, y)) == 255;
        EXPECT_EQ(inside, 512 * 512);
    }
    // Wholly beyond the picture, so there is no part to keep. The call answers false and leaves
    // the four points as they were.
    auto far = closedPolygon({{20000, 20000}, {32000, 20000}, {32000, 32000}, {20000, 32000}});
    EXPECT_FALSE(far->cutToPicture(picture));
    EXPECT_EQ(far->points().size(), 4);
    CBezierRegion curve;
    for (const QPoint &point : {QPoint(-6000, -6000), QPoint(6000, -6000), QPoint(6000, 6000), QPoint(-6000, 6000)})
        curve.addPoint(point);
    // This curve surrounds the picture as the large square does, so it is refused for its kind and
    // not for its position.
    EXPECT_FALSE(curve.cutToPicture(picture));
    // A default QSize is not a valid size, so there is no picture to cut to, and the answer is
    // false.
    EXPECT_FALSE(closedPolygon({{0, 0}, {9000, 0}, {9000, 9000}})->cutToPicture(QSize()));
}

// Without a picture to cut to, a shape past the area bound is refused, and the user is told.
TEST_F(ShapeEditing, AShapeThatCannotBeCutIsRefusedAndSaid)
{
    QStringList told;
    // Copies the recording set, so a change that got through would still be seen in posts.
    RegionServices services = RegionServices::current();
    services.tellUser = [&told](const QString &text) { told << text; };
    const RegionServices previous = RegionServices::install(services);
    LinkDouble link;
    auto huge = closedPolygon({{0, 0}, {7000, 0}, {7000, 7000}, {0, 7000}});
    huge->setRegionID(kRegionId);
    // Posts a copy directly, without a gesture. The box has 49 M px, over the bound, and the
    // link's null asset gives no picture to cut it to.
    huge->postShapeChange(huge->workingCopy(), &link, QStringLiteral("Move Point"));
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_EQ(told, QStringList{QStringLiteral("The shape is too large for this picture and was not changed.")});
    // The replaced service writes to a local list, so it has to be taken out before the test
    // returns. The checks above are EXPECTs, which do not return early and skip this.
    RegionServices::install(previous);
}

// The polygon tool's first click makes a polygon of one point: it has no outline, which the
// region's images turn into one pixel that changes nothing (test_RegionImageAssets.cpp).
TEST(ShapeClipping, APolygonOfOnePointHasNoFrame)
{
    auto begun = closedPolygon({{40, 30}}, 8);
    // The feather of 8 does not give a single point an extent: the frame stays empty, and the
    // image asked for below is null even though the point lies inside the rectangle.
    EXPECT_TRUE(begun->alphaFrame().isEmpty());
    EXPECT_TRUE(begun->createSourceAlphaImg(QRect(0, 0, 64, 48)).isNull());
}
