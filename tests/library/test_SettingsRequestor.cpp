#include "AssetTestSupport.h"
#include "MessageCapture.h"
#include "WriteBackDoubles.h"

#include "PreviewRequestor.h"
#include "SettingsRequestor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <thread>

using namespace librarytest;
using lumoratest::MessageCapture;

namespace {

// The process-wide requestor with a short debounce interval; every test leaves it with nothing
// waiting or writing.
class SettingsRequestorTest : public ::testing::Test
{
protected:
    static constexpr int kInterval = 40;

    void SetUp() override { requestor->setDebounceInterval(kInterval); }
    void TearDown() override { requestor->setDebounceInterval(SettingsRequestor::kDebounceMs); }

    AssetPtr<FakeVersion> newVersion(quint64 row, TMResource *writers)
    {
        AssetPtr<FakeVersion> version(new FakeVersion(&m_allocator, &m_allocator, writers));
        version->setID(DbID(71, row));
        return version;
    }
    bool waiting(const AssetPtr<FakeVersion> &version) { return requestor->isWaiting(version->id()); }
    bool writing(const AssetPtr<FakeVersion> &version) { return requestor->isWriting(version->id()); }
    // Waits for the debounce to start the version's writer, then runs the writers queued on the
    // test thread and delivers their completions until the version's writer is done.
    void writeOnce(const AssetPtr<FakeVersion> &version, TMResource *manual)
    {
        ASSERT_TRUE(runEventsUntil([&] { return writing(version); }));
        for (int round = 0; round < 10 && writing(version); ++round) {
            TMMangler::instance().processTasks(manual, 1000);
            drainEvents();
        }
        ASSERT_FALSE(writing(version));
    }

    HubAsMonitor m_hub;
    Allocator &m_allocator = assettest::lastingAllocator();
    SettingsRequestor *requestor = SettingsRequestor::instance();
};

} // namespace

// Changes of several versions in a burst start one writer per version, once no change has come for
// the debounce interval: a change half-way through the interval starts it again. The writers of
// one timeout get priorities 100 apart, in id order, below the requestor's base.
TEST_F(SettingsRequestorTest, BurstCostsOneWritePerVersionAfterTheLastChange)
{
    constexpr int kLong = 200;
    requestor->setDebounceInterval(kLong);
    TMResource *manual = assettest::manualResource();
    const AssetPtr<FakeVersion> a = newVersion(1, manual), b = newVersion(2, manual), c = newVersion(3, manual);
    requestor->addVersion(a);
    requestor->addVersion(b);
    QElapsedTimer sinceLast;
    QTimer::singleShot(kLong / 2, [&] {
        requestor->addVersion(a);
        requestor->addVersion(c);
        sinceLast.start();
    });
    ASSERT_TRUE(runEventsUntil([&] { return writing(a); }));
    ASSERT_TRUE(sinceLast.isValid()) << "the writers started before the last change";
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceLast.elapsed(), kLong * 9 / 10);
    for (const auto &version : {a, b, c}) {
        EXPECT_TRUE(writing(version));
        EXPECT_FALSE(waiting(version));
    }
    const int first = requestor->priority(a->settingsWriter().task());
    EXPECT_LE(first, SettingsRequestor::kBasePriority - 1);
    EXPECT_EQ(requestor->priority(b->settingsWriter().task()), first - 100);
    EXPECT_EQ(requestor->priority(c->settingsWriter().task()), first - 200);

    TMMangler::instance().processTasks(manual, 1000);
    drainEvents();
    EXPECT_TRUE(!writing(a) && !writing(b) && !writing(c));
    for (const auto &version : {a, b, c}) {
        EXPECT_EQ(version->settingsWriterDouble()->runs.load(), 1);
        EXPECT_TRUE(version->settingsWriterDouble()->valid());
    }
}

// A change while the version's writer runs queues nothing: the same writer runs once more when it
// ends.
TEST_F(SettingsRequestorTest, ChangeDuringTheWriteRunsTheSameWriterAgain)
{
    TMResource *manual = assettest::manualResource();
    const AssetPtr<FakeVersion> version = newVersion(10, manual);
    FakeSettingsWriter *writer = version->settingsWriterDouble();
    bool waitingDuringRun = true;
    writer->during = [&] {
        if (writer->runs.load() == 0) {
            requestor->addVersion(version);
            waitingDuringRun = waiting(version);
        }
    };
    requestor->addVersion(version);
    writeOnce(version, manual);
    EXPECT_FALSE(waitingDuringRun) << "no second write queued";
    EXPECT_EQ(writer->runs.load(), 2);
    EXPECT_TRUE(writer->valid());
    EXPECT_FALSE(waiting(version));
}

// A change on a thread other than the GUI thread restarts the timer there, through the hub.
TEST_F(SettingsRequestorTest, ChangeFromAnotherThreadIsWritten)
{
    TMResource *manual = assettest::manualResource();
    const AssetPtr<FakeVersion> version = newVersion(15, manual);
    std::thread([&] { requestor->addVersion(version); }).join();
    EXPECT_TRUE(waiting(version));
    writeOnce(version, manual);
    EXPECT_EQ(version->settingsWriterDouble()->runs.load(), 1);
}

// A failed write is logged and tried again after the debounce; after three failures in a row the
// version waits for its next change, still dirty and not handed on for its preview. The next
// change is written, and a good write of a dirty version queues its preview.
TEST_F(SettingsRequestorTest, FailingWriterIsRetriedThenWaitsForTheNextChange)
{
    TMResource *manual = assettest::manualResource();
    const AssetPtr<FakeVersion> version = newVersion(20, manual);
    version->setDirty(true);
    FakeSettingsWriter *writer = version->settingsWriterDouble();
    writer->failRuns({5, 5, 5});
    MessageCapture log;
    requestor->addVersion(version);
    for (int attempt = 1; attempt <= SettingsRequestor::kMostFailures; ++attempt) {
        SCOPED_TRACE(attempt);
        writeOnce(version, manual);
        EXPECT_EQ(writer->runs.load(), attempt);
        EXPECT_EQ(waiting(version), attempt < SettingsRequestor::kMostFailures);
    }
    EXPECT_FALSE(writing(version));
    EXPECT_EQ(log.lines().count(QStringLiteral("Error 5 writing settings.")), SettingsRequestor::kMostFailures);
    EXPECT_TRUE(version->getDirty());
    EXPECT_TRUE(PreviewRequestor::instance()->running().empty());

    requestor->addVersion(version);
    writeOnce(version, manual);
    EXPECT_EQ(writer->runs.load(), SettingsRequestor::kMostFailures + 1);
    EXPECT_TRUE(writer->valid());
    EXPECT_FALSE(waiting(version));
    const std::vector<DbID> previews = PreviewRequestor::instance()->running();
    EXPECT_NE(std::find(previews.begin(), previews.end(), version->id()), previews.end());
    // The preview write cleans the version and frees its slot.
    TMMangler::instance().processTasks(manual, 1000);
    drainEvents();
    EXPECT_TRUE(PreviewRequestor::instance()->running().empty());
    EXPECT_FALSE(version->getDirty());
}

// A change that comes during a run that then fails is not lost: the version is queued again and
// written.
TEST_F(SettingsRequestorTest, ChangeDuringAFailingWriteIsNotLost)
{
    TMResource *manual = assettest::manualResource();
    const AssetPtr<FakeVersion> version = newVersion(30, manual);
    FakeSettingsWriter *writer = version->settingsWriterDouble();
    writer->failRuns({9});
    writer->during = [&] {
        if (writer->runs.load() == 0)
            requestor->addVersion(version);
    };
    MessageCapture log;
    requestor->addVersion(version);
    writeOnce(version, manual);
    EXPECT_TRUE(log.contains(QStringLiteral("Error 9 writing settings.")));
    EXPECT_TRUE(waiting(version));
    writeOnce(version, manual);
    EXPECT_EQ(writer->runs.load(), 2);
    EXPECT_TRUE(writer->valid());
    EXPECT_FALSE(waiting(version));
}
