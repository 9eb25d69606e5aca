#include "WorkieHub.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A job whose state the test sets; it records the calls the hub makes.
class TestJob : public Workie
{
public:
    QString name() const override { return QStringLiteral("job %1").arg(id()); }
    QString description() const override { return QStringLiteral("tip"); }
    QString currentJob() const override { return QStringLiteral("folder"); }
    QString currentItem() const override { return QStringLiteral("IMG_1.CR2"); }
    int remaining() const override { return 3; }
    int completed() const override { return 2; }
    int totalJobs() const override { return 5; }
    bool isPaused() const override { return paused; }
    void setPaused(bool on) override
    {
        paused = on;
        calls << QStringLiteral("setPaused %1").arg(on);
    }
    bool isIdle() const override { return false; }
    bool isComplete() const override { return false; }
    bool isCancelled() const override { return cancelled; }

    bool paused = false;
    bool cancelled = false;
    QStringList calls;
};

// A job that may be paused and cancelled.
class CancelableJob : public TestJob
{
public:
    void cancel() override
    {
        cancelled = true;
        calls << QStringLiteral("cancel");
    }
    bool isPausable() const override { return true; }
    bool isCancelable() const override { return true; }
};

// The progress panel: what reached it, in order, once the hub's notices ran.
class RecordingView : public WorkProgressView
{
public:
    RecordingView() { WorkieHub::setProgressView(this); }
    ~RecordingView() override { WorkieHub::setProgressView(nullptr); }
    void updateJob(const WorkStatus &s) override
    {
        seen << QStringLiteral("status %1 %2|%3|%4|%5 %6/%7/%8 %9")
                    .arg(s.id)
                    .arg(s.name, s.description, s.currentJob, s.currentItem)
                    .arg(s.remaining)
                    .arg(s.completed)
                    .arg(s.totalJobs)
                    .arg(QStringLiteral("%1%2%3%4%5%6")
                             .arg(s.paused)
                             .arg(s.idle)
                             .arg(s.pausable)
                             .arg(s.cancelable)
                             .arg(s.complete)
                             .arg(s.cancelled));
    }
    void removeJob(int id) override { seen << QStringLiteral("removed %1").arg(id); }
    QStringList delivered()
    {
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        QStringList out = seen;
        seen.clear();
        return out;
    }

    QStringList seen;
};

} // namespace

// Ids start at 0 in a run, whatever the kind, and follow one another (in a fresh process).
TEST(WorkieHubTest, IdsStartAtZero)
{
    EXPECT_EXIT(
        {
            TestJob first;
            CancelableJob second;
            std::_Exit(first.id() == 0 && second.id() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A status published just before a job goes arrives first, then exactly one removal. The
// defaults show no pause or cancel button.
TEST(WorkieHubTest, StatusThenOneRemoval)
{
    RecordingView view;
    int id = 0;
    {
        TestJob job;
        id = job.id();
        WorkieHub::jobChanged(&job);
    }
    EXPECT_EQ(view.delivered(), (QStringList{QStringLiteral("status %1 job %1|tip|folder|IMG_1.CR2 3/2/5 000000").arg(id),
                                             QStringLiteral("removed %1").arg(id)}));
    // Notices that run while there is no panel are dropped.
    WorkieHub::setProgressView(nullptr);
    {
        TestJob job;
        WorkieHub::jobChanged(&job);
    }
    QCoreApplication::sendPostedEvents(AssetHub::instance());
    WorkieHub::setProgressView(&view);
    EXPECT_TRUE(view.delivered().isEmpty());
}

// Pausing reaches a registered job and wakes the batch controller, found or not; cancelling a
// registered job cancels it and publishes its state, an unknown id does nothing.
TEST(WorkieHubTest, PauseAndCancel)
{
    RecordingView view;
    int wakes = 0;
    WorkieHub::setQueueWake([&wakes] { ++wakes; });
    CancelableJob job;
    TestJob plain;
    view.delivered();

    WorkieHub::pauseJob(job.id(), true);
    EXPECT_EQ(job.calls, QStringList{"setPaused 1"});
    EXPECT_EQ(wakes, 1);
    WorkieHub::pauseJob(-5, true);
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(view.delivered().isEmpty());

    WorkieHub::cancelJob(-5);
    EXPECT_TRUE(view.delivered().isEmpty());
    WorkieHub::cancelJob(job.id());
    EXPECT_EQ(job.calls, (QStringList{"setPaused 1", "cancel"}));
    EXPECT_EQ(view.delivered(),
              QStringList{QStringLiteral("status %1 job %1|tip|folder|IMG_1.CR2 3/2/5 101101").arg(job.id())});
    // The default cancel does nothing, but the state is still published.
    WorkieHub::cancelJob(plain.id());
    EXPECT_FALSE(plain.cancelled);
    EXPECT_EQ(view.delivered().size(), 1);
    WorkieHub::setQueueWake({});
}

// The registry's two rules stop the program with their texts: an id registered twice, and the
// removal of an id it does not hold.
TEST(WorkieHubDeathTest, BrokenRegistrationDies)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestJob job;
            WorkieHub::registerJob(&job);
        },
        "Workie job is already registered");
    EXPECT_DEATH(
        {
            TestJob job;
            WorkieHub::unregisterJob(&job);
            WorkieHub::unregisterJob(&job);
        },
        "Workie job is not registered");
}

// A job state that changes under its own lock while other threads publish it.
class LockedJob : public CancelableJob
{
public:
    int completed() const override { return done.load(std::memory_order_relaxed); }
    bool isPaused() const override { return pausedFlag.load(); }
    void setPaused(bool on) override { pausedFlag.store(on); }
    bool isCancelled() const override { return cancelledFlag.load(); }
    void cancel() override { cancelledFlag.store(true); }

    std::atomic<int> done{0};
    std::atomic<bool> pausedFlag{false};
    std::atomic<bool> cancelledFlag{false};
};

// Eight threads make jobs, publish them, pause and cancel them by id and end them, all at once;
// the panel then holds every status before its job's removal, and each job is removed exactly
// once. Each thread acts only on its own living jobs and on ids no job has: these jobs leave the
// registry in the base destructor, after their derived part is gone (test_WorkieTeardown.cpp has
// jobs that leave it first, paused and cancelled while they are destroyed).
TEST(WorkieHubTest, ThreadsMakePublishAndEndJobsTogether)
{
    RecordingView view;
    // What earlier tests left on the way.
    view.delivered();
    std::atomic<int> wakes{0};
    WorkieHub::setQueueWake([&wakes] { wakes.fetch_add(1); });
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int round = 0; round < kRounds; ++round) {
                auto job = std::make_unique<LockedJob>();
                job->done.store(round);
                WorkieHub::jobChanged(job.get());
                WorkieHub::pauseJob(job->id(), round % 2 == 0);
                WorkieHub::pauseJob(-1 - round, true);
                WorkieHub::cancelJob(-1 - round);
                if (round % 3 == 0)
                    WorkieHub::cancelJob(job->id());
                WorkieHub::jobChanged(job.get());
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    WorkieHub::setQueueWake({});
    EXPECT_EQ(wakes.load(), kThreads * kRounds * 2);

    QMap<int, int> statuses;
    QMap<int, int> removals;
    for (const QString &line : view.delivered()) {
        const int id = line.section(QLatin1Char(' '), 1, 1).toInt();
        if (line.startsWith(QStringLiteral("removed"))) {
            ++removals[id];
        } else {
            EXPECT_FALSE(removals.contains(id)) << "a status after the removal of job " << id;
            ++statuses[id];
        }
    }
    EXPECT_EQ(removals.size(), kThreads * kRounds);
    for (auto it = removals.cbegin(); it != removals.cend(); ++it) {
        EXPECT_EQ(it.value(), 1) << "job " << it.key();
        EXPECT_GE(statuses.value(it.key()), 2) << "job " << it.key();
    }
}
