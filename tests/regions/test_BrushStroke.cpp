// Brush strokes and their pieces: the dab against a NumPy radial profile, the dab walk against a
// NumPy walk and Qt's own point at a fraction, the stroke's bounds, its coverage cells (against
// the whole stroke drawn at once, purged past their allocator's limit) and tiles, scaling for mip
// copies, copies that share cells, the XMP item, and one drawing shared by threads.

#include "BrushStroke.h"

#include "AnonAllocator.h"
#include "BrushStrokeCells.h"
#include "MemoryManager.h"
#include "MessageCapture.h"
#include "QImageTile.h"
#include "TestSupport.h"
#include "XMPNamespaces.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <iostream>
#include <random>
#include <thread>

namespace {

CBrushStroke stroke(const QList<QPoint> &points, int size = 80, double intensity = 1.0,
                    CBrushRegion::PaintMode mode = CBrushRegion::Normal)
{
    CBrushStroke made(size, intensity, QColor(Qt::white), mode);
    made.setPoints(points);
    return made;
}

QList<QPoint> walk(const QList<QPoint> &points, QSize dab)
{
    QList<QPoint> stamps;
    CBrushRegion::walkDabs(CBrushRegion::buildPath(points, 0, int(points.size()) - 1), dab,
                           CBrushRegion::dabSpacing(dab), [&](const QPoint &topLeft) { stamps.append(topLeft); });
    return stamps;
}

// The stroke's coverage over its whole rectangle.
QImage whole(CBrushStroke &made)
{
    return made.coverage(made.boundingRect());
}

// How many cells the stroke's dabs reach (drawing those still missing).
qint64 cellsOf(CBrushStroke &made)
{
    qint64 cells = 0;
    made.forEachCell(made.boundingRect(), [&](const QRect &, const QImage &) { ++cells; });
    return cells;
}

// The pixels of the stroke's first cell, by address: copies that share cells share them.
const uchar *firstCellBits(CBrushStroke &made)
{
    const uchar *bits = nullptr;
    made.forEachCell(made.boundingRect(), [&](const QRect &, const QImage &pixels) {
        if (!bits)
            bits = pixels.constBits();
    });
    return bits;
}

int countSet(const QImage &image)
{
    int set = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            set += qAlpha(image.pixel(x, y)) != 0;
    return set;
}

} // namespace

// Dab size, rectangle margin and dab spacing for a few brush sizes.
TEST(BrushStroke, DabBoundsAndSpacing)
{
    struct Case {
        int size;
        int dabSide;
        int margin;
        double spacing;
    };
    for (const Case &c : {Case{80, 82, 40, 10.25}, Case{2, 4, 1, 0.5}, Case{7, 9, 3, 1.125}, Case{400, 402, 200, 50.25}}) {
        SCOPED_TRACE(c.size);
        const QImage dab = CBrushRegion::createBrushImage(c.size, Qt::white, 1.0, 1.0);
        EXPECT_EQ(dab.size(), QSize(c.dabSide, c.dabSide));
        EXPECT_EQ(dab.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_DOUBLE_EQ(CBrushRegion::dabSpacing(dab.size()), c.spacing);
        const CBrushStroke line = stroke({{10, 20}, {50, 25}}, c.size);
        EXPECT_EQ(line.boundingRect(), QRect(QPoint(10, 20), QPoint(50, 25)).adjusted(-c.margin, -c.margin, c.margin, c.margin));
    }
    // Scaled for a view: the width int(scale x (side + 0.5)).
    EXPECT_EQ(CBrushRegion::createBrushImage(80, Qt::white, 1.0, 0.5).width(), 41);
    EXPECT_EQ(CBrushRegion::createBrushImage(80, Qt::white, 1.0, 2.0).width(), 165);
    EXPECT_TRUE(CBrushRegion::createBrushImage(80, Qt::white, 1.0, 0.0).isNull());
    EXPECT_TRUE(CBrushRegion::createBrushImage(-5, Qt::white, 1.0, 1.0).isNull());
    EXPECT_EQ(CBrushRegion::createBrushPixmap(80, Qt::white, 1.0).size(), QSize(82, 82));
    EXPECT_TRUE(CBrushStroke().boundingRect().isNull());
}

// The path through points first .. last, and strokes that paint nothing.
TEST(BrushStroke, PathsThatPaintNothing)
{
    const QList<QPoint> points{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_TRUE(CBrushRegion::buildPath(points, 0, 0).isEmpty());
    EXPECT_TRUE(CBrushRegion::buildPath(points, 2, 1).isEmpty());
    EXPECT_TRUE(CBrushRegion::buildPath(points, 0, 3).isEmpty());
    EXPECT_EQ(CBrushRegion::buildPath(points, 1, 2).elementCount(), 2);
    EXPECT_EQ(CBrushRegion::buildPath(points, 0, 2).length(), 20.0);

    for (const QList<QPoint> &nothing : {QList<QPoint>{{5, 5}}, QList<QPoint>{{5, 5}, {5, 5}}}) {
        SCOPED_TRACE(nothing.size());
        CBrushStroke click = stroke(nothing);
        EXPECT_TRUE(walk(nothing, QSize(82, 82)).isEmpty());
        const QImage image = whole(click);
        EXPECT_EQ(image.size(), QSize(81, 81));
        EXPECT_EQ(countSet(image), 0);
        EXPECT_TRUE(click.tiledImage(QTransform()).isEmpty());
    }
    CBrushStroke empty;
    EXPECT_TRUE(whole(empty).isNull());
}

// The dab's alpha against a NumPy radial profile of the gradient's stops, within 2 of 255.
TEST(BrushStroke, DabEqualsTheNumPyProfile)
{
    QJsonArray dabs;
    for (const int size : {80, 21})
        for (const double intensity : {0.0, 0.5, 1.0}) {
            const QImage dab = CBrushRegion::createBrushImage(size, QColor(200, 120, 40), intensity, 1.0);
            QJsonArray alpha;
            for (int y = 0; y < dab.height(); ++y)
                for (int x = 0; x < dab.width(); ++x)
                    alpha.append(qAlpha(dab.pixel(x, y)));
            dabs.append(QJsonObject{{"size", size}, {"intensity", intensity}, {"alpha", alpha}});
        }
    const QJsonObject input{{"tolerance", 2}, {"rimTolerance", 16}, {"dabs", dabs}};
    const QStringList lines =
        lumoratest::numpyScriptLines(QStringLiteral("brush_dab_model.py"), QJsonDocument(input).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    EXPECT_EQ(lines.last(), QStringLiteral("ok %1").arg(dabs.size())) << lines.join(QLatin1Char(10)).toStdString();
    for (const QString &line : lines)
        std::cout << line.toStdString() << "\n"; // the largest differences, for the record
    // The two ends of the profile, directly.
    const QImage full = CBrushRegion::createBrushImage(80, Qt::white, 1.0, 1.0);
    EXPECT_EQ(qAlpha(full.pixel(41, 41)), 255);
    EXPECT_EQ(qAlpha(full.pixel(41 + 35, 41)), 255); // 35.5 of 40 is within 90 %
    EXPECT_EQ(qAlpha(full.pixel(81, 41)), 0);
    EXPECT_EQ(countSet(CBrushRegion::createBrushImage(80, Qt::white, 0.0, 1.0)), 0);
}

// The stamps of the walk equal a NumPy walk of the same paths and Qt's pointAtPercent rounded.
TEST(BrushStroke, WalkEqualsTheModels)
{
    std::mt19937 random(118);
    std::uniform_int_distribution<int> coordinate(-120, 120);
    QList<QList<QPoint>> paths{{{0, 0}, {100, 0}},
                               {{0, 0}, {0, 0}, {37, 11}, {37, 11}, {-20, 90}},
                               {{5, 5}, {6, 5}, {6, 6}, {5, 6}, {5, 5}}};
    // Qt's point at a fraction sums the path again for every dab, so the paths stay short.
    for (int n = 0; n < 16; ++n) {
        QList<QPoint> points;
        const int count = 2 + n * 2;
        for (int i = 0; i < count; ++i)
            points.append(QPoint(coordinate(random), coordinate(random)));
        paths.append(points);
    }
    QJsonArray walks;
    for (const QList<QPoint> &points : paths)
        for (const QSize dab : {QSize(82, 82), QSize(9, 9), QSize(4, 4)}) {
            const QList<QPoint> stamps = walk(points, dab);
            // Qt's own point at a fraction, as the dab walk is described.
            const QPainterPath path = CBrushRegion::buildPath(points, 0, int(points.size()) - 1);
            QList<QPoint> described;
            const double step = dab.width() * 0.125 / path.length();
            const QPoint centre(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5));
            for (double t = 0; t < 1; t += step)
                described.append(path.pointAtPercent(t).toPoint() - centre);
            EXPECT_EQ(stamps, described) << points.size() << " points, dab " << dab.width();
            QJsonArray pointArray, stampArray;
            for (const QPoint &p : points)
                pointArray.append(QJsonArray{p.x(), p.y()});
            for (const QPoint &p : stamps)
                stampArray.append(QJsonArray{p.x(), p.y()});
            walks.append(QJsonObject{{"points", pointArray}, {"width", dab.width()}, {"height", dab.height()}, {"stamps", stampArray}});
        }
    // A 100-pixel line with an 82-pixel dab: 10.25 apart, the end point unstamped.
    const QList<QPoint> line = walk({{0, 0}, {100, 0}}, QSize(82, 82));
    ASSERT_EQ(line.size(), 10);
    EXPECT_EQ(line.first(), QPoint(-41, -41));
    EXPECT_EQ(line.at(1), QPoint(10 - 41, -41));
    EXPECT_EQ(line.last(), QPoint(92 - 41, -41));

    const QStringList lines =
        lumoratest::numpyScriptLines(QStringLiteral("brush_walk_model.py"), QJsonDocument(walks).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    EXPECT_EQ(lines, QStringList{QStringLiteral("ok %1").arg(walks.size())});
}

// The stroke's coverage lies over its rectangle with each point brush size / 2 inside the edge;
// put together from its cells it equals the alpha of the whole stroke drawn at once in ARGB.
TEST(BrushStroke, CoverageHoldsTheAlphaOfAnArgbDrawing)
{
    for (const double intensity : {1.0, 0.5, 0.3}) {
        SCOPED_TRACE(intensity);
        // Across the cells' grid lines at 0 and 256, with points on both sides.
        const QList<QPoint> points{{100, 100}, {300, 130}, {150, 280}, {-30, 210}};
        CBrushStroke made = stroke(points, 40, intensity);
        const qint64 before = CBrushStroke::cellBuilds();
        const QImage image = whole(made);
        ASSERT_EQ(image.format(), QImage::Format_Alpha8);
        ASSERT_EQ(image.size(), made.boundingRect().size());

        QImage argb(made.boundingRect().size(), QImage::Format_ARGB32_Premultiplied);
        argb.fill(0);
        {
            QPainter painter(&argb);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            const QPainterPath path = CBrushRegion::buildPath(points, 0, 3);
            painter.translate(QPoint(20, 20) - path.boundingRect().toRect().topLeft());
            const QImage dab = CBrushRegion::createBrushImage(40, QColor(30, 200, 90), intensity, 1.0);
            CBrushRegion::walkDabs(path, dab.size(), CBrushRegion::dabSpacing(dab.size()),
                                   [&](const QPoint &topLeft) { painter.drawImage(topLeft, dab); });
        }
        int differ = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                differ += image.constScanLine(y)[x] != qAlpha(argb.pixel(x, y));
        EXPECT_EQ(differ, 0);
        // The first point, 20 px in from the rectangle's top (the path's top-left is (-30, 100)).
        // Dabs overlap, so the coverage there passes a single dab's peak.
        EXPECT_GE(image.constScanLine(20)[130 + 20], uchar(int(255 * intensity)));
        EXPECT_EQ(image.constScanLine(0)[0], 0);
        // Drawn once, in the cells its dabs reach, of columns -1 to 1 and rows 0 and 1.
        const qint64 cells = cellsOf(made);
        EXPECT_GE(cells, 4);
        EXPECT_LE(cells, 6);
        EXPECT_EQ(whole(made), image);
        EXPECT_EQ(CBrushStroke::cellBuilds() - before, cells);
        // Any part of it is the same part of the whole.
        const QRect part(made.boundingRect().x() + 37, made.boundingRect().y() + 141, 300, 77);
        EXPECT_EQ(made.coverage(part), image.copy(part.translated(-made.boundingRect().topLeft())));
    }
}

// Tiles under a view transform: only the touched ones exist, rebuilt when the view changes.
TEST(BrushStroke, TiledImage)
{
    CBrushStroke made = stroke({{-250, 10}, {-250, 12}}, 80, 1.0);
    // The dab's rectangle spans columns -291 .. -210: tiles -2 and -1 in row 0 (and -1 for rows
    // above 0 reached by the dab's top).
    const QMap<int, QImageTile *> &tiles = made.tiledImage(QTransform());
    QList<std::pair<int, int>> places;
    for (QImageTile *tile : tiles)
        places.append({tile->column(), tile->row()});
    // In key order: the column in the high half, the row's bits in the low.
    EXPECT_EQ(places, (QList<std::pair<int, int>>{{-2, 0}, {-2, -1}, {-1, 0}, {-1, -1}}));
    const QImageTile *first = tiles.first();
    EXPECT_EQ(&made.tiledImage(QTransform()), &tiles);
    EXPECT_EQ(made.tiledImage(QTransform()).first(), first); // not rebuilt for the same view
    // Half the size: the dab rectangle spans -146 .. -105 in x, -15 .. 26 in y.
    const QMap<int, QImageTile *> &scaled = made.tiledImage(QTransform::fromScale(0.5, 0.5));
    EXPECT_EQ(scaled.keys(), (QList<int>{QImageTile::keyForXY(-1, 0), QImageTile::keyForXY(-1, -1)}));

    CBrushStroke probe;
    const QList<QImageTile *> touched = probe.tilesAt(QPoint(-250, 100), QSize(100, 100));
    ASSERT_EQ(touched.size(), 2);
    EXPECT_EQ(touched.at(0)->column(), -2);
    EXPECT_EQ(touched.at(1)->column(), -1);
    EXPECT_EQ(probe.tilesAt(QPoint(-250, 100), QSize(100, 100)), touched);
    probe.clearTiles();
    EXPECT_TRUE(probe.tiledImage(QTransform(0, 0, 0, 0, 0, 0)).isEmpty());
}

// Scaling for a mip copy: points ((p + 0.5) x f) rounded, sizes int((s + 0.5) x f), at least 2.
TEST(BrushStroke, ScaledForMipLevels)
{
    struct Case {
        double factor;
        int size, scaledSize;
        QList<QPoint> points, scaled;
    };
    const Case cases[] = {
        {0.25, 80, 20, {{0, 0}, {1, 1}, {2, 2}, {-3, -3}, {13, -14}, {-2, 5}}, {{0, 0}, {0, 0}, {1, 1}, {-1, -1}, {3, -3}, {0, 1}}},
        {0.25, 7, 2, {{6, 10}}, {{2, 3}}},
        {0.5, 9, 4, {{-1, -1}, {100, 101}}, {{0, 0}, {50, 51}}},
        {0.0625, 400, 25, {{1000, -1000}}, {{63, -62}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factor);
        CBrushStroke made = stroke(c.points, c.size);
        whole(made);
        made.scale(c.factor);
        EXPECT_EQ(made.brushSize(), c.scaledSize);
        EXPECT_EQ(QList<QPoint>(made.points().begin(), made.points().end()), c.scaled);
        // The coverage is that of the scaled stroke, not the old one's.
        CBrushStroke fresh = stroke(c.scaled, c.scaledSize);
        EXPECT_EQ(whole(made), whole(fresh));
    }
}

// A copy shares the cells of its source (their pixels too), drawn before or after the copy was
// made; copies scaled alike share theirs; a change of the content draws new ones.
TEST(BrushStroke, CopiesShareCellsAndChangesDrawNewOnes)
{
    CBrushStroke source = stroke({{0, 0}, {40, 40}}, 20, 0.75, CBrushRegion::Eraser);
    const CBrushStroke earlyCopy(source);
    const QImage built = whole(source);
    const uchar *bits = firstCellBits(source);
    const qint64 builds = CBrushStroke::cellBuilds();
    CBrushStroke copy(source);
    EXPECT_EQ(copy.brushSize(), 20);
    EXPECT_EQ(copy.intensity(), 0.75);
    EXPECT_EQ(copy.paintMode(), CBrushRegion::Eraser);
    EXPECT_EQ(firstCellBits(copy), bits);
    CBrushStroke assigned;
    assigned = source;
    EXPECT_EQ(firstCellBits(assigned), bits);
    // A copy made before the cells were drawn finds them.
    CBrushStroke early(earlyCopy);
    EXPECT_EQ(firstCellBits(early), bits);
    EXPECT_EQ(CBrushStroke::cellBuilds(), builds);
    // Scaled alike, copies of one content draw the scaled cells once.
    CBrushStroke half(source), otherHalf(source);
    half.scale(0.5);
    otherHalf.scale(0.5);
    EXPECT_EQ(firstCellBits(half), firstCellBits(otherHalf));
    EXPECT_EQ(CBrushStroke::cellBuilds(), builds + cellsOf(half));
    CBrushStroke changed(source);
    changed.setIntensity(0.1);
    EXPECT_NE(whole(changed), built);

    // Each change draws anew; the mode does not.
    const auto redraws = [](CBrushStroke &s, const std::function<void(CBrushStroke &)> &change) {
        whole(s);
        const qint64 before = CBrushStroke::cellBuilds();
        change(s);
        whole(s);
        return CBrushStroke::cellBuilds() - before;
    };
    EXPECT_GT(redraws(copy, [](CBrushStroke &s) { s.setBrushSize(30); }), 0);
    EXPECT_GT(redraws(copy, [](CBrushStroke &s) { s.setIntensity(0.2); }), 0);
    EXPECT_GT(redraws(copy, [](CBrushStroke &s) { s.append({50, 0}); }), 0);
    EXPECT_GT(redraws(copy, [](CBrushStroke &s) { s.setPoints(QList<QPoint>{{1, 1}, {9, 9}}); }), 0);
    EXPECT_GT(redraws(copy, [](CBrushStroke &s) { s.applyTransform(QTransform().rotate(90)); }), 0);
    EXPECT_EQ(redraws(copy, [](CBrushStroke &s) { s.setPaintMode(CBrushRegion::Normal); }), 0);
    EXPECT_EQ(copy.at(1), QPoint(-9, 9));
}

// The cells' pixels are the allocator's to purge: past its limit the least recently used go, and
// a stroke whose cells went draws them again, the same, when next asked.
TEST(BrushStroke, CellsBeyondTheAllocatorsLimitArePurgedAndDrawnAgain)
{
    auto *allocator = dynamic_cast<AnonAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("BrushStrokeTile")));
    ASSERT_NE(allocator, nullptr);
    const int limit = allocator->purgeLimit();
    EXPECT_EQ(limit, AnonAllocator::scaledCount(512, MemoryManager::sizeFactor()));
    EXPECT_FALSE(allocator->lightweightAssets());
    ASSERT_GT(limit, 100);
    // One small stroke in a cell of its own each, more of them than the limit.
    const qint64 keptBefore = BrushStrokeCells::keptCells();
    std::vector<std::unique_ptr<CBrushStroke>> strokes;
    for (int i = 0; i < limit + 200; ++i) {
        const QPoint at(i % 400 * 256 - 51200 + 100, i / 400 * 256 + 100);
        strokes.push_back(std::make_unique<CBrushStroke>(stroke({at, at + QPoint(30, 12)}, 20, 0.9)));
    }
    const QImage first = whole(*strokes.front());
    for (auto &s : strokes)
        EXPECT_EQ(cellsOf(*s), 1);
    EXPECT_LE(BrushStrokeCells::keptCells() - keptBefore, limit);
    EXPECT_GE(BrushStrokeCells::keptCells() - keptBefore, limit - 1);
    const qint64 builds = CBrushStroke::cellBuilds();
    EXPECT_EQ(whole(*strokes.front()), first);
    EXPECT_EQ(CBrushStroke::cellBuilds(), builds + 1);
    strokes.clear();
    EXPECT_EQ(BrushStrokeCells::keptCells(), keptBefore);
}

namespace {

const QString kItem = QStringLiteral("mib:settings/mreg:stroke_list[1]/");

SXMPMeta strokeRecord(const QList<std::pair<QString, QString>> &fields)
{
    SXMPMeta meta;
    registerXMP(meta);
    meta.AppendArrayItem(kXMP_NS_TopLevel, "mib:settings/mreg:stroke_list", kXMP_PropArrayIsOrdered, nullptr,
                         kXMP_PropValueIsStruct);
    for (const auto &[name, value] : fields)
        meta.SetProperty(kXMP_NS_TopLevel, (kItem + QLatin1String("mreg:") + name).toUtf8().constData(),
                         value.toUtf8().constData());
    return meta;
}

} // namespace

// What a stroke reads from its record, the earlier array form and records from outside included.
TEST(BrushStroke, XmpItem)
{
    xmptest::ensureToolkit();
    {
        SXMPMeta meta = strokeRecord({});
        CBrushStroke written = stroke({{10, 20}, {-30, 40}, {5, 5}}, 33, 0.5, CBrushRegion::Eraser);
        ASSERT_TRUE(written.saveXMP(meta, kItem, QString::fromLatin1(kXMP_NS_TopLevel)));
        const auto text = [&](const char *name) {
            XQString value;
            meta.GetProperty(kXMP_NS_TopLevel, (kItem + QLatin1String("mreg:") + QLatin1String(name)).toUtf8().constData(), &value);
            return QString(value);
        };
        EXPECT_EQ(text("strokeVersion"), QStringLiteral("1"));
        EXPECT_EQ(text("brushSize"), QStringLiteral("33"));
        EXPECT_EQ(text("intensity"), QStringLiteral("50"));
        EXPECT_EQ(text("color"), QStringLiteral("#ffffff"));
        EXPECT_EQ(text("mode"), QStringLiteral("eraser"));
        EXPECT_EQ(text("point_list"), QStringLiteral("10 20; -30 40; 5 5"));
        CBrushStroke read;
        ASSERT_TRUE(read.loadXMP(meta, kItem, QString::fromLatin1(kXMP_NS_TopLevel)));
        EXPECT_EQ(read.points(), written.points());
        EXPECT_EQ(read.brushSize(), 33);
        EXPECT_EQ(read.intensity(), 0.5);
        EXPECT_EQ(read.paintMode(), CBrushRegion::Eraser);
    }

    struct Case {
        const char *what;
        QList<std::pair<QString, QString>> fields;
        bool result;
        QList<QPoint> points;
        int size;
        double intensity;
        const char *message;
    };
    const QString far = QStringLiteral("1 2; 200000 4");
    const Case cases[] = {
        {"version 1", {{"strokeVersion", "1"}, {"point_list", "1 2; 3 4"}, {"intensity", "25"}}, true, {{1, 2}, {3, 4}}, 80, 0.25, nullptr},
        {"fields absent keep the stroke's", {{"strokeVersion", "1"}}, true, {}, 80, 0.75, nullptr},
        {"intensity with a fraction", {{"strokeVersion", "1"}, {"intensity", "33.3"}}, true, {}, 80, 0.33, nullptr},
        // Kept to the intensity slider's 1 to 100 %.
        {"intensity 5000 %", {{"strokeVersion", "1"}, {"intensity", "5000"}}, true, {}, 80, 1.0, nullptr},
        {"intensity -300 %", {{"strokeVersion", "1"}, {"intensity", "-300"}}, true, {}, 80, 0.01, nullptr},
        {"version 2 keeps no points", {{"strokeVersion", "2"}, {"point_list", "1 2; 3 4"}, {"brushSize", "12"}}, true, {}, 12, 0.75, "stroke version 2"},
        {"point far out", {{"strokeVersion", "1"}, {"point_list", far}}, false, {}, 80, 0.75, "point (200000, 4) lies beyond 131070"},
        {"rectangle too wide", {{"strokeVersion", "1"}, {"point_list", "-60000 0; 60000 0"}}, false, {}, 80, 0.75, "wider than 65535"},
        {"brush too large", {{"strokeVersion", "1"}, {"point_list", "0 0"}, {"brushSize", "70000"}}, true, {{0, 0}}, 400, 0.75, "CBrushStroke::loadXMP: brush size 70000 read as 400"},
        {"brush too small", {{"strokeVersion", "1"}, {"brushSize", "-5"}}, true, {}, 2, 0.75, "brush size -5 read as 2"},
        {"the largest brush past the largest extent", {{"strokeVersion", "1"}, {"point_list", "-32568 0; 32568 0"}, {"brushSize", "400"}}, false, {}, 400, 0.75, "its rectangle of 65537 x 401 px"},
        {"brush size no number", {{"strokeVersion", "1"}, {"brushSize", "big"}}, false, {}, 80, 0.75, "brush size \"big\""},
        {"malformed list", {{"strokeVersion", "1"}, {"point_list", "1 2; x"}}, false, {}, 80, 0.75, "malformed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lumoratest::MessageCapture messages;
        SXMPMeta meta = strokeRecord(c.fields);
        CBrushStroke read(80, 0.75);
        EXPECT_EQ(read.loadXMP(meta, kItem, QString::fromLatin1(kXMP_NS_TopLevel)), c.result);
        EXPECT_EQ(QList<QPoint>(read.points().begin(), read.points().end()), c.points);
        EXPECT_EQ(read.brushSize(), c.size);
        EXPECT_DOUBLE_EQ(read.intensity(), c.intensity);
        if (c.message) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.message))) << messages.lines().join('\n').toStdString();
        }
    }

    // Version 0: no version field, the points as array items.
    SXMPMeta old = strokeRecord({{"brushSize", "20"}});
    const QByteArray list = (kItem + QLatin1String("mreg:point_list")).toUtf8();
    old.AppendArrayItem(kXMP_NS_TopLevel, list.constData(), kXMP_PropArrayIsOrdered, "10 20");
    old.AppendArrayItem(kXMP_NS_TopLevel, list.constData(), kXMP_PropArrayIsOrdered, "30 40");
    CBrushStroke read;
    ASSERT_TRUE(read.loadXMP(old, kItem, QString::fromLatin1(kXMP_NS_TopLevel)));
    EXPECT_EQ(read.points(), QPolygon(QList<QPoint>{{10, 20}, {30, 40}}));
    // Saved again, the array gives way to the text form.
    ASSERT_TRUE(read.saveXMP(old, kItem, QString::fromLatin1(kXMP_NS_TopLevel)));
    XQString value;
    XMP_OptionBits form = 0;
    ASSERT_TRUE(old.GetProperty(kXMP_NS_TopLevel, list.constData(), &value, &form));
    EXPECT_FALSE(XMP_PropIsArray(form));
    EXPECT_EQ(QString(value), QStringLiteral("10 20; 30 40"));
}

// Workers ask for the cells of shared strokes while the GUI thread asks for their tiles: each
// cell is drawn once and every caller gets its pixels.
TEST(BrushStroke, OneDrawingForConcurrentCallers)
{
    constexpr int kStrokes = 24, kThreads = 8;
    std::vector<std::unique_ptr<CBrushStroke>> strokes;
    for (int i = 0; i < kStrokes; ++i) {
        QList<QPoint> points;
        for (int p = 0; p < 12; ++p)
            points.append(QPoint(i * 40 + p * 17 % 90, p * 23 % 310));
        strokes.push_back(std::make_unique<CBrushStroke>(stroke(points, 30 + i, 0.8)));
    }
    const qint64 before = CBrushStroke::cellBuilds();
    std::atomic<int> ready{0};
    std::vector<std::vector<std::vector<const uchar *>>> seen(kThreads, std::vector<std::vector<const uchar *>>(kStrokes));
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads + 1) {
            }
            for (int i = 0; i < kStrokes; ++i) {
                const int index = (i + t * 5) % kStrokes;
                CBrushStroke &s = *strokes[size_t(index)];
                s.forEachCell(s.boundingRect(), [&](const QRect &, const QImage &pixels) {
                    seen[size_t(t)][size_t(index)].push_back(pixels.constBits());
                });
            }
        });
    ++ready;
    while (ready.load() < kThreads + 1) {
    }
    int tiles = 0;
    for (int round = 0; round < 3; ++round)
        for (auto &s : strokes)
            tiles += int(s->tiledImage(QTransform::fromScale(0.5 + round, 0.5 + round)).size());
    for (std::thread &worker : workers)
        worker.join();
    qint64 cells = 0;
    for (int i = 0; i < kStrokes; ++i) {
        cells += qint64(seen[0][size_t(i)].size());
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[size_t(t)][size_t(i)], seen[0][size_t(i)]) << i;
    }
    EXPECT_GT(cells, kStrokes);
    EXPECT_EQ(CBrushStroke::cellBuilds() - before, cells);
    EXPECT_GT(tiles, 0);
}
