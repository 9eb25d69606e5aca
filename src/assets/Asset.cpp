#include "Asset.h"

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "HeldQueries.h"
#include "MAssert.h"
#include "ReadyWait.h"
#include "ResourceManager.h"
#include "TMMangler.h"
#include "TMResource.h"

#include <QDebug>

#include <algorithm>
#include <typeinfo>

Allocator *Asset::s_allocator = nullptr;
Allocator *Asset::s_heavyAllocator = nullptr;

namespace {

// Added to m_derefs, in the same atomic step in which the deciding thread leaves, once the asset
// is to be deleted. A thread that leaves removeReference and finds exactly this bit and itself
// left is the last one out and deletes; no thread can see the bit and a count of zero twice.
constexpr int kDeleteDecided = 1 << 30;

// Serialises the allocators' decisions about assets whose last reference went.
std::mutex &preDeleteOnceLock()
{
    static std::mutex *const s_lock = new std::mutex;
    return *s_lock;
}

std::atomic<Asset::GuiBlock> g_guiBlock{nullptr};
std::atomic<AssetNoticeSink *> g_noticeSink{nullptr};

} // namespace

AssetNoticeSink::~AssetNoticeSink() = default;

Asset::Asset(const BaseAssetPtr &parent, Allocator *allocator)
    : m_waitList(this), m_allocator(allocator), m_parentPtr(new BaseAssetPtr(parent))
{
    M_ASSERT(m_allocator != nullptr, "Trying to create an asset with no allocator");
    m_allocator->registerAsset(this);
}

Asset::~Asset()
{
    m_magic.store(kDead, std::memory_order_release);
    M_ASSERT(!isActive(), "Asset go boom while running");
    m_allocator->unregisterAsset(this);
    delete m_parentPtr;
}

// --- the task -------------------------------------------------------------------------------

TMResource *Asset::resource() const
{
    return ResourceManager::cpu();
}

int Asset::waitListPriority()
{
    return m_waitList.priority();
}

void Asset::queued()
{
    M_ASSERT(m_waitList.lock()->isHeldByCurrentThread(), "An asset to run should have its waitlist locked");
    m_waitList.setComplete(false);
    m_waitList.setError(0);
    addReference();
}

void Asset::dequeued()
{
    removeReference();
}

void Asset::addRequestor(TMRequestor *requestor, int priority)
{
    // An asset requestor holds the asset while it is registered. A second registration of the
    // same requestor takes no second reference: the task forgets every registration of a
    // requestor at once, and one reference is dropped then.
    if (dynamic_cast<AssetRequestor *>(requestor)) {
        std::lock_guard<std::recursive_mutex> lock(m_requestorLock);
        if (m_requestors.emplace(requestor, m_lastRegistration + 1).second) {
            ++m_lastRegistration;
            addReference();
        }
    }
    TmTask::addRequestor(requestor, priority);
}

void Asset::removeRequestor(TMRequestor *requestor)
{
    TmTask::removeRequestor(requestor);
    quint64 registration = 0;
    ReadyWait *pass = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_requestorLock);
        if (const auto it = m_requestors.find(requestor); it != m_requestors.end()) {
            registration = it->second;
            m_requestors.erase(it);
            pass = m_readyWaitInPass;
        }
    }
    if (registration == 0)
        return;
    // A requestor that goes while a ready wait asks it will never answer.
    if (pass)
        pass->registrationEnded(registration);
    removeReference();
}

void Asset::setReadyWaitInPass(ReadyWait *wait)
{
    std::lock_guard<std::recursive_mutex> lock(m_requestorLock);
    m_readyWaitInPass = wait;
}

bool Asset::hasRequestors()
{
    return TmTask::hasRequestors();
}

QList<TMWaitList *> Asset::waitLists()
{
    return {&m_waitList};
}

std::vector<std::pair<AssetRequestor *, quint64>> Asset::requestorRegistrations()
{
    std::lock_guard<std::recursive_mutex> lock(m_requestorLock);
    std::vector<std::pair<AssetRequestor *, quint64>> list;
    list.reserve(m_requestors.size());
    for (const auto &[requestor, registration] : m_requestors)
        list.emplace_back(static_cast<AssetRequestor *>(requestor), registration);
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return list;
}

std::vector<AssetRequestor *> Asset::requestors()
{
    const std::vector<std::pair<AssetRequestor *, quint64>> registrations = requestorRegistrations();
    std::vector<AssetRequestor *> list;
    list.reserve(registrations.size());
    for (const auto &entry : registrations)
        list.push_back(entry.first);
    return list;
}

quint64 Asset::requestorRegistration(TMRequestor *requestor)
{
    std::lock_guard<std::recursive_mutex> lock(m_requestorLock);
    const auto it = m_requestors.find(requestor);
    return it == m_requestors.end() ? 0 : it->second;
}

bool Asset::hasAssetRequestor(TMRequestor *requestor)
{
    std::lock_guard<std::recursive_mutex> lock(m_requestorLock);
    return m_requestors.count(requestor) != 0;
}

// --- counting -------------------------------------------------------------------------------

int Asset::addReference()
{
    if (const quint32 magic = m_magic.load(std::memory_order_acquire); magic != kLive) [[unlikely]]
        referenceFailed(magic);
    // The first counted holder takes over the reference the asset was born with.
    if (m_initialRef.load(std::memory_order_relaxed) == 1 && m_initialRef.exchange(0, std::memory_order_acq_rel) == 1)
        return m_refs.load(std::memory_order_acquire);
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

int Asset::addCacheReference()
{
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool Asset::tryAddReference()
{
    int count = m_refs.load(std::memory_order_relaxed);
    while (count > 0) {
        if (m_refs.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void Asset::releaseFailed(quint32 magic)
{
    M_ASSERT(magic != kDead, "Oops, dereffing a dead asset");
    M_ASSERT(false, "Oops, dereffing a confused asset");
}

void Asset::referenceFailed(quint32 magic)
{
    M_ASSERT(magic != kDead, "Oops, reffing a dead asset");
    M_ASSERT(magic == kDying, "Oops, reffing a confused asset");
    M_ASSERT(false, "Oops, reffing a dying asset");
}

int Asset::removeReference()
{
    checkReleasable();
    // The common case: references from outside the family remain afterwards, so nothing is to
    // be decided. The count is lowered only while that holds, and the object is not touched
    // after it was lowered, so this path needs no protection against deletion.
    int c = m_childRefs.load(std::memory_order_acquire);
    int r = m_refs.load(std::memory_order_relaxed);
    while (r - 1 > c + 1) [[likely]] {
        if (m_refs.compare_exchange_weak(r, r - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return r - 1;
    }

    // Something may be decided. Counted as in progress before the count goes down, so that
    // whoever deletes the asset waits for this call to leave.
    m_derefs.fetch_add(1, std::memory_order_acq_rel);
    const int n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    c = m_childRefs.load(std::memory_order_acquire);
    if (n > c + 1) {
        leaveRemoveReference(false);
        return n;
    }
    M_ASSERT(n >= 0, "Released more references than were taken");

    bool decided = false;
    if (n == 0) {
        std::lock_guard<std::mutex> lock(preDeleteOnceLock());
        // The count is read again under the lock: an allocator may have revived the asset with
        // a reference of its own meanwhile, or another release may already have decided.
        if (m_refs.load(std::memory_order_acquire) == 0 && m_magic.load(std::memory_order_acquire) == kLive
            && ((m_easyDelete = m_allocator->easyDelete()) || m_allocator->preDelete(this))) {
            m_magic.store(kDying, std::memory_order_release);
            decided = true;
        }
    } else if (n == c) {
        effectiveZeroRefs();
    } else if (n == c + 1 && !m_parentPtr->isNull()) {
        checkReleasable();
        m_parentPtr->asset()->singleRefChild(this);
    }
    leaveRemoveReference(decided);
    return n;
}

void Asset::leaveRemoveReference(bool decidedToDelete)
{
    if (decidedToDelete) {
        if (m_derefs.fetch_add(kDeleteDecided - 1, std::memory_order_acq_rel) == 1)
            destroy();
    } else if (m_derefs.fetch_sub(1, std::memory_order_acq_rel) == kDeleteDecided + 1) {
        destroy();
    }
}

void Asset::destroy()
{
    // The decision was written before the deciding thread left, and we are the last to leave.
    if (m_easyDelete)
        delete this;
    else
        m_allocator->doDelete(this);
}

int Asset::effectiveRefs() const
{
    const int effective = refs() - childRefs();
    if (effective < 0)
        qDebug() << "Danger: negative effective refs: " << effective << static_cast<const void *>(this) << typeid(*this).name();
    return effective;
}

bool Asset::isConfused() const
{
    const quint32 magic = m_magic.load(std::memory_order_acquire);
    return magic != kLive && magic != kDying && magic != kDead;
}

void Asset::singleRefChild(Asset *)
{
}

void Asset::effectiveZeroRefs()
{
    qDebug("Effective Zero Refs = %d", refs());
}

// --- uses and purging -----------------------------------------------------------------------

int Asset::addUse()
{
    touch();
    std::lock_guard<std::mutex> lock(m_useLock);
    return m_uses.fetch_add(1) + 1;
}

int Asset::removeUse()
{
    const int n = m_uses.fetch_sub(1) - 1;
    M_ASSERT(n >= 0, "Released more uses than were taken");
    // The allocator chose the asset for purging while it was in use: the last user purges it.
    // Under the use lock and tested again, so that a use that began meanwhile keeps the data.
    if (n == 0 && m_link.shouldPurge()) {
        std::lock_guard<std::mutex> lock(m_useLock);
        if (m_uses.load() == 0 && m_link.shouldPurge())
            purge();
    }
    return n;
}

void Asset::doPurge()
{
    if (m_uses.load() != 0)
        return;
    std::lock_guard<std::mutex> lock(m_useLock);
    if (m_uses.load() == 0)
        purge();
}

void Asset::touch()
{
    m_allocator->touchAsset(this);
}

void Asset::purge()
{
}

// --- running and waiting --------------------------------------------------------------------

TMWaitList *Asset::waitRedispatch()
{
    m_waitList.lock()->lock();
    if (!valid() && !isActive())
        TMMangler::instance().run(this, true);
    return &m_waitList;
}

bool Asset::validate()
{
    TMWaitList *list = waitRedispatch();
    const bool complete = list->isComplete();
    list->lock()->unlock();
    return complete;
}

void Asset::setGuiBlock(GuiBlock block)
{
    g_guiBlock.store(block, std::memory_order_release);
}

Asset::GuiBlock Asset::guiBlock()
{
    return g_guiBlock.load(std::memory_order_acquire);
}

int Asset::waitBlock(AutoUser &user, MMutexLocker *locker)
{
    M_ASSERT(HeldQueries::count() == 0, "A thread that holds a catalog query must not wait for an asset");
    if (TMMangler::instance().isGui()) {
        if (GuiBlock block = g_guiBlock.load(std::memory_order_acquire))
            return block(this, user, locker);
    }
    return waitBlockPrivate(user, locker);
}

int Asset::waitBlockPrivate(AutoUser &user, MMutexLocker *locker)
{
    M_ASSERT(locker == nullptr || locker->mutex() == nullptr, "A locker handed to a wait must be empty");
    // The use comes first: from here on the allocator cannot purge the data we wait for.
    user.use(this);

    TMMangler &mangler = TMMangler::instance();
    TMMutex *lock = m_waitList.lock();
    lock->lock();
    if (valid()) {
        m_waitList.setError(0);
    } else {
        if (!isActive())
            mangler.run(this, true);
        // Returns once the run has finished: the list is complete exactly when no run is in
        // progress (both change under its lock).
        mangler.waitFor(&m_waitList);
    }
    if (locker)
        locker->setMutex(&m_assetMutex);
    const int error = m_waitList.error();
    lock->unlock();
    return error;
}

// --- notices and the rest ---------------------------------------------------------------------

void Asset::setNoticeSink(AssetNoticeSink *sink)
{
    g_noticeSink.store(sink, std::memory_order_release);
}

AssetNoticeSink *Asset::noticeSink()
{
    return g_noticeSink.load(std::memory_order_acquire);
}

void Asset::sendAssetChanged()
{
    if (AssetNoticeSink *sink = noticeSink())
        sink->assetChanged(this);
}

void Asset::sendChildrenAdded(const QList<ContainerChildItem> &children)
{
    if (AssetNoticeSink *sink = noticeSink())
        sink->childrenAdded(this, children);
}

void Asset::sendChildrenRemoved(const QList<ContainerChildItem> &children)
{
    if (AssetNoticeSink *sink = noticeSink())
        sink->childrenRemoved(this, children);
}

bool Asset::isContainerAsset() const
{
    return false;
}

void Asset::requestorsReady(int)
{
}

QString Asset::caption()
{
    // Kinds that reach the logs name themselves; any other is told apart there by its address.
    return QStringLiteral("asset 0x%1").arg(quintptr(this), 0, 16);
}

bool Asset::isPurged()
{
    return !valid();
}

bool Asset::read(const BaseAssetPtr &)
{
    setDirty(false);
    sendAssetChanged();
    return true;
}

bool Asset::write(const BaseAssetPtr &)
{
    setDirty(false);
    return true;
}

void Asset::remove()
{
    setDirty(false);
}

void Asset::setDatabase(quint64 database)
{
    M_ASSERT(m_ID.database() == 0, "Trying to setdatabase on an asset that has one already");
    m_ID.setDatabase(database);
}
