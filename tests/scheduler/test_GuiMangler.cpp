// GUI-thread time slices: the budget per period, the bonus slice and the wake-up events, with a
// clock of the test's; and GUI tasks under a real (offscreen) event loop.

#include "TMTestSupport.h"

#include "GuiMangler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

using namespace tmtest;

namespace {

constexpr int kDay = GuiMangler::kMillisecondsPerDay;

// A time of day that moves only when a task spends time.
struct FakeDay
{
    int now = 1000;
    GuiMangler::TimeOfDay clock()
    {
        return [this] { return now; };
    }
    void spend(int ms) { now = (now + ms) % kDay; }
};

// Tasks on the GUI resource that each spend the given time and note that they ran.
class SliceTasks
{
public:
    SliceTasks(GuiMangler &mangler, FakeDay &day, int count, int cost)
    {
        for (int i = 0; i < count; ++i) {
            m_tasks.push_back(std::make_unique<TestTask>(mangler.resource(), [this, &day, cost, i](TestTask &self) {
                day.spend(cost);
                ran.push_back(i);
                return self.complete();
            }));
        }
        for (auto &task : m_tasks)
            task->start();
    }

    std::vector<int> ran;

private:
    std::vector<std::unique_ptr<TestTask>> m_tasks;
};

} // namespace

TEST(GuiMangler, BudgetPerPeriodAndBonusSlices)
{
    FakeDay day;
    GuiMangler mangler(day.clock());
    EXPECT_EQ(mangler.resource()->maxConcurrent(), 1);
    EXPECT_EQ(mangler.resource()->freeBlockedSlots(), 0);
    SliceTasks tasks(mangler, day, 8, 30);

    // The first poll starts a period; the slice ends after the task during which 100 ms ran out.
    mangler.poll(false);
    EXPECT_EQ(mangler.nextReset(), 1200);
    EXPECT_EQ(tasks.ran.size(), 4u);
    EXPECT_EQ(mangler.usedInPeriod(), 120u);

    // The budget is spent: polls that are not about to block run nothing.
    const int wakeUps = mangler.wakeUpsPosted();
    mangler.poll(false);
    EXPECT_EQ(tasks.ran.size(), 4u);
    EXPECT_EQ(mangler.wakeUpsPosted(), wakeUps);

    // About to block: a bonus slice of 10 ms, and a wake-up event to come back for more.
    mangler.poll(true);
    EXPECT_EQ(tasks.ran.size(), 5u);
    EXPECT_EQ(mangler.usedInPeriod(), 120u);
    EXPECT_EQ(mangler.wakeUpsPosted(), wakeUps + 1);

    // A new period brings the full budget back.
    day.now = 1201;
    mangler.poll(false);
    EXPECT_EQ(tasks.ran.size(), 8u);
    EXPECT_EQ(mangler.nextReset(), 1401);
    EXPECT_EQ(mangler.usedInPeriod(), 90u);
}

// With the budget spent exactly, a loop about to sleep still gets its bonus slice: else it
// would run nothing and post nothing, and the tasks would wait for an unrelated event.
TEST(GuiMangler, BudgetSpentExactlyStillGetsABonusSlice)
{
    FakeDay day;
    GuiMangler mangler(day.clock());
    SliceTasks tasks(mangler, day, 4, 50);
    mangler.poll(false);
    EXPECT_EQ(mangler.usedInPeriod(), 100u);
    EXPECT_EQ(tasks.ran.size(), 2u);
    mangler.poll(false);
    EXPECT_EQ(tasks.ran.size(), 2u);

    const int wakeUps = mangler.wakeUpsPosted();
    mangler.poll(true);
    EXPECT_EQ(tasks.ran.size(), 3u);
    EXPECT_EQ(mangler.usedInPeriod(), 140u);
    EXPECT_EQ(mangler.wakeUpsPosted(), wakeUps + 1);
    mangler.poll(true);
    EXPECT_EQ(tasks.ran.size(), 4u);
    EXPECT_EQ(mangler.wakeUpsPosted(), wakeUps + 1); // nothing left to come back for
}

TEST(GuiMangler, EmptyPollSpendsNothingAndPostsNothing)
{
    FakeDay day;
    GuiMangler mangler(day.clock());
    mangler.poll(true);
    EXPECT_EQ(mangler.usedInPeriod(), 0u);
    EXPECT_EQ(mangler.wakeUpsPosted(), 0);
    EXPECT_EQ(mangler.nextReset(), 1200);
}

// Times are times of day: a period that would end after midnight ends at the next poll before
// midnight.
TEST(GuiMangler, PeriodEndingAfterMidnight)
{
    FakeDay day;
    day.now = kDay - 150;
    GuiMangler mangler(day.clock());
    SliceTasks tasks(mangler, day, 2, 110);
    mangler.poll(false);
    EXPECT_EQ(mangler.nextReset(), 50);
    EXPECT_EQ(tasks.ran.size(), 1u);
    EXPECT_EQ(day.now, kDay - 40);
    mangler.poll(false);
    EXPECT_EQ(tasks.ran.size(), 2u);
    // The slice that ran over midnight counts its true length.
    EXPECT_EQ(day.now, 70);
    EXPECT_EQ(mangler.usedInPeriod(), 110u);
}

// Under a real event loop: the slices run from aboutToBlock, and events posted meanwhile are
// handled between slices.
TEST(GuiMangler, EventLoopHandlesEventsBetweenSlices)
{
    FakeDay day;
    GuiMangler mangler(day.clock());
    QEventLoop loop;
    QStringList order;
    std::vector<std::unique_ptr<TestTask>> tasks;
    for (int i = 1; i <= 5; ++i) {
        tasks.push_back(std::make_unique<TestTask>(mangler.resource(), [&, i](TestTask &self) {
            day.spend(60);
            order << QString("t%1").arg(i);
            if (i == 1)
                QMetaObject::invokeMethod(&loop, [&order] { order << "event"; }, Qt::QueuedConnection);
            if (i == 5)
                loop.quit();
            return self.complete();
        }));
    }
    for (auto &task : tasks)
        task->start();
    bool timedOut = false;
    QTimer::singleShot(20000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(order, (QStringList{"t1", "t2", "event", "t3", "t4", "t5"}));
}

// A task queued on the GUI resource from a worker wakes the loop and runs on the GUI thread.
TEST(GuiMangler, TaskQueuedFromAWorkerRunsOnTheGuiThread)
{
    GuiMangler mangler;
    QEventLoop loop;
    QThread *ranOn = nullptr;
    TestTask guiTask(mangler.resource(), [&](TestTask &self) {
        ranOn = QThread::currentThread();
        loop.quit();
        return self.complete();
    });
    TestTask starter(workerResource(1, 0), [&](TestTask &self) {
        guiTask.start();
        return self.complete();
    });
    starter.start();
    bool timedOut = false;
    QTimer::singleShot(20000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    starter.waitDequeued();
    EXPECT_FALSE(guiTask.isActive());
}
