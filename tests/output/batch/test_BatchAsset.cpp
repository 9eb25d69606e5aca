// The batch asset's run over doubles of its preparation and processing (its endings, reports and
// the life of its item), and the rules of preparation as tables.

#include "BatchTestSupport.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace batchtest;

// The reports a batch asset sends, in order.
class ReportLog : public BatchReports
{
public:
    void assetAlmostDone(const AssetPtr<BatchAsset> &) override { add(QStringLiteral("almost done")); }
    void assetDone(const AssetPtr<BatchAsset> &) override { add(QStringLiteral("done")); }
    QStringList reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

private:
    void add(const QString &report)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports << report;
    }
    std::mutex m_mutex;
    QStringList m_reports;
};

// Runs the asset until its run completes; the error on its list.
int runToEnd(const AssetPtr<BatchAsset> &asset)
{
    asset->waitRedispatch()->lock()->unlock();
    EXPECT_TRUE(waitUntil([&] { return !asset->isActive(); }));
    return asset->waitList()->error();
}

TEST(BatchAsset, EndingsAndReports)
{
    ensureWorkers();
    struct Case {
        const char *name;
        bool almostDone;
        int outputError;
        int throws;
        int error;
        QStringList reports;
        bool processed;
        bool valid;
    };
    const Case cases[] = {
        {"success", true, 0, 0, 0, {QStringLiteral("almost done"), QStringLiteral("done")}, true, true},
        {"success without a written file", false, 0, 0, 0, {QStringLiteral("done")}, true, true},
        {"a failed output", false, 9, 0, 1, {QStringLiteral("done")}, false, false},
        {"an MError", false, 0, 1019, 1019, {QStringLiteral("done")}, false, false},
    };
    queuetest::QueueHome home;
    BatchQueue queue(MString(QStringLiteral("Files")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWork work;
        FakePlan plan;
        plan.almostDone = c.almostDone;
        plan.throws = c.throws;
        plan.output = std::make_shared<Hold>();
        plan.output->release(c.outputError);
        work.plan(1, plan);
        BatchItem *item = ControllerHarness::queueItem(&queue, 1);
        ReportLog log;
        AssetPtr<BatchAsset> asset(new FakeBatch(item, work));
        asset->setReports(&log);
        ASSERT_TRUE(queue.makeActiveItem(queue.getNextRunable()));
        EXPECT_EQ(runToEnd(asset), c.error);
        EXPECT_EQ(log.reports(), c.reports);
        EXPECT_EQ(work.processedCount(1), c.processed ? 1 : 0);
        EXPECT_EQ(asset->valid(), c.valid);
        if (c.valid) {
            // A finished asset run again completes at once and reports nothing more.
            EXPECT_EQ(runToEnd(asset), 0);
            EXPECT_EQ(log.reports(), c.reports);
            EXPECT_EQ(work.processedCount(1), 1);
        }
        asset.clear();
        // Once it ran, its going removes the item.
        EXPECT_TRUE(waitUntil([&] { return work.destroyed.load() == 1; }));
        EXPECT_EQ(queue.activeCount(), 0);
    }
}

// One queue in a test home, and the reports its items' assets send.
class BatchAssetTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureWorkers(); }

    // A batch asset, reporting to the log, of a new item of the version in the queue.
    AssetPtr<BatchAsset> assetOf(quint64 version, FakeWork *work = nullptr)
    {
        BatchItem *item = ControllerHarness::queueItem(&queue, version);
        AssetPtr<BatchAsset> asset(work ? new FakeBatch(item, *work) : new BatchAsset(item, BaseAssetPtr()));
        asset->setReports(&log);
        return asset;
    }
    // The asset ended with error 1, reported done once, and took its item along when it went.
    void expectFailedAndGone(AssetPtr<BatchAsset> &asset)
    {
        EXPECT_EQ(asset->waitList()->error(), 1);
        EXPECT_EQ(log.reports(), QStringList{QStringLiteral("done")});
        EXPECT_FALSE(asset->valid());
        releaseLast(asset);
        EXPECT_EQ(queue.activeCount() + queue.totalCount(), 0);
    }

    queuetest::QueueHome home;
    BatchQueue queue{MString(QStringLiteral("Files"))};
    ReportLog log;
};

// An output that was waited for and failed: the next run ends the item with 1, and processing
// does not go on to the later outputs.
TEST_F(BatchAssetTest, AFailedPrerequisiteEndsTheItem)
{
    FakeWork work;
    FakePlan plan;
    plan.output = std::make_shared<Hold>();
    work.plan(1, plan);
    AssetPtr<BatchAsset> asset = assetOf(1, &work);
    asset->waitRedispatch()->lock()->unlock();
    ASSERT_TRUE(waitUntil([&] { return plan.output->waiters() == 1; }));
    plan.output->release(5);
    ASSERT_TRUE(waitUntil([&] { return !asset->isActive(); }));
    EXPECT_EQ(work.processedCount(1), 0);
    expectFailedAndGone(asset);
}

// Without a version (none was found when it was staged) the item fails with a log line.
TEST_F(BatchAssetTest, NoVersionFailsWithItsLogLine)
{
    lumoratest::MessageCapture messages;
    AssetPtr<BatchAsset> asset = assetOf(1);
    runToEnd(asset);
    EXPECT_TRUE(messages.contains(QStringLiteral("BatchAsset::doInit() - No version set")));
    expectFailedAndGone(asset);
}

// An asset that never ran leaves its item queued: staging gave up on it.
TEST_F(BatchAssetTest, DestroyedBeforeItsFirstRunLeavesTheItem)
{
    FakeWork work;
    AssetPtr<BatchAsset> asset = assetOf(1, &work);
    BatchItem *item = asset->item();
    asset.clear();
    EXPECT_EQ(work.destroyed.load(), 1);
    EXPECT_EQ(queue.runableCount(), 1);
    EXPECT_EQ(queue.getNextRunable(), item);
}

TEST(BatchAsset, RenameTemplateCompletion)
{
    struct Case {
        int type;
        int fileFormat;
        const char *rename;
        const char *expected;
    };
    const int copy = OutputFormat::Copy, file = OutputFormat::File, gallery = OutputFormat::Gallery;
    const Case cases[] = {
        {file, OutputFormat::Jpeg, "", "[vname][ext]"},
        {file, OutputFormat::Jpeg, "[name]_web[oext]", "[name]_web[ext]"},
        {file, OutputFormat::Tiff16, "[name][>OEXT]", "[name][>ext]"},
        {file, OutputFormat::Jpeg, "[name][<oext]", "[name][<ext]"},
        {file, OutputFormat::Jpeg, "[name]", "[name][ext]"},
        {file, OutputFormat::Jpeg, "[name][EXT]", "[name][EXT]"},
        {gallery, OutputFormat::Jpeg, "[name][>ext]", "[name][>ext]"},
        {gallery, OutputFormat::Jpeg, "", "[vname][ext]"},
        {copy, OutputFormat::Jpeg, "", "[ofullname]"},
        {copy, OutputFormat::Jpeg, "[name][ext]", "[name][oext]"},
        {copy, OutputFormat::Jpeg, "[name][>Ext]", "[name][>oext]"},
        {copy, OutputFormat::Jpeg, "[name][<ext]", "[name][<oext]"},
        {copy, OutputFormat::Jpeg, "[>ofullname]", "[>ofullname]"},
        {copy, OutputFormat::Jpeg, "[name][oext]", "[name][oext]"},
        {copy, OutputFormat::Jpeg, "[jobname]_[4seq]", "[jobname]_[4seq][oext]"},
        // The preview output and exports keep their templates, empty ones too.
        {file, OutputFormat::Preview, "preview", "preview"},
        {file, OutputFormat::Preview, "", ""},
        {OutputFormat::Exif, OutputFormat::Jpeg, "[name]", "[name]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rename) + " of type " + std::to_string(c.type));
        EXPECT_EQ(BatchAsset::completedRenameTemplate(c.type, c.fileFormat, QString::fromLatin1(c.rename)),
                  QString::fromLatin1(c.expected));
    }
}

// The mip level rendered from: the master's size halved per level, an image of 4000 x 3000.
TEST(BatchAsset, MipChoice)
{
    const auto mipSize = [](int mip) { return QSize(4000 >> mip, 3000 >> mip); };
    struct Output {
        int type;
        int mipQuality;
    };
    struct Case {
        const char *name;
        std::vector<Output> outputs;
        int mip;
    };
    const int file = OutputFormat::File, copy = OutputFormat::Copy;
    const Case cases[] = {
        {"qualities 1 and 0", {{file, 1}, {file, 0}}, 0},
        {"both 1", {{file, 1}, {OutputFormat::Gallery, 1}}, 1},
        {"copies only", {{copy, 0}, {OutputFormat::Exif, 0}}, 4},
        {"none", {}, 4},
        {"a copy beside a quality 1 file", {{copy, 0}, {file, 1}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSize needed(0, 0);
        for (const Output &output : c.outputs)
            needed = BatchAsset::widerNeed(needed, BatchAsset::neededSize(output.type, output.mipQuality, mipSize));
        EXPECT_EQ(BatchAsset::chooseMip(needed, mipSize), c.mip);
    }
    // Of equal widths the first output's height is kept, and decides: mip 2 is 1000 x 750, too
    // low for 800 but high enough for 700.
    EXPECT_EQ(BatchAsset::widerNeed(QSize(1000, 800), QSize(1000, 700)), QSize(1000, 800));
    EXPECT_EQ(BatchAsset::widerNeed(QSize(1000, 700), QSize(1000, 800)), QSize(1000, 700));
    EXPECT_EQ(BatchAsset::widerNeed(QSize(1000, 700), QSize(1001, 10)), QSize(1001, 10));
    EXPECT_EQ(BatchAsset::chooseMip(QSize(1000, 800), mipSize), 1);
    EXPECT_EQ(BatchAsset::chooseMip(QSize(1000, 700), mipSize), 2);
}

} // namespace
