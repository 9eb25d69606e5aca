// Dragging a polygon region as a whole over a 24-MP version: 20 mouse moves through the scene,
// each a "Move Shape Region" settings change pushed on the application's undo stack (the history
// folds them into one step). The time is the GUI thread's per posted move, with the worst move of
// the drag as a counter; a move has to stay under a frame (16 ms) for the drag to follow the mouse.
// Beside it the same 20 changes pushed without the item, which is the undo stack's share.

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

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
    if (!lumorabench::makeWidgetApplication(state, "BM_ShapeItem"))
        return;
    ShapeFixture &f = fixture();
    if (f.version.isNull()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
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
    if (!lumorabench::makeWidgetApplication(state, "BM_ShapeItem"))
        return;
    ShapeFixture &f = fixture();
    if (f.version.isNull()) {
        state.SkipWithError("the shared test images are missing");
        return;
    }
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

} // namespace
