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
using assettest::Gate;
using lumoratest::MessageCapture;

namespace {

// Writers that run on worker threads, for runs that other threads act on while they last.
TMResource *settingsWorkers()
{
    static TMResource *const s_resource = assettest::workerResource(1, 2);
    return s_resource;
}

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
    // Waits for the debounce to start the version's writer, runs the writers queued on the test
    // thread and delivers their completions.
    void writeOnce(const AssetPtr<FakeVersion> &version, TMResource *manual)
    {
        ASSERT_TRUE(runEventsUntil([&] { return writing(version); }));
        TMMangler::instance().processTasks(manual, 1000);
        ASSERT_TRUE(runEventsUntil([&] { return !writing(version); }));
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
    ASSERT_TRUE(runEventsUntil([&] { return !writing(a) && !writing(b) && !writing(c); }));
    for (const auto &version : {a, b, c}) {
        EXPECT_EQ(version->settingsWriterDouble()->runs.load(), 1);
        EXPECT_TRUE(version->settingsWriterDouble()->valid());
    }
}

// A change while the version's writer runs queues nothing: the same writer runs once more when it
// ends.
TEST_F(SettingsRequestorTest, ChangeDuringTheWriteRunsTheSameWriterAgain)
{
    const AssetPtr<FakeVersion> version = newVersion(10, settingsWorkers());
    FakeSettingsWriter *writer = version->settingsWriterDouble();
    Gate started, release;
    writer->during = [&] {
        if (writer->runs.load() == 0) {
            started.open();
            release.wait();
        }
    };
    requestor->addVersion(version);
    ASSERT_TRUE(runEventsUntil([&] { return writing(version); }));
    started.wait();
    requestor->addVersion(version);
    EXPECT_FALSE(waiting(version)) << "no second write queued";
    EXPECT_TRUE(writer->doOver());
    release.open();
    ASSERT_TRUE(runEventsUntil([&] { return !writing(version); }));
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
    ASSERT_TRUE(runEventsUntil([] { return PreviewRequestor::instance()->running().empty(); }));
    EXPECT_FALSE(version->getDirty());
}

// A change that comes during a run that then fails is not lost: the version is queued again and
// written.
TEST_F(SettingsRequestorTest, ChangeDuringAFailingWriteIsNotLost)
{
    const AssetPtr<FakeVersion> version = newVersion(30, settingsWorkers());
    FakeSettingsWriter *writer = version->settingsWriterDouble();
    writer->failRuns({9});
    Gate started, release;
    writer->during = [&] {
        if (writer->runs.load() == 0) {
            started.open();
            release.wait();
        }
    };
    MessageCapture log;
    requestor->addVersion(version);
    ASSERT_TRUE(runEventsUntil([&] { return writing(version); }));
    started.wait();
    requestor->addVersion(version);
    release.open();
    ASSERT_TRUE(runEventsUntil([&] { return writer->runs.load() == 2 && !writing(version); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Error 9 writing settings.")));
    EXPECT_TRUE(writer->valid());
    EXPECT_FALSE(waiting(version));
}
