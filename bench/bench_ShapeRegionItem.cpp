// Dragging a polygon region as a whole over a 24-MP version: 20 mouse moves through the scene,
// each a "Move Shape Region" settings change pushed on the application's undo stack (the history
// folds them into one step). The time is the GUI thread's per posted move, with the worst move of
// the drag as a counter; a move has to stay under a frame (16 ms) for the drag to follow the mouse.
// Beside it the same 20 changes pushed without the item, which is the undo stack's share.
//
// Brush painting: a 10000-dab stroke of an 80-pixel brush fed as 60 moves a second, each frame
// the item's buildTiledImage and paintTiles onto an ARGB32 image of the view, at zooms 1 and
// 0.25: microseconds per dab and the worst frame (to stay under 16 ms), beside a plain QPainter
// polyline of the brush's width (round caps, antialiased) along the same path on the same image.
// And the composite of 50 committed strokes rebuilt after a zoom change.

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

#include "BrushRegion.h"
#include "BrushStroke.h"
#include "CBrushRegionItem.h"
#include "CShapeRegionItem.h"
#include "Commander.h"
#include "ImageItem.h"
#include "PolygonRegion.h"
#include "RegionItemServices.h"
#include "SettingsChangedCmd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kMoves = 20;
constexpr int kRegionId = 1;

struct ShapeFixture {
    benchcatalog::BenchCatalog catalog;
    QTemporaryDir files;
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;

    ShapeFixture()
    {
        const std::string jpeg = lumorabench::testImage("jpeg/camera/Sony_A6400_DSC00007.JPG");
        if (jpeg.empty() || !benchcatalog::catalogAssetsStartUp())
            return;
        const QString path = files.path() + QStringLiteral("/shape.jpg");
        if (!QFile::copy(QString::fromStdString(jpeg), path))
            return;
        int turns = 0;
        QString error;
        version = benchcatalog::versionOf(QFileInfo(path), catalog.index, turns, error);
        if (version.isNull())
            return;
        settings = version->settingsAsset();
        benchcatalog::waitFor(BaseAssetPtr(settings.get()));
        RegionServices::install(RegionItemServices::table());
        // A polygon of 12 corners over a quarter of the frame, closed.
        QList<QPoint> corners;
        for (int i = 0; i < 12; ++i)
            corners << QPoint(int(1500 * std::cos(i * M_PI / 6)), int(1000 * std::sin(i * M_PI / 6)));
        auto *polygon = new CPolygonRegion(corners);
        polygon->setFeatherRadius(60);
        polygon->setPos(QPoint(3000, 2000));
        polygon->setInputMode(CShapeRegion::eEditShape);
        polygon->setRegionID(kRegionId);
        polygon->setRegionPos(0);
        auto *change = new Settings(false);
        auto *layer = new SettingsLayer;
        layer->setLayerID(0);
        layer->setLayerPos(0);
        QMap<int, SettingsRegion *> regions{{kRegionId, polygon}};
        layer->setRegions(regions);
        change->addLayer(layer);
        Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, QStringLiteral("Add")));
    }
};

ShapeFixture &fixture()
{
    static ShapeFixture *const s_fixture = new ShapeFixture;
    return *s_fixture;
}

// The fixture once the widget application and the version are there; null (the benchmark
// skipped) otherwise.
ShapeFixture *readyFixture(benchmark::State &state, const char *filter)
{
    if (!lumorabench::makeWidgetApplication(state, filter))
        return nullptr;
    ShapeFixture &f = fixture();
    if (f.version.isNull()) {
        state.SkipWithError("the shared test images are missing");
        return nullptr;
    }
    return &f;
}

void sendMouse(QGraphicsScene &scene, QEvent::Type type, QPointF at, QPointF down)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setScreenPos(at.toPoint());
    event.setButtonDownScenePos(Qt::LeftButton, down);
    event.setButtonDownScreenPos(Qt::LeftButton, down.toPoint());
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    QCoreApplication::sendEvent(&scene, &event);
}

void BM_ShapeItemDragMove(benchmark::State &state)
{
    ShapeFixture *ready = readyFixture(state, "BM_ShapeItem");
    if (!ready)
        return;
    ShapeFixture &f = *ready;
    QGraphicsScene scene(QRectF(-10000, -10000, 30000, 30000));
    auto *image = new ImageItem;
    scene.addItem(image);
    auto *region = dynamic_cast<CShapeRegion *>(f.settings->settings()->mainLayer()->regionByID(kRegionId));
    auto *item = dynamic_cast<CShapeRegionItem *>(
            region->createGraphicsItem(f.version, f.settings, 0, 0, kRegionId, &scene, image->regionSurface()));
    if (!item) {
        state.SkipWithError("no shape item");
        return;
    }
    double worst = 0;
    qint64 moves = 0;
    for (auto _ : state) {
        const QPointF start = item->mapToScene(QPointF(0, 0));
        sendMouse(scene, QEvent::GraphicsSceneMousePress, start, start);
        for (int i = 1; i <= kMoves; ++i) {
            QElapsedTimer clock;
            clock.start();
            sendMouse(scene, QEvent::GraphicsSceneMouseMove, start + QPointF(4, 3) * i, start);
            worst = std::max(worst, clock.nsecsElapsed() / 1e6);
            ++moves;
        }
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, start + QPointF(4, 3) * kMoves, start);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(moves);
    state.counters["worst_move_ms"] = worst;
    delete item;
}
BENCHMARK(BM_ShapeItemDragMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The peer: the drag's 20 changes pushed directly, without the item and the scene.
void BM_ShapeItemDragPushAlone(benchmark::State &state)
{
    ShapeFixture *ready = readyFixture(state, "BM_ShapeItem");
    if (!ready)
        return;
    ShapeFixture &f = *ready;
    auto *region = dynamic_cast<CShapeRegion *>(f.settings->settings()->mainLayer()->regionByID(kRegionId));
    QPoint at = region->getPos();
    for (auto _ : state) {
        for (int i = 1; i <= kMoves; ++i) {
            CShapeRegion *copy = region->workingCopy();
            copy->setPos(at += QPoint(4, 3));
            auto *change = new Settings(false);
            QMap<int, SettingsRegion *> regions{{kRegionId, copy}};
            auto *layer = new SettingsLayer(nullptr, regions);
            layer->setLayerID(0);
            layer->setLayerPos(0);
            layer->setCurrentRegion(kRegionId);
            change->addLayer(layer, -1);
            Commander::the()->push(
                    new SettingsChangedCmd({f.version->getID()}, change, QStringLiteral("Move Shape Region")));
        }
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_ShapeItemDragPushAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

constexpr int kBrushId = 2;
constexpr int kBrushSize = 80;

// The stroke's path: a zigzag across a 6000 x 4000 frame, as long as 10000 dabs at zoom 1.
QList<QPoint> strokePath()
{
    QList<QPoint> points;
    const double length = 10000 * (kBrushSize + 2) * 0.125;
    double walked = 0;
    int x = 100, y = 100, dx = 40;
    points << QPoint(x, y);
    while (walked < length) {
        x += dx;
        if (x > 5900 || x < 100) {
            dx = -dx;
            x += 2 * dx;
            y = (y + 120) % 3900;
        }
        walked += 40;
        points << QPoint(x, y);
    }
    return points;
}

// The brush item over the fixture's version, its region given the strokes.
struct BrushScene {
    QGraphicsScene scene{QRectF(-10000, -10000, 30000, 30000)};
    ImageItem *image = new ImageItem;
    CBrushRegionItem *item = nullptr;
    CBrushRegion *brush = nullptr;

    BrushScene(ShapeFixture &f, int strokes)
    {
        scene.addItem(image);
        auto *region = new CBrushRegion(QSize(6000, 4000));
        region->setBrushSize(kBrushSize);
        region->setRegionID(kBrushId);
        region->setRegionPos(1);
        const QList<QPoint> path = strokePath();
        for (int i = 0; i < strokes; ++i) {
            auto *stroke = new CBrushStroke(kBrushSize, 0.8, Qt::white, i % 5 == 4 ? CBrushRegion::Eraser : CBrushRegion::Normal);
            stroke->setPoints(path.mid(i * 40 % (path.size() - 60), 60));
            region->appendStroke(stroke);
        }
        auto *change = new Settings(false);
        QMap<int, SettingsRegion *> regions{{kBrushId, region}};
        auto *layer = new SettingsLayer(nullptr, regions);
        layer->setLayerID(0);
        layer->setLayerPos(0);
        layer->setCurrentRegion(kBrushId);
        change->addLayer(layer, -1);
        Commander::the()->push(new SettingsChangedCmd({f.version->getID()}, change, QStringLiteral("Brush")));
        brush = dynamic_cast<CBrushRegion *>(f.settings->settings()->mainLayer()->regionByID(kBrushId));
        if (brush)
            item = dynamic_cast<CBrushRegionItem *>(
                    brush->createGraphicsItem(f.version, f.settings, 0, 0, kBrushId, &scene, image->regionSurface()));
    }
    ~BrushScene() { delete item; }
};

void BM_BrushStrokeTiles(benchmark::State &state)
{
    ShapeFixture *ready = readyFixture(state, "BM_Brush");
    if (!ready)
        return;
    ShapeFixture &f = *ready;
    const double zoom = state.range(0) / 100.0;
    BrushScene b(f, 0);
    if (!b.item) {
        state.SkipWithError("no brush item");
        return;
    }
    const QList<QPoint> path = strokePath();
    const QTransform view = QTransform::fromScale(zoom, zoom);
    // The view: a 1920 x 1200 window onto the frame.
    QImage screen(1920, 1200, QImage::Format_ARGB32_Premultiplied);
    // 60 moves a second of a stroke drawn in 20 s: the points of a frame.
    const int perFrame = std::max(1, int(path.size() / (60 * 20)));
    double worst = 0;
    qint64 dabs = 0, buildNs = 0, paintNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.item->clearTiles();
        b.brush->clear();
        b.brush->setLastDrawnIndex(0);
        screen.fill(Qt::transparent);
        const qint64 before = b.item->dabsDrawn();
        state.ResumeTiming();
        for (int i = 0; i < path.size(); i += perFrame) {
            QElapsedTimer clock;
            clock.start();
            for (int k = i; k < std::min(i + perFrame, int(path.size())); ++k)
                b.brush->addPoint(path.at(k));
            b.item->buildTiledImage(view);
            const qint64 built = clock.nsecsElapsed();
            QPainter painter(&screen);
            b.item->paintTiles(painter);
            painter.end();
            const qint64 frame = clock.nsecsElapsed();
            buildNs += built;
            paintNs += frame - built;
            worst = std::max(worst, frame / 1e6);
        }
        dabs += b.item->dabsDrawn() - before;
    }
    state.counters["build_us_per_dab"] = buildNs / 1e3 / double(std::max<qint64>(dabs, 1));
    state.counters["paint_us_per_dab"] = paintNs / 1e3 / double(std::max<qint64>(dabs, 1));
    state.counters["dabs"] = double(dabs) / double(state.iterations());
    state.counters["worst_frame_ms"] = worst;
    b.brush->clear();
}
BENCHMARK(BM_BrushStrokeTiles)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The peer: the same path as one antialiased polyline of the brush's width on the view image.
void BM_BrushStrokePolyline(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "BM_Brush"))
        return;
    const double zoom = state.range(0) / 100.0;
    const QList<QPoint> path = strokePath();
    QImage screen(1920, 1200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        screen.fill(Qt::transparent);
        QPainter painter(&screen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(zoom, zoom);
        painter.setPen(QPen(QColor(255, 255, 255, 200), kBrushSize, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygon(path));
    }
    state.counters["us_per_dab"] = benchmark::Counter(double(state.iterations()) * 10000,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrushStrokePolyline)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The composite of 50 committed strokes rebuilt after a zoom change (each stroke's tiles and the
// item's composite made anew).
void BM_BrushRecompositeAfterZoom(benchmark::State &state)
{
    ShapeFixture *ready = readyFixture(state, "BM_Brush");
    if (!ready)
        return;
    ShapeFixture &f = *ready;
    BrushScene b(f, 50);
    if (!b.item) {
        state.SkipWithError("no brush item");
        return;
    }
    b.brush->setShowStrokes(true);
    bool half = false;
    for (auto _ : state) {
        half = !half;
        const double zoom = half ? 0.5 : 0.25;
        b.item->buildTiledImage(QTransform::fromScale(zoom, zoom));
    }
    state.counters["tiles"] = double(b.item->strokeTiles().size());
}
BENCHMARK(BM_BrushRecompositeAfterZoom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
