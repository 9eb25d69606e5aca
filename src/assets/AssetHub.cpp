#include "AssetHub.h"

#include "AssetRequestor.h"
#include "HandOver.h"
#include "MError.h"
#include "Prompter.h"
#include "SnooperHub.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// An asset that answered isContainerAsset() as the container pointer the notices carry. The
// container kind is the one that answers true, so the pointer holds a ContainerAsset.
class KnownContainerPtr : public AssetPtr<ContainerAsset>
{
public:
    explicit KnownContainerPtr(Asset *asset) { reset(asset); }
};

// The notice keeps entries of its own, so the sender may change its list at once and no entry
// (nor the text of its name) is shared between the sending thread and the GUI thread.
QList<ContainerChildItem> copied(const QList<ContainerChildItem> &children)
{
    QList<ContainerChildItem> copy;
    copy.reserve(children.size());
    for (const ContainerChildItem &child : children)
        copy.append(child);
    return copy;
}

// The notices the GUI thread is inside now (a notice's box would nest them).
thread_local int t_noticeDepth = 0;

// The notices the gatherings open on this thread keep, and how many are open.
thread_local std::vector<AssetNotification *> *t_gathered = nullptr;
thread_local int t_gatherings = 0;

// Runs a notice as the hub's event does: nothing it throws unwinds through Qt's dispatch.
void runNotice(AssetNotification *notification)
{
    try {
        notification->run();
    } catch (const MError &error) {
        qWarning().noquote() << "AssetHub: a notice failed:" << error.errorMessage();
    } catch (const std::exception &error) {
        qWarning() << "AssetHub: a notice failed:" << error.what();
    }
}

// The notices a gathering kept, run in the order they were sent; each keeps what it holds until
// the whole event goes.
class GatheredNotices : public AssetNotification
{
public:
    explicit GatheredNotices(std::vector<AssetNotification *> notices) : m_notices(std::move(notices)) {}
    ~GatheredNotices() override
    {
        for (AssetNotification *notification : m_notices)
            delete notification;
    }
    void run() override
    {
        for (AssetNotification *notification : m_notices)
            runNotice(notification);
    }

private:
    std::vector<AssetNotification *> m_notices;
};

std::atomic<bool> s_memoryShown{false};
std::atomic<bool> s_diskShown{false};
std::atomic<bool> s_writesStopped{false};
std::atomic<bool> s_endRequested{false};

// What the first disk error could not write; guarded by shutdownLock().
QString &diskErrorPlace()
{
    static QString *const s_place = new QString;
    return *s_place;
}

// Carries a fatal box from a notice to the event loop.
class FatalEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(4243);
    explicit FatalEvent(bool memory) : QEvent(kType), memory(memory) {}
    const bool memory;
};

std::mutex &shutdownLock()
{
    static std::mutex *const s_lock = new std::mutex;
    return *s_lock;
}

AssetHub::Shutdown &installedShutdown()
{
    static AssetHub::Shutdown *const s_shutdown = new AssetHub::Shutdown;
    return *s_shutdown;
}

void defaultShutdown(int exitCode)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::closeAllWindows();
    QCoreApplication::exit(exitCode);
}

} // namespace

AssetNotification::~AssetNotification() = default;

EnvelopeEvent::~EnvelopeEvent()
{
    // Qt deletes a posted event it never delivered on the receiver's thread (its post-event list
    // dropped at the end of the loop): the notice was handed over all the same.
    handover::taken(this);
    delete m_notification;
}

// --- the callback list -------------------------------------------------------------------------

AssetCallbackList::AssetCallbackList(const BaseAssetPtr &asset)
    : m_asset(asset)
{
    if (m_asset.isNull())
        return;
    m_locker = std::unique_lock<std::recursive_mutex>(*m_asset->requestorLock());
    const auto registrations = m_asset->requestorRegistrations();
    m_snapshot.reserve(registrations.size());
    for (const auto &[requestor, registration] : registrations)
        m_snapshot.push_back({requestor, requestor, registration});
}

bool AssetCallbackList::next()
{
    const int size = static_cast<int>(m_snapshot.size());
    if (m_index < size)
        ++m_index;
    // Looked up by key: a requestor that is gone is not reached through.
    while (m_index < size && m_asset->requestorRegistration(m_snapshot[m_index].key) != m_snapshot[m_index].registration)
        ++m_index;
    return m_index < size;
}

AssetRequestor *AssetCallbackList::requestor() const
{
    if (m_index < 0 || m_index >= static_cast<int>(m_snapshot.size()))
        return nullptr;
    return m_snapshot[m_index].requestor;
}

bool AssetCallbackList::contains(const AssetRequestor *requestor) const
{
    for (const Entry &entry : m_snapshot)
        if (entry.requestor == requestor)
            return true;
    return false;
}

// --- the notices -------------------------------------------------------------------------------

NotifyAssetComplete::NotifyAssetComplete(const BaseAssetPtr &asset, int error)
{
    AssetHub::instance()->send(new NotifyAssetComplete(true, asset, error));
}

NotifyAssetComplete::NotifyAssetComplete(bool, const BaseAssetPtr &asset, int error) : m_asset(asset), m_error(error) {}

void NotifyAssetComplete::run()
{
    AssetCallbackList callbacks(m_asset);
    while (callbacks.next())
        callbacks.requestor()->assetComplete(m_asset, m_error);
}

NotifyAssetChanged::NotifyAssetChanged(const BaseAssetPtr &asset)
{
    AssetHub::instance()->send(new NotifyAssetChanged(true, asset));
}

NotifyAssetChanged::NotifyAssetChanged(bool, const BaseAssetPtr &asset) : m_asset(asset) {}

void NotifyAssetChanged::run()
{
    AssetCallbackList callbacks(m_asset);
    while (callbacks.next())
        callbacks.requestor()->assetChanged(m_asset);
}

NotifyChidrenAdded::NotifyChidrenAdded(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children)
{
    AssetHub::instance()->send(new NotifyChidrenAdded(true, container, children));
}

NotifyChidrenAdded::NotifyChidrenAdded(bool, const AssetPtr<ContainerAsset> &container,
                                       const QList<ContainerChildItem> &children)
    : m_container(container), m_children(copied(children))
{
}

void NotifyChidrenAdded::run()
{
    {
        AssetCallbackList callbacks(m_container);
        while (callbacks.next())
            callbacks.requestor()->containerChildrenAdded(m_container, m_children);
    }
    // After the requestor lock is released: the snoopers may do anything a GUI callback does.
    SnooperHub::the()->postContainerChildrenAdded(m_container, m_children);
}

NotifyChidrenRemoved::NotifyChidrenRemoved(const AssetPtr<ContainerAsset> &container,
                                           const QList<ContainerChildItem> &children)
{
    AssetHub::instance()->send(new NotifyChidrenRemoved(true, container, children));
}

NotifyChidrenRemoved::NotifyChidrenRemoved(bool, const AssetPtr<ContainerAsset> &container,
                                           const QList<ContainerChildItem> &children)
    : m_container(container), m_children(copied(children))
{
}

void NotifyChidrenRemoved::run()
{
    {
        AssetCallbackList callbacks(m_container);
        while (callbacks.next())
            callbacks.requestor()->containerChildrenRemoved(m_container, m_children);
    }
    SnooperHub::the()->postContainerChildrenRemoved(m_container, m_children);
}

NotifyHeapExhausted::NotifyHeapExhausted()
{
    AssetHub::instance()->send(new NotifyHeapExhausted(true));
}

NotifyHeapExhausted::NotifyHeapExhausted(bool) {}

void NotifyHeapExhausted::run()
{
    AssetHub::postFatal(true);
}

NotifyDiskError::NotifyDiskError()
{
    AssetHub::instance()->send(new NotifyDiskError(true));
}

NotifyDiskError::NotifyDiskError(bool) {}

void NotifyDiskError::run()
{
    AssetHub::postFatal(false);
}

// --- the hub -----------------------------------------------------------------------------------

AssetHub::AssetHub()
{
    // The notices must run on the GUI thread, whichever thread made the hub.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    TMMangler::instance().setMonitor(this);
    Asset::setNoticeSink(this);
}

AssetHub *AssetHub::instance()
{
    static AssetHub *const s_hub = new AssetHub;
    return s_hub;
}

void AssetHub::send(AssetNotification *notification)
{
    // While the application object goes it deletes the events never delivered, holding its lock
    // of the posted events; a notice whose end sends another (a batch asset's last reference
    // removing its queue item, which publishes the queue's state) would wait for that lock for
    // ever. Nothing would deliver it now anyway.
    if (QCoreApplication::closingDown()) {
        delete notification;
        return;
    }
    if (t_gathered) {
        t_gathered->push_back(notification);
        return;
    }
    auto *event = new EnvelopeEvent(notification);
    handover::released(event);
    QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
}

AssetHub::Gathering::Gathering()
{
    if (t_gatherings++ == 0)
        t_gathered = new std::vector<AssetNotification *>;
}

AssetHub::Gathering::~Gathering()
{
    if (--t_gatherings != 0)
        return;
    const std::unique_ptr<std::vector<AssetNotification *>> gathered(std::exchange(t_gathered, nullptr));
    if (gathered->empty())
        return;
    AssetNotification *notification = gathered->size() == 1 ? gathered->front() : new GatheredNotices(std::move(*gathered));
    AssetHub::instance()->send(notification);
}

void AssetHub::customEvent(QEvent *event)
{
    handover::taken(event);
    if (event->type() == FatalEvent::kType) {
        fatal(static_cast<FatalEvent *>(event)->memory);
        return;
    }
    if (event->type() != EnvelopeEvent::kType)
        return;
    AssetNotification *notification = static_cast<EnvelopeEvent *>(event)->notification();
    if (!notification)
        return;
    ++t_noticeDepth;
    struct Leave
    {
        ~Leave() { --t_noticeDepth; }
    } leave;
    // An exception must not unwind through Qt's event dispatch; the next notices still run.
    runNotice(notification);
}

void AssetHub::afterNotice(std::function<void()> work)
{
    if (QCoreApplication::closingDown())
        return;
    QMetaObject::invokeMethod(
            instance(),
            [work = std::move(work)] {
                try {
                    work();
                } catch (const MError &error) {
                    qWarning().noquote() << "AssetHub: work after a notice failed:" << error.errorMessage();
                } catch (const std::exception &error) {
                    qWarning() << "AssetHub: work after a notice failed:" << error.what();
                }
            },
            Qt::QueuedConnection);
}

bool AssetHub::deliveringNotice()
{
    return t_noticeDepth > 0;
}

void AssetHub::taskQueued(TmTask *)
{
}

void AssetHub::taskComplete(TmTask *task, int error)
{
    // Nothing for the common case: an intermediate result that nobody asked to hear about.
    if (!task->hasRequestors())
        return;
    if (Asset *asset = dynamic_cast<Asset *>(task))
        NotifyAssetComplete{BaseAssetPtr(asset), error};
}

void AssetHub::taskHeapExhausted(TmTask *)
{
    NotifyHeapExhausted{};
}

void AssetHub::assetChanged(Asset *asset)
{
    NotifyAssetChanged{BaseAssetPtr(asset)};
}

void AssetHub::childrenAdded(Asset *asset, const QList<ContainerChildItem> &children)
{
    if (asset->isContainerAsset())
        NotifyChidrenAdded{KnownContainerPtr(asset), children};
}

void AssetHub::childrenRemoved(Asset *asset, const QList<ContainerChildItem> &children)
{
    if (asset->isContainerAsset())
        NotifyChidrenRemoved{KnownContainerPtr(asset), children};
}

void AssetHub::diskError(const QString &where)
{
    {
        std::lock_guard<std::mutex> lock(shutdownLock());
        if (!s_writesStopped.exchange(true))
            diskErrorPlace() = where;
    }
    NotifyDiskError{};
}

bool AssetHub::writesStopped()
{
    return s_writesStopped.load();
}

bool AssetHub::endRequested()
{
    return s_endRequested.load();
}

AssetHub::Shutdown AssetHub::setShutdown(Shutdown shutdown)
{
    std::lock_guard<std::mutex> lock(shutdownLock());
    Shutdown previous = std::move(installedShutdown());
    installedShutdown() = std::move(shutdown);
    s_memoryShown = false;
    s_diskShown = false;
    s_writesStopped = false;
    s_endRequested = false;
    diskErrorPlace().clear();
    return previous;
}

void AssetHub::postFatal(bool memory)
{
    // Once per process and kind: later notices of the kind do nothing.
    if ((memory ? s_memoryShown : s_diskShown).exchange(true))
        return;
    auto *event = new FatalEvent(memory);
    handover::released(event);
    QCoreApplication::postEvent(instance(), event, Qt::NormalEventPriority);
}

void AssetHub::fatal(bool memory)
{
    QString title, text;
    if (memory) {
        qDebug("Lumora is unable to allocate additional memory, and will now close.");
        title = QStringLiteral("Out of memory");
        text = tr("Lumora is unable to allocate additional memory, and will now close.");
    } else {
        QString place;
        {
            std::lock_guard<std::mutex> lock(shutdownLock());
            place = diskErrorPlace();
        }
        title = QStringLiteral("Disk error");
        text = tr("Lumora encountered an error writing to the disk and will now close");
        if (!place.isEmpty()) {
            text += QStringLiteral(".\n\n") + place + QStringLiteral("\n\n")
                    + tr("Your catalogs keep everything saved before this error. Free space on that disk, or make "
                         "the file writable, before you start Lumora Pro again.");
        }
        qDebug().noquote() << text;
    }
    Prompter::current()->tellCritical(title, text);

    s_endRequested = true;
    Shutdown shutdown;
    {
        std::lock_guard<std::mutex> lock(shutdownLock());
        shutdown = installedShutdown();
    }
    if (shutdown)
        shutdown(1);
    else
        defaultShutdown(1);
}
