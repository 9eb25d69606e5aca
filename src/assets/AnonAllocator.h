#pragma once

#include "Allocator.h"
#include "TMMutex.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

// The plain least-recently-used allocator, on which every other allocator kind is built.
//
// Every asset of the allocator is linked into one list, most recently used first. The first
// purge-limit assets from the head keep their data; every asset behind them lies in the purge
// zone and loses its data as soon as nobody uses it. The purge cursor marks the first asset of
// the zone. Using an asset moves it to the head; the asset pushed over the boundary is queued,
// and the queue is worked off by the thread that made the change once it has let go of the list
// lock, so that purge() and removeReference() (which may delete an asset, whose destructor
// takes the list lock again) never run under it. The allocator owns none of its assets: with
// easyDelete() true an asset is deleted as soon as its last counted reference goes.
//
// Every list step requires m_lock held by the caller.
class AnonAllocator : public QObject, public Allocator
{
    Q_OBJECT

public:
    // The limit is count × the memory manager's size factor, at least 1 and at most
    // 2147483647. A non-null slot receives the allocator's interface.
    AnonAllocator(Allocator **slot, unsigned int count, bool lightweight, QString name);
    ~AnonAllocator() override;

    QString caption() override;
    QString status() override;
    void sizeFactorChanged() override;
    void registerAsset(Asset *asset) override;
    void unregisterAsset(Asset *asset) override;
    bool easyDelete() override;
    bool preDelete(Asset *asset) override;
    void doDelete(Asset *asset) override;
    void touchAsset(Asset *asset) override;
    void untouchAsset(Asset *asset) override;
    void purgedChanged(Asset *asset, bool purged) override;
    bool lightweightAssets() override;

    // The limit computed from a count and a factor.
    static int scaledCount(unsigned int count, double factor);

    // --- inspection, for diagnostics and tests (each takes the list lock) ---
    int purgeLimit();
    int assetCount();
    Asset *purgeCursor();
    // The assets from the head to the tail.
    std::vector<Asset *> listOrder();
    // Whether the list, its count, the cursor and the purged flags agree (see the class text).
    bool checkList();
    int queuedPurges();

    // Works off the purge queue in the calling thread; m_lock must not be held.
    void doDelayedPurge();

protected:
    // The list steps; each requires m_lock held.
    void pushLinkHead(Asset *asset);
    void pushLinkTail(Asset *asset);
    void removeLink(Asset *asset);
    void newItemPurgeTail();
    void purgeUp();
    void testPurgeDown(Asset *asset);
    void purgeAsset(Asset *asset);
    virtual bool checkListLocked();
    void assertLocked() const;

    TMMutex m_lock;
    int m_purgeLimit;
    bool m_lightweight;
    QString m_name;
    int m_count = 0;
    Asset *m_head = nullptr;
    Asset *m_tail = nullptr;
    Asset *m_purge = nullptr;
    std::deque<Asset *> m_delayedPurges;
    std::mutex m_delayedLock;
    std::atomic<bool> m_noDelayedPurges{true};
};
