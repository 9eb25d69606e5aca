// The thumbnail item's values, repaints (counted through the scene), settings changes, asset
// requests and completions, and its life beside the view's background loader.

#include "ThumbItemTestSupport.h"
#include "ThumbTestSupport.h"

#include "AssetHub.h"
#include "FactoryTables.h"
#include "ImageMasterAsset.h"
#include "OptionList.h"
#include "Settings.h"
#include "ThumbQImageAsset.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace thumbitemtest;

namespace {

// Checks thumbnail items through two fixtures. The first puts an item without a version into a
// scene and counts its repaints; the second gives items versions made from files and lets the
// asset hub answer their requests. Steps within a test build on the state left by earlier steps,
// so their order matters. Answers are waited for by processing events on the GUI thread under a
// deadline. In the last test loader threads and the GUI thread share the view's item list: an item
// is used by a loader only under the view's lock, and is taken off the list before it is deleted.
class ThumbItemValues : public ::testing::Test
{
protected:
    // The order of these members matters: each initializer uses members above it. Destruction runs
    // in reverse, so the scene deletes the item it owns while the controller the item points to
    // still exists.
    RecordingView view;
    ThumbController controller{&view};
    QGraphicsScene scene;
    RepaintCounter repaints{scene};
    ThumbItem *item = [this] {
        auto *made = new ThumbItem(&controller, HID(1, 5));
        scene.addItem(made);
        return made;
    }();
};

// Settings whose main layer has the options and deleted options the fill gives them.
std::unique_ptr<Settings> mainLayerChange(const std::function<void(OptionList &options, OptionList &deleted)> &fill)
{
    auto settings = std::make_unique<Settings>(false);
    SettingsLayer *layer = librarytest::changeLayer(0);
    // The layer gets its own list of deleted options before the fill runs, because the fill is
    // handed a reference to it.
    layer->setDelOptions(new OptionList(true));
    fill(*layer->options(), *layer->delOptions());
    settings->addLayer(layer);
    return settings;
}

} // namespace

TEST_F(ThumbItemValues, RepaintsOnlyWhereSaid)
{
    struct Step {
        const char *what;
        std::function<void()> run;
        int repaints;
    };
    // The rows run in this order on the same item, so a repeat counts 0 only because the row
    // before it already set that value. Dirty is the exception: setting it again repaints again.
    const Step steps[] = {
        {"select", [&] { item->setSelected(true); }, 1},
        {"select again", [&] { item->setSelected(true); }, 0},
        {"make hot", [&] { item->setHot(true); }, 1},
        {"make hot again", [&] { item->setHot(true); }, 0},
        {"a settings row", [&] { item->setSettings(QStringLiteral("rating"), 4); }, 0},
        {"a name", [&] { item->setFilename(QStringLiteral("a.nef")); }, 0},
        {"a stack count", [&] { item->setStackCount(3); }, 1},
        {"the same stack count", [&] { item->setStackCount(3); }, 0},
        {"no stack count", [&] { item->setStackCount(0); }, 1},
        {"the master version", [&] { item->setMasterVersionHid(item->hid(), false); }, 0},
        {"an opacity", [&] { item->setAlpha(0.5); }, 0},
        {"dirty", [&] { item->setDirty(true); }, 1},
        {"dirty again", [&] { item->setDirty(true); }, 1},
        {"an image", [&] { item->setImage(QImage(4, 4, QImage::Format_RGB32)); }, 1},
        {"a new size", [&] { controller.setSize(QSize(300, 1)); }, 1},
        {"no version", [&] { item->setVersion(AssetPtr<VersionAsset>()); }, 1},
    };
    for (const Step &step : steps)
        EXPECT_EQ(repaints.after(step.run), step.repaints) << step.what;
    // The new size was given to the controller alone, yet the item's rectangle follows: the item
    // takes its bounds from the controller's frame.
    EXPECT_EQ(item->boundingRect(), controller.getRect(ThumbController::Frame));
    EXPECT_EQ(item->boundingRect().width(), 300);
}

TEST_F(ThumbItemValues, SettingsRows)
{
    EXPECT_FALSE(item->hasSettings());
    item->setSettings(QStringLiteral("somethingElse"), 9);
    EXPECT_TRUE(item->hasSettings()) << "any row counts";
    // The row named hasSettings is read by hasPencil(), not by hasSettings(), which turned true
    // above on a row of another name.
    struct Row {
        const char *name;
        int value;
        std::function<int()> read;
    };
    const Row rows[] = {
        {"autorotate", 3, [&] { return item->autorotate(); }},
        {"tag", 2, [&] { return item->tag(); }},
        {"label", 5, [&] { return item->label(); }},
        {"rating", 4, [&] { return item->rating(); }},
        {"hasSettings", 7, [&] { return int(item->hasPencil()); }},
        {"cropon", 1, [&] { return int(item->hasCrop()); }},
        {"metaDirty", 1, [&] { return int(item->metaDirty()); }},
    };
    for (const Row &row : rows) {
        item->setSettings(QLatin1String(row.name), row.value);
        // The two flags whose names begin with h or hold 1 read back as 0 or 1, the others as the
        // number stored. For hasSettings, min(7, 1) gives 1; for autorotate, min(3, 100) gives 3.
        EXPECT_EQ(row.read(), std::min(row.value, row.name[0] == 'h' ? 1 : 100)) << row.name;
    }
    // A row can also clear a flag: the 0 replaces the 7 stored by the loop.
    item->setSettings(QStringLiteral("hasSettings"), 0);
    EXPECT_FALSE(item->hasPencil());
}

TEST_F(ThumbItemValues, SettingsChanges)
{
    FactoryTables tables;
    // Known starting values, so that the steps below show which options a change touches and which
    // it leaves alone.
    item->setSettings(QStringLiteral("rating"), 4);
    item->setSettings(QStringLiteral("tag"), 1);
    item->setSettings(QStringLiteral("cropon"), 1);
    item->setSettings(QStringLiteral("autorotate"), 2);

    // No main layer: nothing read, nothing repainted.
    Settings other(false);
    // The layer carries a rating of 1 but has index 3 rather than 0, so the item must keep its 4.
    SettingsLayer *layer = librarytest::changeLayer(3);
    layer->options()->setInt(QStringLiteral("rating"), 0, 1);
    other.addLayer(layer);
    EXPECT_EQ(repaints.after([&] { item->processSettings(&other); }), 0);
    EXPECT_EQ(item->rating(), 4);

    // Deleted options go back to nothing.
    const auto deleted = mainLayerChange([](OptionList &, OptionList &gone) {
        gone.setInt(QStringLiteral("rating"), 0, 0);
        gone.setBool(QStringLiteral("cropon"), 0, false);
    });
    // Two options are reset but the item repaints once. The tag is not in the deleted list and
    // keeps its 1.
    EXPECT_EQ(repaints.after([&] { item->processSettings(deleted.get()); }), 1);
    EXPECT_EQ(item->rating(), 0);
    EXPECT_FALSE(item->hasCrop());
    EXPECT_EQ(item->tag(), 1);

    // Options present are read; the change is read once applied, not before.
    const auto change = mainLayerChange([](OptionList &options, OptionList &) {
        options.setInt(QStringLiteral("autorotate"), 0, 3);
        options.setInt(QStringLiteral("label"), 0, 2);
        options.setBool(QStringLiteral("hasSettings"), 0, true);
    });
    // With true as the last argument the same change leaves autorotate at 2; the call with false
    // below takes it to 3.
    item->settingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), change.get(), true);
    EXPECT_EQ(item->autorotate(), 2);
    EXPECT_EQ(repaints.after([&] {
                  item->settingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), change.get(), false);
              }),
              1);
    EXPECT_EQ(item->autorotate(), 3);
    EXPECT_EQ(item->label(), 2);
    EXPECT_TRUE(item->hasPencil());
    // Still 0 from the deletion above, since this change does not name the rating.
    EXPECT_EQ(item->rating(), 0);
}

TEST_F(ThumbItemValues, NoVersionRequestsNothing)
{
    EXPECT_TRUE(item->startImage(true).isNull());
    EXPECT_FALSE(item->hasThumb());
    EXPECT_TRUE(item->pendingImage().isNull());
    // An item counts its file as present until it is told otherwise.
    EXPECT_TRUE(item->fileExists());
}

namespace {

class ThumbItemAssets : public thumbtest::ThumbTest
{
protected:
    void SetUp() override
    {
        ThumbTest::SetUp();
        // A skip or fatal failure in the base SetUp() only leaves that function, so it has to be
        // tested here. The item then stays null.
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
        item = new ThumbItem(&controller, HID(1, 5));
        scene.addItem(item);
    }
    void TearDown() override
    {
        // Deleting the item also takes it out of the scene, so the scene does not delete it a
        // second time. After a skipped SetUp() the pointer is null and the delete does nothing.
        delete item;
        ThumbTest::TearDown();
    }
    // Lets the asset hub deliver until the item's image request is answered.
    static bool settle(ThumbItem &item)
    {
        // Returns false if the deadline passes first. True means only that the request was
        // answered: a failed one also clears the pending image.
        QDeadlineTimer deadline(60000);
        while (!item.pendingImage().isNull() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return item.pendingImage().isNull();
    }

    RecordingView view;
    ThumbController controller{&view};
    QGraphicsScene scene;
    ThumbItem *item = nullptr;
};

} // namespace

TEST_F(ThumbItemAssets, AVersionIsRequestedAndLetGo)
{
    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("shown.thjpg"));
    ASSERT_FALSE(v.isNull());
    // Holding the master and the thumb here keeps them alive for the checks made after the item
    // has let go of them.
    const AssetPtr<ImageMasterAsset> master = v->imageMaster();
    const BaseAssetPtr thumb = v->thumb();
    // Set before the version on purpose: setVersion() must discard this 3, and the loop below
    // expects -1.
    item->setSettings(QStringLiteral("rating"), 3);
    item->setVersion(v);
    for (Asset *asset : {static_cast<Asset *>(v.get()), static_cast<Asset *>(master.get()), thumb.asset()})
        EXPECT_TRUE(asset->hasAssetRequestor(item)) << asset->caption().toStdString();
    for (int value : {item->autorotate(), item->rating(), item->tag(), item->label()})
        EXPECT_EQ(value, -1) << "no value until the rows arrive";
    EXPECT_TRUE(item->fileExists());

    // The file goes: the master's run finds it missing, and its notice tells the item.
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("shown.thjpg"))));
    master->fileExistsHint(false);
    // The run ends with 0 even though the file is gone; a missing file is reported through the
    // notice, not as an error of the run.
    EXPECT_EQ(waitFor(master), 0);
    QDeadlineTimer deadline(60000);
    while (item->fileExists() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(item->fileExists());

    // A fresh rating, so that the -1 below shows that taking the version away clears the values
    // too.
    item->setSettings(QStringLiteral("rating"), 3);
    item->setVersion(AssetPtr<VersionAsset>());
    for (Asset *asset : {static_cast<Asset *>(v.get()), static_cast<Asset *>(master.get()), thumb.asset()})
        EXPECT_FALSE(asset->hasAssetRequestor(item)) << asset->caption().toStdString();
    EXPECT_EQ(item->rating(), -1);
    EXPECT_FALSE(item->fileExists()) << "kept";
    EXPECT_TRUE(item->startImage(false).isNull());
}

TEST_F(ThumbItemAssets, ImageRequests)
{
    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("image.thjpg"));
    ASSERT_FALSE(v.isNull());
    item->setVersion(v);
    // Comes after setVersion(), which puts the values back to -1.
    item->setSettings(QStringLiteral("autorotate"), 0);
    const AssetPtr<ThumbQImageAsset> first = item->startImage(true);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(item->startImage(true), first) << "one request until it is answered";
    EXPECT_TRUE(item->hasThumb());
    // The image's priority is the version's plus the request's offset plus one: 1000 + 1 here, 0 +
    // 1 for the calm item below.
    EXPECT_EQ(item->priority(first.get()), item->priority(v.get()) + 1001) << "urgent: offset 1000";
    // A second item is needed, since the first would hand back its pending urgent request.
    ThumbItem calm(&controller, HID(1, 6));
    calm.setVersion(v);
    const AssetPtr<ThumbQImageAsset> normal = calm.startImage(false);
    EXPECT_EQ(calm.priority(normal.get()), calm.priority(v.get()) + 1) << "offset 0";

    ASSERT_TRUE(settle(*item));
    ASSERT_FALSE(item->pendingImage());
    const QImage shown = paintItem(*item, 1);
    EXPECT_FALSE(first->hasAssetRequestor(item));

    // A request that fails keeps the picture shown, and is let go.
    item->redoImage();
    // redoImage() makes a new request although a picture is already there.
    const AssetPtr<ThumbQImageAsset> second = item->pendingImage();
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second, first);
    // The completion is called by hand with a nonzero error, which takes the failure path without
    // needing a file that fails to load.
    item->assetComplete(second, 5);
    EXPECT_TRUE(item->pendingImage().isNull());
    EXPECT_FALSE(second->hasAssetRequestor(item));
    EXPECT_EQ(paintItem(*item, 1), shown);
    // Waits so that the request of this local item is answered before the item goes out of scope.
    settle(calm);
}

// Eight loader threads ask for images of 1,000 items while the GUI thread deletes and replaces
// items as the view does: off the loader's list under its lock first. Run under the sanitizers.
TEST_F(ThumbItemAssets, TheLoaderBesideDeletions)
{
    QList<AssetPtr<VersionAsset>> versions;
    for (int i = 0; i < 4; ++i) {
        versions.append(nikon(QStringLiteral("loader%1.thjpg").arg(i)));
        ASSERT_FALSE(versions.last().isNull());
    }
    // Items share the four versions in turn, so item 5 gets version 1 and many items ask for
    // images of the same version at once.
    auto made = [&](int i) {
        auto *made = new ThumbItem(&controller, HID(2, quint64(i)));
        made->setVersion(versions[i % versions.size()]);
        return made;
    };
    constexpr int kItems = 1000;
    for (int i = 0; i < kItems; ++i)
        view.loaderItems.append(made(i));

    std::atomic<bool> stop{false};
    // Counts every non-null answer, including a pending request handed back again, so it can
    // exceed the number of distinct requests.
    std::atomic<int> started{0};
    // Every request made, waited for at the end: their runs outlive the items that made them.
    std::mutex madeLock;
    // Keyed by the asset's address, so a request returned twice is kept once. The held pointer
    // keeps the asset alive, so its address cannot be reused while it is a key.
    std::map<Asset *, AssetPtr<ThumbQImageAsset>> requests;
    std::vector<std::thread> loaders;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop variable changes while the thread runs.
        // The rest is captured by reference and outlives the threads, which are joined below.
        loaders.emplace_back([&, t] {
            QRandomGenerator random(quint32(t + 1));
            while (!stop.load()) {
                // Held from the pick until startImage() has returned. Released in between, the GUI
                // thread could take the chosen item off the list and delete it while it is in use.
                std::lock_guard<std::mutex> lock(view.lock);
                if (view.loaderItems.isEmpty())
                    continue;
                ThumbItem *target = view.loaderItems[int(random.bounded(quint32(view.loaderItems.size())))];
                const AssetPtr<ThumbQImageAsset> request = target->startImage(random.bounded(2u) == 1);
                if (request.isNull())
                    continue;
                started.fetch_add(1);
                // Taken while the view's lock is held. The GUI loop below never holds both locks
                // at once, so the two sides cannot block each other.
                std::lock_guard<std::mutex> remember(madeLock);
                requests.emplace(request.get(), request);
            }
        });
    }
    for (int i = 0; i < kItems; ++i) {
        ThumbItem *gone = nullptr;
        {
            std::lock_guard<std::mutex> lock(view.lock);
            // One item leaves and one is appended per pass, so the list has 1,000 entries here
            // each time. Removal shifts the rest down, so pass i takes the item numbered 2i: 0, 2,
            // 4, and from pass 500 on the replacements themselves.
            gone = view.loaderItems.takeAt(i % view.loaderItems.size());
        }
        // Deleted outside the lock: no loader can reach the item any more, and the loaders go on
        // meanwhile.
        delete gone;
        // Numbers from 1,000 up, so no replacement repeats the id of an earlier item.
        ThumbItem *replacement = made(kItems + i);
        {
            std::lock_guard<std::mutex> lock(view.lock);
            view.loaderItems.append(replacement);
        }
        if (i % 50 == 0) {
            QCoreApplication::processEvents();
            // Finished requests are let go, as the items let go of theirs: a finished picture's
            // tiles stay only while something holds it.
            std::lock_guard<std::mutex> forget(madeLock);
            for (auto it = requests.begin(); it != requests.end();)
                it = it->first->isActive() ? std::next(it) : requests.erase(it);
        }
    }
    stop = true;
    for (std::thread &loader : loaders)
        loader.join();
    // Guards against passing without the loaders having obtained a single request.
    EXPECT_GT(started.load(), 0);
    // The loaders are joined, so the list and the requests are used without locks from here on.
    for (ThumbItem *left : std::as_const(view.loaderItems))
        delete left;
    view.loaderItems.clear();
    // The runs the deleted items left are finished before the test ends, so that none outlives
    // the process's services; the background requestor keeps them wanted meanwhile.
    AssetRequestor *keeper = BackgroundRequestor::instance();
    for (const auto &[asset, request] : requests)
        keeper->addAsset(request, 0);
    // A request that never finishes ends the wait after 20 seconds and is counted in the failure
    // message instead of hanging the test.
    QDeadlineTimer deadline(20000);
    while (!requests.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (auto it = requests.begin(); it != requests.end();) {
            if (it->first->isActive()) {
                ++it;
                continue;
            }
            // Done before the erase, which gives up the map's own hold on the request.
            keeper->removeAsset(it->second);
            it = requests.erase(it);
        }
    }
    // A request whose item went while it waited on its tiles must still finish: one left waiting
    // would hold its tiles for good.
    EXPECT_TRUE(requests.empty()) << requests.size() << " image requests of deleted items were left waiting";
    QCoreApplication::processEvents();
}
