// The shape-region base: point primitives and their signals, the temporary point, copies at mip
// levels, the cache identity and text, assignment, threads, and the XMP and text forms (with what
// exiftool reads of them). A square kind of the tests' own stands in for the real kinds.

#include "ShapeRegion.h"

#include "MessageCapture.h"
#include "RegionServices.h"
#include "TestSquareRegion.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTransform>

#include <memory>
#include <thread>

using regiontest::TestSquareRegion;

namespace {

std::unique_ptr<TestSquareRegion> squareRegion(int left = 0, int top = 0, int side = 10)
{
    return std::unique_ptr<TestSquareRegion>(TestSquareRegion::square(left, top, side));
}

const QRegularExpression kUuid(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));

} // namespace

TEST(ShapeRegion, NewRegion)
{
    TestSquareRegion fresh;
    EXPECT_TRUE(fresh.points().isEmpty());
    EXPECT_EQ(fresh.getPos(), QPoint(0, 0));
    EXPECT_EQ(fresh.getFeatherRadius(), 2);
    EXPECT_EQ(fresh.mipLevel(), 0);
    EXPECT_TRUE(fresh.isDirty());
    EXPECT_TRUE(fresh.isDrawingFeather());
    EXPECT_TRUE(fresh.isDrawingPoints());
    EXPECT_FALSE(fresh.tempPointValid());
    EXPECT_EQ(fresh.tempIndex(), -1);
    EXPECT_EQ(fresh.inputMode(), CShapeRegion::eCreateShape);
    EXPECT_EQ(fresh.revision(), 1);
    EXPECT_EQ(fresh.xmpVersion(), 1);
    EXPECT_EQ(fresh.type(), SettingsRegion::Polygon);
    EXPECT_EQ(fresh.pen().widthF(), 5.0);
    EXPECT_EQ(fresh.pen().capStyle(), Qt::SquareCap);
    EXPECT_EQ(fresh.pen().joinStyle(), Qt::BevelJoin);
    EXPECT_EQ(fresh.pen().color(), QColor(Qt::black));
    const QString id = fresh.getCacheID().qstring();
    ASSERT_TRUE(id.startsWith(QStringLiteral("MIP = 0; "))) << id.toStdString();
    EXPECT_TRUE(kUuid.match(id.mid(9)).hasMatch()) << id.toStdString();
    // Each region draws its own identity.
    EXPECT_NE(TestSquareRegion().getCacheID(), fresh.getCacheID());
}

// Each primitive on a fresh region holding (0, 0), (10, 0), (10, 10), (0, 10): the points after
// it, how often shapeChanged() came and whether the region is dirty then.
TEST(ShapeRegion, PointPrimitivesAndTheirSignals)
{
    struct Case {
        const char *what;
        std::function<void(TestSquareRegion &)> act;
        QList<QPoint> points;
        int signalCount;
        bool dirty;
    };
    const QList<QPoint> corners{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Case cases[] = {
        {"append", [](TestSquareRegion &r) { r.addPoint({5, 5}); }, corners + QList<QPoint>{{5, 5}}, 1, true},
        {"append the last point again", [](TestSquareRegion &r) { r.addPoint({0, 10}); }, corners, 0, false},
        {"insert the last point at 0", [](TestSquareRegion &r) { r.addPoint({0, 10}, 0); },
         QList<QPoint>{{0, 10}} + corners, 1, true},
        {"insert at the end", [](TestSquareRegion &r) { r.addPoint({7, 7}, 4); }, corners + QList<QPoint>{{7, 7}}, 1, true},
        {"insert past the end", [](TestSquareRegion &r) { r.addPoint({7, 7}, 5); }, corners, 0, false},
        {"set", [](TestSquareRegion &r) { r.setPoint(1, {20, 0}); }, {{0, 0}, {20, 0}, {10, 10}, {0, 10}}, 1, true},
        {"set outside", [](TestSquareRegion &r) { r.setPoint(4, {20, 0}); }, corners, 0, false},
        {"set at -1", [](TestSquareRegion &r) { r.setPoint(-1, {20, 0}); }, corners, 0, false},
        {"remove", [](TestSquareRegion &r) { r.removePoint(0); }, corners.mid(1), 1, true},
        {"remove outside", [](TestSquareRegion &r) { r.removePoint(9); }, corners, 0, false},
        {"remove the last", [](TestSquareRegion &r) { r.removeLastPoint(); }, corners.mid(0, 3), 1, true},
        {"temporary point in and out", [](TestSquareRegion &r) { r.addTempPoint({3, 3}); r.removeTempPoint(); },
         corners, 0, false},
        {"clear", [](TestSquareRegion &r) { r.clear(); }, {}, 0, true},
        {"feather 0", [](TestSquareRegion &r) { r.setFeatherRadius(0); }, corners, 0, false},
        {"feather 1", [](TestSquareRegion &r) { r.setFeatherRadius(1); }, corners, 0, false},
        {"feather 2", [](TestSquareRegion &r) { r.setFeatherRadius(2); }, corners, 1, true},
        {"draw feather", [](TestSquareRegion &r) { r.setDrawFeather(false); }, corners, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto region = squareRegion();
        region->setDirty(false);
        QSignalSpy changed(region.get(), &CShapeRegion::shapeChanged);
        c.act(*region);
        EXPECT_EQ(region->points(), c.points);
        EXPECT_EQ(changed.count(), c.signalCount);
        EXPECT_EQ(region->isDirty(), c.dirty);
    }
    // removeLastPoint on an empty region says nothing.
    TestSquareRegion empty;
    QSignalSpy changed(&empty, &CShapeRegion::shapeChanged);
    empty.removeLastPoint();
    empty.removeTempPoint();
    EXPECT_EQ(changed.count(), 0);
}

// The rubber-band point while drawing and the dragged point while editing, and which primitives
// put it out.
TEST(ShapeRegion, TemporaryPoint)
{
    auto region = squareRegion();
    region->setInputMode(CShapeRegion::eCreateShape);
    QSignalSpy changed(region.get(), &CShapeRegion::shapeChanged);
    region->setTempPoint({0, 10}); // the last point while drawing
    EXPECT_FALSE(region->tempPointValid());
    EXPECT_EQ(changed.count(), 0);
    region->setTempPoint({4, 4});
    EXPECT_TRUE(region->tempPointValid());
    EXPECT_EQ(region->tempPoint(), QPoint(4, 4));

    region->setInputMode(CShapeRegion::eEditShape);
    region->setTempPoint({0, 10}); // while editing the last point is a point like any other
    EXPECT_TRUE(region->tempPointValid());
    EXPECT_EQ(region->tempPoint(), QPoint(0, 10));
    EXPECT_EQ(changed.count(), 2);

    region->setTempIndex(3);
    region->setPoint(3, {0, 12});
    EXPECT_FALSE(region->tempPointValid());
    EXPECT_EQ(region->tempIndex(), -1);
    for (const auto &putOut : std::vector<std::function<void()>>{[&] { region->addPoint({30, 30}); },
                                                               [&] { region->removePoint(0); },
                                                               [&] { region->clear(); }}) {
        region->setTempPoint({1, 1});
        ASSERT_TRUE(region->tempPointValid());
        putOut();
        EXPECT_FALSE(region->tempPointValid());
    }
}

// Points, position, temporary point and feather at a mip level: halves round up, the feather is
// divided and kept at 2 at least; levels 0 and -1 keep everything, dirty flag included.
TEST(ShapeRegion, MipCopies)
{
    TestSquareRegion source;
    for (const QPoint &point : {QPoint(6, -6), QPoint(5, -5), QPoint(2, -2), QPoint(-1, 1)})
        source.addPoint(point);
    source.setPos({6, -6});
    source.setTempPoint({-6, 5});
    source.setTempIndex(2);
    source.setInvertsAlpha(true);
    source.setRegionID(4);
    source.setInputMode(CShapeRegion::eEditShape);
    source.setDrawPoints(false);
    struct Case {
        int mip, feather;
        QList<QPoint> points;
        QPoint position, temporary;
        int expectedFeather;
    };
    const Case cases[] = {
        {2, 5, {{2, -1}, {1, -1}, {1, 0}, {0, 0}}, {2, -1}, {-1, 1}, 2},
        {2, 12, {{2, -1}, {1, -1}, {1, 0}, {0, 0}}, {2, -1}, {-1, 1}, 3},
        {1, 12, {{3, -3}, {3, -2}, {1, -1}, {0, 1}}, {3, -3}, {-3, 3}, 6},
        {3, 40, {{1, -1}, {1, -1}, {0, 0}, {0, 0}}, {1, -1}, {-1, 1}, 5},
        {0, 5, {{6, -6}, {5, -5}, {2, -2}, {-1, 1}}, {6, -6}, {-6, 5}, 5},
        {-1, 5, {{6, -6}, {5, -5}, {2, -2}, {-1, 1}}, {6, -6}, {-6, 5}, 5},
    };
    for (const bool dirty : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "mip " << c.mip << " feather " << c.feather << " dirty " << dirty);
            source.setFeatherRadius(c.feather);
            source.setDirty(dirty);
            const std::unique_ptr<CShapeRegion> copy(source.createMipShape(c.mip));
            EXPECT_EQ(copy->points(), c.points);
            EXPECT_EQ(copy->getPos(), c.position);
            EXPECT_EQ(copy->tempPoint(), c.temporary);
            EXPECT_EQ(copy->getFeatherRadius(), c.expectedFeather);
            EXPECT_EQ(copy->mipLevel(), c.mip);
            EXPECT_EQ(copy->isDirty(), c.mip > 0 || dirty);
            EXPECT_TRUE(copy->tempPointValid());
            EXPECT_EQ(copy->tempIndex(), 2);
            EXPECT_TRUE(copy->invertsAlpha());
            EXPECT_EQ(copy->regionID(), 4);
            EXPECT_EQ(copy->inputMode(), CShapeRegion::eEditShape);
            EXPECT_FALSE(copy->isDrawingPoints());
            EXPECT_EQ(copy->getCacheID().qstring().section(QStringLiteral("; "), 1),
                      source.getCacheID().qstring().section(QStringLiteral("; "), 1));
            EXPECT_TRUE(copy->getCacheID().qstring().startsWith(QStringLiteral("MIP = %1; ").arg(c.mip)));
        }
}

// Level 0 is the region itself; a level is copied once and then handed out again; clear() makes
// the next request copy anew.
TEST(ShapeRegion, MipShapesAreKept)
{
    auto region = squareRegion(0, 0, 64);
    EXPECT_EQ(region->getMipShape(0), region.get());
    CShapeRegion *two = region->getMipShape(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(region->getMipShape(2), two);
    EXPECT_NE(region->getMipShape(1), two);
    EXPECT_EQ(two->points().at(1), QPoint(16, 0));
    // A change of the region's own points leaves the copies as they were.
    region->setPoint(1, {128, 0});
    EXPECT_EQ(region->getMipShape(2), two);
    region->clear();
    EXPECT_NE(region->getMipShape(2), nullptr);
    EXPECT_TRUE(region->getMipShape(2)->points().isEmpty());
    // The copy handed out before still reads.
    EXPECT_EQ(two->points().size(), 4);
}

TEST(ShapeRegion, CacheStringText)
{
    TestSquareRegion region;
    region.addPoint({10, 20});
    region.addPoint({30, 40});
    const QString uuid = region.getCacheID().qstring().mid(9);
    EXPECT_EQ(region.getCacheString().qstring(),
              QStringLiteral("MIP = 0; %1; feather = 2; inverted = false; 10, 20; 30, 40; ").arg(uuid));

    TestSquareRegion empty;
    EXPECT_TRUE(empty.getCacheString().qstring().endsWith(QStringLiteral("; inverted = false; ")));

    // Inverted differs only in the flag; the mip copy only in its level and points.
    auto inverted = std::unique_ptr<CShapeRegion>(region.createMipShape(0));
    inverted->setInvertsAlpha(true);
    QString expected = region.getCacheString().qstring();
    expected.replace(QStringLiteral("false"), QStringLiteral("true"));
    EXPECT_EQ(inverted->getCacheString().qstring(), expected);
    EXPECT_EQ(region.getMipShape(1)->getCacheString().qstring(),
              QStringLiteral("MIP = 1; %1; feather = 2; inverted = false; 5, 10; 15, 20; ").arg(uuid));
}

// The string is kept until an outline build stores the new shape's; copies share the identity
// until one is given a new one.
TEST(ShapeRegion, CacheStringFollowsTheBuiltShape)
{
    auto region = squareRegion();
    const MString first = region->getCacheString();
    region->setPoint(2, {12, 12});
    EXPECT_EQ(region->getCacheString(), first);
    region->buildShape();
    EXPECT_FALSE(region->isDirty());
    EXPECT_NE(region->getCacheString(), first);
    EXPECT_TRUE(region->getCacheString().qstring().contains(QStringLiteral("12, 12; ")));

    std::unique_ptr<SettingsRegion> duplicate(region->duplicate());
    auto *copy = static_cast<TestSquareRegion *>(duplicate.get());
    EXPECT_EQ(copy->getCacheID(), region->getCacheID());
    TestSquareRegion updated;
    updated.update(*region);
    EXPECT_EQ(updated.getCacheID(), region->getCacheID());
    copy->resetCacheID();
    EXPECT_NE(copy->getCacheID(), region->getCacheID());
    EXPECT_EQ(updated.getCacheID(), region->getCacheID());
}

// A live region updated in place answers with copies and text of its new shape; a copy handed
// out before stays readable. Assignment also takes the pen; update does not.
TEST(ShapeRegion, UpdateMakesCopiesAndTextStale)
{
    auto live = squareRegion(0, 0, 40);
    const MString before = live->getCacheString();
    CShapeRegion *oldCopy = live->getMipShape(2);
    ASSERT_NE(oldCopy, nullptr);

    auto edited = std::unique_ptr<CShapeRegion>(live->createMipShape(0));
    edited->setPoint(2, {80, 80});
    edited->setFeatherRadius(9);
    edited->pen().setWidthF(1.5);
    live->update(*edited);
    EXPECT_EQ(live->points().at(2), QPoint(80, 80));
    EXPECT_EQ(live->pen().widthF(), 5.0);
    EXPECT_NE(live->getCacheString(), before);
    EXPECT_TRUE(live->getCacheString().qstring().contains(QStringLiteral("feather = 9; ")));
    CShapeRegion *newCopy = live->getMipShape(2);
    ASSERT_NE(newCopy, nullptr);
    EXPECT_EQ(newCopy->points().at(2), QPoint(20, 20));
    EXPECT_EQ(oldCopy->points().at(2), QPoint(10, 10));

    TestSquareRegion assigned;
    assigned = *edited;
    EXPECT_EQ(assigned.pen().widthF(), 1.5);
    EXPECT_EQ(assigned.points(), edited->points());
    EXPECT_EQ(assigned.getFeatherRadius(), 9);
    // The assignment keeps the one connection to the dirty flag.
    assigned.setDirty(false);
    QSignalSpy changed(&assigned, &CShapeRegion::shapeChanged);
    assigned.addPoint({1, 2});
    EXPECT_TRUE(assigned.isDirty());
    EXPECT_EQ(changed.count(), 1);
}

TEST(ShapeRegion, TransformKeepsPointsRelative)
{
    auto region = squareRegion(0, 0, 10);
    region->setPos({100, 50});
    region->setDirty(false);
    QSignalSpy changed(region.get(), &CShapeRegion::shapeChanged);
    region->applyTransform(QTransform().translate(5, 5).rotate(90));
    // (100, 50) turns to (-50, 100), then moves by (5, 5).
    EXPECT_EQ(region->getPos(), QPoint(-45, 105));
    EXPECT_EQ(region->points(), (QList<QPoint>{{0, 0}, {0, 10}, {-10, 10}, {-10, 0}}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(region->isDirty());
}

// A region made on one thread and changed on another is dirty at once: the signal reaches the
// flag directly, not through an event loop the maker's thread may never run.
TEST(ShapeRegion, MadeOnAWorkerChangedOnThisThread)
{
    std::unique_ptr<TestSquareRegion> region;
    std::thread maker([&] {
        region = squareRegion();
        region->setDirty(false);
    });
    maker.join();
    region->setPoint(0, {1, 1});
    EXPECT_TRUE(region->isDirty());
    region->setDirty(false);
    region->setFeatherRadius(7);
    EXPECT_TRUE(region->isDirty());
}

// Workers ask for mip copies, cache strings and duplicates of one live region while this thread
// edits a copy of it: every level is copied once.
TEST(ShapeRegion, WorkersShareOneCopyPerLevel)
{
    auto live = squareRegion(0, 0, 256);
    auto copy = std::unique_ptr<CShapeRegion>(live->createMipShape(0));
    const int before = TestSquareRegion::s_copiesMade;
    constexpr int kThreads = 8;
    std::vector<std::thread> workers;
    std::vector<std::vector<CShapeRegion *>> seen(kThreads);
    std::atomic<bool> go{false};
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < 50; ++round)
                for (int mip = 1; mip <= 4; ++mip) {
                    CShapeRegion *level = live->getMipShape(mip);
                    if (round == 0)
                        seen[size_t(t)].push_back(level);
                    (void)level->getCacheString();
                    (void)live->getCacheString();
                    delete live->duplicate();
                }
        });
    go = true;
    for (int i = 0; i < 200; ++i) {
        copy->setPoint(i % 4, {i, i});
        copy->setTempPoint({i, -i});
        copy->buildShape();
        (void)copy->getCacheString();
    }
    for (std::thread &worker : workers)
        worker.join();
    // Copies for levels 1 to 4 through getMipShape; duplicates do not count (they copy directly).
    EXPECT_EQ(TestSquareRegion::s_copiesMade - before, 4);
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[size_t(t)], seen[0]);
}

TEST(ShapeRegion, PopupThroughRegionServices)
{
    TestSquareRegion region;
    EXPECT_EQ(region.createPopup(), nullptr);
    QStringList asked;
    RegionServices recording;
    recording.popupMaker = [&](const QString &kind) -> RegionServices::WidgetMaker {
        asked << kind;
        return [](SettingsRegion *, QWidget *) { return reinterpret_cast<QWidget *>(quintptr(8)); };
    };
    const RegionServices previous = RegionServices::install(recording);
    EXPECT_EQ(region.createPopup(), reinterpret_cast<QWidget *>(quintptr(8)));
    RegionServices::install(previous);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Shape")});
}

// ---------------------------------------------------------------------------------------------
// Text and XMP forms

TEST(ShapeRegionText, PointList)
{
    EXPECT_EQ(CShapeRegion::pointListToString({}), QString());
    EXPECT_EQ(CShapeRegion::pointListToString({{10, 20}, {30, 40}}), QStringLiteral("10 20; 30 40"));
    struct Case {
        const char *text;
        QList<QPoint> points;
        bool ok;
    };
    const Case cases[] = {
        {"", {}, true},
        {"1 2; 3 4", {{1, 2}, {3, 4}}, true},
        {"  -1 2;3 -4;  ", {{-1, 2}, {3, -4}}, true},
        {"1 2,3 4", {{1, 2}, {3, 4}}, true},
        {"1 2; x 4", {{1, 2}}, false},
        {"1", {}, false},
        {"1 2; 3", {{1, 2}}, false},
        {"2147483648 0", {}, false},
        {"-2147483648 2147483647", {{-2147483647 - 1, 2147483647}}, true},
        {"1 2;; 3 4", {{1, 2}}, false},
    };
    for (const Case &c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(CShapeRegion::pointListFromString(QString::fromLatin1(c.text), &ok), c.points) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // More points than a record may hold: refused, having read no more than the limit.
    QStringList many;
    for (int i = 0; i <= CShapeRegion::kMaxPoints; ++i)
        many << QStringLiteral("1 1");
    bool ok = true;
    EXPECT_EQ(CShapeRegion::pointListFromString(many.join(QLatin1String("; ")), &ok).size(), CShapeRegion::kMaxPoints);
    EXPECT_FALSE(ok);
}

namespace {

// A region's text form with its fields changed: each (name, value) replaces the field's value;
// a null value removes the field.
QString withFields(const QString &packet, const QList<std::pair<QString, QString>> &fields)
{
    QString text = packet;
    for (const auto &[name, value] : fields) {
        // Compact packets hold simple fields as attributes; others as elements.
        const QRegularExpression element(QStringLiteral("<mreg:%1>[^<]*</mreg:%1>").arg(name));
        const QRegularExpression attribute(QStringLiteral("mreg:%1=\"[^\"]*\"").arg(name));
        if (text.contains(element))
            text.replace(element, value.isNull() ? QString() : QStringLiteral("<mreg:%1>%2</mreg:%1>").arg(name, value));
        else if (text.contains(attribute))
            text.replace(attribute, value.isNull() ? QString() : QStringLiteral("mreg:%1=\"%2\"").arg(name, value));
        else
            ADD_FAILURE() << name.toStdString() << " not in\n" << text.toStdString();
    }
    return text;
}

// The packet with an array put into the region's record.
QString withArray(const QString &packet, const QString &array)
{
    QString text = packet;
    // The compact record holds its fields as attributes; beside an element they move to a
    // description of their own.
    const QRegularExpression record(QStringLiteral("<mib:settings([^>]*?)/>"));
    EXPECT_TRUE(text.contains(record)) << text.toStdString();
    text.replace(record, QStringLiteral("<mib:settings><rdf:Description\\1>%1</rdf:Description></mib:settings>").arg(array));
    return text;
}

std::unique_ptr<TestSquareRegion> storedSquare()
{
    auto region = squareRegion(-5, 3, 20);
    region->setPos({100, -200});
    region->setFeatherRadius(7);
    region->setRegionID(2);
    region->setRegionPos(1);
    return region;
}

} // namespace

TEST(ShapeRegionText, RoundTrip)
{
    xmptest::ensureToolkit();
    auto region = storedSquare();
    const QString text = region->toString();
    ASSERT_FALSE(text.isEmpty());
    for (const char *field : {"mreg:point_list", "mreg:location", "mreg:feather", "TestSquare"})
        EXPECT_TRUE(text.contains(QLatin1String(field))) << field << "\n" << text.toStdString();

    TestSquareRegion read;
    ASSERT_TRUE(read.fromString(text));
    EXPECT_TRUE(read == *region);
    EXPECT_EQ(read.inputMode(), CShapeRegion::eEditShape);
    EXPECT_TRUE(read.isDirty());
    EXPECT_EQ(read.regionID(), 2);

    EXPECT_TRUE(read.fromString(QString()));
    EXPECT_TRUE(read == *region);

    lumoratest::MessageCapture messages;
    EXPECT_FALSE(read.fromString(QStringLiteral("<x:xmpmeta><unclosed")));
    EXPECT_TRUE(messages.contains(QStringLiteral("XMP Error: ")));
}

// What a read makes of the stored fields: the array form of version 0, the text form of 1, a
// newer version, missing fields, and records no region holds (refused with a debug line).
TEST(ShapeRegionText, StoredFields)
{
    xmptest::ensureToolkit();
    const QString packet = storedSquare()->toString();
    const QString arrayForm = QStringLiteral(
        "<mreg:point_list><rdf:Seq><rdf:li>1 2</rdf:li><rdf:li>3 4</rdf:li><rdf:li>-5 6</rdf:li></rdf:Seq>"
        "</mreg:point_list>");
    QStringList manyPoints;
    for (int i = 0; i <= CShapeRegion::kMaxPoints; ++i)
        manyPoints << QStringLiteral("1 1");
    struct Case {
        const char *what;
        QList<std::pair<QString, QString>> fields;
        bool result;
        QList<QPoint> points;
        int feather;
        const char *message;
    };
    const QList<QPoint> stored{{-5, 3}, {15, 3}, {15, 23}, {-5, 23}};
    const Case cases[] = {
        {"as written", {}, true, stored, 7, nullptr},
        {"version 0 holds an array", {{"regionVersion", QString()}, {"point_list", QString()}}, true,
         {{1, 2}, {3, 4}, {-5, 6}}, 7, nullptr},
        {"version 2", {{"regionVersion", "2"}}, false, {}, 7, "region version 2"},
        {"no location", {{"location", QString()}}, false, stored, 7, nullptr},
        {"no feather", {{"feather", QString()}}, false, stored, 7, nullptr},
        {"no points", {{"point_list", ""}}, false, {}, 7, nullptr},
        {"feather 0", {{"feather", "0"}}, true, stored, 2, "feather 0 read as 2"},
        {"feather too large", {{"feather", "200000"}}, false, {}, 7, "feather \"200000\""},
        {"point far out", {{"point_list", "1 2; 200000 4"}}, false, {}, 7, "point (200000, 4) lies beyond 131070"},
        {"location far out", {{"location", "0 -131071"}}, false, {}, 7, "location \"0 -131071\""},
        {"location not numbers", {{"location", "a b"}}, false, {}, 7, "location \"a b\""},
        {"malformed list", {{"point_list", "1 2; 3 x"}}, false, {}, 7, "malformed"},
        {"too many points", {{"point_list", manyPoints.join(QLatin1String("; "))}}, false, {}, 7, "more than 100000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString text = withFields(packet, c.fields);
        if (QLatin1String(c.what) == QLatin1String("version 0 holds an array"))
            text = withArray(text, arrayForm);
        lumoratest::MessageCapture messages;
        TestSquareRegion read;
        read.setFeatherRadius(7);
        EXPECT_EQ(read.fromString(text), c.result) << text.toStdString();
        EXPECT_EQ(read.points(), c.points);
        EXPECT_EQ(read.getFeatherRadius(), c.feather);
        if (c.message) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.message))) << messages.lines().join('\n').toStdString();
        }
    }

    // An array of more items than a record may hold is refused before its items are read.
    QString items;
    for (int i = 0; i <= CShapeRegion::kMaxPoints; ++i)
        items += QStringLiteral("<rdf:li>1 1</rdf:li>");
    QString hugeArray = withFields(packet, {{"regionVersion", QString()}, {"point_list", QString()}});
    hugeArray = withArray(hugeArray, QStringLiteral("<mreg:point_list><rdf:Seq>%1</rdf:Seq></mreg:point_list>").arg(items));
    lumoratest::MessageCapture messages;
    TestSquareRegion read;
    EXPECT_FALSE(read.fromString(hugeArray));
    EXPECT_TRUE(read.points().isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("100001 points, more than 100000")));
}

// Saving over a record of the old array form replaces the array with the text.
TEST(ShapeRegionText, SavingReplacesTheArrayForm)
{
    xmptest::ensureToolkit();
    SXMPMeta meta;
    registerXMP(meta);
    const QByteArray ns(kXMP_NS_TopLevel);
    meta.AppendArrayItem(ns.constData(), "mib:settings/mreg:point_list", kXMP_PropArrayIsOrdered, "1 2");
    meta.AppendArrayItem(ns.constData(), "mib:settings/mreg:point_list", kXMP_PropArrayIsOrdered, "3 4");
    auto region = storedSquare();
    ASSERT_TRUE(region->saveXMP(meta, QStringLiteral("mib:settings/"), QString::fromLatin1(kXMP_NS_TopLevel)));
    XQString value;
    XMP_OptionBits form = 0;
    ASSERT_TRUE(meta.GetProperty(ns.constData(), "mib:settings/mreg:point_list", &value, &form));
    EXPECT_FALSE(XMP_PropIsArray(form));
    EXPECT_EQ(QString(value), QStringLiteral("-5 3; 15 3; 15 23; -5 23"));
    ASSERT_TRUE(meta.GetProperty(ns.constData(), "mib:settings/mreg:location", &value, &form));
    EXPECT_EQ(QString(value), QStringLiteral("100 -200"));
}

TEST(ShapeRegionText, ExiftoolReadsTheRecord)
{
    xmptest::ensureToolkit();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("region.xmp"));
    lumoratest::writeBytes(path, storedSquare()->toString().toUtf8());
    const QByteArray json = lumoratest::runTool(QStringLiteral("exiftool"), {"-j", "-struct", path});
    const QJsonObject tags = QJsonDocument::fromJson(json).array().at(0).toObject();
    QJsonObject settings;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.value().isObject())
            settings = it.value().toObject();
    ASSERT_FALSE(settings.isEmpty()) << json.toStdString();
    QMap<QString, QString> fields;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        fields.insert(it.key().toLower(), it.value().toVariant().toString());
    EXPECT_EQ(fields.value(QStringLiteral("point_list")), QStringLiteral("-5 3; 15 3; 15 23; -5 23"))
        << json.toStdString();
    EXPECT_EQ(fields.value(QStringLiteral("location")), QStringLiteral("100 -200"));
    EXPECT_EQ(fields.value(QStringLiteral("feather")), QStringLiteral("7"));
}
