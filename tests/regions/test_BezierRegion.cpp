// The curve region's model: handles, their text, copies at mip levels and from a polygon, the
// registered kind, its record (both forms of the handle list, versions, records whose handles do
// not match their points), the temporary point in a saved record, and mip copies built on worker
// threads while the user drags a point.

#include "BezierRegion.h"

#include "BezierTestSupport.h"
#include "PolygonRegion.h"

#include "MessageCapture.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using regiontest::closedCurve;
using regiontest::curveWithHandles;

namespace {

using Pair = QPair<QPoint, QPoint>;

const QString kPath = QStringLiteral("mib:settings/");
const QByteArray kNamespace(kXMP_NS_TopLevel);

bool finite(const QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i)
        if (!std::isfinite(path.elementAt(i).x) || !std::isfinite(path.elementAt(i).y))
            return false;
    return true;
}

} // namespace

TEST(BezierRegion, KindAndDefaults)
{
    xmptest::ensureToolkit();
    std::unique_ptr<SettingsRegion> made(SettingsRegion::makeKind(QStringLiteral("bezier")));
    auto *curve = dynamic_cast<CBezierRegion *>(made.get());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(made->type(), SettingsRegion::Bezier);
    EXPECT_STREQ(made->regionText(), "Bezier");
    EXPECT_EQ(made->name().qstring(), QStringLiteral("Curve"));
    EXPECT_EQ(curve->xmpBezierVersion(), 1);
    EXPECT_EQ(curve->inputMode(), CShapeRegion::eCreateShape);
    EXPECT_TRUE(curve->controlPoints().isEmpty());
    EXPECT_TRUE(curve->shapePath().isEmpty());
    // Never equal, not even to itself: the settings take every curve as changed.
    EXPECT_FALSE(*made == *made);
    EXPECT_TRUE(made->paintRegion(nullptr, nullptr, 0, 0));
}

// The handles of one point of a curve, and one pair per point always.
TEST(BezierRegion, Handles)
{
    struct Case {
        const char *what;
        QList<QPoint> points;
        int index;
        Pair expected;
    };
    const Case cases[] = {
        {"corner", {{0, 10}, {0, 0}, {10, 0}}, 1, {{-2, 2}, {2, -2}}},
        {"straight run, halves upward", {{0, 0}, {10, 0}, {20, 0}}, 1, {{8, 0}, {13, 0}}},
        {"two points: across the chord", {{0, 0}, {40, 0}}, 0, {{0, -10}, {0, 10}}},
        {"one point: on it", {{5, 7}}, 0, {{5, 7}, {5, 7}}},
        {"a point on its neighbour: on it", {{0, 0}, {0, 0}, {10, 0}, {5, 8}}, 1, {{0, 0}, {0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Through the record, which keeps a repeated point (appending refuses one).
        auto curve = curveWithHandles(c.points, QString());
        EXPECT_EQ(curve->points(), c.points);
        const CBezierRegion::ControlPoints pairs = curve->controlPoints();
        ASSERT_EQ(pairs.size(), c.points.size());
        EXPECT_EQ(pairs.at(c.index), c.expected);
        curve->buildShape();
        EXPECT_TRUE(finite(curve->shapePath()));
        EXPECT_TRUE(std::isfinite(curve->distSquared({3, 3}, nullptr)));
        EXPECT_TRUE(std::isfinite(curve->featheredDist({3, 3})));
    }

    // Every change of points here recalculates all pairs.
    auto curve = closedCurve({{0, 10}, {0, 0}});
    curve->addPoint({10, 0});
    EXPECT_EQ(curve->controlPoints().at(1), Pair({-2, 2}, {2, -2}));
    curve->addPoint({10, 0}, 0); // equal to the last point: nothing, whatever the index
    EXPECT_EQ(curve->points().size(), 3);
    curve->setPoint(2, {20, 0});
    EXPECT_EQ(curve->controlPoints(), closedCurve({{0, 10}, {0, 0}, {20, 0}})->controlPoints());
    curve->removePoint(0);
    EXPECT_EQ(curve->controlPoints().size(), 2);
    curve->applyTransform(QTransform::fromTranslate(5, 5));
    EXPECT_EQ(curve->controlPoints().size(), 2);

    // A dragged point's place is taken by the temporary point.
    auto dragged = closedCurve({{0, 10}, {0, 0}, {10, 0}});
    dragged->setTempPoint({0, 0});
    dragged->setTempIndex(0);
    dragged->calculateControlPoints();
    EXPECT_EQ(dragged->controlPoints().at(1), Pair({0, 0}, {0, 0})); // now on its neighbour
}

TEST(BezierRegion, HandleText)
{
    struct Case {
        QString text;
        CBezierRegion::ControlPoints pairs;
    };
    const Case cases[] = {
        {QStringLiteral("-2 2, 2 -2"), {{{-2, 2}, {2, -2}}}},
        {QStringLiteral("-2 2, 2 -2; 8 0, 13 0"), {{{-2, 2}, {2, -2}}, {{8, 0}, {13, 0}}}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CBezierRegion::controlPointListToString(c.pairs), c.text);
        bool ok = false;
        EXPECT_EQ(CBezierRegion::controlPointListFromString(c.text, &ok), c.pairs);
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    EXPECT_EQ(CBezierRegion::controlPointListFromString(QStringLiteral("1 2, 3"), &ok).size(), 0);
    EXPECT_FALSE(ok);
    CBezierRegion::controlPointListFromString(QStringLiteral("1 2, x 4"), &ok);
    EXPECT_FALSE(ok);
}

// Copies at mip levels scale the handles like the points; a copy made from a polygon is a curve
// of its own.
TEST(BezierRegion, Copies)
{
    auto curve = curveWithHandles({{0, 0}, {20, 0}}, QStringLiteral("7 -6, 7 -6; 1 1, 30 -30"), 5);
    curve->setPos({9, -9});
    ASSERT_EQ(curve->controlPoints().at(0), Pair({7, -6}, {7, -6}));
    std::unique_ptr<CShapeRegion> quarter(curve->createMipShape(2));
    auto *level = dynamic_cast<CBezierRegion *>(quarter.get());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->controlPoints(), (CBezierRegion::ControlPoints{{{2, -1}, {2, -1}}, {{0, 0}, {8, -7}}}));
    EXPECT_EQ(level->points(), (QList<QPoint>{{0, 0}, {5, 0}}));
    EXPECT_EQ(level->getPos(), QPoint(2, -2));
    EXPECT_EQ(level->getFeatherRadius(), 2);
    EXPECT_EQ(level->getCacheID().qstring().section(u';', 1), curve->getCacheID().qstring().section(u';', 1));
    std::unique_ptr<SettingsRegion> twin(curve->duplicate());
    EXPECT_EQ(static_cast<CBezierRegion *>(twin.get())->controlPoints(), curve->controlPoints());
    EXPECT_EQ(twin->regionID(), curve->regionID());

    CPolygonRegion polygon({{0, 10}, {0, 0}, {10, 0}});
    polygon.setFeatherRadius(6);
    polygon.setInputMode(CShapeRegion::eEditShape);
    CBezierRegion fromPolygon(&polygon, 0);
    EXPECT_EQ(fromPolygon.type(), SettingsRegion::Bezier);
    EXPECT_EQ(fromPolygon.points(), polygon.points());
    EXPECT_EQ(fromPolygon.getFeatherRadius(), 6);
    EXPECT_EQ(fromPolygon.controlPoints(), closedCurve(polygon.points())->controlPoints());
    EXPECT_NE(fromPolygon.getCacheID(), polygon.getCacheID());
    EXPECT_TRUE(fromPolygon.isDirty());
    CBezierRegion halved(&polygon, 1);
    EXPECT_EQ(halved.points(), (QList<QPoint>{{0, 5}, {0, 0}, {5, 0}}));
    EXPECT_EQ(halved.controlPoints().size(), 3);
}

// An update or assignment takes the other curve's handles with its points; another kind's points
// get handles of their own.
TEST(BezierRegion, UpdateAndAssignment)
{
    auto live = closedCurve({{0, 0}, {10, 0}, {10, 10}});
    live->buildShape();
    auto edited = curveWithHandles({{0, 0}, {40, 0}}, QStringLiteral("1 2, 3 4; 5 6, 7 8"));
    live->update(*edited);
    EXPECT_EQ(live->points(), edited->points());
    EXPECT_EQ(live->controlPoints(), edited->controlPoints());
    live->buildShape();
    EXPECT_EQ(live->shapePath().elementAt(1).x, 3.0); // the outgoing handle of pair 0

    CBezierRegion assigned;
    assigned = *edited;
    EXPECT_EQ(assigned.controlPoints(), edited->controlPoints());

    CPolygonRegion polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}});
    live->update(polygon);
    EXPECT_EQ(live->controlPoints().size(), 4);
    EXPECT_EQ(live->controlPoints(), closedCurve(polygon.points())->controlPoints());
}

// The record: curve version and handles written as text; the older array form read and written
// back as text; versions above 1 refused; handles that do not match the points calculated anew.
TEST(BezierRegion, Record)
{
    xmptest::ensureToolkit();
    const QString ns = QString::fromLatin1(kXMP_NS_TopLevel);
    const QList<QPoint> twoPoints{{0, 0}, {40, 0}};
    const auto value = [&](const SXMPMeta &meta, const char *field, bool *isArray = nullptr) {
        XQString text;
        XMP_OptionBits form = 0;
        const QByteArray path = QByteArray("mib:settings/mreg:") + field;
        if (!meta.GetProperty(kNamespace.constData(), path.constData(), &text, &form))
            return QStringLiteral("<absent>");
        if (isArray)
            *isArray = XMP_PropIsArray(form);
        return QString(text);
    };

    // Saved and read back whole.
    {
        auto curve = closedCurve({{0, 10}, {0, 0}, {10, 0}}, 5);
        curve->setPos({3, 4});
        SXMPMeta meta;
        registerXMP(meta);
        ASSERT_TRUE(curve->saveXMP(meta, kPath, ns));
        EXPECT_EQ(value(meta, "curveVersion"), QStringLiteral("1"));
        EXPECT_EQ(value(meta, "type"), QStringLiteral("Bezier"));
        EXPECT_EQ(value(meta, "controlPoint_list"), CBezierRegion::controlPointListToString(curve->controlPoints()));
        CBezierRegion read;
        ASSERT_TRUE(read.loadXMP(meta, kPath, ns));
        EXPECT_EQ(read.points(), curve->points());
        EXPECT_EQ(read.controlPoints(), curve->controlPoints());
        EXPECT_EQ(read.getPos(), QPoint(3, 4));
        EXPECT_EQ(read.inputMode(), CShapeRegion::eEditShape);
        // The text form goes through the same record.
        CBezierRegion fromText;
        ASSERT_TRUE(fromText.fromString(curve->toString()));
        EXPECT_EQ(fromText.controlPoints(), curve->controlPoints());
    }

    struct Case {
        const char *what;
        QList<QPoint> points;
        const char *version;                 // null: absent
        const char *text;                    // null: the list is an array of arrayItems
        QStringList arrayItems;
        bool loads;
        CBezierRegion::ControlPoints pairs;  // empty: calculated for the points
        const char *logged;
    };
    const QList<QPoint> four{{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    const Case cases[] = {
        {"array form", twoPoints, nullptr, nullptr, {"1 2, 3 4", "5 6, 7 8"}, true,
         {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, nullptr},
        {"version 1 text", twoPoints, "1", "1 2, 3 4; 5 6, 7 8", {}, true, {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, nullptr},
        {"version 2", twoPoints, "2", "1 2, 3 4; 5 6, 7 8", {}, false, {}, "curve version 2 is newer"},
        {"version no number", twoPoints, "one", "1 2, 3 4; 5 6, 7 8", {}, false, {}, "is no number"},
        {"three pairs for four points", four, "1", "1 1, 2 2; 3 3, 4 4; 5 5, 6 6", {}, true, {},
         "3 handle pairs for 4 points; the handles are calculated anew"},
        {"no list", twoPoints, "1", "", {}, true, {}, "0 handle pairs for 2 points"},
        {"malformed text", twoPoints, "1", "1 2, 3 4; 5 six, 7 8", {}, true, {}, "the handles are malformed"},
        {"handle beyond the limit", twoPoints, "1", "1 2, 3 4; 5 6, 7 900000", {}, true, {}, "lie beyond 131070"},
        {"malformed array item", twoPoints, nullptr, nullptr, {"1 2, 3 4", "5 6, 7"}, true, {}, "malformed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SXMPMeta meta;
        registerXMP(meta);
        ASSERT_TRUE(closedCurve(c.points)->saveXMP(meta, kPath, ns));
        meta.DeleteProperty(kNamespace.constData(), "mib:settings/mreg:curveVersion");
        meta.DeleteProperty(kNamespace.constData(), "mib:settings/mreg:controlPoint_list");
        if (c.version)
            meta.SetProperty(kNamespace.constData(), "mib:settings/mreg:curveVersion", c.version);
        if (c.text && *c.text)
            meta.SetProperty(kNamespace.constData(), "mib:settings/mreg:controlPoint_list", c.text);
        for (const QString &item : c.arrayItems)
            meta.AppendArrayItem(kNamespace.constData(), "mib:settings/mreg:controlPoint_list", kXMP_PropArrayIsOrdered,
                                 item.toUtf8().constData());
        lumoratest::MessageCapture messages;
        CBezierRegion read;
        ASSERT_EQ(read.loadXMP(meta, kPath, ns), c.loads);
        if (c.logged) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.logged)));
        }
        if (!c.loads)
            continue;
        EXPECT_EQ(read.points(), c.points);
        EXPECT_EQ(read.controlPoints(), c.pairs.isEmpty() ? closedCurve(c.points)->controlPoints() : c.pairs);
        // Saved again: the text form of version 1, the array gone.
        ASSERT_TRUE(read.saveXMP(meta, kPath, ns));
        bool isArray = true;
        EXPECT_EQ(value(meta, "controlPoint_list", &isArray), CBezierRegion::controlPointListToString(read.controlPoints()));
        EXPECT_FALSE(isArray);
        EXPECT_EQ(value(meta, "curveVersion"), QStringLiteral("1"));
    }
}

// The settings readers make curves of their records: one whose handles do not match its points
// stays in its layer with handles of its own; one of a newer curve version is left out.
TEST(BezierRegion, SettingsReadCurveRecords)
{
    xmptest::ensureToolkit();
    const QString head = QStringLiteral(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:mib='http://ns.lumora-pro.org/MarletToplevel/5.0/'"
        " xmlns:mset='http://ns.lumora-pro.org/MarletSettings/5.0/' xmlns:mlay='http://ns.lumora-pro.org/MarletLayers/5.0/'"
        " xmlns:mreg='http://ns.lumora-pro.org/MarletRegions/5.0/'><mib:settings rdf:parseType='Resource'>"
        "<mset:settingsVersion>66</mset:settingsVersion><mset:layers><rdf:Seq><rdf:li rdf:parseType='Resource'>"
        "<mlay:layerId>1</mlay:layerId><mlay:layerPos>1</mlay:layerPos><mlay:enabled>True</mlay:enabled>"
        "<mlay:regions><rdf:Seq>");
    const QString tail = QStringLiteral(
        "</rdf:Seq></mlay:regions></rdf:li></rdf:Seq></mset:layers></mib:settings></rdf:Description></rdf:RDF></x:xmpmeta>");
    const auto region = [](int id, const QString &version, const QString &handles) {
        return QStringLiteral("<rdf:li rdf:parseType='Resource'><mreg:regionVersion>1</mreg:regionVersion>"
                              "<mreg:type>Bezier</mreg:type><mreg:regionid>%1</mreg:regionid>"
                              "<mreg:regionpos>%1</mreg:regionpos><mreg:location>5 6</mreg:location>"
                              "<mreg:feather>4</mreg:feather><mreg:point_list>0 10; 0 0; 10 0</mreg:point_list>"
                              "<mreg:curveVersion>%2</mreg:curveVersion>"
                              "<mreg:controlPoint_list>%3</mreg:controlPoint_list></rdf:li>")
            .arg(id)
            .arg(version, handles);
    };
    const QString packet = head + region(0, QStringLiteral("1"), QStringLiteral("1 1, 2 2; 3 3, 4 4; 5 5, 6 6"))
                           + region(1, QStringLiteral("1"), QStringLiteral("1 1, 2 2; 3 3, 4 4"))
                           + region(2, QStringLiteral("2"), QStringLiteral("1 1, 2 2; 3 3, 4 4; 5 5, 6 6")) + tail;
    Settings settings(false);
    lumoratest::MessageCapture messages;
    XQString text(packet);
    settings.readFromString(text);
    SettingsLayer *layer = settings.layerByID(1);
    ASSERT_NE(layer, nullptr);
    auto *stored = dynamic_cast<CBezierRegion *>(layer->regionByID(0));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->controlPoints().at(2), Pair({5, 5}, {6, 6}));
    auto *mended = dynamic_cast<CBezierRegion *>(layer->regionByID(1));
    ASSERT_NE(mended, nullptr);
    EXPECT_EQ(mended->points(), (QList<QPoint>{{0, 10}, {0, 0}, {10, 0}}));
    EXPECT_EQ(mended->controlPoints().at(1), Pair({-2, 2}, {2, -2}));
    EXPECT_EQ(layer->regionByID(2), nullptr);
    EXPECT_TRUE(messages.contains(QStringLiteral("2 handle pairs for 3 points; the handles are calculated anew")));
}

// A curve saved while it is drawn with the mouse's temporary point shown: the record holds the
// placed points and one pair each, and reads back whole.
TEST(BezierRegion, SavedWhileTheTemporaryPointIsShown)
{
    xmptest::ensureToolkit();
    CBezierRegion drawing;
    for (const QPoint &point : {QPoint(0, 0), QPoint(60, 0), QPoint(60, 40)})
        drawing.addPoint(point);
    drawing.setTempPoint({10, 50});
    drawing.buildShape();
    // The outline closes through the temporary point.
    const QPainterPath outline = drawing.shapePath();
    bool through = false;
    for (int i = 0; i < outline.elementCount(); ++i)
        through = through || QPointF(outline.elementAt(i)) == QPointF(10, 50);
    EXPECT_TRUE(through);
    EXPECT_EQ(drawing.points().size(), 3);
    EXPECT_EQ(drawing.controlPoints().size(), 3);
    EXPECT_TRUE(drawing.segmentPolygons().isEmpty());
    EXPECT_FALSE(drawing.hasFeatherPath());

    drawing.setInputMode(CShapeRegion::eEditShape);
    const QString text = drawing.toString();
    CBezierRegion read;
    lumoratest::MessageCapture messages;
    ASSERT_TRUE(read.fromString(text));
    EXPECT_FALSE(messages.contains(QStringLiteral("calculated anew")));
    EXPECT_EQ(read.points(), drawing.points());
    EXPECT_EQ(read.controlPoints(), drawing.controlPoints());
}

// Workers make and build the mip copies' outlines (and the live region's own, as the mip-0 tiles
// do) while the GUI thread drags a point of the live curve and now and then replaces its shape;
// every copy keeps one pair per point. Run under ThreadSanitizer for the locks.
TEST(BezierRegion, MipCopiesBuiltWhileAPointIsDragged)
{
    auto live = closedCurve({{0, 0}, {200, 0}, {240, 160}, {100, 220}, {-20, 140}}, 9);
    live->setTempIndex(2);
    auto other = closedCurve({{0, 0}, {300, 10}, {200, 200}, {20, 180}}, 7);
    std::atomic<bool> stop{false};
    std::atomic<int> builds{0}, mismatches{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&, w] {
            while (!stop) {
                for (int mip = 0; mip <= 3; ++mip) {
                    auto *level = dynamic_cast<CBezierRegion *>(live->getMipShape((mip + w) % 4));
                    if (!level)
                        continue;
                    level->buildShape();
                    // A copy never changes once made; the live region may between the two reads.
                    if (level != live.get() && level->controlPoints().size() != level->points().size())
                        ++mismatches;
                    (void)level->baseBoundingRect();
                    (void)level->getCacheString();
                    ++builds;
                }
                std::unique_ptr<SettingsRegion> copy(live->duplicate());
            }
        });
    // At least 400 edits, and on until the workers have built a few times: the edits alone may
    // end before a worker is first scheduled.
    for (int step = 0; step < 400 || builds.load() < 12; ++step) {
        live->setTempPoint({240 + step % 37, 160 - step % 23});
        live->calculateControlPoints();
        if (step % 50 == 25)
            live->update(step % 100 == 25 ? *other : *closedCurve(live->points(), 9));
        if (step % 10 == 0)
            (void)live->distSquared({100, 100}, nullptr);
    }
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_GT(builds.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}
