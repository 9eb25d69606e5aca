// Jobs destroyed on one thread while others pause and cancel them by id, as a folder import ends
// on a worker while the progress panel acts on it: a job that leaves the hub first in its
// destructor is never reached while its own parts go. scripts/sanitize.sh tsan runs it too, and
// ThreadSanitizer sees a call into a job being destroyed as a race on the job's parts.

#include "WorkieHub.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Calls the hub made into a job whose destructor had begun.
std::atomic<int> s_reachedWhileGoing{0};

// A job whose state readers use its own members, as the real kinds do. Its destructor leaves the
// hub, then marks itself going and lingers before its members go, so that a call from the hub
// in that window would be seen.
class TeardownJob : public Workie
{
public:
    TeardownJob() : m_name(QStringLiteral("job %1").arg(id())), m_counts(8, 1) {}
    ~TeardownJob() override
    {
        unregister();
        m_going.store(true);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }

    QString name() const override { return reached(), m_name; }
    QString description() const override { return reached(), m_name; }
    QString currentJob() const override { return reached(), m_name; }
    QString currentItem() const override { return reached(), m_name; }
    int remaining() const override { return reached(), int(m_counts.size()) - m_counts.front(); }
    int completed() const override { return reached(), m_counts.front(); }
    int totalJobs() const override { return reached(), int(m_counts.size()); }
    bool isPaused() const override { return reached(), m_paused.load(); }
    void setPaused(bool paused) override
    {
        reached();
        m_paused.store(paused);
    }
    bool isIdle() const override { return reached(), false; }
    void cancel() override
    {
        reached();
        m_cancelled.store(true);
    }
    bool isPausable() const override { return reached(), true; }
    bool isCancelable() const override { return reached(), true; }
    bool isComplete() const override { return reached(), false; }
    bool isCancelled() const override { return reached(), m_cancelled.load(); }

private:
    void reached() const
    {
        if (m_going.load())
            s_reachedWhileGoing.fetch_add(1);
    }

    const QString m_name;
    const std::vector<int> m_counts;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_going{false};
};

// The progress panel: the removals and the statuses that came after their job's removal.
class CountingView : public WorkProgressView
{
public:
    CountingView() { WorkieHub::setProgressView(this); }
    ~CountingView() override { WorkieHub::setProgressView(nullptr); }
    void updateJob(const WorkStatus &status) override { statusesAfterRemoval += removed.contains(status.id); }
    void removeJob(int id) override { removed.insert(id); }

    QSet<int> removed;
    int statusesAfterRemoval = 0;
};

} // namespace

// Two threads make and destroy jobs one after another, publishing each job's id once it is made;
// two more pause, resume and cancel the published ids all the while. No call reaches a job that
// is being destroyed, every job is removed once, and no status of a job arrives after its removal.
TEST(WorkieTeardownTest, PausesAndCancelsNeverReachAJobBeingDestroyed)
{
    constexpr int kMakers = 2;
    constexpr int kJobsEach = 400;
    std::atomic<int> published[kMakers];
    for (std::atomic<int> &id : published)
        id.store(-1);
    std::atomic<int> makersDone{0};
    std::atomic<int> calls{0};
    s_reachedWhileGoing.store(0);
    CountingView view;
    // What earlier tests left on the way.
    QCoreApplication::sendPostedEvents(AssetHub::instance());
    view.removed.clear();

    std::vector<std::thread> threads;
    for (int m = 0; m < kMakers; ++m) {
        threads.emplace_back([&, m] {
            for (int i = 0; i < kJobsEach; ++i) {
                auto job = std::make_unique<TeardownJob>();
                published[m].store(job->id());
                std::this_thread::yield();
                job.reset();
            }
            makersDone.fetch_add(1);
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&, c] {
            bool pause = c == 0;
            while (makersDone.load() < kMakers) {
                for (const std::atomic<int> &id : published) {
                    const int target = id.load();
                    if (target < 0)
                        continue;
                    if (c == 0)
                        WorkieHub::pauseJob(target, pause = !pause);
                    else
                        WorkieHub::cancelJob(target);
                    calls.fetch_add(1);
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCoreApplication::sendPostedEvents(AssetHub::instance());

    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(s_reachedWhileGoing.load(), 0);
    EXPECT_EQ(view.removed.size(), kMakers * kJobsEach);
    EXPECT_EQ(view.statusesAfterRemoval, 0);
}
