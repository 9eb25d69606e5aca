#pragma once

// Batch work without images: batch assets whose preparation and processing are doubles that
// finish, fail or wait on a hold the test releases, queues in a test user home, and a controller
// of the test's own that the queues wake.

#include "AssetHub.h"
#include "AssetTestSupport.h"
#include "BatchAsset.h"
#include "BatchControllerAsset.h"
#include "BatchItem.h"
#include "BatchQueue.h"
#include "CatalogHooks.h"
#include "MError.h"
#include "MemoryManager.h"
#include "PreviewManager.h"
#include "QueueHomeSupport.h"
#include "ResourceManager.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "WorkieHub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace batchtest {

// The scheduler's workers and the allocators, made once per test program.
inline void ensureWorkers(int threads = 0)
{
    MemoryManager::instance();
    if (!ResourceManager::cpu())
        lumoratest::keepForProcess(new ResourceManager(threads));
}

// Waits until the condition holds, up to a minute (a loaded machine, ThreadSanitizer); whether
// it did. The asset notices are delivered meanwhile, as the GUI thread's event loop does: a
// finished asset's notice holds it until then.
inline bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        if (condition())
            return true;
        if (timer.elapsed() > 60000)
            return false;
        QThread::usleep(200);
    }
}

// Drops the test's pointer once it is the last one (the scheduler and the notices let go of a
// finished asset a little after its run), so that the asset goes here, before what it uses.
template<typename T>
void releaseLast(AssetPtr<T> &asset)
{
    EXPECT_TRUE(waitUntil([&] { return asset->refs() == 1; }));
    asset.clear();
}

// A list a task waits on until the test lets it go, with an error code or 0. A task that asks
// after the release goes on at once.
class Hold
{
public:
    Hold() : m_owner(new assettest::TestAsset(Asset::s_allocator)) {}

    // Throws the wait on the hold while it is closed; the error it was released with otherwise.
    int passOrWait()
    {
        TMWaitList *list = m_owner->waitList();
        list->lock()->lock();
        if (!m_released) {
            m_waiters.fetch_add(1);
            throw TMReturnStatus(TmTask::Wait, list);
        }
        const int error = m_error;
        list->lock()->unlock();
        return error;
    }
    void release(int error = 0)
    {
        TMWaitList *list = m_owner->waitList();
        list->lock()->lock();
        m_released = true;
        m_error = error;
        list->setError(error);
        TMMangler::instance().wake(list);
    }
    int waiters() const { return m_waiters.load(); }

private:
    AssetPtr<assettest::TestAsset> m_owner;
    bool m_released = false; // under the owner's wait-list lock
    int m_error = 0;
    std::atomic<int> m_waiters{0};
};

// What the fake batch asset of an item does.
struct FakePlan {
    // Preparation waits on this first (the version's master, say), when set.
    std::shared_ptr<Hold> prepare;
    // Processing reports almost done before it waits on the output, when set.
    bool almostDone = false;
    // Processing waits on the output, when set; released with an error, the item fails.
    std::shared_ptr<Hold> output;
    // Staging waits on this before the preflight is answered (an image master not loaded yet).
    std::shared_ptr<Hold> staging;
    // The preflight the item shares with others, when set.
    BaseAssetPtr preflight;
    // Processing throws an MError of this kind, when not 0.
    int throws = 0;
};

// Plans by version id, and what happened to the items.
class FakeWork
{
public:
    void plan(quint64 version, FakePlan plan)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_plans[version] = std::move(plan);
    }
    FakePlan planOf(const BatchItem *item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_plans.count(item->m_versionId.id()) ? m_plans[item->m_versionId.id()] : FakePlan();
    }
    void processed(quint64 version)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_processed[version];
    }
    int processedCount(quint64 version)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_processed.count(version) ? m_processed[version] : 0;
    }
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};

private:
    std::mutex m_mutex;
    std::map<quint64, FakePlan> m_plans;
    std::map<quint64, int> m_processed;
};

class FakeBatch : public BatchAsset
{
public:
    FakeBatch(BatchItem *item, FakeWork &work) : BatchAsset(item, BaseAssetPtr()), m_work(work), m_plan(work.planOf(item))
    {
        ++m_work.made;
    }
    ~FakeBatch() override { ++m_work.destroyed; }

    BaseAssetPtr preflightAsset(TMWaitList *) override
    {
        if (m_plan.staging)
            m_plan.staging->passOrWait();
        return m_plan.preflight;
    }

protected:
    TMReturnStatus doInit() override
    {
        if (m_plan.prepare)
            m_plan.prepare->passOrWait();
        m_state.store(Processing);
        waitList()->lock()->lock();
        waitList()->setError(0);
        return TMReturnStatus(TmTask::Requeue, waitList());
    }
    TMReturnStatus doProcessing() override
    {
        if (m_plan.throws)
            throw MError(QStringLiteral("fake"), m_plan.throws, QStringLiteral(__FILE__), __LINE__);
        if (m_plan.almostDone && !m_reportAlmostDone.exchange(true))
            outputComplete();
        if (m_plan.output && m_plan.output->passOrWait() != 0)
            return completeWith(1);
        m_work.processed(m_item->m_versionId.id());
        return finishItem();
    }

private:
    FakeWork &m_work;
    FakePlan m_plan;
};

// The preview-building queue without its refill from the catalog's waiting rows.
class PreviewQueue : public PreviewManager
{
public:
    void removeItem(BatchItem *item) override { BatchQueue::removeItem(item); }
};

// A controller of the test's own, over fake batch assets, that the queues wake. Messages are
// recorded with their display.
class ControllerHarness
{
public:
    struct Message {
        QString text;
        double seconds = 0;
        bool errorDisplay = false;
    };

    explicit ControllerHarness(int flight) : controller((ensureWorkers(), new BatchControllerAsset(flight)))
    {
        controller->setBatchMaker([this](BatchItem *item) { return AssetPtr<BatchAsset>(new FakeBatch(item, work)); });
        BatchControllerAsset *raw = controller.get();
        WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
        CatalogHooks::setTransientMessage([this](const QString &text, double seconds, bool second) {
            std::lock_guard<std::mutex> lock(m_messageMutex);
            m_messages.push_back({text, seconds, second});
        });
    }
    ~ControllerHarness()
    {
        // A finished asset goes when the scheduler lets go of it, after its last run; its item
        // leaves a queue that must still be there.
        EXPECT_TRUE(waitUntil([this] { return work.destroyed.load() == work.made.load(); }));
        // The count goes up in the fake's own destructor; the batch asset's part of it (leaving its
        // queue, the allocator) still runs on the worker afterwards, and must end before the queues
        // and the test's globals go.
        EXPECT_TRUE(waitUntil([] { return TMMangler::instance().workersIdle(); }));
        // The preview queue goes only now: the last notice of a finished preview item may hold its
        // asset until the waits above deliver it, and the asset's end removes the item from it.
        if (m_previews) {
            globals->removeBatchQueue(m_previews.get());
            m_previews.reset();
        }
        WorkieHub::setQueueWake({});
        CatalogHooks::setTransientMessage({});
        // Queues are emptied by the home; the controller keeps nothing of them once drained.
    }

    BatchQueue *addQueue(const QString &name)
    {
        auto *queue = new BatchQueue(MString(name));
        globals->addBatchQueue(queue);
        return queue;
    }
    // The preview-building queue, registered; it lives as long as the harness, so that it outlasts
    // every batch asset of its items.
    PreviewQueue &previewQueue()
    {
        if (!m_previews) {
            m_previews = std::make_unique<PreviewQueue>();
            globals->addBatchQueue(m_previews.get());
        }
        return *m_previews;
    }
    static BatchItem *queueItem(BatchQueue *queue, quint64 version)
    {
        auto *item = new BatchItem;
        item->m_versionId = DbID(1, version);
        item->m_queue = queue;
        item->m_queueName = MString(queue->name());
        queue->queueItem(item);
        return item;
    }
    // The version ids of the staged assets, in order.
    QList<quint64> stagedVersions()
    {
        QList<quint64> versions;
        for (const AssetPtr<BatchAsset> &asset : controller->staged())
            versions << asset->item()->m_versionId.id();
        return versions;
    }
    // Whether the controller's loop has nothing more to do for now.
    bool idle() { return !controller->isActive(); }
    std::vector<Message> messages()
    {
        std::lock_guard<std::mutex> lock(m_messageMutex);
        return m_messages;
    }

    queuetest::QueueHome home;
    FakeWork work;
    AssetPtr<BatchControllerAsset> controller;

private:
    std::mutex m_messageMutex;
    std::vector<Message> m_messages;
    std::unique_ptr<PreviewQueue> m_previews;
};

} // namespace batchtest
