// What the batch controller costs per item: items whose batch assets do no work at all, staged,
// started, reported and retired by the controller, beside the same number of empty asset tasks
// run on the same workers. The difference is the controller's bookkeeping (staging, requests,
// priorities, retirement, the item leaving its queue).

#include "AssetHub.h"
#include "BatchAsset.h"
#include "BatchControllerAsset.h"
#include "BatchItem.h"
#include "BatchQueue.h"
#include "BenchCatalog.h"
#include "Globals.h"
#include "MemoryManager.h"
#include "ResourceManager.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "WorkieHub.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

constexpr int kItems = 256;

// A batch asset whose preparation and processing do nothing.
class EmptyBatch : public BatchAsset
{
public:
    using BatchAsset::BatchAsset;
    BaseAssetPtr preflightAsset(TMWaitList *) override { return BaseAssetPtr(); }

protected:
    TMReturnStatus doInit() override
    {
        m_state.store(Processing);
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Requeue, waitList());
    }
    TMReturnStatus doProcessing() override { return finishItem(); }
};

// An asset task that completes at once and counts itself done.
class EmptyAsset : public Asset
{
public:
    explicit EmptyAsset(std::atomic<int> &done) : Asset(BaseAssetPtr(), Asset::s_allocator), m_done(done) {}
    bool valid() override { return false; }
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    void dequeued() override
    {
        Asset::dequeued();
        m_done.fetch_add(1);
    }

private:
    std::atomic<int> &m_done;
};

void setUp()
{
    benchcatalog::ensureApplication();
    MemoryManager::instance();
    if (!ResourceManager::cpu())
        new ResourceManager();
    static QTemporaryDir home;
    if (!globals)
        globals = new Globals(std::make_unique<QSettings>(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
}

// Delivers the asset notices, as the GUI thread's event loop does, until the condition holds.
template<typename Condition>
void deliverUntil(Condition condition)
{
    while (!condition()) {
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        QThread::yieldCurrentThread();
    }
}

void BM_BatchControllerEmptyItems(benchmark::State &state)
{
    setUp();
    const AssetPtr<BatchControllerAsset> controller(new BatchControllerAsset(int(state.range(0))));
    controller->setBatchMaker(
        [](BatchItem *item) { return AssetPtr<BatchAsset>(new EmptyBatch(item, BaseAssetPtr())); });
    BatchControllerAsset *raw = controller.get();
    WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
    auto *queue = new BatchQueue(MString(QStringLiteral("Bench")));
    globals->addBatchQueue(queue);
    for (auto _ : state) {
        queue->setPaused(true);
        for (int i = 0; i < kItems; ++i) {
            auto *item = new BatchItem;
            item->m_versionId = DbID(1, quint64(i + 1));
            item->m_queue = queue;
            queue->queueItem(item);
        }
        queue->setPaused(false);
        controller->queueChanged();
        deliverUntil([&] { return queue->totalCount() + queue->activeCount() == 0 && !controller->isActive(); });
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    WorkieHub::setQueueWake({});
    globals->removeBatchQueue(queue);
    delete queue;
}
BENCHMARK(BM_BatchControllerEmptyItems)->Arg(1)->Arg(4)->ArgName("flight")->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EmptyAssetTasks(benchmark::State &state)
{
    setUp();
    std::atomic<int> done{0};
    for (auto _ : state) {
        done.store(0);
        std::vector<AssetPtr<EmptyAsset>> tasks;
        for (int i = 0; i < kItems; ++i) {
            tasks.emplace_back(new EmptyAsset(done));
            tasks.back()->waitRedispatch()->lock()->unlock();
        }
        deliverUntil([&] { return done.load() == kItems; });
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_EmptyAssetTasks)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
