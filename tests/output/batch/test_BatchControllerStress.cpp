// The batch controller under load: many fake items over three queues on eight workers, with
// pauses, resumes, a cancel and wake-ups from the test (GUI) thread while the workers stage,
// run and retire. Every item is processed at most once and removed exactly once, nothing hangs,
// and the completion messages count what ran.

#include "BatchTestSupport.h"

#include "Watchdog.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace batchtest;

// A queue that counts how often each version's item left it.
class CountingQueue : public BatchQueue
{
public:
    explicit CountingQueue(const QString &name) : BatchQueue(MString(name)) {}
    void removeItem(BatchItem *item) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_removed[item->m_versionId.id()];
        }
        BatchQueue::removeItem(item);
    }
    int removed(quint64 version)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_removed.count(version) ? m_removed[version] : 0;
    }

private:
    std::mutex m_mutex;
    std::map<quint64, int> m_removed;
};

TEST(BatchControllerStress, ManyItemsWithPausesCancelsAndWakeUps)
{
    lumoratest::expectEnds(lumoratest::kHangSeconds * 3, [] {
        ensureWorkers(8);
        ControllerHarness harness(3);
        constexpr int kQueues = 3;
        constexpr int kPerQueue = 100;
        CountingQueue *queues[kQueues];
        for (int q = 0; q < kQueues; ++q) {
            queues[q] = new CountingQueue(QStringLiteral("Queue %1").arg(q));
            globals->addBatchQueue(queues[q]);
        }
        // Some items share a preflight, as versions of one raw do; some wait on an output that
        // this thread releases later.
        std::vector<std::shared_ptr<Hold>> outputs;
        std::vector<BaseAssetPtr> preflights;
        for (int i = 0; i < 10; ++i)
            preflights.emplace_back(new assettest::TestAsset(Asset::s_allocator));
        std::mt19937 random(105);
        for (int q = 0; q < kQueues; ++q) {
            for (int i = 0; i < kPerQueue; ++i) {
                const quint64 version = quint64(q * 1000 + i);
                FakePlan plan;
                if (i % 3 == 0)
                    plan.preflight = preflights[size_t(random() % preflights.size())];
                if (i % 7 == 0) {
                    plan.output = std::make_shared<Hold>();
                    outputs.push_back(plan.output);
                }
                plan.almostDone = i % 5 == 0;
                harness.work.plan(version, plan);
            }
        }

        int cancelled = -1;
        for (int i = 0; i < kPerQueue; ++i) {
            for (int q = 0; q < kQueues; ++q)
                ControllerHarness::queueItem(queues[q], quint64(q * 1000 + i));
            if (i % 10 == 3)
                WorkieHub::pauseJob(queues[i % kQueues]->id(), true);
            if (i % 10 == 7)
                WorkieHub::pauseJob(queues[(i - 4) % kQueues]->id(), false);
            if (i % 4 == 0)
                harness.controller->queueChanged();
            if (i == 60) {
                cancelled = 1;
                queues[cancelled]->doCancel();
            }
            if (i % 9 == 0 && !outputs.empty()) {
                outputs.back()->release();
                outputs.pop_back();
            }
            QCoreApplication::sendPostedEvents(AssetHub::instance());
        }
        for (int q = 0; q < kQueues; ++q)
            WorkieHub::pauseJob(queues[q]->id(), false);
        for (const std::shared_ptr<Hold> &output : outputs)
            output->release();

        ASSERT_TRUE(waitUntil([&] {
            for (CountingQueue *queue : queues) {
                if (queue->totalCount() + queue->activeCount() != 0)
                    return false;
            }
            return harness.idle() && harness.controller->counts().staged == 0
                   && harness.work.destroyed.load() == harness.work.made.load();
        }));
        int processed = 0;
        for (int q = 0; q < kQueues; ++q) {
            for (int i = 0; i < kPerQueue; ++i) {
                const quint64 version = quint64(q * 1000 + i);
                const int runs = harness.work.processedCount(version);
                processed += runs;
                EXPECT_EQ(queues[q]->removed(version), 1) << version;
                // Only the cancelled queue's waiting items leave without being processed.
                if (q == cancelled) {
                    EXPECT_LE(runs, 1) << version;
                } else {
                    EXPECT_EQ(runs, 1) << version;
                }
            }
        }
        int counted = 0;
        const QRegularExpression count(QStringLiteral(" complete: (\\d+) items in "));
        for (const ControllerHarness::Message &message : harness.messages()) {
            const QRegularExpressionMatch match = count.match(message.text);
            EXPECT_TRUE(match.hasMatch()) << message.text.toStdString();
            counted += match.captured(1).toInt();
            EXPECT_FALSE(message.errorDisplay);
        }
        EXPECT_EQ(counted, processed);
        EXPECT_FALSE(harness.messages().empty());
        EXPECT_EQ(harness.controller->counts().preflights, 0);
    });
}

} // namespace
