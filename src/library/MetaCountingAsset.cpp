#include "MetaCountingAsset.h"

#include "DbManager.h"
#include "MAssert.h"
#include "NContainerAsset.h"
#include "TMMangler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kCollectMs = 20;
constexpr qint64 kRetryMs = 200;

std::mutex &registryLock()
{
    static std::mutex s_lock;
    return s_lock;
}

// Every live counting asset, in order of construction; under registryLock().
std::vector<MetaCountingAsset *> &registry()
{
    static std::vector<MetaCountingAsset *> *const s_assets = new std::vector<MetaCountingAsset *>;
    return *s_assets;
}

qint64 systemMs()
{
    static const QElapsedTimer s_started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return s_started.elapsed();
}

} // namespace

// The asset's Qt side: its restart timer and its connections to the catalog manager and the
// container. It lives on the GUI thread and is deleted there (deleteLater), whichever thread lets
// the asset go; the asset detaches itself first, so a signal or timeout that comes afterwards
// finds no asset. A slot holds a reference to the asset while it calls it.
class MetaCountingRelay : public QObject
{
public:
    explicit MetaCountingRelay(MetaCountingAsset *owner) : m_asset(owner)
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            moveToThread(application->thread());
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (const AssetPtr<MetaCountingAsset> held = asset())
                held->checkTimers();
        });
        DbManager *manager = DbManager::instance();
        connect(manager, &DbManager::databaseMounted, this, [this](DbIndex db) {
            if (const AssetPtr<MetaCountingAsset> held = asset())
                held->handleMount(db);
        });
        connect(manager, &DbManager::databaseUnmounted, this, [this](DbIndex db) {
            if (const AssetPtr<MetaCountingAsset> held = asset())
                held->handleUnmount(db);
        });
    }

    // The asset, held, or empty once it is going.
    AssetPtr<MetaCountingAsset> asset()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_asset || m_asset->isNew())
            return AssetPtr<MetaCountingAsset>();
        return AssetPtr<MetaCountingAsset>(BaseAssetPtr::whileHeld(m_asset));
    }
    void detach()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_asset = nullptr;
    }
    bool onThread() const { return QThread::currentThread() == thread(); }

    // GUI thread.
    void follow(NContainerAsset *container)
    {
        disconnect(m_world);
        disconnect(m_refinements);
        if (!container)
            return;
        m_world = connect(container, &NContainerAsset::containsTheWorldChanged, this, [this](bool all) {
            if (const AssetPtr<MetaCountingAsset> held = asset())
                held->countEverything(all);
        });
        m_refinements = connect(container, &NContainerAsset::refinementsChanged, this, [this] {
            if (const AssetPtr<MetaCountingAsset> held = asset())
                held->recount();
        });
    }
    void startTimer(qint64 milliseconds) { m_timer.start(int(std::clamp<qint64>(milliseconds, 0, 60000))); }
    void stopTimer() { m_timer.stop(); }

private:
    QTimer m_timer{this};
    QMetaObject::Connection m_world;
    QMetaObject::Connection m_refinements;
    std::mutex m_lock;
    MetaCountingAsset *m_asset;
};

MetaCountingAsset::MetaCountingAsset()
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_relay(new MetaCountingRelay(this))
{
    M_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
             "A counting asset is made on the GUI thread");
    std::lock_guard<std::mutex> lock(registryLock());
    registry().push_back(this);
}

MetaCountingAsset::~MetaCountingAsset()
{
    {
        std::lock_guard<std::mutex> lock(registryLock());
        auto &assets = registry();
        assets.erase(std::remove(assets.begin(), assets.end(), this), assets.end());
    }
    m_relay->detach();
    m_relay->deleteLater();
    // Withdrawn before anything else goes: a notice in progress on the GUI thread ends first.
    if (!m_container.isNull())
        removeAsset(m_container);
}

// --- for the browse model ---------------------------------------------------------------------

void MetaCountingAsset::setContainer(const AssetPtr<NContainerAsset> &container)
{
    M_ASSERT(m_relay->onThread(), "You can only set the Metadata container from the gui");
    {
        // No pass runs once this returns: passes are queued from this thread only.
        AutoUser user;
        waitBlock(user);
    }
    AssetPtr<NContainerAsset> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_container;
        m_container = container;
    }
    if (!old.isNull())
        removeAsset(old);
    m_relay->follow(container.get());
    if (!container.isNull())
        addAsset(container, 0);
    m_fullReset.store(true);
    TMWaitList *list = waitList();
    list->lock()->lock();
    m_state.store(Reset, std::memory_order_release);
    list->lock()->unlock();
    waitRedispatch()->lock()->unlock();
}

void MetaCountingAsset::addPath(const QString &key)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_activePaths.contains(key) || m_addPaths.contains(key))
            return;
        m_addPaths.append(key);
    }
    restartAsset(false);
}

void MetaCountingAsset::removePath(const QString &key)
{
    bool restart = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A key a running pass is making active is collapsed by the next cycle.
        if (m_activePaths.contains(key) || m_addingPaths.contains(key)) {
            m_removePaths.append(key);
            restart = true;
        }
        m_addPaths.removeAll(key);
    }
    if (restart)
        restartAsset(false);
}

MetaCountingAsset::Results MetaCountingAsset::results()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Results{m_counts, m_hasChildren, m_types};
}

int MetaCountingAsset::count(const QString &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts.value(key);
}

bool MetaCountingAsset::hasChildren(const QString &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hasChildren.value(key);
}

QString MetaCountingAsset::type(const QString &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_types.value(key);
}

bool MetaCountingAsset::valid()
{
    return m_state.load(std::memory_order_acquire) == Counted;
}

// --- restarts ---------------------------------------------------------------------------------

void MetaCountingAsset::restartAsset(bool fullReset)
{
    if (fullReset)
        m_fullReset.store(true);
    if (!m_relay->onThread()) {
        MetaCountingRelay *relay = m_relay;
        QMetaObject::invokeMethod(
            relay,
            [relay] {
                if (const AssetPtr<MetaCountingAsset> held = relay->asset())
                    held->restartAsset(false);
            },
            Qt::QueuedConnection);
        return;
    }
    m_restartPending = true;
    const qint64 at = now();
    m_retryDue = at + kRetryMs;
    m_restartDue = at + kCollectMs;
    armTimer();
}

void MetaCountingAsset::countEverything(bool)
{
    restartAsset(false);
}

void MetaCountingAsset::recount()
{
    restartAsset(true);
}

void MetaCountingAsset::handleMount(DbIndex)
{
    bool all = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all = m_all;
    }
    if (all)
        recount();
}

void MetaCountingAsset::handleUnmount(DbIndex db)
{
    handleMount(db);
}

void MetaCountingAsset::restartNow()
{
    m_restartPending = true;
    doRestartAsset();
}

void MetaCountingAsset::doRestartAsset()
{
    if (!m_restartPending)
        return;
    m_restartPending = false;
    m_restartDue = -1;
    m_retryDue = -1;
    TMWaitList *list = waitList();
    list->lock()->lock();
    if (m_state.load(std::memory_order_acquire) == Counted && !isActive()) {
        m_state.store(Updating, std::memory_order_release);
        TMMangler::instance().run(this, true);
    } else {
        // A pass is due or running: tried again later.
        m_restartPending = true;
        m_retryDue = now() + kRetryMs;
    }
    list->lock()->unlock();
    armTimer();
}

void MetaCountingAsset::setClock(Clock clock)
{
    m_clock = std::move(clock);
    armTimer();
}

qint64 MetaCountingAsset::now() const
{
    return m_clock ? m_clock() : systemMs();
}

void MetaCountingAsset::armTimer()
{
    qint64 due = -1;
    for (const qint64 at : {m_restartDue, m_retryDue}) {
        if (at >= 0 && (due < 0 || at < due))
            due = at;
    }
    if (due < 0)
        m_relay->stopTimer();
    else
        m_relay->startTimer(due - now());
}

void MetaCountingAsset::checkTimers()
{
    const qint64 at = now();
    bool due = false;
    if (m_restartDue >= 0 && at >= m_restartDue) {
        m_restartDue = -1;
        due = true;
    }
    if (m_retryDue >= 0 && at >= m_retryDue) {
        m_retryDue = -1;
        due = true;
    }
    if (due)
        doRestartAsset();
    else
        armTimer();
}

// --- the container's notices --------------------------------------------------------------------

void MetaCountingAsset::containerChildrenAdded(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &)
{
    restartAsset(false);
}

void MetaCountingAsset::containerChildrenRemoved(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &)
{
    restartAsset(false);
}

// --- every live counting asset ------------------------------------------------------------------

QList<AssetPtr<MetaCountingAsset>> MetaCountingAsset::registered()
{
    QList<AssetPtr<MetaCountingAsset>> assets;
    std::lock_guard<std::mutex> lock(registryLock());
    for (MetaCountingAsset *asset : registry()) {
        // One whose last reference went is on its way out; one not yet held is still being made.
        if (asset->isNew())
            continue;
        if (const BaseAssetPtr held = BaseAssetPtr::whileHeld(asset))
            assets.append(AssetPtr<MetaCountingAsset>(held));
    }
    return assets;
}

void MetaCountingAsset::takeVersions(const QList<DbID> &versions, bool removed)
{
    if (versions.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A pass takes what its scope holds: every version, or the counted members of its container.
    QMap<quint64, QList<DbID>> &queue = removed ? m_removedVersions : m_addedVersions;
    for (const DbID &version : versions)
        queue[version.database()].append(version);
}

void MetaCountingAsset::uncount(const QList<DbID> &versions)
{
    tell(versions, true);
}

void MetaCountingAsset::recount(const QList<DbID> &versions)
{
    tell(versions, false);
}

void MetaCountingAsset::countNew(const QList<DbID> &versions)
{
    if (versions.isEmpty())
        return;
    // The scope of every catalog counts only the versions it hears of: without this an import's
    // versions stayed out of every count until a full recount. A container's scope counts its
    // members as they join, and the queued versions change nothing there.
    for (const AssetPtr<MetaCountingAsset> &asset : registered()) {
        asset->takeVersions(versions, false);
        asset->restartAsset(false);
    }
}

void MetaCountingAsset::tell(const QList<DbID> &versions, bool removed)
{
    M_ASSERT(GuiRequestor::isGuiThread(), "The counts hear of changing versions on the GUI thread");
    // The registry is let go before any wait: an asset made or going meanwhile waits for nobody.
    const QList<AssetPtr<MetaCountingAsset>> assets = registered();
    // Every asset counts again, also one that took none of the versions; all are started before
    // the first is waited for, so that their passes run side by side.
    for (const AssetPtr<MetaCountingAsset> &asset : assets) {
        asset->takeVersions(versions, removed);
        asset->restartNow();
    }
    for (const AssetPtr<MetaCountingAsset> &asset : assets) {
        AutoUser user;
        asset->waitBlock(user);
    }
}
