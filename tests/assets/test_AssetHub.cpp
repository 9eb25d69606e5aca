#include "AssetTestSupport.h"
#include "ChildProcess.h"
#include "GuiPrompterScope.h"
#include "ModalAnswer.h"
#include "Screenshot.h"

#include "AssetHub.h"
#include "AssetRequestor.h"
#include "ContainerChildItem.h"
#include "MError.h"
#include "MessageCapture.h"
#include "ScriptedPrompter.h"
#include "SnooperHub.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using namespace assettest;

namespace {

TMResource *hubWorkers()
{
    static TMResource *const s_resource = workerResource(2, 4);
    return s_resource;
}

// Runs what was posted to the hub so far. Every notice of a test is posted before the test
// drains (a completion is posted before its waiters wake), so a few passes deliver them all.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The hub serves as the scheduler's monitor and the assets' notice sink during each test here,
// and not elsewhere, so other tests' assets post nothing.
class AssetHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub = AssetHub::instance();
        TMMangler::instance().setMonitor(hub);
        Asset::setNoticeSink(hub);
        drain();
    }
    void TearDown() override
    {
        drain();
        TMMangler::instance().setMonitor(nullptr);
        Asset::setNoticeSink(nullptr);
    }

    AssetHub *hub = nullptr;
};

// One log shared by the requestors of a test, in call order.
struct CallLog
{
    struct Entry
    {
        QString what;
        const AssetRequestor *requestor;
        const Asset *asset;
        int error;
        QThread *thread;
    };
    void add(const QString &what, const AssetRequestor *r, const Asset *a, int error = 0)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({what, r, a, error, QThread::currentThread()});
    }
    std::vector<const AssetRequestor *> callers(const QString &what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<const AssetRequestor *> out;
        for (const Entry &e : entries)
            if (e.what == what)
                out.push_back(e.requestor);
        return out;
    }
    std::mutex mutex;
    std::vector<Entry> entries;
};

class LoggingRequestor : public AssetRequestor
{
public:
    explicit LoggingRequestor(CallLog *log) : m_log(log) {}

    void assetComplete(const BaseAssetPtr &asset, int error) override
    {
        m_log->add(QStringLiteral("complete"), this, asset.asset(), error);
        if (onComplete)
            onComplete(asset);
    }
    void assetChanged(const BaseAssetPtr &asset) override
    {
        m_log->add(QStringLiteral("changed"), this, asset.asset());
        if (onChanged)
            onChanged(asset);
    }
    void containerChildrenAdded(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children) override
    {
        m_log->add(QStringLiteral("added"), this, container.asset());
        received = children;
    }
    void containerChildrenRemoved(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children) override
    {
        m_log->add(QStringLiteral("removed"), this, container.asset());
        received = children;
    }

    std::function<void(const BaseAssetPtr &)> onComplete;
    std::function<void(const BaseAssetPtr &)> onChanged;
    QList<ContainerChildItem> received;

private:
    CallLog *m_log;
};

std::vector<std::unique_ptr<LoggingRequestor>> makeRequestors(CallLog *log, int count)
{
    std::vector<std::unique_ptr<LoggingRequestor>> requestors;
    for (int i = 0; i < count; ++i)
        requestors.push_back(std::make_unique<LoggingRequestor>(log));
    return requestors;
}

// Stands in for a folder container. The hub only needs the answer of isContainerAsset() and
// carries the container as a pointer; the tests compare it by address and never reach through
// it to the container class.
class TestContainer : public TestAsset
{
public:
    using TestAsset::TestAsset;
    bool isContainerAsset() const override { return true; }
};

class RecordingSnooper : public ContainerSnooper
{
public:
    explicit RecordingSnooper(CallLog *log) : m_log(log) {}
    void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children) override
    {
        m_log->add(QStringLiteral("snooped added"), nullptr, container.asset());
        received = children;
        if (onSnoop)
            onSnoop(container);
    }
    void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children) override
    {
        m_log->add(QStringLiteral("snooped removed"), nullptr, container.asset());
        received = children;
        if (onSnoop)
            onSnoop(container);
    }
    QList<ContainerChildItem> received;
    std::function<void(const BaseAssetPtr &)> onSnoop;

private:
    CallLog *m_log;
    SnooperRegistration m_snooping{this};
};

ContainerChildItem child(quint64 row, const char *name)
{
    ContainerChildItem item;
    item.setID(DbID(1, row));
    item.setHid(HID(1, 100 + row));
    item.setType(2);
    item.setName(MString(name));
    item.setParentID(DbID(1, 7));
    return item;
}

// A notice of the test's own kind, as other subsystems define them.
class LogNotice : public AssetNotification
{
public:
    LogNotice(QStringList *log, QString text, BaseAssetPtr held = BaseAssetPtr(), bool fail = false)
        : m_log(log), m_text(std::move(text)), m_held(std::move(held)), m_fail(fail)
    {
    }
    void run() override
    {
        m_log->append(m_text + (QThread::currentThread() == qApp->thread() ? QString() : QStringLiteral(" off the GUI thread")));
        if (m_fail)
            THROW_MERROR(QStringLiteral("notice failed on purpose"), MError::eExternal);
    }

private:
    QStringList *m_log;
    QString m_text;
    BaseAssetPtr m_held;
    bool m_fail;
};

} // namespace

// --- completion and change notices --------------------------------------------------------------

TEST_F(AssetHubTest, CompletionReachesEveryRequestorOnTheGuiThreadInRegistrationOrder)
{
    ProbeAllocator &allocator = lastingAllocator();
    CallLog log;
    auto made = makeRequestors(&log, 3);
    // Registered in an order that is neither that of making nor, necessarily, of addresses.
    const std::vector<LoggingRequestor *> requestors{made[1].get(), made[2].get(), made[0].get()};
    for (const int error : {0, 7}) {
        SCOPED_TRACE(error);
        log.entries.clear();
        AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), hubWorkers()));
        asset->body = [error](TestAsset &self) { return self.finish(error); };
        for (LoggingRequestor *r : requestors)
            r->addAsset(asset, 0);
        AutoUser user;
        EXPECT_EQ(asset->waitBlock(user), error); // the notice was posted before the wait ended
        EXPECT_TRUE(log.entries.empty()) << "notices run only when the GUI thread gets to them";
        drain();
        ASSERT_EQ(log.entries.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(log.entries[i].what, QStringLiteral("complete"));
            EXPECT_EQ(log.entries[i].requestor, requestors[i]);
            EXPECT_EQ(log.entries[i].asset, asset.get());
            EXPECT_EQ(log.entries[i].error, error);
            EXPECT_EQ(log.entries[i].thread, qApp->thread());
        }
        for (LoggingRequestor *r : requestors)
            r->removeAsset(asset);
    }
}

TEST_F(AssetHubTest, CompletionWithoutRequestorsPostsNothing)
{
    ProbeAllocator allocator;
    TMResource *manual = manualResource();
    CallLog log;
    LoggingRequestor requestor(&log);
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), manual));

    // A posted notice holds a reference until it has run: the count shows whether one waits.
    asset->validate();
    TMMangler::instance().processTasks(manual, 1000);
    EXPECT_EQ(asset->refs(), 1) << "no requestors: no notice";

    asset->data = false;
    requestor.addAsset(asset, 0);
    requestor.startAsset(asset);
    TMMangler::instance().processTasks(manual, 1000);
    EXPECT_EQ(asset->refs(), 3) << "the pointer, the requestor and the waiting notice";
    drain();
    EXPECT_EQ(asset->refs(), 2);
    EXPECT_EQ(log.callers(QStringLiteral("complete")).size(), 1u);
    requestor.removeAsset(asset);
}

TEST_F(AssetHubTest, RequestorsChangedInsideACallbackAreHonoured)
{
    ProbeAllocator allocator;
    enum Action { RemoveSelf, RemoveLater, AddNew, DeleteLater, RegisterLaterAgain };
    for (const Action action : {RemoveSelf, RemoveLater, AddNew, DeleteLater, RegisterLaterAgain}) {
        SCOPED_TRACE(action);
        CallLog log;
        auto requestors = makeRequestors(&log, 3);
        AssetPtr<TestAsset> asset(new TestAsset(&allocator));
        for (auto &r : requestors)
            r->addAsset(asset, 0);
        LoggingRequestor added(&log);
        requestors[0]->onChanged = [&](const BaseAssetPtr &a) {
            switch (action) {
            case RemoveSelf:
                requestors[0]->removeAsset(a);
                break;
            case RemoveLater:
                requestors[2]->removeAsset(a);
                break;
            case AddNew:
                added.addAsset(a, 0);
                break;
            case DeleteLater:
                requestors[2].reset(); // its destructor withdraws it from the asset
                break;
            case RegisterLaterAgain: // a new registration, though of the same object
                requestors[2]->removeAsset(a);
                requestors[2]->addAsset(a, 0);
                break;
            }
        };
        asset->sendAssetChanged();
        drain();

        const auto called = log.callers(QStringLiteral("changed"));
        std::vector<const AssetRequestor *> expected{requestors[0].get(), requestors[1].get()};
        if (action == RemoveSelf || action == AddNew)
            expected.push_back(requestors[2].get());
        EXPECT_EQ(called, expected);
        if (action == RemoveSelf) {
            EXPECT_FALSE(asset->hasAssetRequestor(requestors[0].get()));
        }

        // The next notice reaches the requestor that was added.
        if (action == AddNew) {
            requestors[0]->onChanged = nullptr;
            asset->sendAssetChanged();
            drain();
            EXPECT_EQ(log.callers(QStringLiteral("changed")).size(), 7u);
            added.removeAsset(asset);
        }
        for (auto &r : requestors)
            if (r && asset->hasAssetRequestor(r.get()))
                r->removeAsset(asset);
        EXPECT_EQ(asset->refs(), 1);
    }
}

TEST_F(AssetHubTest, UndeliveredNoticeIsDeletedWithItsEvent)
{
    ProbeAllocator allocator;
    CallLog log;
    LoggingRequestor requestor(&log);
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    requestor.addAsset(asset, 0);
    EXPECT_EQ(asset->refs(), 2);
    asset->sendAssetChanged();
    EXPECT_EQ(asset->refs(), 3);
    QCoreApplication::removePostedEvents(hub, EnvelopeEvent::kType); // as when the application ends first
    EXPECT_EQ(asset->refs(), 2);
    drain();
    EXPECT_TRUE(log.entries.empty());
    requestor.removeAsset(asset);
}

namespace {

// A notice whose end sends another, as a batch asset's last reference does when its notice goes.
class SendingOnItsEnd : public AssetNotification
{
public:
    explicit SendingOnItsEnd(int more) : m_more(more) {}
    ~SendingOnItsEnd() override
    {
        if (m_more > 0)
            AssetHub::instance()->send(new SendingOnItsEnd(m_more - 1));
    }
    void run() override {}

private:
    int m_more;
};

} // namespace

// Leaves notices undelivered for the application object's end, which deletes them.
LUMORA_TEST_CHILD(noticesLeftAtTheEnd)
{
    Q_UNUSED(arguments);
    for (int i = 0; i < 3; ++i)
        AssetHub::instance()->send(new SendingOnItsEnd(2));
    return 0;
}

// Notices still queued when the program ends are deleted with the application object; one whose
// end sends another must not wait for the lock the deletion holds (the program then never ended
// after a signal while previews were being made).
TEST(AssetHubEnd, NoticesSentWhileTheApplicationGoesAreDropped)
{
    QProcess child;
    lumoratest::startChild(child, "noticesLeftAtTheEnd", {});
    const bool ended = child.waitForFinished(60000);
    if (!ended)
        child.kill();
    ASSERT_TRUE(ended) << "the application's end waited for ever";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST_F(AssetHubTest, NoticesRunOnTheGuiThreadInPostingOrder)
{
    ProbeAllocator allocator;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    QStringList log;
    lumoratest::MessageCapture capture;
    hub->send(new LogNotice(&log, QStringLiteral("1"), asset));
    std::thread worker([&] {
        hub->send(new LogNotice(&log, QStringLiteral("2"), asset, true)); // throws when it runs
        hub->send(new LogNotice(&log, QStringLiteral("3"), asset));
    });
    worker.join();
    hub->send(new LogNotice(&log, QStringLiteral("4")));
    EXPECT_EQ(asset->refs(), 4);
    drain();
    EXPECT_EQ(log, (QStringList{"1", "2", "3", "4"}));
    EXPECT_TRUE(capture.contains(QStringLiteral("notice failed on purpose")));
    EXPECT_EQ(asset->refs(), 1);
}

namespace {

// Counts the notice events the hub is given.
class EnvelopeCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == EnvelopeEvent::kType)
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace

// A thread's gathering keeps what it sends, nested gatherings included, until the outermost
// closes: then one event runs them on the GUI thread in the order sent, a failing one logged and
// the next still run, each holding its asset until the event goes. Another thread's notice sent
// meanwhile is not held back, and a gathering that kept nothing posts nothing.
TEST_F(AssetHubTest, NoticesGatheredOnAThreadGoAsOneEventInTheirOrder)
{
    ProbeAllocator allocator;
    AssetPtr<TestAsset> asset(new TestAsset(&allocator));
    QStringList log;
    lumoratest::MessageCapture capture;
    EnvelopeCounter counter;
    hub->installEventFilter(&counter);
    std::mutex lock;
    std::condition_variable changed;
    int step = 0;
    const auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> locked(lock);
        changed.wait(locked, [&] { return step >= wanted; });
    };
    const auto advance = [&] {
        {
            const std::lock_guard<std::mutex> locked(lock);
            ++step;
        }
        changed.notify_all();
    };
    std::thread worker([&] {
        { AssetHub::Gathering nothing; }
        {
            AssetHub::Gathering gathering;
            hub->send(new LogNotice(&log, QStringLiteral("a"), asset));
            hub->send(new LogNotice(&log, QStringLiteral("b"), asset, true)); // throws when it runs
            {
                AssetHub::Gathering inner;
                hub->send(new LogNotice(&log, QStringLiteral("c"), asset));
            }
            advance(); // step 1: the GUI thread drains while the gathering is open
            waitFor(2);
            hub->send(new LogNotice(&log, QStringLiteral("d")));
        }
        advance(); // step 3
    });
    waitFor(1);
    hub->send(new LogNotice(&log, QStringLiteral("other thread")));
    drain();
    EXPECT_EQ(log, QStringList{"other thread"});
    EXPECT_EQ(asset->refs(), 4);
    advance();
    waitFor(3);
    worker.join();
    drain();
    EXPECT_EQ(log, (QStringList{"other thread", "a", "b", "c", "d"}));
    EXPECT_TRUE(capture.contains(QStringLiteral("notice failed on purpose")));
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(asset->refs(), 1);
    hub->removeEventFilter(&counter);
}

// Work a requestor's completion posts for after the notice (a box) runs on the GUI thread once the
// notice has returned: outside it, with the asset's requestor lock free for another thread; a
// failure in it is logged, not thrown through the event loop.
TEST_F(AssetHubTest, WorkPostedFromANoticeRunsAfterItOutsideItsLocks)
{
    ProbeAllocator allocator;
    CallLog log;
    LoggingRequestor requestor(&log);
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), hubWorkers()));
    asset->body = [](TestAsset &self) { return self.finish(0); };
    QStringList order;
    bool insideNotice = true;
    bool lockTaken = false;
    lumoratest::MessageCapture capture;
    requestor.onComplete = [&](const BaseAssetPtr &completed) {
        order << QStringLiteral("notice");
        EXPECT_TRUE(AssetHub::deliveringNotice());
        AssetHub::afterNotice([&, completed] {
            order << QStringLiteral("box");
            insideNotice = AssetHub::deliveringNotice();
            std::thread other([&] {
                std::unique_lock<std::recursive_mutex> lock(*completed->requestorLock(), std::try_to_lock);
                lockTaken = lock.owns_lock();
            });
            other.join();
        });
        AssetHub::afterNotice([] { THROW_MERROR(QStringLiteral("work after a notice failed on purpose"), MError::eExternal); });
    };
    requestor.addAsset(asset, 0);
    AutoUser user;
    EXPECT_EQ(asset->waitBlock(user), 0);
    drain();
    EXPECT_EQ(order, (QStringList{"notice", "box"}));
    EXPECT_FALSE(insideNotice);
    EXPECT_TRUE(lockTaken);
    EXPECT_FALSE(AssetHub::deliveringNotice());
    EXPECT_TRUE(capture.contains(QStringLiteral("failed on purpose")));
    requestor.removeAsset(asset);
}

// --- children notices ---------------------------------------------------------------------------

TEST_F(AssetHubTest, ChildrenNoticesReachRequestorsThenTheSnoopers)
{
    ProbeAllocator allocator;
    AssetPtr<TestContainer> container(new TestContainer(&allocator));
    CallLog log;
    RecordingSnooper snooper(&log);
    LoggingRequestor requestor(&log);

    // Without requestors the snoopers still hear it.
    QList<ContainerChildItem> children{child(1, "one"), child(2, "two")};
    container->sendChildrenAdded(children);
    children[0].setName(MString("changed by the sender"));
    drain();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].what, QStringLiteral("snooped added"));
    EXPECT_EQ(log.entries[0].asset, container.get());
    ASSERT_EQ(snooper.received.size(), 2);
    EXPECT_EQ(snooper.received[0].name(), MString("one")) << "the notice keeps its own entries";
    EXPECT_EQ(snooper.received[1].hid(), HID(1, 102));

    // With a requestor: the requestor first, then the snooper, after the requestor lock is free.
    log.entries.clear();
    requestor.addAsset(container, 0);
    bool lockFreeForOthers = false;
    snooper.onSnoop = [&](const BaseAssetPtr &c) {
        std::thread other([&] {
            lockFreeForOthers = c->requestorLock()->try_lock();
            if (lockFreeForOthers)
                c->requestorLock()->unlock();
        });
        other.join();
    };
    container->sendChildrenRemoved({child(3, "three")});
    drain();
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].what, QStringLiteral("removed"));
    EXPECT_EQ(log.entries[0].asset, container.get());
    EXPECT_EQ(log.entries[1].what, QStringLiteral("snooped removed"));
    EXPECT_TRUE(lockFreeForOthers);
    ASSERT_EQ(requestor.received.size(), 1);
    EXPECT_EQ(requestor.received[0], child(3, "three"));
    requestor.removeAsset(container);

    // An asset that is no container sends no children notice.
    log.entries.clear();
    AssetPtr<TestAsset> plain(new TestAsset(&allocator));
    plain->sendChildrenAdded(children);
    EXPECT_EQ(plain->refs(), 1) << "nothing posted";
    drain();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(container->refs(), 1);
}

// --- fatal notices -------------------------------------------------------------------------------

TEST_F(AssetHubTest, TwoMemoryNoticesShowOneMessage)
{
    lumoratest::ScriptedPrompter prompter;
    std::vector<int> exits;
    AssetHub::Shutdown previous = AssetHub::setShutdown([&](int code) { exits.push_back(code); });
    lumoratest::MessageCapture capture;

    // The first from the scheduler: a run that ran out of memory.
    ProbeAllocator allocator;
    TMResource *manual = manualResource();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), manual));
    asset->body = [](TestAsset &) -> TMReturnStatus { throw std::bad_alloc(); };
    asset->validate();
    TMMangler::instance().processTasks(manual, 1000);
    EXPECT_EQ(asset->waitList()->error(), TMMangler::kHeapExhausted);
    NotifyHeapExhausted{};
    drain();

    EXPECT_EQ(prompter.criticals(),
              QStringList{"Out of memory: Lumora is unable to allocate additional memory, and will now close."});
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_TRUE(capture.hasLine(QStringLiteral("Lumora is unable to allocate additional memory, and will now close.")));
    AssetHub::setShutdown(previous);
}

// The disk error box runs from the event loop, never inside the notice: a box's loop delivers
// the notices queued behind it, and one that ran inside the notice ran them nested in it. A
// worker's report returns, so that it unwinds and lets go of what it holds; the box names what
// could not be written, and shows once however many report it.
TEST_F(AssetHubTest, DiskErrorIsToldOnceFromTheEventLoopAndEveryThreadGoesOn)
{
    // Notes, as the box shows, whether the notice sent after the reports has run.
    struct Prompter : lumoratest::ScriptedPrompter
    {
        void tellCritical(const QString &title, const QString &text) override
        {
            laterRanFirst = notices.contains(QStringLiteral("later"));
            ScriptedPrompter::tellCritical(title, text);
        }
        QStringList notices;
        bool laterRanFirst = false;
    } prompter;
    std::vector<int> exits;
    AssetHub::Shutdown previous = AssetHub::setShutdown([&](int code) { exits.push_back(code); });
    const QString heading = QStringLiteral("Disk error: Lumora encountered an error writing to the disk and will now close");
    EXPECT_FALSE(AssetHub::writesStopped());

    // Static: a worker that never returns outlives the test.
    static std::atomic<bool> s_returned{false};
    std::thread([] {
        AssetHub::diskError(QStringLiteral("Cannot write to /disk/catalog: database or disk is full"));
        s_returned = true;
    }).detach();
    QElapsedTimer clock;
    clock.start();
    while (!s_returned && clock.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(s_returned) << "the worker stayed in the report";
    EXPECT_TRUE(AssetHub::writesStopped());
    AssetHub::diskError(QStringLiteral("Cannot write to /other/rootdb: disk I/O error"));

    // A notice sent after the reports runs before the box: the box is not inside a notice.
    hub->send(new LogNotice(&prompter.notices, QStringLiteral("later")));
    drain();
    drain();
    ASSERT_EQ(prompter.criticals().size(), 1) << "once per process";
    EXPECT_TRUE(prompter.criticals().first().startsWith(heading));
    EXPECT_TRUE(prompter.criticals().first().contains(QStringLiteral("/disk/catalog: database or disk is full")))
            << "the first report names the place";
    EXPECT_FALSE(prompter.criticals().first().contains(QStringLiteral("/other/rootdb")));
    EXPECT_TRUE(prompter.laterRanFirst);
    EXPECT_EQ(exits, std::vector<int>{1});

    AssetHub::setShutdown(previous);
    EXPECT_FALSE(AssetHub::writesStopped()) << "armed again, as at a new start";
}

// The box as the user sees it: the sentence that the program closes, then what could not be
// written and what to do; its OK ends the program.
TEST_F(AssetHubTest, TheDiskErrorBoxNamesThePlaceAndWhatToDo)
{
    lumoratest::GuiPrompterScope gui;
    std::vector<int> exits;
    AssetHub::Shutdown previous = AssetHub::setShutdown([&](int code) { exits.push_back(code); });
    const QString place = QStringLiteral("Cannot write to /home/anna/Pictures/Lumora Pro Catalog 2026: database or disk is "
                                         "full (No space left on device)");
    QString title, text, shot;
    {
        lumoratest::ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            shot = lumoratest::saveScreenshot(box, QStringLiteral("AssetHub-DiskError"));
            box->button(QMessageBox::Ok)->click();
        });
        AssetHub::diskError(place);
        drain();
    }
    EXPECT_EQ(title, QStringLiteral("Disk error"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Lumora encountered an error writing to the disk and will now close"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(place)) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Free space on that disk"))) << qPrintable(text);
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(exits, std::vector<int>{1});
    AssetHub::setShutdown(previous);
}

// The box stands over the window the user works in. When that window went while the box was up
// (the progress of work that a failed write ended), the box went with it and the program closed
// about two seconds after the box came, before anybody could read it. The box now stays, over
// another window, until its OK; only then does the program end.
TEST_F(AssetHubTest, TheDiskErrorBoxStaysUntilItsOkWhenTheWindowUnderItGoes)
{
    for (const bool mainWindow : {false, true}) {
        SCOPED_TRACE(mainWindow ? "over the main window" : "without a main window");
        lumoratest::GuiPrompterScope gui;
        std::vector<int> exits;
        AssetHub::Shutdown previous = AssetHub::setShutdown([&](int code) { exits.push_back(code); });
        std::unique_ptr<QMainWindow> window;
        if (mainWindow) {
            window = std::make_unique<QMainWindow>();
            window->show();
        }
        auto *under = new QDialog(window.get());
        under->setWindowTitle(QStringLiteral("Work in progress"));
        under->setModal(true);
        under->show();
        QPointer<QDialog> guardUnder(under);

        // The box as it is found on the screen: a visible message box with the heading.
        const auto shownBox = []() -> QMessageBox * {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (box && box->isVisible() && box->text().startsWith(QStringLiteral("Lumora encountered an error")))
                    return box;
            }
            return nullptr;
        };
        enum class Stage { WaitingForBox, WindowGone, Answered };
        Stage stage = Stage::WaitingForBox;
        bool shownAfterWindowWent = false;
        int exitsWhileShown = -1;
        QElapsedTimer clock;
        clock.start();
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QMessageBox *box = shownBox();
            if (stage == Stage::WaitingForBox && box) {
                // The work's window ends while the box is up.
                delete guardUnder.data();
                stage = Stage::WindowGone;
                clock.restart();
            } else if (stage == Stage::WindowGone && clock.elapsed() > 500) {
                shownAfterWindowWent = box != nullptr;
                exitsWhileShown = int(exits.size());
                stage = Stage::Answered;
                if (box)
                    box->button(QMessageBox::Ok)->click();
            }
            if (clock.elapsed() > 30000 && box)
                box->button(QMessageBox::Ok)->click();
        });
        look.start();
        AssetHub::diskError(QStringLiteral("Cannot write to /disk/catalog: database or disk is full (No space left on device)"));
        QElapsedTimer overall;
        overall.start();
        while (exits.empty() && overall.elapsed() < 40000)
            drain();
        look.stop();
        delete guardUnder.data();

        EXPECT_TRUE(shownAfterWindowWent) << "the box went with the window under it";
        EXPECT_EQ(exitsWhileShown, 0) << "the program ended before the OK";
        EXPECT_EQ(exits, std::vector<int>{1});
        AssetHub::setShutdown(previous);
    }
}

// --- the GUI and background requestors ------------------------------------------------------------

TEST(GuiRequestor, ValidAssetReturnsAtOnceAndLeavesNoRegistration)
{
    ProbeAllocator allocator;
    TMResource *manual = manualResource();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), manual));
    asset->data = true;
    AutoUser user;
    MMutexLocker locker;
    EXPECT_EQ(GuiRequestor::block(asset, user, &locker), 0);
    EXPECT_EQ(manual->queuedCount(), 0);
    EXPECT_EQ(asset->runs, 0);
    EXPECT_FALSE(asset->hasRequestors());
    EXPECT_EQ(asset->requestorCount(), 0);
    EXPECT_TRUE(locker.isLocked());
    EXPECT_EQ(locker.mutex(), asset->assetMutex());
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(asset->refs(), 2) << "the pointer and the user";
    EXPECT_EQ(asset->uses(), 1);
}

// Threads outside the scheduler wait at the top priority, which the asset carries while it runs,
// and several of them (the GUI thread among them) may wait for one asset at once.
TEST(GuiRequestor, WaitsRaiseTheAssetAndMayOverlap)
{
    ProbeAllocator &allocator = lastingAllocator();
    AssetPtr<TestAsset> asset(new TestAsset(&allocator, BaseAssetPtr(), hubWorkers()));
    Gate proceed;
    std::atomic<int> priorityWhileRunning{0};
    asset->body = [&](TestAsset &self) {
        proceed.wait();
        priorityWhileRunning = self.priority();
        return self.finish(0);
    };

    std::atomic<int> errors{0};
    auto wait = [&] {
        AutoUser user;
        errors += asset->waitBlock(user) == 0 ? 0 : 1;
    };
    std::thread first(wait), second(wait);
    while (asset->requestorCount() < 2)
        std::this_thread::yield();
    size_t assetRequestorsWhileWaiting = 0;
    std::thread opener([&] {
        while (asset->requestorCount() < 3)
            std::this_thread::yield();
        assetRequestorsWhileWaiting = asset->requestors().size();
        proceed.open();
    });
    wait(); // the GUI thread
    first.join();
    second.join();
    opener.join();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(asset->runs, 1);
    EXPECT_GE(priorityWhileRunning, GuiRequestor::kBasePriority);
    EXPECT_EQ(assetRequestorsWhileWaiting, 1u) << "only the GUI thread's wait registers as an asset requestor";
    EXPECT_EQ(asset->requestorCount(), 0);
    EXPECT_FALSE(asset->hasRequestors());
}

TEST(GuiRequestor, SingletonsAndTheGuiThread)
{
    EXPECT_TRUE(GuiRequestor::isGuiThread());
    bool onWorker = true;
    std::thread other([&] { onWorker = GuiRequestor::isGuiThread(); });
    other.join();
    EXPECT_FALSE(onWorker);
    EXPECT_EQ(GuiRequestor::instance(), GuiRequestor::instance());
    EXPECT_EQ(BackgroundRequestor::instance()->basePriority(), 140000);
    EXPECT_EQ(BackgroundRequestor::instance(), BackgroundRequestor::instance());
}
