#include "WorkieHub.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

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
