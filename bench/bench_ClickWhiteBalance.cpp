// A click of the white-balance tool on a 24-megapixel lossless DNG: from the press to the pushed
// undo step (the image master, the reader and the sampled step's tiles, the kelvin and tint, the
// settings change). Cold: a new copy of the file in a new version for each press, so the
// SpatialDistortion step's tiles under the click are computed first. Cached: presses on a
// version whose tiles under the click are kept (the white-balance step comes after the sampled
// one, so the change of each press leaves them). Beside them the floor of the cached press: the
// settings change alone, pushed as the press pushes it.

#include "BenchApplication.h"
#include "BenchScheduler.h"
#include "BenchSupport.h"
#include "BenchVersion.h"

#include "Commander.h"
#include "CursorMode.h"
#include "ImageItem.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsChangedCmd.h"
#include "VersionAsset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Shows the version and lets the item set itself up as the version's assets come (untimed where
// the callers pause the clock).
void showVersion(ImageItem &item, const AssetPtr<VersionAsset> &version)
{
    item.setImage(version);
    while (!item.isSetUp())
        lumorabench::runEventLoopFor(5);
}

benchcatalog::CopiesCatalog &catalog()
{
    static benchcatalog::CopiesCatalog *const s_catalog = new benchcatalog::CopiesCatalog;
    return *s_catalog;
}

bool setUp(benchmark::State &state)
{
    if (lumorabench::losslessDng24().empty()) {
        state.SkipWithError("the DNG encoder is missing");
        return false;
    }
    if (!lumorabench::makeWidgetApplication(state, "ClickWhiteBalance"))
        return false;
    lumorabench::tileScheduler();
    if (!benchcatalog::catalogAssetsStartUp() || !benchcatalog::useBuildTreeSupportFiles()) {
        state.SkipWithError("the catalog start-up or the build tree's profiles failed");
        return false;
    }
    CursorMode::setSource([] { return int(CursorMode::eClickWhite); });
    return true;
}

AssetPtr<VersionAsset> newVersion(benchmark::State &state)
{
    QString error;
    const AssetPtr<VersionAsset> version = catalog().versionOfCopy(lumorabench::losslessDng24(), QStringLiteral("click"), error);
    if (version.isNull())
        state.SkipWithError(error.toStdString().c_str());
    return version;
}

// A press at the image's centre, as the scene delivers it.
void press(QGraphicsScene &scene, ImageItem &item)
{
    const QPointF at = item.boundingRect().center();
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setScenePos(item.mapToScene(at));
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    QCoreApplication::sendEvent(&scene, &event);
}

// range(0): 0 cold, 1 cached.
void BM_ClickWhiteBalance(benchmark::State &state)
{
    if (!setUp(state))
        return;
    const bool cached = state.range(0) == 1;
    QGraphicsScene scene(QRectF(-100, -100, 7000, 5000));
    ImageItem *item = nullptr;
    int changed = 0, presses = 0;
    const auto showNew = [&] {
        if (item)
            delete item;
        item = new ImageItem;
        scene.addItem(item);
        showVersion(*item, newVersion(state));
        // Nothing paints here: the version takes each change up without waiting for a frame.
        item->setActive(false);
    };
    if (cached) {
        showNew();
        press(scene, *item);
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            showNew();
            state.ResumeTiming();
        }
        press(scene, *item);
        ++presses;
        changed += item->lastPress() == ImageItem::PressOutcome::Changed;
        state.PauseTiming();
        // The change's notices run and the undo stack stays short.
        QCoreApplication::processEvents();
        Commander::the()->clear();
        state.ResumeTiming();
    }
    state.counters["changed"] = presses ? double(changed) / presses : 0;
    state.counters["sampled_pixels"] = item ? item->lastSampleCount() : 0;
    delete item;
    CursorMode::setSource({});
}

// The floor of a cached press: the same settings change, pushed without sampling.
void BM_ClickWhiteBalanceChangeOnly(benchmark::State &state)
{
    if (!setUp(state))
        return;
    QGraphicsScene scene(QRectF(-100, -100, 7000, 5000));
    auto *item = new ImageItem;
    scene.addItem(item);
    const AssetPtr<VersionAsset> version = newVersion(state);
    showVersion(*item, version);
    item->setActive(false);
    int kelvin = 4000;
    for (auto _ : state) {
        auto *options = new OptionList(true);
        options->setInt(QStringLiteral("kelvin"), 0, kelvin++);
        options->setInt(QStringLiteral("whitetype"), 0, 6);
        QMap<int, SettingsRegion *> none;
        auto *layer = new SettingsLayer(options, none);
        layer->setLayerID(0);
        layer->setLayerPos(0);
        auto *change = new Settings(false);
        change->setCurrentLayer(0);
        change->addLayer(layer, -1);
        Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, QStringLiteral("Set Click White Balance"), {}));
        state.PauseTiming();
        QCoreApplication::processEvents();
        Commander::the()->clear();
        state.ResumeTiming();
    }
    delete item;
    CursorMode::setSource({});
}

} // namespace

BENCHMARK(BM_ClickWhiteBalance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ClickWhiteBalanceChangeOnly)->Unit(benchmark::kMillisecond)->Iterations(20);
