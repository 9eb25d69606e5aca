// The batch controller over fake batch work on the scheduler's workers: round robin over the
// queues, the staging and activation limits, priorities after each retirement, shared preflights,
// almost-done assets, a staging wait, untimed preview items and the completion message.

#include "BatchTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace batchtest;

TEST(BatchControllerAsset, CompletionMessage)
{
    struct Case {
        const char *name;
        unsigned int completed;
        int errors;
        qint64 elapsed;
        const char *expected;
    };
    const Case cases[] = {
        {"half a second", 1, 0, 500, "Batch Web complete: 1 items in 0.500 seconds.  0.5 seconds per image."},
        {"65 seconds", 2, 0, 65000, "Batch Web complete: 2 items in 1:05.000 seconds.  32.5 seconds per image."},
        {"over an hour", 3, 0, 3723004, "Batch Web complete: 3 items in 1:02:03.004 seconds.  1.24e+03 seconds per image."},
        {"exactly a minute", 4, 0, 60000, "Batch Web complete: 4 items in 1:00.000 seconds.  15 seconds per image."},
        {"over a day", 1, 0, 90061001, "Batch Web complete: 1 items in 25:01:01.001 seconds.  9.01e+04 seconds per image."},
        {"one error", 1, 1, 1234, "Batch Web complete: 1 items in 1.234 seconds.  1.23 seconds per image. (1 Error)"},
        {"two errors", 3, 2, 3000, "Batch Web complete: 3 items in 3.000 seconds.  1 seconds per image. (2 Errors)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BatchControllerAsset::completionMessage(QStringLiteral("Web"), c.completed, c.errors, c.elapsed),
                  QString::fromUtf8(c.expected));
    }
}

TEST(BatchControllerAsset, LimitsComeFromTheFlight)
{
    ensureWorkers();
    const AssetPtr<BatchControllerAsset> controller(new BatchControllerAsset(3));
    EXPECT_EQ(controller->activeLimit(), 3);
    EXPECT_EQ(controller->stagingLimit(), 5);
    EXPECT_EQ(controller->previewActiveLimit(), 12);
    EXPECT_EQ(controller->previewStagingLimit(), 14);
    EXPECT_FALSE(controller->valid());
}

// Preview items (all held on their outputs) fill their own limits, four times the flight's, and a
// file queue's items still stage and run beside them within the flight's.
TEST(BatchControllerAsset, PreviewItemsHaveLimitsOfTheirOwn)
{
    ControllerHarness harness(2);
    PreviewQueue &previews = harness.previewQueue();
    std::map<quint64, std::shared_ptr<Hold>> outputs;
    auto planHeld = [&](quint64 version) {
        outputs[version] = std::make_shared<Hold>();
        FakePlan plan;
        plan.output = outputs[version];
        harness.work.plan(version, plan);
    };
    previews.setPaused(true);
    for (quint64 version = 100; version < 120; ++version) {
        planHeld(version);
        auto *item = new BatchItem;
        item->m_versionId = DbID(1, version);
        item->m_queue = &previews;
        previews.BatchQueue::queueItem(item);
    }
    previews.setPaused(false);
    harness.controller->queueChanged();
    // 4 x 2 active and 4 x 2 + 2 staged.
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().untimed == 10; }));
    EXPECT_EQ(harness.controller->counts().active, 8);
    ASSERT_TRUE(waitUntil([&] {
        int waiting = 0;
        for (quint64 version = 100; version < 120; ++version)
            waiting += outputs[version]->waiters();
        return waiting == 8;
    }));

    BatchQueue *files = harness.addQueue(QStringLiteral("Files"));
    for (quint64 version : {1, 2, 3, 4, 5})
        planHeld(version);
    for (quint64 version : {1, 2, 3, 4, 5})
        ControllerHarness::queueItem(files, version);
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 14; }));
    EXPECT_EQ(harness.controller->counts().untimed, 10);
    EXPECT_EQ(harness.controller->counts().active, 10);
    EXPECT_TRUE(waitUntil([&] { return outputs[1]->waiters() == 1 && outputs[2]->waiters() == 1; }));
    EXPECT_EQ(outputs[3]->waiters(), 0);

    for (auto &[version, hold] : outputs)
        hold->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 0; }));
    for (quint64 version = 100; version < 120; ++version)
        EXPECT_EQ(harness.work.processedCount(version), 1) << version;
    for (quint64 version : {1, 2, 3, 4, 5})
        EXPECT_EQ(harness.work.processedCount(version), 1) << version;
}

// An empty wake-up runs once and shows nothing.
TEST(BatchControllerAsset, NothingToDoShowsNoMessage)
{
    ControllerHarness harness(1);
    harness.addQueue(QStringLiteral("Empty"));
    harness.controller->queueChanged();
    ASSERT_TRUE(waitUntil([&] { return harness.idle(); }));
    EXPECT_EQ(harness.controller->counts().staged, 0);
    EXPECT_TRUE(harness.messages().empty());
}

// Items wait on their outputs: three are active, five staged; the staged order alternates
// between the queues; priorities follow the staging positions and move up at each retirement.
TEST(BatchControllerAsset, StagesRoundRobinWithinTheLimits)
{
    ControllerHarness harness(3);
    std::map<quint64, std::shared_ptr<Hold>> outputs;
    for (quint64 version : {1, 2, 3, 4, 11, 12, 13, 14}) {
        outputs[version] = std::make_shared<Hold>();
        FakePlan plan;
        plan.output = outputs[version];
        plan.preflight = BaseAssetPtr(new assettest::TestAsset(Asset::s_allocator));
        harness.work.plan(version, plan);
    }
    BatchQueue *first = harness.addQueue(QStringLiteral("First"));
    BatchQueue *second = harness.addQueue(QStringLiteral("Second"));
    // Held while both fill, so the round robin sees both queues.
    first->setPaused(true);
    second->setPaused(true);
    for (quint64 version : {1, 2, 3, 4})
        ControllerHarness::queueItem(first, version);
    for (quint64 version : {11, 12, 13, 14})
        ControllerHarness::queueItem(second, version);
    first->setPaused(false);
    second->setPaused(false);
    harness.controller->queueChanged();

    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 5; }));
    EXPECT_EQ(harness.stagedVersions(), (QList<quint64>{1, 11, 2, 12, 3}));
    const BatchControllerAsset::Counts counts = harness.controller->counts();
    EXPECT_EQ(counts.active, 3);
    EXPECT_EQ(counts.preflights, 5);
    EXPECT_TRUE(waitUntil([&] {
        return outputs[1]->waiters() == 1 && outputs[11]->waiters() == 1 && outputs[2]->waiters() == 1;
    }));
    EXPECT_EQ(outputs[12]->waiters(), 0);

    const auto expectPriorities = [&] {
        const QList<AssetPtr<BatchAsset>> staged = harness.controller->staged();
        for (int i = 0; i < staged.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(harness.controller->TMRequestor::priority(staged[i].get()), 110000 - 300 * i);
        }
    };
    expectPriorities();

    outputs[1]->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.stagedVersions() == QList<quint64>{11, 2, 12, 3, 13}; }));
    expectPriorities();
    {
        // The preflight of the asset now at position i leads it by 10000.
        const QList<AssetPtr<BatchAsset>> staged = harness.controller->staged();
        for (int i = 0; i < staged.size(); ++i) {
            const BaseAssetPtr preflight = harness.work.planOf(staged[i]->item()).preflight;
            EXPECT_EQ(harness.controller->TMRequestor::priority(preflight.task()), 120000 - 300 * i) << i;
        }
    }

    for (auto &[version, hold] : outputs)
        hold->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 0; }));
    for (quint64 version : {1, 2, 3, 4, 11, 12, 13, 14})
        EXPECT_EQ(harness.work.processedCount(version), 1) << version;
    EXPECT_TRUE(waitUntil([&] { return harness.work.destroyed.load() == harness.work.made.load(); }));
    EXPECT_EQ(first->totalCount() + first->activeCount(), 0);
    EXPECT_EQ(second->totalCount() + second->activeCount(), 0);
    const std::vector<ControllerHarness::Message> messages = harness.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral(" complete: 8 items in "))) << messages[0].text.toStdString();
    EXPECT_FALSE(messages[0].errorDisplay);
    EXPECT_EQ(messages[0].seconds, 10);
}

// Three versions of one raw share their preflight: requested once, withdrawn with the last.
TEST(BatchControllerAsset, SharedPreflightIsWithdrawnWithItsLastUser)
{
    ControllerHarness harness(1);
    const BaseAssetPtr shared(new assettest::TestAsset(Asset::s_allocator));
    std::map<quint64, std::shared_ptr<Hold>> outputs;
    for (quint64 version : {1, 2, 3}) {
        outputs[version] = std::make_shared<Hold>();
        FakePlan plan;
        plan.output = outputs[version];
        plan.preflight = shared;
        harness.work.plan(version, plan);
    }
    BatchQueue *queue = harness.addQueue(QStringLiteral("Raw"));
    for (quint64 version : {1, 2, 3})
        ControllerHarness::queueItem(queue, version);
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 3; }));
    EXPECT_EQ(harness.controller->preflightUsers(shared), 3);
    EXPECT_TRUE(harness.controller->holds(shared.task()));
    // Requested at the priority of the first asset that needed it.
    EXPECT_EQ(harness.controller->TMRequestor::priority(shared.task()), 120000);

    for (quint64 version : {1, 2}) {
        outputs[version]->release();
        ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.work.processedCount(version) == 1
                                           && !harness.stagedVersions().contains(version); }));
        EXPECT_TRUE(harness.controller->holds(shared.task())) << version;
    }
    EXPECT_EQ(harness.controller->preflightUsers(shared), 1);
    outputs[3]->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 0; }));
    EXPECT_FALSE(harness.controller->holds(shared.task()));
    EXPECT_EQ(harness.controller->counts().preflights, 0);
}

// With one active place, an item that reports almost done lets the next one start while it is
// still finishing.
TEST(BatchControllerAsset, AlmostDoneFreesAnActivePlace)
{
    ControllerHarness harness(1);
    auto finishing = std::make_shared<Hold>();
    auto next = std::make_shared<Hold>();
    FakePlan first;
    first.almostDone = true;
    first.output = finishing;
    harness.work.plan(1, first);
    FakePlan second;
    second.output = next;
    harness.work.plan(2, second);
    BatchQueue *queue = harness.addQueue(QStringLiteral("Files"));
    ControllerHarness::queueItem(queue, 1);
    ControllerHarness::queueItem(queue, 2);

    // The first reports almost done before it waits on its output, so the second may be waiting
    // on its own before the first is: both are waited for. Neither output is let go yet, so the
    // second runs while the first is still finishing.
    ASSERT_TRUE(waitUntil([&] { return next->waiters() == 1 && finishing->waiters() == 1 && harness.idle(); }));
    BatchControllerAsset::Counts counts = harness.controller->counts();
    EXPECT_EQ(counts.staged, 2);
    EXPECT_EQ(counts.active, 1);
    EXPECT_EQ(counts.replaced, 1);
    finishing->release();
    next->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 0; }));
    EXPECT_EQ(harness.work.processedCount(1), 1);
    EXPECT_EQ(harness.work.processedCount(2), 1);
}

// A preflight that has to wait for its master ends the controller's run; nothing is staged, the
// item stays queued, and only the round robin has moved on: the other queue's item comes first.
TEST(BatchControllerAsset, StagingWaitMovesOnlyTheRoundRobin)
{
    ControllerHarness harness(2);
    auto master = std::make_shared<Hold>();
    FakePlan waiting;
    waiting.staging = master;
    harness.work.plan(1, waiting);
    BatchQueue *first = harness.addQueue(QStringLiteral("First"));
    BatchQueue *second = harness.addQueue(QStringLiteral("Second"));
    second->setPaused(true);
    ControllerHarness::queueItem(first, 1);
    ControllerHarness::queueItem(second, 11);
    ASSERT_TRUE(waitUntil([&] { return master->waiters() == 1; }));
    EXPECT_EQ(harness.controller->counts().staged, 0);
    EXPECT_EQ(first->runableCount(), 1);
    EXPECT_EQ(harness.work.destroyed.load(), 1);
    // A wake-up while the controller waits does not queue it a second time.
    second->setPaused(false);
    harness.controller->queueChanged();
    EXPECT_TRUE(harness.controller->isActive());

    master->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 0
                                       && harness.work.processedCount(1) == 1 && harness.work.processedCount(11) == 1; }));
    // The item leaves its queue when its asset goes, after its last run.
    EXPECT_TRUE(waitUntil([&] { return first->totalCount() + first->activeCount() == 0; }));
}

// Failures are counted into the message, which then goes to the error display.
TEST(BatchControllerAsset, ErrorsGoToTheErrorDisplay)
{
    ControllerHarness harness(1);
    for (quint64 version : {1, 2}) {
        auto output = std::make_shared<Hold>();
        output->release(7);
        FakePlan plan;
        plan.output = output;
        harness.work.plan(version, plan);
    }
    BatchQueue *queue = harness.addQueue(QStringLiteral("Bad"));
    queue->setPaused(true);
    ControllerHarness::queueItem(queue, 1);
    ControllerHarness::queueItem(queue, 2);
    ControllerHarness::queueItem(queue, 3);
    queue->setPaused(false);
    harness.controller->queueChanged();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && !harness.messages().empty(); }));
    const std::vector<ControllerHarness::Message> messages = harness.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Batch Bad complete: 3 items in ")));
    EXPECT_TRUE(messages[0].text.endsWith(QStringLiteral(" (2 Errors)"))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].errorDisplay);
}

// Items of the preview-building queue are neither timed nor counted: a batch staged while none
// is staged is timed, and ends with its message while preview items still run.
TEST(BatchControllerAsset, PreviewItemsAreUntimed)
{
    ControllerHarness harness(2);
    PreviewQueue &previews = harness.previewQueue();
    auto previewOutput = std::make_shared<Hold>();
    FakePlan previewPlan;
    previewPlan.output = previewOutput;
    harness.work.plan(100, previewPlan);
    auto *item = new BatchItem;
    item->m_versionId = DbID(1, 100);
    item->m_queue = &previews;
    previews.BatchQueue::queueItem(item);
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().untimed == 1; }));

    // Staged while the preview item is: this batch is not timed.
    BatchQueue *queue = harness.addQueue(QStringLiteral("Files"));
    ControllerHarness::queueItem(queue, 1);
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.work.processedCount(1) == 1
                                       && harness.controller->counts().staged == 1; }));
    EXPECT_TRUE(harness.messages().empty());

    previewOutput->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 0; }));
    EXPECT_TRUE(harness.messages().empty());

    // Now alone: timed, and its message comes although a new preview item is staged meanwhile.
    auto laterPreview = std::make_shared<Hold>();
    FakePlan laterPlan;
    laterPlan.output = laterPreview;
    harness.work.plan(101, laterPlan);
    auto output = std::make_shared<Hold>();
    FakePlan plan;
    plan.output = output;
    harness.work.plan(2, plan);
    ControllerHarness::queueItem(queue, 2);
    ASSERT_TRUE(waitUntil([&] { return output->waiters() == 1; }));
    auto *later = new BatchItem;
    later->m_versionId = DbID(1, 101);
    later->m_queue = &previews;
    previews.BatchQueue::queueItem(later);
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().untimed == 1; }));
    output->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && !harness.messages().empty(); }));
    EXPECT_TRUE(harness.messages()[0].text.startsWith(QStringLiteral("Batch Files complete: 1 items in ")));
    laterPreview->release();
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.controller->counts().staged == 0; }));
    EXPECT_EQ(harness.messages().size(), 1u);
}

// A job paused and resumed through the job registry wakes the controller, which then stages.
TEST(BatchControllerAsset, AResumedJobWakesTheController)
{
    ControllerHarness harness(1);
    BatchQueue *queue = harness.addQueue(QStringLiteral("Paused"));
    queue->setPaused(true);
    ControllerHarness::queueItem(queue, 1);
    ASSERT_TRUE(waitUntil([&] { return harness.idle(); }));
    EXPECT_EQ(harness.controller->counts().staged, 0);
    WorkieHub::pauseJob(queue->id(), false);
    ASSERT_TRUE(waitUntil([&] { return harness.idle() && harness.work.processedCount(1) == 1
                                       && harness.controller->counts().staged == 0; }));
}

} // namespace
