#include "BatchQueue.h"

#include "MessageCapture.h"
#include "WorkieHub.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <atomic>

namespace {

// An output of a kind whose class lives elsewhere, recording its deletion.
class KindOutput : public OutputFormat
{
public:
    KindOutput(int type, QStringList *deleted = nullptr, QString label = QString())
        : m_type(type), m_deleted(deleted), m_label(std::move(label))
    {
    }
    ~KindOutput() override
    {
        if (m_deleted)
            *m_deleted << m_label;
    }
    int getType() const override { return m_type; }
    OutputFormat *clone() const override { return new KindOutput(m_type); }

private:
    int m_type;
    QStringList *m_deleted;
    QString m_label;
};

BatchItem *newItem(quint64 version)
{
    auto *item = new BatchItem;
    item->m_versionId = DbID(1, version);
    return item;
}

// Counts the states the queue published and the batch controller's wake-ups.
class QueueWatch : public WorkProgressView
{
public:
    explicit QueueWatch(const Workie &job) : m_id(job.id())
    {
        WorkieHub::setProgressView(this);
        WorkieHub::setQueueWake([this] { ++wakes; });
    }
    ~QueueWatch() override
    {
        WorkieHub::setProgressView(nullptr);
        WorkieHub::setQueueWake({});
    }
    void updateJob(const WorkStatus &status) override
    {
        if (status.id == m_id)
            ++statuses;
    }
    void removeJob(int) override {}
    int published()
    {
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        const int count = statuses;
        statuses = 0;
        return count;
    }

    int wakes = 0;

private:
    int m_id;
    int statuses = 0;
};

// A queue that stands for the preview-building queue: it queues without publishing.
class QuietQueue : public BatchQueue
{
public:
    QuietQueue() : BatchQueue(MString("previews")) { m_publishesQueueing = false; }
};

} // namespace

// A new queue: its name, six empty per-language names, no run, not paused; the job-name flag
// follows any output's, enabled or not; the defaults of the outputs.
TEST(BatchQueueTest, NewQueueAndOutputs)
{
    BatchQueue queue(MString("Export"));
    EXPECT_EQ(queue.name(), QStringLiteral("Export"));
    EXPECT_EQ(queue.firstName(), QString());
    EXPECT_TRUE(queue.isOnHeap());
    EXPECT_FALSE(queue.isPaused());
    EXPECT_TRUE(queue.isComplete());
    EXPECT_TRUE(queue.isIdle());
    EXPECT_TRUE(queue.isPausable() && queue.isCancelable());
    EXPECT_EQ(queue.currentJob(), QStringLiteral("%CURRENT_JOB%"));
    EXPECT_EQ(queue.currentItem(), QStringLiteral("%ACTIVE_ITEM%"));
    EXPECT_TRUE(queue.importJobUid().isNull());
    EXPECT_TRUE(queue.canDeleteIfTemporary());

    queue.initAskForJob();
    EXPECT_FALSE(queue.askForJob());
    auto *disabled = new FileOutputFormat;
    disabled->m_enabled = false;
    disabled->m_askForJob = true;
    queue.outputs() << new FileOutputFormat << disabled;
    queue.initAskForJob();
    EXPECT_TRUE(queue.askForJob());

    const OutputFormat bare;
    const FileOutputFormat file;
    EXPECT_EQ(bare.getType(), 0);
    EXPECT_EQ(file.getType(), 1);
    EXPECT_FALSE(bare.m_size.isValid());
    EXPECT_EQ(file.m_newScaleMode, 0);
    EXPECT_TRUE(file.m_outputProfileName.isEmpty() && file.m_outputProfilePath.isEmpty());
    EXPECT_EQ(file.m_quality, 85);
    EXPECT_EQ(file.m_outputSharpenAmt, 100);
    EXPECT_FLOAT_EQ(file.m_outputSharpRad, 0.8f);
    EXPECT_TRUE(file.m_embedProfile && file.m_embedExif && file.m_embedXMP && file.m_embedIPTC && file.m_embedCopyright);
}

// An output list deletes its outputs, the first one first.
TEST(BatchQueueTest, OutputListDeletesInOrder)
{
    QStringList deleted;
    {
        OutputList list;
        list << new KindOutput(1, &deleted, "a") << new KindOutput(3, &deleted, "b") << new KindOutput(5, &deleted, "c");
    }
    EXPECT_EQ(deleted, (QStringList{"a", "b", "c"}));
}

// Queued items get copies of the enabled file, gallery, copy and metadata outputs, none of the others; a
// rename template ending in a source-extension token names the written file's extension in the
// copy only.
TEST(BatchQueueTest, QueuedItemsCopyTheOutputs)
{
    const struct {
        const char *rename;
        const char *copied;
        const char *line;
    } cases[] = {
        {"[vname]_[oext]", "[vname]_[ext]", "magically hacked oext"},
        {"[vname][OEXT]", "[vname][ext]", "magically hacked oext"},
        {"x[>oext]", "x[>ext]", "magically hacked >oext"},
        {"x[<Oext]", "x[<ext]", "magically hacked <oext"},
        {"[oext]_[vname]", "[oext]_[vname]", nullptr},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.rename);
        BatchQueue queue(MString("q"));
        auto *file = new FileOutputFormat;
        file->m_rename = QString::fromLatin1(test.rename);
        file->m_quality = 60;
        auto *disabled = new FileOutputFormat;
        disabled->m_enabled = false;
        queue.outputs() << file << new KindOutput(0) << new KindOutput(3) << disabled << new KindOutput(4)
                        << new KindOutput(2);
        BatchItem *item = newItem(1);
        lumoratest::MessageCapture log;
        queue.queueItem(item);
        ASSERT_EQ(item->m_outputs.size(), 3);
        EXPECT_EQ(item->m_outputs[0]->getType(), 1);
        EXPECT_EQ(item->m_outputs[1]->getType(), 3);
        EXPECT_EQ(item->m_outputs[2]->getType(), 2);
        EXPECT_NE(item->m_outputs[0], file);
        EXPECT_EQ(item->m_outputs[0]->m_quality, 60);
        EXPECT_EQ(item->m_outputs[0]->m_rename.qstring(), QLatin1String(test.copied));
        EXPECT_EQ(file->m_rename.qstring(), QLatin1String(test.rename));
        EXPECT_EQ(log.hasLine(QString::fromLatin1(test.line ? test.line : "")), test.line != nullptr);
        EXPECT_FALSE(item->m_paused);
    }
}

// Runs, counts and pausing: a drained queue starts a new run; paused, nothing is runnable while
// the waiting items still count; items queued while paused are released with the queue.
TEST(BatchQueueTest, RunsCountsAndPausing)
{
    BatchQueue queue(MString("q"));
    QueueWatch watch(queue);
    for (quint64 i = 0; i < 12; ++i)
        queue.queueItem(newItem(i));
    for (quint64 i = 0; i < 12; ++i) {
        BatchItem *item = queue.getNextRunable();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_versionId, DbID(1, i));
        queue.makeActiveItem(item);
        queue.removeItem(item);
    }
    EXPECT_EQ(queue.completedCount(), 12);
    EXPECT_EQ(watch.wakes, 12);
    EXPECT_EQ(watch.published(), 24);

    BatchItem *active = newItem(20);
    queue.queueItem(active);
    EXPECT_EQ(queue.completedCount(), 0);
    queue.makeActiveItem(active);
    for (quint64 i = 0; i < 3; ++i)
        queue.queueItem(newItem(21 + i));
    EXPECT_EQ(queue.activeCount(), 1);
    EXPECT_EQ(queue.totalCount(), 3);
    BatchItem *done = newItem(30);
    queue.queueItem(done);
    queue.makeActiveItem(done);
    queue.removeItem(done);
    EXPECT_EQ(queue.completedCount(), 1);
    EXPECT_EQ(queue.totalJobs(), 1 + 3 + 1);
    EXPECT_EQ(queue.remaining(), 3);

    queue.setPaused(true);
    BatchItem *late = newItem(40);
    queue.queueItem(late);
    EXPECT_FALSE(late->m_paused);
    EXPECT_EQ(queue.runableCount(), 0);
    EXPECT_EQ(queue.remaining(), 0);
    EXPECT_EQ(queue.getNextRunable(), nullptr);
    EXPECT_EQ(queue.totalCount(), 4);
    EXPECT_EQ(queue.pausedCount(), 4);
    EXPECT_FALSE(queue.isIdle());
    queue.setPaused(false);
    EXPECT_EQ(queue.runableCount(), 4);
    EXPECT_EQ(queue.pausedCount(), 0);

    // An item the queue does not hold: nothing changes, the state is still published.
    watch.published();
    BatchItem stranger;
    queue.removeItem(&stranger);
    queue.makeActiveItem(&stranger);
    EXPECT_EQ(queue.totalCount(), 4);
    EXPECT_EQ(queue.activeCount(), 1);
    EXPECT_EQ(watch.published(), 1);
}

// Cancelling removes the waiting items uncounted, marks the active ones, which are not counted
// when they go, and leaves the queue cancelled and not paused; the next run starts afresh.
TEST(BatchQueueTest, Cancel)
{
    BatchQueue queue(MString("q"));
    BatchItem *first = newItem(1);
    BatchItem *second = newItem(2);
    queue.queueItem(first);
    queue.queueItem(second);
    queue.makeActiveItem(first);
    queue.makeActiveItem(second);
    for (quint64 i = 0; i < 3; ++i)
        queue.queueItem(newItem(10 + i));
    queue.setPaused(true);
    queue.cancel();
    EXPECT_EQ(queue.totalCount(), 0);
    EXPECT_EQ(queue.activeCount(), 2);
    EXPECT_TRUE(first->m_cancelled && second->m_cancelled);
    EXPECT_TRUE(queue.isCancelled());
    EXPECT_FALSE(queue.isPaused());
    queue.removeItem(first);
    queue.removeItem(second);
    EXPECT_EQ(queue.completedCount(), 0);
    EXPECT_TRUE(queue.isComplete());

    queue.queueItem(newItem(20));
    EXPECT_FALSE(queue.isCancelled());

    BatchQueue empty(MString("e"));
    empty.setPaused(true);
    empty.cancel();
    EXPECT_TRUE(empty.isCancelled());
    EXPECT_FALSE(empty.isPaused());
}

// The preview-building queue queues without publishing its state, but wakes the controller.
TEST(BatchQueueTest, QuietQueueing)
{
    QuietQueue queue;
    QueueWatch watch(queue);
    BatchItem *item = newItem(1);
    queue.queueItem(item);
    EXPECT_EQ(watch.wakes, 1);
    EXPECT_EQ(watch.published(), 0);
    queue.removeItem(item);
    EXPECT_EQ(watch.published(), 1);
}

// Items queued on this thread while a controller thread stages them and two batch threads remove
// them, as the program does: every item is counted once. An item that stays active until the end
// keeps the run from ending early.
TEST(BatchQueueTest, StagingAndRemovalOnOtherThreads)
{
    constexpr int kItems = 200;
    BatchQueue queue(MString("q"));
    BatchItem *keeper = newItem(1000);
    queue.queueItem(keeper);
    queue.makeActiveItem(keeper);
    std::mutex handedLock;
    std::condition_variable handedChanged;
    std::deque<BatchItem *> handed;
    bool staged = false;

    std::thread controller([&] {
        for (int count = 0; count < kItems;) {
            BatchItem *item = queue.getNextRunable();
            if (!item) {
                std::this_thread::yield();
                continue;
            }
            queue.makeActiveItem(item);
            ++count;
            std::lock_guard<std::mutex> lock(handedLock);
            handed.push_back(item);
            handedChanged.notify_one();
        }
        std::lock_guard<std::mutex> lock(handedLock);
        staged = true;
        handedChanged.notify_all();
    });
    const auto batch = [&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(handedLock);
            handedChanged.wait(lock, [&] { return !handed.empty() || staged; });
            if (handed.empty())
                return;
            BatchItem *item = handed.front();
            handed.pop_front();
            lock.unlock();
            queue.removeItem(item);
        }
    };
    std::thread first(batch);
    std::thread second(batch);
    for (int i = 0; i < kItems; ++i)
        queue.queueItem(newItem(quint64(i + 1)));
    controller.join();
    first.join();
    second.join();
    queue.removeItem(keeper);
    EXPECT_EQ(queue.completedCount(), kItems + 1);
    EXPECT_TRUE(queue.isComplete());
    QCoreApplication::sendPostedEvents(AssetHub::instance());
}

namespace {

// An output that counts the copies made of it and deleted, so that a test sees each item deleted
// once (an item deletes its copy with it).
class CountingOutput : public OutputFormat
{
public:
    CountingOutput(std::atomic<int> &made, std::atomic<int> &deleted) : m_made(made), m_deleted(deleted) {}
    CountingOutput(const CountingOutput &other) : OutputFormat(other), m_made(other.m_made), m_deleted(other.m_deleted)
    {
        ++m_made;
    }
    ~CountingOutput() override { ++m_deleted; }
    int getType() const override { return Exif; }
    OutputFormat *clone() const override { return new CountingOutput(*this); }

private:
    std::atomic<int> &m_made;
    std::atomic<int> &m_deleted;
};

} // namespace

// This thread queues, pauses, resumes and cancels while four workers stage and remove items, as
// the controller and the batch assets do: every item is deleted once, and the counts add up.
TEST(BatchQueueTest, PauseAndCancelWhileWorkersRun)
{
    constexpr int kItems = 400;
    std::atomic<int> made{0};
    std::atomic<int> deleted{0};
    std::atomic<int> removedActive{0};
    std::atomic<bool> stop{false};
    {
        BatchQueue queue(MString("q"));
        queue.outputs() << new CountingOutput(made, deleted);
        const auto worker = [&] {
            while (!stop.load()) {
                BatchItem *item = queue.getNextRunable();
                // Another worker or a cancel may have taken it meanwhile: only the one that
                // stages it removes it.
                if (!item || !queue.makeActiveItem(item)) {
                    std::this_thread::yield();
                    continue;
                }
                queue.removeItem(item);
                ++removedActive;
            }
        };
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i)
            workers.emplace_back(worker);
        for (int i = 0; i < kItems; ++i) {
            queue.queueItem(newItem(quint64(i + 1)));
            if (i % 20 == 10)
                queue.setPaused(true);
            if (i % 20 == 15)
                queue.setPaused(false);
            if (i % 100 == 99)
                queue.cancel();
        }
        queue.setPaused(false);
        while (!queue.isComplete())
            std::this_thread::yield();
        stop = true;
        for (std::thread &thread : workers)
            thread.join();
        EXPECT_EQ(made.load(), kItems);
        EXPECT_EQ(deleted.load(), kItems);
        EXPECT_LE(queue.completedCount(), removedActive.load());
        QCoreApplication::sendPostedEvents(AssetHub::instance());
    }
    EXPECT_EQ(deleted.load(), kItems + 1);
}

// Whether sending to the queue needs a job name: the destination, an output's sub-folder or
// rename template, or the folder template of a copy that imports moved and organised by template.
TEST(BatchQueueTest, NeedsJobName)
{
    const struct {
        const char *label;
        const char *dstDir;
        const char *subDir;
        const char *rename;
        int moveCopy;
        int organize;
        const char *folderTemplate;
        bool needs;
    } cases[] = {
        {"nothing", "/out", "", "[vname]", 1, 0, "", false},
        {"destination", "/out/[JobName]", "", "", 1, 0, "", true},
        {"sub-folder", "/out", "x[jobseq]", "", 1, 0, "", true},
        {"rename in capitals", "/out", "", "[vname]_[JOBSEQ]", 1, 0, "", true},
        {"copy organised by template", "/out", "", "", 3, 2, "[jobname]/[date]", true},
        {"copy organised flat", "/out", "", "", 3, 1, "[jobname]", false},
        {"copy not moved", "/out", "", "", 1, 2, "[jobname]", false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        BatchQueue queue(MString("q"));
        queue.setDstDir(MString(test.dstDir));
        auto *file = new FileOutputFormat;
        file->m_subDir = MString(test.subDir);
        file->m_rename = MString(test.rename);
        auto *copy = new CopyOutputFormat;
        copy->m_importAfterCopy = true;
        copy->m_importSettings.MoveCopy = test.moveCopy;
        copy->m_importSettings.Organize = test.organize;
        copy->m_importSettings.FolderTemplate = QString::fromLatin1(test.folderTemplate);
        queue.outputs() << file << copy;
        EXPECT_EQ(queue.needsJobName(), test.needs);
    }
}
