// The polygon region: its outline while drawn, edited and dragged, the segment polygons, bounds,
// hit shapes, copies, the registered kind and its record.

#include "PolygonRegion.h"

#include "PolygonTestSupport.h"

#include "MessageCapture.h"
#include "Settings.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>

using regiontest::closedPolygon;

namespace {

QList<QPointF> outlineCorners(const QPainterPath &path)
{
    QList<QPointF> corners;
    for (int i = 0; i < path.elementCount(); ++i)
        corners.append(QPointF(path.elementAt(i).x, path.elementAt(i).y));
    return corners;
}

} // namespace

TEST(PolygonRegion, KindAndDefaults)
{
    xmptest::ensureToolkit();
    std::unique_ptr<SettingsRegion> made(SettingsRegion::makeKind(QStringLiteral("polygon")));
    ASSERT_NE(dynamic_cast<CPolygonRegion *>(made.get()), nullptr);
    EXPECT_EQ(made->type(), SettingsRegion::Polygon);
    EXPECT_STREQ(made->regionText(), "Polygon");
    EXPECT_EQ(made->name().qstring(), QStringLiteral("Polygon"));
    // Never equal, not even to itself: the settings take every polygon as changed.
    EXPECT_FALSE(*made == *made);
    EXPECT_TRUE(made->paintRegion(nullptr, nullptr, 0, 0));

    // The repeat of the last corner is skipped when made from points.
    CPolygonRegion fromPoints({{0, 0}, {5, 0}, {5, 0}, {5, 5}});
    EXPECT_EQ(fromPoints.points(), (QList<QPoint>{{0, 0}, {5, 0}, {5, 5}}));

    // The record is the shape base's; it reads back through the registered kind.
    auto polygon = closedPolygon({{0, 0}, {100, 0}, {100, 100}}, 6);
    polygon->setRegionID(1);
    polygon->setRegionPos(0);
    polygon->setPos({20, 30});
    const QString text = polygon->toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Polygon")));
    CPolygonRegion read;
    ASSERT_TRUE(read.fromString(text));
    EXPECT_EQ(read.points(), polygon->points());
    EXPECT_EQ(read.getPos(), QPoint(20, 30));
    EXPECT_EQ(read.getFeatherRadius(), 6);
    EXPECT_EQ(read.inputMode(), CShapeRegion::eEditShape);
}

// The triangle of the description: its outline, and the band of edge 0 -> 1 at d = 1.5 x 2.
TEST(PolygonRegion, TriangleOutlineAndBands)
{
    auto triangle = closedPolygon({{0, 0}, {100, 0}, {100, 100}});
    triangle->buildShape();
    EXPECT_EQ(outlineCorners(triangle->shapePath()),
              (QList<QPointF>{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
    const QList<QList<QPoint>> bands = triangle->segmentPolygons();
    ASSERT_EQ(bands.size(), 3);
    EXPECT_EQ(bands[0], (QList<QPoint>{{0, -3}, {-3, 0}, {0, 3}, {100, 3}, {103, 0}, {100, -3}}));
    EXPECT_FALSE(triangle->isDirty());
    EXPECT_TRUE(triangle->hasFeatherPath());
    // Bands are made only for a closed outline at a real level.
    CPolygonRegion drawing({{0, 0}, {100, 0}, {100, 100}});
    drawing.buildShape();
    EXPECT_TRUE(drawing.segmentPolygons().isEmpty());
    EXPECT_FALSE(drawing.hasFeatherPath());
    std::unique_ptr<CShapeRegion> level(triangle->createMipShape(1));
    level->buildShape();
    EXPECT_EQ(static_cast<CPolygonRegion *>(level.get())->segmentPolygons().size(), 3);
    EXPECT_FALSE(static_cast<CPolygonRegion *>(level.get())->hasFeatherPath());
}

// The temporary point: the last corner while drawing (then gone again), the dragged corner while
// editing, corner 0 included.
TEST(PolygonRegion, TemporaryPointInTheOutline)
{
    CPolygonRegion drawing({{0, 0}, {10, 0}});
    drawing.setTempPoint({10, 10});
    drawing.buildShape();
    EXPECT_EQ(outlineCorners(drawing.shapePath()), (QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
    EXPECT_EQ(drawing.points(), (QList<QPoint>{{0, 0}, {10, 0}}));

    for (const int dragged : {0, 2}) {
        auto editing = closedPolygon({{0, 0}, {10, 0}, {10, 10}});
        editing->setTempPoint({-5, -5});
        editing->setTempIndex(dragged);
        editing->buildShape();
        QList<QPointF> expected{{0, 0}, {10, 0}, {10, 10}, {0, 0}};
        expected[dragged] = QPointF(-5, -5);
        if (dragged == 0)
            expected[3] = QPointF(-5, -5);
        EXPECT_EQ(outlineCorners(editing->shapePath()), expected) << dragged;
    }
}

TEST(PolygonRegion, BoundsAndHitShapes)
{
    auto square = closedPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 3);
    EXPECT_EQ(square->baseBoundingRect(), QRect(-4, -4, 18, 18)); // margin int(4.5) = 4
    EXPECT_EQ(square->boundingRect(), QRect(-5, -5, 20, 20));
    EXPECT_EQ(square->itemBoundingRect(), QRectF(-5, -5, 20, 20));
    // The hit shape reaches over the feather band, as far as the feather outline.
    EXPECT_EQ(square->shape().boundingRect(), square->featherPath().boundingRect());
    EXPECT_TRUE(square->shape().contains(QPointF(-2, 5)));
    EXPECT_FALSE(square->shape().contains(QPointF(-4, 5)));
    square->setDrawFeather(false);
    EXPECT_EQ(square->shape().boundingRect(), QRectF(0, 0, 10, 10));

    CPolygonRegion drawing({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(drawing.boundingRect(), QRect(-1003, -1003, 2016, 2016));
    EXPECT_EQ(drawing.shape().boundingRect(), QRectF(drawing.boundingRect().adjusted(-1000, -1000, 1000, 1000)));

    CPolygonRegion empty;
    EXPECT_FALSE(empty.contains({0, 0}));
    EXPECT_EQ(empty.baseBoundingRect(), QRect(-3, -3, 6, 6));
    EXPECT_EQ(empty.featheredDist({0, 0}), 0);
}

// An assignment or an update in place makes the paths of the new corners; the old copies stay
// readable.
TEST(PolygonRegion, ReplacedShapesAreBuiltAgain)
{
    auto live = closedPolygon({{0, 0}, {10, 0}, {10, 10}});
    live->buildShape();
    auto edited = closedPolygon({{0, 0}, {40, 0}, {40, 40}});
    edited->buildShape(); // clean, so only the dropped paths make the target build
    live->update(*edited);
    EXPECT_EQ(live->shapePath().boundingRect(), QRectF());
    live->buildShape();
    EXPECT_EQ(live->shapePath().boundingRect(), QRectF(0, 0, 40, 40));
    CPolygonRegion assigned;
    assigned = *edited;
    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(0);
    QPainter painter(&canvas);
    assigned.paint(painter, nullptr, nullptr);
    painter.end();
    EXPECT_EQ(assigned.shapePath().boundingRect(), QRectF(0, 0, 40, 40));
    EXPECT_NE(canvas.pixel(20, 0), 0u);

    // A cleared polygon keeps no outline.
    live->clear();
    live->buildShape();
    EXPECT_TRUE(live->shapePath().isEmpty());
    EXPECT_FALSE(live->contains({5, 1}));
    // Nor does a temporary point make one while no corner is left to edit.
    live->setTempPoint({5, 5});
    live->buildShape();
    EXPECT_TRUE(live->shapePath().isEmpty());
}

// The settings readers make polygons of both list forms; a record they refuse costs only itself.
TEST(PolygonRegion, SettingsReadPolygonRecords)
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
    const auto region = [](int id, const QString &version, const QString &list) {
        return QStringLiteral("<rdf:li rdf:parseType='Resource'>%1<mreg:type>Polygon</mreg:type>"
                              "<mreg:regionid>%2</mreg:regionid><mreg:regionpos>%2</mreg:regionpos>"
                              "<mreg:location>5 6</mreg:location><mreg:feather>4</mreg:feather>%3</rdf:li>")
            .arg(version.isEmpty() ? QString() : QStringLiteral("<mreg:regionVersion>%1</mreg:regionVersion>").arg(version))
            .arg(id)
            .arg(list);
    };
    const QString packet = head
                           + region(0, QStringLiteral("1"), QStringLiteral("<mreg:point_list>1 2; 30 4; -5 60</mreg:point_list>"))
                           + region(1, QString(),
                                    QStringLiteral("<mreg:point_list><rdf:Seq><rdf:li>1 2</rdf:li><rdf:li>30 4</rdf:li>"
                                                   "<rdf:li>-5 60</rdf:li></rdf:Seq></mreg:point_list>"))
                           + region(2, QStringLiteral("1"), QStringLiteral("<mreg:point_list>1 2; 200000 4</mreg:point_list>"))
                           + tail;
    Settings settings(false);
    lumoratest::MessageCapture messages;
    XQString text(packet);
    settings.readFromString(text);
    SettingsLayer *layer = settings.layerByID(1);
    ASSERT_NE(layer, nullptr);
    for (const int id : {0, 1}) {
        auto *polygon = dynamic_cast<CPolygonRegion *>(layer->regionByID(id));
        ASSERT_NE(polygon, nullptr) << id;
        EXPECT_EQ(polygon->points(), (QList<QPoint>{{1, 2}, {30, 4}, {-5, 60}})) << id;
        EXPECT_EQ(polygon->getPos(), QPoint(5, 6));
        EXPECT_EQ(polygon->getFeatherRadius(), 4);
    }
    EXPECT_TRUE(messages.contains(QStringLiteral("point (200000, 4) lies beyond 131070")));
}
