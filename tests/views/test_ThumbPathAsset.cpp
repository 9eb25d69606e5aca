// The thumb path asset hands the files a view shows to a recording watcher: the records with the
// sidecar of a temporary-database file (".xmp" before ".XMP"), the stale files to import, one
// pass per version of a master, items without a version logged, failures left out until the
// next restart.

#include "ThumbTestSupport.h"

#include "DbManager.h"
#include "MessageCapture.h"
#include "ThumbPathAsset.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace thumbtest;

namespace {

// A file watcher that records what it is handed and learns HIDs as the real one does.
class WatchRecorder : public ThumbPathAsset::Watcher
{
public:
    WatchRecorder() { ThumbPathAsset::setWatcherForTesting(this); }
    ~WatchRecorder() override { ThumbPathAsset::setWatcherForTesting(nullptr); }
    QMap<HID, QString> knownHids() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return known;
    }
    void importItems(const QMap<quint64, FileWatcher::FolderFiles> &items) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = items.cbegin(); it != items.cend(); ++it)
                imports[it.key()].unite(*it);
        }
        if (onImport)
            onImport();
    }
    void addItems(const QMap<QString, FileWatcher::PathData> &items) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            passes << items;
            for (auto it = items.cbegin(); it != items.cend(); ++it)
                if (!known.contains(it->hid)) {
                    known.insert(it->hid, it.key());
                    records.insert(it.key(), *it);
                }
        }
        if (onAdd)
            onAdd();
    }
    void removeItem(const HID &hid) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        records.remove(known.take(hid));
    }

    std::mutex m_mutex;
    QMap<HID, QString> known;
    QMap<QString, FileWatcher::PathData> records;
    QList<QMap<QString, FileWatcher::PathData>> passes;
    QMap<quint64, FileWatcher::FolderFiles> imports;
    // Run after the imports are taken, on the asset's worker, between them and the watches.
    std::function<void()> onImport;
    // Run after the watches are taken, on the asset's worker.
    std::function<void()> onAdd;
};

class ViewDouble : public ThumbPathView
{
public:
    QMap<HID, AssetPtr<VersionAsset>> shownVersions() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return shown;
    }
    void show(const HID &hid, const AssetPtr<VersionAsset> &version)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shown.insert(hid, version);
    }
    void hide(const HID &hid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shown.remove(hid);
    }

private:
    std::mutex m_mutex;
    QMap<HID, AssetPtr<VersionAsset>> shown;
};

class ThumbPathTest : public ThumbTest
{
protected:
    // Restarts the asset and waits until it is valid again.
    void pass(ThumbPathAsset &asset)
    {
        asset.restart();
        EXPECT_EQ(waitFor(BaseAssetPtr(&asset)), 0);
        EXPECT_TRUE(asset.valid());
    }
    static void touchFile(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    static void makeFile(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    WatchRecorder m_watcher;
    ViewDouble m_view;
};

} // namespace

// The watch records: the file's path, the HID and version id, and for the temporary database the
// sidecar's absolute path, ".xmp" before ".XMP"; a catalog file has none. A view whose items are
// all known completes at once.
TEST_F(ThumbPathTest, WatchRecordsAndSidecars)
{
    const quint64 temporary = DbManager::tmpDb();
    ASSERT_NE(temporary, 0u);
    struct Case {
        const char *name;
        bool lower;
        bool upper;
        quint64 database;
        const char *sidecar;
    };
    const Case cases[] = {
        {"both.jpg", true, true, temporary, ".xmp"},
        {"upper.jpg", false, true, temporary, ".XMP"},
        {"none.jpg", false, false, temporary, ""},
        {"catalog.jpg", true, true, 0, ""},
    };
    quint64 row = 100;
    QMap<HID, QString> expected;
    for (const Case &c : cases) {
        const QString name = QLatin1String(c.name);
        const AssetPtr<VersionAsset> v = nikon(name);
        ASSERT_FALSE(v.isNull());
        if (c.lower)
            makeFile(pathOf(name + QStringLiteral(".xmp")));
        if (c.upper)
            makeFile(pathOf(name + QStringLiteral(".XMP")));
        const HID hid(c.database ? c.database : db(), ++row);
        m_view.show(hid, v);
        expected.insert(hid, *c.sidecar ? pathOf(name + QLatin1String(c.sidecar)) : QString());
    }
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(&m_view));
    pass(*asset.get());
    ASSERT_EQ(m_watcher.passes.size(), 1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.value().toStdString());
        const QString image = m_watcher.known.value(it.key());
        ASSERT_FALSE(image.isEmpty());
        const FileWatcher::PathData record = m_watcher.records.value(image);
        EXPECT_EQ(record.hid, it.key());
        EXPECT_TRUE(record.id.isValid());
        EXPECT_EQ(record.extraPath, it.value());
    }
    // Everything known now: the next pass hands nothing over.
    pass(*asset.get());
    EXPECT_EQ(m_watcher.passes.size(), 1);
}

// A catalog file whose date changed is queued for import under its folder with its HID and
// name; the others are not.
TEST_F(ThumbPathTest, StaleFilesAreQueued)
{
    const AssetPtr<VersionAsset> fresh = nikon(QStringLiteral("fresh.jpg"));
    const AssetPtr<VersionAsset> changed = nikon(QStringLiteral("changed.jpg"));
    ASSERT_FALSE(fresh.isNull());
    ASSERT_FALSE(changed.isNull());
    touchFile(pathOf(QStringLiteral("changed.jpg")));
    m_view.show(HID(db(), 1), fresh);
    m_view.show(HID(db(), 2), changed);
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(&m_view));
    pass(*asset.get());
    const FileWatcher::FolderFiles files = m_watcher.imports.value(db());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.firstKey(), folder());
    EXPECT_EQ(files.first().first, HID(db(), 2));
    EXPECT_EQ(files.first().second, QStringLiteral("changed.jpg"));
}

// Two shown versions of one master: two passes, both HIDs known afterwards, the file's record
// that of the version registered last. An item without a version is logged and skipped.
TEST_F(ThumbPathTest, TwoVersionsOfAMasterTakeTwoPasses)
{
    const AssetPtr<VersionAsset> first = nikon(QStringLiteral("twice.jpg"));
    ASSERT_FALSE(first.isNull());
    const DbID secondID = first->imageMaster()->createVersion(first->getSettingsID(), DbID());
    const AssetPtr<VersionAsset> second(VersionAllocator::instance()->findAsset(secondID));
    ASSERT_FALSE(second.isNull());
    m_view.show(HID(db(), 11), first);
    m_view.show(HID(db(), 12), second);
    m_view.show(HID(db(), 13), AssetPtr<VersionAsset>());
    lumoratest::MessageCapture log;
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(&m_view));
    pass(*asset.get());
    ASSERT_EQ(m_watcher.passes.size(), 2);
    EXPECT_EQ(m_watcher.passes[0].first().hid, HID(db(), 12));
    EXPECT_EQ(m_watcher.passes[1].first().hid, HID(db(), 11));
    EXPECT_TRUE(m_watcher.known.contains(HID(db(), 11)));
    EXPECT_TRUE(m_watcher.known.contains(HID(db(), 12)));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("ThumbPathAsset::run(): Version is NULL. HID = HID(%1:13)").arg(db())))
        << log.lines().join(u'\n').toStdString();
}

// A version that fails is left out of the pass with one line and tried again only after the
// next restart; the others are registered and the asset completes.
TEST_F(ThumbPathTest, AFailingVersionIsLeftOut)
{
    const AssetPtr<VersionAsset> good = nikon(QStringLiteral("good.jpg"));
    ASSERT_FALSE(good.isNull());
    // A version whose row went: its next run ends with error 1.
    const AssetPtr<VersionAsset> broken = nikon(QStringLiteral("broken.jpg"));
    ASSERT_FALSE(broken.isNull());
    sql("base", QStringLiteral("DELETE FROM Version WHERE id = %1").arg(broken->getID().id()));
    broken->setValid(false);
    m_view.show(HID(db(), 21), broken);
    m_view.show(HID(db(), 22), good);
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(&m_view));
    auto leftOutLines = [](const QStringList &lines) {
        return lines.filter(QStringLiteral("left out until the next restart")).size();
    };
    {
        lumoratest::MessageCapture log;
        pass(*asset.get());
        EXPECT_EQ(leftOutLines(log.lines()), 1);
    }
    EXPECT_TRUE(m_watcher.known.contains(HID(db(), 22)));
    EXPECT_FALSE(m_watcher.known.contains(HID(db(), 21)));
    lumoratest::MessageCapture log;
    pass(*asset.get());
    EXPECT_EQ(leftOutLines(log.lines()), 1) << "tried once more after the restart";
}

// A view that is going tells the asset first: a scan after that reads no items, so the asset may
// outlive the view on the scheduler.
TEST_F(ThumbPathTest, AForgottenViewIsNotRead)
{
    const AssetPtr<VersionAsset> shown = nikon(QStringLiteral("forgotten.jpg"));
    ASSERT_FALSE(shown.isNull());
    auto view = std::make_unique<ViewDouble>();
    view->show(HID(db(), 21), shown);
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(view.get()));
    asset->forgetView();
    view.reset();
    pass(*asset.get());
    EXPECT_TRUE(m_watcher.passes.isEmpty());
    EXPECT_FALSE(m_watcher.known.contains(HID(db(), 21)));
}

// A view that ends while a pass hands its files over (here between the stale files' imports and
// the watches) gets no watches: its items, which let go of their files' watches as they end, are
// gone, and nothing would let go of them.
TEST_F(ThumbPathTest, AViewThatEndsDuringTheHandOverGetsNoWatches)
{
    const AssetPtr<VersionAsset> stale = nikon(QStringLiteral("ending.jpg"));
    ASSERT_FALSE(stale.isNull());
    touchFile(pathOf(QStringLiteral("ending.jpg")));
    auto view = std::make_unique<ViewDouble>();
    view->show(HID(db(), 31), stale);
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(view.get()));
    m_watcher.onImport = [&asset] { asset->forgetView(); };
    pass(*asset.get());
    m_watcher.onImport = nullptr;
    EXPECT_EQ(m_watcher.imports.value(db()).size(), 1) << "the view was there when the imports went";
    EXPECT_TRUE(m_watcher.passes.isEmpty());
    EXPECT_FALSE(m_watcher.known.contains(HID(db(), 31)));
    view.reset();
    pass(*asset.get());
    EXPECT_TRUE(m_watcher.passes.isEmpty()) << "nor later";
}

// An item the view lets go of while a pass is on its way (here between the stale files' imports
// and the watches), which lets go of its file's watch as it ends (nothing yet): the pass hands
// its watch over and takes it back, and the items still shown keep theirs.
TEST_F(ThumbPathTest, AnItemThatGoesDuringTheHandOverKeepsNoWatch)
{
    const AssetPtr<VersionAsset> going = nikon(QStringLiteral("going.jpg"));
    const AssetPtr<VersionAsset> staying = nikon(QStringLiteral("staying.jpg"));
    ASSERT_FALSE(going.isNull());
    ASSERT_FALSE(staying.isNull());
    touchFile(pathOf(QStringLiteral("going.jpg")));
    const HID goingHid(db(), 41);
    const HID stayingHid(db(), 42);
    m_view.show(goingHid, going);
    m_view.show(stayingHid, staying);
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(&m_view));
    m_watcher.onImport = [&] {
        m_view.hide(goingHid);
        m_watcher.removeItem(goingHid);
    };
    pass(*asset.get());
    m_watcher.onImport = nullptr;
    EXPECT_FALSE(m_watcher.known.contains(goingHid));
    EXPECT_FALSE(m_watcher.records.contains(pathOf(QStringLiteral("going.jpg"))));
    EXPECT_TRUE(m_watcher.known.contains(stayingHid));
    // Shown again, it is watched again at the next pass.
    m_view.show(goingHid, going);
    pass(*asset.get());
    EXPECT_TRUE(m_watcher.known.contains(goingHid));
}

// A view that ends just after a pass handed its watches over (its items ending before they had
// anything to let go of) keeps none of them: the pass takes them back.
TEST_F(ThumbPathTest, AViewThatEndsJustAfterTheHandOverKeepsNoWatches)
{
    const AssetPtr<VersionAsset> shown = nikon(QStringLiteral("handed.jpg"));
    ASSERT_FALSE(shown.isNull());
    auto view = std::make_unique<ViewDouble>();
    view->show(HID(db(), 51), shown);
    AssetPtr<ThumbPathAsset> asset(new ThumbPathAsset(view.get()));
    m_watcher.onAdd = [&asset] { asset->forgetView(); };
    pass(*asset.get());
    m_watcher.onAdd = nullptr;
    EXPECT_EQ(m_watcher.passes.size(), 1) << "handed over while the view was there";
    EXPECT_FALSE(m_watcher.known.contains(HID(db(), 51)));
}
