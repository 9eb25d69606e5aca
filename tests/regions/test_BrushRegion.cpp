// The brush region: its brush settings and the shape base's parts it stands in for, mip copies
// and duplicates (which rasterise only new strokes), assignment, transforms, its XMP record
// through the settings packet and its text form, what exiftool reads, records from outside, and
// its item and pop-up through RegionServices.

#include "BrushRegion.h"

#include "BrushStroke.h"
#include "FactoryTables.h"
#include "MessageCapture.h"
#include "PipelineTestSupport.h"
#include "RegionServices.h"
#include "Settings.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QGraphicsRectItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

CBrushStroke *newStroke(const QList<QPoint> &points, int size = 40, double intensity = 1.0,
                        CBrushRegion::PaintMode mode = CBrushRegion::Normal, QColor colour = Qt::white)
{
    auto *stroke = new CBrushStroke(size, intensity, colour, mode);
    stroke->setPoints(points);
    return stroke;
}

// Three strokes: a normal one, an eraser over part of it, and a small one elsewhere.
std::unique_ptr<CBrushRegion> threeStrokes()
{
    auto region = std::make_unique<CBrushRegion>();
    region->setRegionID(4);
    region->setRegionPos(2);
    region->setName(MString(QStringLiteral("Sky")));
    region->setBrushSize(120);
    region->setIntensity(0.35);
    region->setBrushColor(QColor(255, 0, 128));
    region->appendStroke(newStroke({{10, 20}, {200, 40}, {220, 180}}, 60, 0.75, CBrushRegion::Normal, QColor(0, 255, 0)));
    region->appendStroke(newStroke({{100, 30}, {100, 150}}, 30, 1.0, CBrushRegion::Eraser));
    region->appendStroke(newStroke({{-50, -60}, {-40, -60}}, 8, 0.5));
    return region;
}

QList<QPoint> pointsOf(const CBrushStroke &stroke)
{
    return QList<QPoint>(stroke.points().begin(), stroke.points().end());
}

void expectSameStrokes(const CBrushRegion &read, const CBrushRegion &written)
{
    const auto a = read.strokes(), b = written.strokes();
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pointsOf(*a.at(i)), pointsOf(*b.at(i)));
        EXPECT_EQ(a.at(i)->brushSize(), b.at(i)->brushSize());
        EXPECT_DOUBLE_EQ(a.at(i)->intensity(), b.at(i)->intensity());
        EXPECT_EQ(a.at(i)->paintMode(), b.at(i)->paintMode());
        EXPECT_EQ(a.at(i)->color(), b.at(i)->color());
    }
}

} // namespace

TEST(BrushRegion, NewRegionAndBrushSettings)
{
    CBrushRegion region(QSize(600, 400));
    EXPECT_EQ(region.type(), SettingsRegion::Brush);
    EXPECT_STREQ(region.regionText(), "Brush");
    EXPECT_EQ(region.genericName().qstring(), QStringLiteral("Brush"));
    EXPECT_EQ(region.inputMode(), CShapeRegion::eEditShape);
    EXPECT_EQ(region.revision(), 1);
    EXPECT_EQ(region.brushSize(), 80);
    EXPECT_EQ(region.intensity(), 0.5);
    EXPECT_EQ(region.brushColor(), QColor(Qt::white));
    EXPECT_EQ(region.paintMode(), CBrushRegion::Normal);
    EXPECT_FALSE(region.doesShowStrokes());
    EXPECT_EQ(region.imageRect(), QRect(0, 0, 600, 400));
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 600, 400));
    EXPECT_FALSE(region == region);

    for (const auto &[asked, kept] : {std::pair{1000, 400}, {0, 2}, {-7, 2}, {2, 2}, {400, 400}, {57, 57}}) {
        region.setBrushSize(asked);
        EXPECT_EQ(region.brushSize(), kept) << asked;
    }
    // The feather controls of the shape base act on the brush.
    region.setFeatherRadius(33);
    EXPECT_EQ(region.brushSize(), 33);
    EXPECT_EQ(region.getFeatherRadius(), 33);
    EXPECT_EQ(region.featherRadius(), 33);

    // Nothing of the region is hit as an outline.
    EXPECT_FALSE(region.contains({10, 10}));
    EXPECT_EQ(region.distSquared({10, 10}, nullptr), 100000.0);
    EXPECT_EQ(region.featheredDist({10, 10}), 0.0);
    EXPECT_TRUE(region.shapePath().isEmpty());
    EXPECT_TRUE(region.dependencies({}).isEmpty());

    // Without an image size the bounds are the strokes'.
    auto loaded = threeStrokes();
    EXPECT_TRUE(loaded->imageRect().isNull());
    EXPECT_EQ(loaded->boundingRect(), QRect(QPoint(-54, -64), QPoint(250, 210)));

    // The outline of the stroke being painted.
    loaded->addPoint({1, 1});
    loaded->addPoint({5, 9});
    loaded->buildShape();
    EXPECT_EQ(loaded->outline().elementCount(), 2);

    SettingsRegion *made = SettingsRegion::makeKind(QStringLiteral("bRuSh"));
    ASSERT_NE(dynamic_cast<CBrushRegion *>(made), nullptr);
    EXPECT_TRUE(static_cast<CBrushRegion *>(made)->imageRect().isNull());
    delete made;
}

// Copies for mip levels: every point ((p + 0.5) / 2^m) rounded and every size int((s + 0.5) / 2^m),
// at least 2; kept per level by the base.
TEST(BrushRegion, MipCopies)
{
    auto region = threeStrokes();
    CShapeRegion *level2 = region->getMipShape(2);
    auto *brush = dynamic_cast<CBrushRegion *>(level2);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(region->getMipShape(2), level2);
    EXPECT_EQ(region->getMipShape(0), region.get());
    EXPECT_EQ(brush->mipLevel(), 2);
    EXPECT_EQ(brush->brushSize(), 120); // the next stroke's size is the user's, not scaled
    const auto strokes = brush->strokes();
    ASSERT_EQ(strokes.size(), 3);
    EXPECT_EQ(pointsOf(*strokes.at(0)), (QList<QPoint>{{3, 5}, {50, 10}, {55, 45}}));
    EXPECT_EQ(strokes.at(0)->brushSize(), 15);
    EXPECT_EQ(pointsOf(*strokes.at(1)), (QList<QPoint>{{25, 8}, {25, 38}}));
    EXPECT_EQ(strokes.at(1)->brushSize(), 7);
    EXPECT_EQ(pointsOf(*strokes.at(2)), (QList<QPoint>{{-12, -15}, {-10, -15}}));
    EXPECT_EQ(strokes.at(2)->brushSize(), 2);
    EXPECT_EQ(strokes.at(1)->paintMode(), CBrushRegion::Eraser);
    // The level-0 strokes are untouched.
    EXPECT_EQ(pointsOf(*region->strokes().at(0)), (QList<QPoint>{{10, 20}, {200, 40}, {220, 180}}));
}

// A duplicate of a region whose strokes are drawn draws nothing until a stroke is added, and a
// region updated from such a copy draws only the new stroke's cells, at every level.
TEST(BrushRegion, CopiesRasteriseOnlyNewStrokes)
{
    auto live = threeStrokes();
    // Every cell of every stroke at the level; answers how many the strokes have.
    const auto buildLevel = [](CBrushRegion &region, int mip) {
        qint64 cells = 0;
        for (const auto &stroke : static_cast<CBrushRegion *>(region.getMipShape(mip))->strokes())
            stroke->forEachCell(stroke->boundingRect(), [&](const QRect &, const QImage &) { ++cells; });
        return cells;
    };
    buildLevel(*live, 0);
    buildLevel(*live, 2);
    const qint64 built = CBrushStroke::cellBuilds();
    std::unique_ptr<SettingsRegion> copied(live->duplicate());
    auto *copy = dynamic_cast<CBrushRegion *>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->regionID(), 4);
    EXPECT_EQ(copy->brushSize(), 120);
    const qint64 before = buildLevel(*copy, 0);
    EXPECT_EQ(CBrushStroke::cellBuilds(), built);
    EXPECT_NE(copy->strokes().first().get(), live->strokes().first().get()); // deep copies

    copy->appendStroke(newStroke({{0, 0}, {30, 30}}));
    const qint64 added = buildLevel(*copy, 0) - before;
    EXPECT_GT(added, 0);
    EXPECT_EQ(CBrushStroke::cellBuilds(), built + added);
    live->update(*copy);
    ASSERT_EQ(live->strokeCount(), 4);
    buildLevel(*live, 0);
    EXPECT_EQ(CBrushStroke::cellBuilds(), built + added);
    // The new mip copy finds the cells the one before the update drew: only the new stroke's
    // cells at that level are drawn.
    const qint64 level2 = CBrushStroke::cellBuilds();
    buildLevel(*live, 2);
    const auto &strokes2 = static_cast<CBrushRegion *>(live->getMipShape(2))->strokes();
    EXPECT_EQ(strokes2.size(), 4);
    qint64 newCells = 0;
    strokes2.last()->forEachCell(strokes2.last()->boundingRect(), [&](const QRect &, const QImage &) { ++newCells; });
    EXPECT_EQ(CBrushStroke::cellBuilds(), level2 + newCells);

    CBrushRegion assigned;
    assigned = *copy;
    EXPECT_EQ(assigned.strokeCount(), 4);
    EXPECT_EQ(assigned.brushColor(), QColor(255, 0, 128));
    EXPECT_EQ(assigned.regionID(), 4);
}

// A stroke a renderer still holds survives the region replacing its strokes.
TEST(BrushRegion, HeldStrokesOutliveAnUpdate)
{
    auto live = threeStrokes();
    const auto held = live->strokes();
    CBrushRegion other;
    other.appendStroke(newStroke({{1, 1}, {2, 2}}));
    live->update(other);
    EXPECT_EQ(live->strokeCount(), 1);
    EXPECT_EQ(pointsOf(*held.at(0)), (QList<QPoint>{{10, 20}, {200, 40}, {220, 180}}));
    EXPECT_FALSE(held.at(0)->coverage(held.at(0)->boundingRect()).isNull());
    live->deleteStrokes();
    EXPECT_EQ(live->strokeCount(), 0);
    live->copyStrokes({held.at(1).get(), held.at(2).get()});
    EXPECT_EQ(live->strokeCount(), 2);
}

TEST(BrushRegion, TransformMovesTheStrokes)
{
    auto region = threeStrokes();
    region->applyTransform(QTransform::fromTranslate(5, -5));
    EXPECT_EQ(pointsOf(*region->strokes().at(1)), (QList<QPoint>{{105, 25}, {105, 145}}));
}

// Three strokes through the text form and the settings packet; the shape base's fields are not
// written for a brush.
TEST(BrushRegion, XmpRoundTrips)
{
    xmptest::ensureToolkit();
    FactoryTables tables;
    auto region = threeStrokes();
    const QString text = region->toString();
    ASSERT_FALSE(text.isEmpty());
    for (const char *absent : {"mreg:feather", "mreg:location"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent << "\n" << text.toStdString();
    EXPECT_EQ(text.count(QLatin1String("mreg:point_list")), 3) << text.toStdString(); // the strokes' only
    {
        CBrushRegion read;
        ASSERT_TRUE(read.fromString(text));
        expectSameStrokes(read, *region);
        EXPECT_EQ(read.brushSize(), 120);
        EXPECT_DOUBLE_EQ(read.intensity(), 0.35);
        EXPECT_EQ(read.brushColor(), QColor(255, 0, 128));
        EXPECT_EQ(read.regionID(), 4);
        EXPECT_EQ(read.name().qstring(), QStringLiteral("Sky"));
        EXPECT_EQ(read.inputMode(), CShapeRegion::eEditShape);
        // Saved twice into one packet, the strokes are not repeated.
        SXMPMeta meta;
        registerXMP(meta);
        const QString prefix = QStringLiteral("mib:settings/");
        ASSERT_TRUE(read.saveXMP(meta, prefix, QString::fromLatin1(kXMP_NS_TopLevel)));
        ASSERT_TRUE(read.saveXMP(meta, prefix, QString::fromLatin1(kXMP_NS_TopLevel)));
        EXPECT_EQ(meta.CountArrayItems(kXMP_NS_TopLevel, "mib:settings/mreg:stroke_list"), 3);
        XMP_OptionBits form = 0;
        ASSERT_TRUE(meta.GetProperty(kXMP_NS_TopLevel, "mib:settings/mreg:stroke_list", nullptr, &form));
        EXPECT_TRUE(XMP_ArrayIsOrdered(form));
    }

    Settings settings(false);
    SettingsLayer *layer = pipetest::layerWithOptions(1, 1);
    layer->addRegion(region.release());
    settings.addLayer(layer);
    XQString packet;
    ASSERT_TRUE(settings.writeToString(packet));
    Settings back(false);
    ASSERT_TRUE(back.readFromString(packet));
    ASSERT_NE(back.layerByID(1), nullptr);
    auto *read = dynamic_cast<CBrushRegion *>(back.layerByID(1)->regionByID(4));
    ASSERT_NE(read, nullptr);
    expectSameStrokes(*read, *threeStrokes());
    EXPECT_TRUE(read->imageRect().isNull());
}

TEST(BrushRegion, ExiftoolReadsTheOrderedStrokes)
{
    xmptest::ensureToolkit();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool not installed";
    const QJsonObject tags = lumoratest::exiftoolJsonOfXmp(threeStrokes()->toString().toUtf8(), {"-j", "-struct", "-xmp:all"});
    QJsonObject record;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.value().isObject())
            record = it.value().toObject();
    ASSERT_FALSE(record.isEmpty()) << QJsonDocument(tags).toJson().constData();
    EXPECT_EQ(record.value("Type").toString(), QStringLiteral("Brush"));
    EXPECT_EQ(record.value("BrushSize").toVariant().toInt(), 120);
    EXPECT_EQ(record.value("Intensity").toVariant().toInt(), 35);
    EXPECT_EQ(record.value("Color").toString(), QStringLiteral("#ff0080"));
    const QJsonArray strokes = record.value("Stroke_list").toArray();
    ASSERT_EQ(strokes.size(), 3) << QJsonDocument(record).toJson().constData();
    const QJsonObject first = strokes.at(0).toObject(), second = strokes.at(1).toObject();
    EXPECT_EQ(first.value("StrokeVersion").toVariant().toInt(), 1);
    EXPECT_EQ(first.value("BrushSize").toVariant().toInt(), 60);
    EXPECT_EQ(first.value("Intensity").toVariant().toInt(), 75);
    EXPECT_EQ(first.value("Color").toString(), QStringLiteral("#00ff00"));
    EXPECT_EQ(first.value("Mode").toString(), QStringLiteral("normal"));
    EXPECT_EQ(first.value("Point_list").toString(), QStringLiteral("10 20; 200 40; 220 180"));
    EXPECT_EQ(second.value("Mode").toString(), QStringLiteral("eraser"));
    EXPECT_EQ(strokes.at(2).toObject().value("Point_list").toString(), QStringLiteral("-50 -60; -40 -60"));
}

// Records from outside: missing brush fields keep their defaults and all strokes; a stroke that
// does not read is dropped alone.
TEST(BrushRegion, RecordsFromOutside)
{
    xmptest::ensureToolkit();
    const QString packet = threeStrokes()->toString();
    const auto without = [&](const QString &field) {
        QString text = packet;
        // The region's own field is the first of its name; the strokes' follow in the array.
        const QRegularExpression attribute(QStringLiteral("\\smreg:%1=\"[^\"]*\"").arg(field));
        const QRegularExpression element(QStringLiteral("<mreg:%1>[^<]*</mreg:%1>").arg(field));
        const QRegularExpressionMatch a = attribute.match(text), e = element.match(text);
        const QRegularExpressionMatch &first =
            !a.hasMatch() ? e : !e.hasMatch() ? a : (a.capturedStart() < e.capturedStart() ? a : e);
        EXPECT_TRUE(first.hasMatch()) << field.toStdString();
        text.remove(first.capturedStart(), first.capturedLength());
        return text;
    };
    struct Case {
        const char *what;
        QString text;
        int strokes;
        int size;
        QColor colour;
        const char *message;
    };
    QString farPoint = packet;
    farPoint.replace(QStringLiteral("100 30; 100 150"), QStringLiteral("100 30; 200000 150"));
    QString hugeSize = packet;
    hugeSize.replace(QRegularExpression(QStringLiteral("mreg:brushSize=\"120\"")), QStringLiteral("mreg:brushSize=\"1000\""));
    const Case cases[] = {
        {"no colour", without(QStringLiteral("color")), 3, 120, Qt::white, nullptr},
        {"no brush size", without(QStringLiteral("brushSize")), 3, 80, QColor(255, 0, 128), nullptr},
        {"no intensity", without(QStringLiteral("intensity")), 3, 120, QColor(255, 0, 128), nullptr},
        {"a point far out", farPoint, 2, 120, QColor(255, 0, 128), "point (200000, 150) lies beyond 131070"},
        {"brush size 1000 is kept to the range", hugeSize, 3, 400, QColor(255, 0, 128), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lumoratest::MessageCapture messages;
        CBrushRegion read;
        EXPECT_TRUE(read.fromString(c.text)) << c.text.toStdString();
        EXPECT_EQ(read.strokeCount(), c.strokes);
        EXPECT_EQ(read.brushSize(), c.size);
        EXPECT_EQ(read.brushColor(), c.colour);
        if (c.message) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.message))) << messages.lines().join('\n').toStdString();
            EXPECT_TRUE(messages.contains(QStringLiteral("stroke 2 is dropped")));
            // The strokes around the dropped one keep their order.
            EXPECT_EQ(read.strokes().at(1)->brushSize(), 8);
        }
    }
    {
        lumoratest::MessageCapture messages;
        CBrushRegion read;
        ASSERT_TRUE(read.fromString(hugeSize));
        EXPECT_TRUE(messages.contains(QStringLiteral("CBrushRegion::loadXMP: brush size 1000 read as 400")));
    }
    // The intensity is kept to the slider's 1 to 100 %, as every later stroke takes it.
    for (const auto &[stored, kept] : {std::pair{"5000", 1.0}, std::pair{"-300", 0.01}, std::pair{"0", 0.01}}) {
        SCOPED_TRACE(stored);
        QString hostile = packet;
        ASSERT_GT(hostile.count(QStringLiteral("mreg:intensity=\"35\"")), 0) << packet.toStdString();
        hostile.replace(QStringLiteral("mreg:intensity=\"35\""), QStringLiteral("mreg:intensity=\"%1\"").arg(QLatin1String(stored)));
        CBrushRegion read;
        ASSERT_TRUE(read.fromString(hostile));
        EXPECT_DOUBLE_EQ(read.intensity(), kept);
        for (const auto &stroke : read.strokes())
            EXPECT_LE(stroke->intensity(), 1.0);
    }
    lumoratest::MessageCapture messages;
    CBrushRegion read;
    EXPECT_FALSE(read.fromString(QStringLiteral("<x:xmpmeta><unclosed")));
}

// A record holds at most kMaxStrokes strokes and kMaxStrokePoints points over all of them: the
// strokes past either are dropped, with a debug line, and those before them kept in order.
TEST(BrushRegion, ARecordsStrokesAreBounded)
{
    xmptest::ensureToolkit();
    // The packet of a region with the given strokes (their point lists), written as the
    // program writes it: the toolkit takes minutes to build one of ten thousand items itself.
    const auto record = [](int strokes, const std::function<QString(int)> &points) {
        QString packet = threeStrokes()->toString();
        const qsizetype from = packet.indexOf(QStringLiteral("<rdf:Seq>")) + 9;
        const qsizetype to = packet.indexOf(QStringLiteral("</rdf:Seq>"));
        QString items;
        for (int i = 1; i <= strokes; ++i)
            items += QStringLiteral("<rdf:li mreg:strokeVersion=\"1\" mreg:brushSize=\"20\" mreg:point_list=\"%1\"/>\n").arg(points(i));
        return packet.replace(from, to - from, items);
    };
    {
        lumoratest::MessageCapture messages;
        CBrushRegion read;
        EXPECT_TRUE(read.fromString(record(CBrushRegion::kMaxStrokes + 2, [](int i) { return QStringLiteral("%1 0; %1 5").arg(i); })));
        EXPECT_EQ(read.strokeCount(), CBrushRegion::kMaxStrokes);
        EXPECT_EQ(read.strokes().last()->points().first(), QPoint(CBrushRegion::kMaxStrokes, 0));
        EXPECT_TRUE(messages.contains(QStringLiteral("more than 10000 strokes; stroke 10001 and those after it are dropped")))
            << messages.lines().join('\n').toStdString();
    }
    {
        // Ten strokes of the most points a stroke holds reach the region's bound; an eleventh of
        // one point passes it.
        QString full;
        for (int p = 0; p < CShapeRegion::kMaxPoints; ++p)
            full += QString::number(p % 300) + QLatin1Char(' ') + QString::number(p / 300) + QLatin1String("; ");
        lumoratest::MessageCapture messages;
        CBrushRegion read;
        EXPECT_TRUE(read.fromString(record(11, [&](int i) { return i <= 10 ? full : QStringLiteral("7 7"); })));
        EXPECT_EQ(read.strokeCount(), 10);
        EXPECT_TRUE(messages.contains(QStringLiteral("the strokes hold more than 1000000 points; stroke 11 and those after it are dropped")))
            << messages.lines().join('\n').toStdString();
    }
}

TEST(BrushRegion, ItemAndPopupThroughRegionServices)
{
    CBrushRegion region;
    EXPECT_EQ(region.createGraphicsItem({}, {}, 1, 1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(region.createPopup(), nullptr);

    QStringList asked;
    RegionServices recording;
    recording.itemMaker = [&](const QString &kind) -> RegionServices::ItemMaker {
        asked << kind;
        return [](SettingsRegion *, const AssetPtr<VersionAsset> &, const AssetPtr<SettingsAsset> &, int, int, int,
                  QGraphicsScene *, QGraphicsItem *) -> QGraphicsItem * { return new QGraphicsRectItem; };
    };
    QWidget popup;
    recording.popupMaker = [&](const QString &kind) -> RegionServices::WidgetMaker {
        asked << kind;
        return [&](SettingsRegion *, QWidget *) { return &popup; };
    };
    const RegionServices previous = RegionServices::install(recording);
    std::unique_ptr<QGraphicsItem> item(region.createGraphicsItem({}, {}, 3, 1, 4, nullptr, nullptr));
    EXPECT_EQ(region.createPopup(), &popup);
    RegionServices::install(previous);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->zValue(), -10000.0);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Brush"), QStringLiteral("Brush")}));
}
