#pragma once

#include "TestSupport.h"
#include "AnonAllocator.h"
#include "Asset.h"
#include "AssetPtr.h"
#include "CachingAllocator.h"
#include "MemoryManager.h"
#include "TMMangler.h"
#include "TMResource.h"
#include "TMWaitList.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace assettest {

// A one-shot gate: threads wait until it is opened.
class Gate
{
public:
    // Notifies under the lock, so that a waiter that returns and destroys the gate cannot do
    // so while the opener still uses it.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool isOpen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Sets the memory size (and optionally the size preference) for one scope, so that allocators
// made inside it have known limits, and puts the environment and the factors back afterwards.
class ScopedMemory
{
public:
    explicit ScopedMemory(const char *megabytes, const char *preference = nullptr)
    {
        m_env.memory.set(megabytes);
        m_env.lmp.set(preference);
        MemoryManager::computeFactors();
    }
    ScopedMemory(const ScopedMemory &) = delete;
    ScopedMemory &operator=(const ScopedMemory &) = delete;

private:
    // Destroyed after the variables it holds are put back, so the factors follow them.
    struct Recompute {
        ~Recompute() { MemoryManager::computeFactors(); }
    } m_recompute;
    struct Env {
        lumoratest::ScopedEnv memory{"MEMORY"};
        lumoratest::ScopedEnv lmp{"LMPMEMORY"};
    } m_env;
};

// An allocator that only counts, and answers the deletion questions as told.
class ProbeAllocator : public Allocator
{
public:
    QString caption() override { return QStringLiteral("Probe"); }
    QString status() override { return QString(); }
    void sizeFactorChanged() override {}
    void registerAsset(Asset *) override { ++registered; }
    void unregisterAsset(Asset *) override { ++unregistered; }
    bool easyDelete() override
    {
        ++easyDeleteCalls;
        return easy.load();
    }
    bool preDelete(Asset *) override
    {
        ++preDeleteCalls;
        return agree.load();
    }
    void doDelete(Asset *asset) override
    {
        ++doDeleteCalls;
        if (onDoDelete)
            onDoDelete(asset);
        delete asset;
    }
    void touchAsset(Asset *asset) override
    {
        ++touches;
        if (onTouch)
            onTouch(asset);
    }
    void untouchAsset(Asset *) override {}
    void purgedChanged(Asset *, bool) override {}
    bool lightweightAssets() override { return false; }

    std::atomic<bool> easy{true};
    std::atomic<bool> agree{true};
    std::atomic<int> registered{0}, unregistered{0}, easyDeleteCalls{0}, preDeleteCalls{0}, doDeleteCalls{0},
        touches{0};
    std::function<void(Asset *)> onDoDelete;
    // Called on the touching thread; set before any asset of the allocator exists.
    std::function<void(Asset *)> onTouch;
};

// The plain allocator with its list steps reachable from tests.
class TestAnonAllocator : public AnonAllocator
{
public:
    TestAnonAllocator(unsigned int count, bool keepZeroRefs = false)
        : AnonAllocator(nullptr, count, false, QStringLiteral("TestAnon")), m_keep(keepZeroRefs)
    {
    }
    bool easyDelete() override { return !m_keep; }
    bool preDelete(Asset *) override { return !m_keep; }
    void doDelete(Asset *asset) override { delete asset; }

    // Queues the asset for purging as the list steps do.
    void queue(Asset *asset)
    {
        std::lock_guard<TMMutex> lock(m_lock);
        purgeAsset(asset);
    }
    // Whether anyone holds the list lock.
    bool listLockFree()
    {
        if (!m_lock.tryLock())
            return false;
        m_lock.unlock();
        return true;
    }

private:
    bool m_keep;
};

class TestCachingAllocator : public CachingAllocator
{
public:
    TestCachingAllocator(unsigned int purgeCount, unsigned int cacheCount, unsigned int cacheMinimum)
        : CachingAllocator(nullptr, purgeCount, cacheCount, cacheMinimum, false, QStringLiteral("TestCaching"))
    {
    }
    bool easyDelete() override
    {
        if (beforeDecision)
            beforeDecision();
        return CachingAllocator::easyDelete();
    }
    bool listLockFree()
    {
        if (!m_lock.tryLock())
            return false;
        m_lock.unlock();
        return true;
    }
    int purgeLimitValue() { return purgeLimit(); }

    // Called when a release asks whether an asset goes (under the process-wide decision lock).
    std::function<void()> beforeDecision;
};

// A computed asset for tests: its data is a flag, computed by run() (or by a body) and freed by
// purge(). It counts runs, purges and its own destruction.
class TestAsset : public Asset
{
public:
    using Body = std::function<TMReturnStatus(TestAsset &)>;

    explicit TestAsset(Allocator *allocator, const BaseAssetPtr &parent = BaseAssetPtr(), TMResource *resource = nullptr,
                       std::atomic<int> *destroyed = nullptr)
        : Asset(parent, allocator), m_resource(resource), m_destroyed(destroyed)
    {
    }
    ~TestAsset() override
    {
        if (m_destroyed)
            m_destroyed->fetch_add(1);
    }

    TMResource *resource() const override { return m_resource ? m_resource : Asset::resource(); }
    bool valid() override { return data.load(); }
    void purge() override
    {
        ++purges;
        data.store(false);
        if (onPurge)
            onPurge(*this);
    }
    TMReturnStatus run() override
    {
        ++runs;
        if (body)
            return body(*this);
        return finish(0);
    }
    // Completes the run on the asset's own list with the error; the data is there on success.
    TMReturnStatus finish(int error)
    {
        if (error == 0)
            data.store(true);
        waitList()->lock()->lock();
        waitList()->setError(error);
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    void effectiveZeroRefs() override
    {
        ++effectiveZeroCalls;
        if (onEffectiveZero)
            onEffectiveZero(*this);
    }
    void singleRefChild(Asset *child) override
    {
        ++singleRefChildCalls;
        if (onSingleRefChild)
            onSingleRefChild(*this, child);
    }

    std::atomic<bool> data{false};
    std::atomic<int> runs{0}, purges{0}, effectiveZeroCalls{0}, singleRefChildCalls{0};
    Body body;
    std::function<void(TestAsset &)> onPurge;
    std::function<void(TestAsset &)> onEffectiveZero;
    std::function<void(TestAsset &, Asset *)> onSingleRefChild;
    ChildAssetPtr<TestAsset> child{this};

private:
    TMResource *m_resource;
    std::atomic<int> *m_destroyed;
};

// Resources live as long as the process, as the application's do: a worker may still be
// leaving one after its last task reported.
inline TMResource *workerResource(int threadSlots, int blockedSlots)
{
    return new TMResource(threadSlots, blockedSlots, nullptr);
}

// A resource that no worker serves: its dispatcher does nothing, and the test thread runs the
// queued tasks with processTasks.
class IdleDispatcher : public TMResourceDispatcher
{
public:
    void aboutToDispatch(TMResource *) override {}
};

inline TMResource *manualResource()
{
    static IdleDispatcher *const s_dispatcher = new IdleDispatcher;
    return lumoratest::keepForProcess(new TMResource(1, 0, s_dispatcher));
}

// An allocator for assets that run on worker threads. The scheduler drops its reference on a
// worker just after the waiting test thread was woken, so the asset may go after the test is
// over; its allocator must outlive it, as the program's allocators do.
inline ProbeAllocator &lastingAllocator()
{
    return *lumoratest::keepForProcess(new ProbeAllocator);
}

// Holds a lock on a thread of its own from construction until release() (or destruction):
// take() makes the lock object, whose life is the hold.
class LockHeldElsewhere
{
public:
    template <typename TakeLock>
    explicit LockHeldElsewhere(TakeLock take) : m_thread([this, take] {
        const auto held = take();
        m_locked.open();
        m_release.wait();
    })
    {
        m_locked.wait();
    }
    ~LockHeldElsewhere() { release(); }
    LockHeldElsewhere(const LockHeldElsewhere &) = delete;
    LockHeldElsewhere &operator=(const LockHeldElsewhere &) = delete;

    void release()
    {
        m_release.open();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Gate m_locked;
    Gate m_release;
    std::thread m_thread;
};

// Waits for the asset on a thread of its own, as a worker's prerequisite would (the test's own
// thread may be the GUI thread, which waits otherwise); the error its run ended with.
inline int waitOnThread(const BaseAssetPtr &asset)
{
    int error = -1;
    std::thread waiter([&] {
        AutoUser user;
        error = asset->waitBlock(user);
    });
    waiter.join();
    return error;
}

// The assets of the list at the given indexes, in that order.
inline std::vector<Asset *> raw(const std::vector<AssetPtr<TestAsset>> &assets, std::initializer_list<int> order)
{
    std::vector<Asset *> list;
    for (int i : order)
        list.push_back(assets[i].asset());
    return list;
}

} // namespace assettest
