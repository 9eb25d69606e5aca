// The bulk loaders of the thumbnail view over a view double: which items each run takes, the
// statements the data loader runs and what reaches the items.

#include "ThumbViewTestSupport.h"

#include "ThumbDataAsset.h"
#include "ThumbHeldJpegSupport.h"
#include "ThumbTestSupport.h"

#include "CatalogObjectMakers.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"

#include <QDeadlineTimer>

#include <algorithm>

#include <QSet>

#include <mutex>
#include <utility>

using namespace thumbviewtest;

namespace {

// The view as the loaders see it: items of the test's making, the HIDs it calls visible.
class BulkViewDouble : public ThumbBulkView
{
public:
    std::mutex &lock() override { return m_lock; }
    const QMap<HID, ThumbItem *> &bulkItems() const override { return items; }
    bool hidVisible(const HID &hid) const override { return visible.contains(hid); }
    // Written at once, as the view does on the GUI thread (these items are never painted).
    void takeData(const ThumbItemData &data) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        data.applyTo(items);
        loads.fetch_add(1);
    }
    bool dataPending(const HID &) const override { return false; }
    QMap<HID, DbID> takeWantedVersions() override { return std::exchange(wantedVersions, {}); }

    ThumbItem *add(const HID &hid)
    {
        auto *item = new ThumbItem(&controller, hid);
        owned.emplace_back(item);
        std::lock_guard<std::mutex> guard(m_lock);
        items.insert(hid, item);
        return item;
    }

    thumbitemtest::RecordingView host;
    ThumbController controller{&host};
    QMap<HID, ThumbItem *> items;
    QSet<HID> visible;
    QMap<HID, DbID> wantedVersions; // under the lock
    std::atomic<int> loads{0};
    std::vector<std::unique_ptr<ThumbItem>> owned;

private:
    std::mutex m_lock;
};

// Every statement the data loader runs, by catalog; a catalog in `failing` fails them all.
class DataStatementTrace
{
public:
    DataStatementTrace()
    {
        ThumbDataAsset::setStatementHook([this](DbIndex database, const QString &statement) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_statements.append({database, statement});
            return !failing.contains(database);
        });
    }
    ~DataStatementTrace() { ThumbDataAsset::setStatementHook({}); }
    QList<QPair<DbIndex, QString>> take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_statements, {});
    }
    QSet<DbIndex> failing;

private:
    std::mutex m_lock;
    QList<QPair<DbIndex, QString>> m_statements;
};

// Runs the loader once from a restart and waits for the run to end.
void runLoaderOnce(ThumbBulkAsset &asset)
{
    asset.restart();
    EXPECT_TRUE(waitFor([&] { return asset.valid(); }, 20000));
}

class ThumbBulkAssetsTest : public ThumbViewTest
{
public:
    // Masters, settings rows and master marks for the catalog's versions: version i has master
    // 1 + i % 3 (dirty for the odd masters, the first a reference), settings rows in layer 0 for
    // the six names (the last version has none), and rows the loader must not read (another
    // layer, another name). Every fourth set is stored against defaults that hold five of the
    // marks: it holds its own label and says it lacks the tag, the others are its defaults'.
    static void fill(const ViewCatalog &catalog, int versions)
    {
        QString base = QStringLiteral(
            "INSERT INTO Master (id, masterVersionHID, reference, dirty, remove) VALUES (1, 10, 1, 0, 0), "
            "(2, 11, 0, 1, 0), (3, 99, 0, 0, 0);\n");
        QString settings = QStringLiteral(
            "INSERT INTO SettingsBase (id, digest) VALUES (1, 'd');\n"
            "INSERT INTO SettingsBaseRow (baseID, layer, name, value) VALUES (1, 0, 'rating', '2'), "
            "(1, 0, 'autorotate', '1'), (1, 0, 'cropon', '1'), (1, 0, 'tag', '1'), (1, 0, 'label', '4'), "
            "(1, 0, 'exposure', '3'), (1, 1, 'hasSettings', '1');\n");
        for (int i = 0; i < versions; ++i) {
            const int master = 1 + i % 3;
            base += QStringLiteral("UPDATE Version SET masterID = %1, settingID = %2 WHERE id = %3;\n"
                                   "UPDATE Container SET master = %1 WHERE childID = %3 AND type = 2;\n")
                        .arg(master)
                        .arg(500 + i)
                        .arg(100 + i);
            if (i == versions - 1)
                continue;
            if (i % 4 == 3) {
                settings += QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) VALUES "
                                           "(%1, -1, '-base', '1', 0), (%1, 0, 'label', '%2', 0), "
                                           "(%1, 0, '-unset-tag', '', 0);\n")
                                .arg(500 + i)
                                .arg(i % 5);
                continue;
            }
            settings += QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) VALUES "
                                       "(%1, 0, 'rating', '%2', 0), (%1, 0, 'label', '%3', 0), "
                                       "(%1, 0, 'tag', '%4', 0), (%1, 0, 'autorotate', '%5', 0), "
                                       "(%1, 0, 'hasSettings', '%6', 0), (%1, 0, 'cropon', '1', 0), "
                                       "(%1, 1, 'rating', '5', 0), (%1, 0, 'exposure', '3', 0);\n")
                            .arg(500 + i)
                            .arg(i % 6)
                            .arg(i % 5)
                            .arg(i % 3)
                            .arg(i % 4)
                            .arg(i % 2);
        }
        lumoratest::cli(catalog.file("base"), base);
        lumoratest::cli(catalog.file("settings"), settings);
    }
};

// Two catalogs of the same rows, filled; low and high by their numbers.
struct TwoCatalogs {
    explicit TwoCatalogs(const ViewCatalogRows &rows) : first(rows), second(rows)
    {
        if (!ok())
            return;
        ThumbBulkAssetsTest::fill(first, rows.versions);
        ThumbBulkAssetsTest::fill(second, rows.versions);
    }
    bool ok() const { return first.index() != 0 && second.index() != 0; }
    const ViewCatalog &low() const { return first.index() < second.index() ? first : second; }
    const ViewCatalog &high() const { return first.index() < second.index() ? second : first; }
    ViewCatalog first;
    ViewCatalog second;
};

} // namespace

TEST_F(ThumbBulkAssetsTest, DataLoaderReadsVisibleItemsFirstFourStatementsPerCatalog)
{
    const ViewCatalogRows rows{8, 0, 0};
    const TwoCatalogs catalogs(rows);
    ASSERT_TRUE(catalogs.ok());
    const ViewCatalog &low = catalogs.low();
    const ViewCatalog &high = catalogs.high();

    BulkViewDouble view;
    // The high catalog's items are made first: the order of the statements must not follow it.
    for (const ViewCatalog *catalog : {&high, &low}) {
        for (int i = 0; i < rows.versions; ++i) {
            view.add(catalog->hid(i));
            if (i % 2 == 0 || i == rows.versions - 1)
                view.visible.insert(catalog->hid(i));
        }
    }
    DataStatementTrace trace;
    AssetPtr<ThumbDataAsset> loader(new ThumbDataAsset(&view));

    // First run: only the visible items, four statements for each catalog, the low one first.
    runLoaderOnce(*loader.get());
    QList<QPair<DbIndex, QString>> statements = trace.take();
    ASSERT_EQ(statements.size(), 8);
    for (int s = 0; s < 8; ++s) {
        const ViewCatalog &catalog = s < 4 ? low : high;
        EXPECT_EQ(statements[s].first, catalog.index());
        const QString clause = QStringLiteral("where C.hid in (%1,%2,%3,%4,%5)")
                                   .arg(catalog.hid(0).id())
                                   .arg(catalog.hid(2).id())
                                   .arg(catalog.hid(4).id())
                                   .arg(catalog.hid(6).id())
                                   .arg(catalog.hid(7).id());
        EXPECT_TRUE(statements[s].second.contains(clause)) << statements[s].second.toStdString();
    }
    EXPECT_TRUE(statements[0].second.startsWith(QStringLiteral("select C.hid, S.name, S.value"), Qt::CaseInsensitive));
    EXPECT_TRUE(statements[3].second.contains(QStringLiteral("M.masterVersionHID ,M.reference")));
    EXPECT_EQ(view.loads.load(), 1);
    for (auto it = view.items.cbegin(); it != view.items.cend(); ++it)
        EXPECT_EQ(it.value()->hasSettings(), view.visible.contains(it.key())) << it.key().id();

    // Second run: the hidden ones; third: nothing lacks data, so no SQL and no repaint.
    runLoaderOnce(*loader.get());
    EXPECT_EQ(trace.take().size(), 8);
    EXPECT_EQ(view.loads.load(), 2);
    runLoaderOnce(*loader.get());
    EXPECT_TRUE(trace.take().isEmpty());
    EXPECT_EQ(view.loads.load(), 2);

    // What reached the items is what the catalog holds, as the sqlite3 program reads it through the
    // view of the sets' whole rows; an item without rows keeps what a new item has.
    const ThumbItem fresh(&view.controller, HID(1, 1));
    for (const ViewCatalog *catalog : {&low, &high}) {
        QMap<quint64, QMap<QString, int>> expected;
        const QString settingRows = lumoratest::cli(
            catalog->file("settings"),
            QStringLiteral("select settingsID, name, value from SettingsValue where layer = 0 and name in "
                           "('autorotate','rating','tag','label','hasSettings','cropon');"));
        EXPECT_EQ(lumoratest::cli(catalog->file("settings"),
                                  QStringLiteral("select group_concat(name || '=' || value, ' ') from (select name, "
                                                 "value from SettingsValue where settingsID = 503 and layer = 0 order "
                                                 "by name);")),
                  "autorotate=1 cropon=1 exposure=3 label=3 rating=2");
        for (const QString &line : settingRows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('|'));
            ASSERT_EQ(fields.size(), 3) << line.toStdString();
            expected[fields[0].toULongLong() - 500 + 10][fields[1]] = fields[2].toInt();
        }
        const QString versionRows = lumoratest::cli(
            catalog->file("base"), QStringLiteral("select C.hid, V.name, M.dirty, M.masterVersionHID, M.reference "
                                                  "from Container C join Version V on C.childID = V.id join Master "
                                                  "M on V.masterID = M.id where C.type = 2;"));
        int seen = 0;
        for (const QString &line : versionRows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('|'));
            ASSERT_EQ(fields.size(), 5) << line.toStdString();
            const HID hid(catalog->index(), fields[0].toULongLong());
            ThumbItem *item = view.items.value(hid, nullptr);
            ASSERT_NE(item, nullptr) << line.toStdString();
            ++seen;
            EXPECT_EQ(item->filename(), fields[1]);
            EXPECT_EQ(item->metaDirty(), fields[2].toInt() != 0);
            const QMap<QString, int> values = expected.value(hid.id());
            EXPECT_EQ(item->rating(), values.value(QStringLiteral("rating"), fresh.rating())) << hid.id();
            EXPECT_EQ(item->label(), values.value(QStringLiteral("label"), fresh.label()));
            EXPECT_EQ(item->tag(), values.value(QStringLiteral("tag"), fresh.tag()));
            EXPECT_EQ(item->autorotate(), values.value(QStringLiteral("autorotate"), fresh.autorotate()));
            EXPECT_EQ(item->hasPencil(), values.value(QStringLiteral("hasSettings"), 0) != 0);
            EXPECT_EQ(item->hasCrop(), values.value(QStringLiteral("cropon"), 0) != 0);
            EXPECT_TRUE(item->hasSettings());
        }
        EXPECT_EQ(seen, rows.versions);
        // The version without layer-0 rows: its name and marks, none of the six values.
        ThumbItem *bare = view.items.value(catalog->hid(rows.versions - 1));
        EXPECT_EQ(bare->rating(), fresh.rating());
        EXPECT_EQ(bare->metaDirty(), (rows.versions - 1) % 3 == 1);
        EXPECT_FALSE(bare->hasCrop());
        EXPECT_FALSE(bare->filename().isEmpty());
    }
}

TEST_F(ThumbBulkAssetsTest, DataLoaderFailureCompletesAndTheNextRunRetries)
{
    const ViewCatalogRows rows{4, 0, 0};
    const TwoCatalogs catalogs(rows);
    ASSERT_TRUE(catalogs.ok());
    const ViewCatalog &first = catalogs.first;
    const ViewCatalog &second = catalogs.second;
    BulkViewDouble view;
    for (const ViewCatalog *catalog : {&first, &second}) {
        for (int i = 0; i < rows.versions; ++i) {
            view.add(catalog->hid(i));
            view.visible.insert(catalog->hid(i));
        }
    }
    DataStatementTrace trace;
    trace.failing.insert(second.index());
    AssetPtr<ThumbDataAsset> loader(new ThumbDataAsset(&view));
    runLoaderOnce(*loader.get());
    EXPECT_EQ(trace.take().size(), 8);
    for (int i = 0; i < rows.versions; ++i) {
        EXPECT_TRUE(view.items.value(first.hid(i))->hasSettings());
        EXPECT_FALSE(view.items.value(second.hid(i))->hasSettings());
    }
    trace.failing.clear();
    runLoaderOnce(*loader.get());
    const QList<QPair<DbIndex, QString>> retried = trace.take();
    ASSERT_EQ(retried.size(), 4);
    EXPECT_EQ(retried[0].first, second.index());
    for (int i = 0; i < rows.versions; ++i)
        EXPECT_TRUE(view.items.value(second.hid(i))->hasSettings());

    // An item that leaves the view is skipped; a detached loader completes without SQL.
    loader->detachView();
    {
        std::lock_guard<std::mutex> guard(view.lock());
        view.items.clear();
    }
    runLoaderOnce(*loader.get());
    EXPECT_TRUE(trace.take().isEmpty());
}

// The image loader's walk: which items a pass takes, in which order, for the free slots.
TEST(ThumbImageLoaderWalk, VisibleItemsFirstTheLastFoundFirstUpToTheFreeSlots)
{
    struct Case {
        const char *name;
        int items;
        QList<int> visible;
        int freeSlots;
        QList<int> order;
        bool visibleFound;
    };
    const Case cases[] = {
        {"three visible, ten hidden", 13, {3, 7, 9}, 4, {9, 7, 3, 0, 1, 2, 4, 5, 6, 8, 10, 11, 12}, true},
        {"five visible: the walk stops at the fourth", 10, {1, 2, 4, 6, 8}, 4, {6, 4, 2, 1, 0, 3, 5}, true},
        {"one slot: the first visible find ends it", 6, {2, 4}, 1, {2, 0, 1}, true},
        {"no free slot: the walk stops after the first item", 6, {2}, 0, {0}, false},
        {"nothing visible: the hidden ones in map order", 5, {}, 4, {0, 1, 2, 3, 4}, false},
    };
    for (const Case &c : cases) {
        BulkViewDouble view;
        for (int i = 0; i < c.items; ++i) {
            view.add(HID(1, quint64(100 + i)));
            if (c.visible.contains(i))
                view.visible.insert(HID(1, quint64(100 + i)));
        }
        bool visibleFound = !c.visibleFound;
        QList<int> order;
        {
            std::lock_guard<std::mutex> guard(view.lock());
            for (ThumbItem *item : ThumbThumbAsset::workList(view, c.freeSlots, visibleFound))
                order.append(int(item->hid().id()) - 100);
        }
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(visibleFound, c.visibleFound) << c.name;
    }
}

// --- The image loader, over versions of corpus camera JPEGs --------------------------------------

namespace {

// The loader held as the view holds it: registered with a requestor of the view's priorities, so
// that its own priority, on which the images' offset is reckoned, stays put.
struct HeldLoader {
    explicit HeldLoader(ThumbBulkView &view) : loader(new ThumbThumbAsset(&view))
    {
        requestor.setBasePriority(ThumbView::kBasePriority);
        requestor.addAsset(loader, ThumbView::kAssetOffset);
    }
    // The view goes right after: the loader may outlive it (its images hold it while they end), so
    // it lets the view go first, as the thumbnail view does when it goes.
    ~HeldLoader()
    {
        loader->detachView();
        requestor.removeAsset(loader);
    }
    AssetRequestor requestor;
    AssetPtr<ThumbThumbAsset> loader;
};

class ThumbImageLoaderTest : public thumbtest::ThumbTest
{
protected:
    // Items of versions of the corpus file (copied in as <stem><i>.<suffix>); the first `visible`
    // are on screen.
    void makeItems(BulkViewDouble &view, int count, int visible, const char *suffix, const char *stem = "v")
    {
        for (int i = 0; i < count; ++i) {
            const AssetPtr<VersionAsset> version =
                nikon(QStringLiteral("%1%2.%3").arg(QLatin1String(stem)).arg(i).arg(QLatin1String(suffix)));
            ASSERT_FALSE(version.isNull());
            ThumbItem *item = view.add(HID(db(), quint64(100 + i)));
            item->setVersion(version);
            if (i < visible)
                view.visible.insert(item->hid());
        }
    }

    // Runs the loader from a restart until every item's image was started and none is pending,
    // watching that no more than four are pending at a time, each at priority 120000 or more.
    void loadAll(BulkViewDouble &view, ThumbThumbAsset &loader)
    {
        loader.restart();
        const QDeadlineTimer deadline(60000);
        int mostPending = 0;
        bool allStarted = false;
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const QList<HID> pending = loader.pendingHids();
            mostPending = std::max(mostPending, int(pending.size()));
            for (const HID &hid : pending) {
                const AssetPtr<ThumbQImageAsset> image = view.items.value(hid)->pendingImage();
                if (image.isNull())
                    continue;
                // An image that completes lets go of the loader's link and leaves its pending list
                // in one step, which may fall between the list read above and the priority read
                // here: the priority counts only while the image is still listed after it.
                const int priority = image->priority();
                if (!image->valid() && loader.pendingHids().contains(hid)) {
                    EXPECT_GE(priority, ThumbThumbAsset::kImagePriority) << hid.id();
                }
            }
            // Read in this order: once every item is started no pass takes a slot again, and a
            // loader valid after that runs no pass that began before; so the slots read empty
            // after both stay empty. The list read at the top may be older than a pass that
            // started the last items and ended before valid() was read.
            allStarted = std::all_of(view.items.cbegin(), view.items.cend(), [](ThumbItem *item) { return item->hasThumb(); });
            if (allStarted && loader.valid() && loader.pendingHids().isEmpty())
                break;
        }
        EXPECT_TRUE(allStarted);
        EXPECT_TRUE(loader.pendingHids().isEmpty());
        EXPECT_LE(mostPending, ThumbThumbAsset::kSlots);
    }
};

} // namespace

// Items made without their versions (not in memory, and finding them reads the catalog) get them
// from the data loader: each version is made, its row read, on the loader's worker, and written
// into its item; a version that cannot be had leaves its item without.
TEST_F(ThumbImageLoaderTest, TheDataLoaderFindsTheVersionsItemsWereMadeWithout)
{
    BulkViewDouble view;
    QList<DbID> ids;
    for (int i = 0; i < 5; ++i) {
        const AssetPtr<ImageMasterAsset> master = loadedMaster(QStringLiteral("w%1.thjpg").arg(i), corpus("Nikon_D90_DSC_0011.JPG"));
        ASSERT_FALSE(master.isNull());
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        ids << master->createVersion(settings, DbID());
        ASSERT_TRUE(ids.last().isValid());
        ThumbItem *item = view.add(HID(db(), quint64(300 + i)));
        std::lock_guard<std::mutex> guard(view.lock());
        view.wantedVersions.insert(item->hid(), ids.last());
    }
    ThumbItem *unknown = view.add(HID(db(), 399));
    {
        std::lock_guard<std::mutex> guard(view.lock());
        view.wantedVersions.insert(unknown->hid(), DbID(db(), 987654));
    }
    const auto standard = CatalogObjectMakers::installed().version;
    std::mutex made;
    QList<QThread *> makers;
    CatalogObjectMakers::installed().version = [&](const BaseAssetPtr &master, const VersionTableItem &row) {
        {
            std::lock_guard<std::mutex> guard(made);
            makers << QThread::currentThread();
        }
        return standard(master, row);
    };
    AssetPtr<ThumbDataAsset> loader(new ThumbDataAsset(&view));
    runLoaderOnce(*loader.get());
    CatalogObjectMakers::installed().version = standard;
    for (int i = 0; i < 5; ++i) {
        const AssetPtr<VersionAsset> version = view.items.value(HID(db(), quint64(300 + i)))->version();
        ASSERT_FALSE(version.isNull()) << i;
        EXPECT_EQ(version->getID(), ids[i]);
    }
    EXPECT_TRUE(unknown->version().isNull());
    EXPECT_EQ(makers.size(), 5);
    EXPECT_FALSE(makers.contains(QCoreApplication::instance()->thread())) << "a version was made on the GUI thread";
}

TEST_F(ThumbImageLoaderTest, StartsVisibleImagesFirstAndFreesEverySlot)
{
    BulkViewDouble view;
    makeItems(view, 13, 3, "thjpg");
    HeldLoader held(view);
    AssetPtr<ThumbThumbAsset> &loader = held.loader;

    // The first pass starts the three visible items and the first hidden one in map order.
    loader->restart();
    ASSERT_TRUE(thumbviewtest::waitFor([&] {
        return std::count_if(view.items.cbegin(), view.items.cend(), [](ThumbItem *item) { return item->hasThumb(); }) >= 4;
    }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(view.items.value(HID(db(), quint64(100 + i)))->hasThumb()) << i;

    loadAll(view, *loader.get());
    // Nothing left to start: a run takes no slot.
    loader->restart();
    ASSERT_TRUE(thumbviewtest::waitFor([&] { return loader->valid(); }));
    EXPECT_TRUE(loader->pendingHids().isEmpty());
}

TEST_F(ThumbImageLoaderTest, AnImageWhoseReaderFailsStillFreesItsSlot)
{
    librarytest::CountingJpegReader::resetCounts(false, false);
    BulkViewDouble view;
    makeItems(view, 9, 5, "thjpg");
    HeldLoader held(view);
    AssetPtr<ThumbThumbAsset> &loader = held.loader;
    loadAll(view, *loader.get());
    EXPECT_GT(librarytest::CountingJpegReader::s_thumbAsks.load(), 0);
}

// An item goes while its image runs and an item of the same HID comes, as a switch of containers
// and back makes it: the first image still runs at the loader's priority and will report its
// end, so it keeps its slot beside the new item's. Before, the new entry replaced it: the slot
// count was one short, and the first image's later end restarted a loader whose slots had all
// read empty (the view stress test, which waits for that, then failed on a loaded machine).
TEST_F(ThumbImageLoaderTest, AnItemMadeAgainLeavesTheSlotOfItsFormerImageTaken)
{
    thumbitemtest::HeldJpegFactory heldFactory;
    struct LetGo {
        ~LetGo() { thumbitemtest::HeldJpegReader::letGo(); }
    } letGo;
    BulkViewDouble view;
    makeItems(view, 1, 1, "heldjpg", "again");
    const HID hid(db(), 100);
    thumbitemtest::HeldJpegReader::hold(1000);
    HeldLoader held(view);
    AssetPtr<ThumbThumbAsset> &loader = held.loader;
    loader->restart();
    ASSERT_TRUE(thumbviewtest::waitFor([&] { return loader->valid(); }));
    ASSERT_EQ(loader->pendingHids(), QList<HID>{hid});
    const AssetPtr<ThumbQImageAsset> first = view.items.value(hid)->pendingImage();
    ASSERT_FALSE(first.isNull());

    const AssetPtr<VersionAsset> version = view.items.value(hid)->version();
    {
        std::lock_guard<std::mutex> guard(view.lock());
        view.items.remove(hid);
    }
    view.owned.clear();
    view.add(hid)->setVersion(version);
    loader->restart();
    ASSERT_TRUE(thumbviewtest::waitFor([&] { return loader->valid(); }));
    EXPECT_EQ(loader->pendingHids(), (QList<HID>{hid, hid}));
    EXPECT_FALSE(first->valid());

    thumbitemtest::HeldJpegReader::letGo();
    EXPECT_TRUE(thumbviewtest::waitFor([&] { return first->valid() && loader->pendingHids().isEmpty() && loader->valid(); }));
    // No image is told to report here any more: nothing restarts the loader from now on.
    const int restarts = loader->restartCount();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(loader->restartCount(), restarts);
}

TEST_F(ThumbImageLoaderTest, ADetachedLoaderLetsLateImagesEndSafely)
{
    BulkViewDouble view;
    makeItems(view, 8, 8, "thjpg");
    HeldLoader held(view);
    AssetPtr<ThumbThumbAsset> &loader = held.loader;
    loader->restart();
    ASSERT_TRUE(thumbviewtest::waitFor([&] { return !loader->pendingHids().isEmpty() || loader->valid(); }));
    // The view goes; images still pending end later and restart a loader that reads nothing.
    loader->detachView();
    {
        std::lock_guard<std::mutex> guard(view.lock());
        view.items.clear();
    }
    EXPECT_TRUE(thumbviewtest::waitFor([&] { return loader->pendingHids().isEmpty() && loader->valid(); }, 60000));
}

// Images ready before the loader looks (an item told it would take the picture and let go) take
// no slot, and the pass goes on until the four slots are taken: past them when fewer items are
// on screen than there are slots, and with a second walk when the first stopped after four on
// screen, two of them ready. Before, that pass ended with two slots free and nothing to restart
// the loader, so the rest never started: under load a quick image (a reader without a thumbnail)
// was often ready by the time its pass looked.
TEST_F(ThumbImageLoaderTest, AnImageReadyAlreadyTakesNoSlotAndDoesNotEndThePass)
{
    thumbitemtest::HeldJpegFactory heldFactory;
    struct LetGo {
        ~LetGo() { thumbitemtest::HeldJpegReader::letGo(); }
    } letGo;
    struct Case {
        const char *stem;
        int visible;
    };
    // In both, items 100 and 102 are ready: the third and fourth unready items hold slots along
    // with the first two.
    const Case cases[] = {{"three", 3}, {"five", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stem);
        BulkViewDouble view;
        makeItems(view, 13, c.visible, "heldjpg", c.stem);
        struct Completions : AssetRequestor {
            void assetComplete(const BaseAssetPtr &, int) override { ++told; }
            int told = 0;
        } completions;
        // The completions reach requestors through the hub.
        AssetHub::instance();
        completions.setBasePriority(ThumbView::kBasePriority);
        QMap<HID, AssetPtr<ThumbQImageAsset>> ready;
        for (const quint64 id : {100, 102}) {
            ThumbItem *item = view.items.value(HID(db(), id));
            const AssetPtr<ThumbQImageAsset> image(new ThumbQImageAsset(item->version()));
            const int told = completions.told;
            completions.addAsset(image, 0);
            completions.startAsset(image);
            ASSERT_TRUE(thumbviewtest::waitFor([&] { return completions.told > told; })) << id;
            ASSERT_TRUE(image->valid());
            item->adoptImageRequest(image);
            completions.removeAsset(image);
            ready.insert(item->hid(), image);
        }
        // Every other image stays in its reader until let go, so the first pass is seen as it left.
        thumbitemtest::HeldJpegReader::hold(1000);
        HeldLoader held(view);
        AssetPtr<ThumbThumbAsset> &loader = held.loader;
        loader->restart();
        ASSERT_TRUE(thumbviewtest::waitFor([&] { return loader->valid(); }));

        const QList<HID> expected{HID(db(), 101), HID(db(), 103), HID(db(), 104), HID(db(), 105)};
        EXPECT_EQ(loader->pendingHids(), expected);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(view.items.value(HID(db(), quint64(100 + i)))->hasThumb(), i <= 5) << i;
        for (auto it = ready.cbegin(); it != ready.cend(); ++it) {
            EXPECT_EQ(view.items.value(it.key())->pendingImage(), it.value()) << it.key().id();
            // Nor does it keep the loader's priority.
            EXPECT_LT(it.value()->priority(), ThumbThumbAsset::kImagePriority) << it.key().id();
        }

        thumbitemtest::HeldJpegReader::letGo();
        loadAll(view, *loader.get());
        for (auto it = ready.cbegin(); it != ready.cend(); ++it)
            EXPECT_EQ(view.items.value(it.key())->pendingImage(), it.value()) << it.key().id();
    }
}
