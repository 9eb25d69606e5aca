#include "AssetRequestor.h"

#include "AssetPtr.h"
#include "ReadyWait.h"
#include "MAssert.h"

#include <QCoreApplication>
#include <QThread>

AssetRequestor::~AssetRequestor() = default;

void AssetRequestor::assetComplete(const BaseAssetPtr &, int) {}
void AssetRequestor::assetChanged(const BaseAssetPtr &) {}
void AssetRequestor::assetChildrenAdded(const BaseAssetPtr &, const QList<ContainerChildItem> &) {}
void AssetRequestor::assetChildrenRemoved(const BaseAssetPtr &, const QList<ContainerChildItem> &) {}

void AssetRequestor::assetWantsToChange(const BaseAssetPtr &, ReadyWait *wait)
{
    wait->submitState(this, ReadyWait::Ready);
}

void AssetRequestor::containerChildrenAdded(const AssetPtr<ContainerAsset> &, const QList<ContainerChildItem> &) {}
void AssetRequestor::containerChildrenRemoved(const AssetPtr<ContainerAsset> &, const QList<ContainerChildItem> &) {}
void AssetRequestor::settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *, bool) {}
void AssetRequestor::metaChildrenAdded(const AssetPtr<MetaDataAsset> &, const QList<ContainerChildItem> &) {}
void AssetRequestor::metaChildrenRemoved(const AssetPtr<MetaDataAsset> &, const QList<ContainerChildItem> &) {}
void AssetRequestor::metaVersionsAdded(const AssetPtr<MetaDataAsset> &, const QList<ContainerChildItem> &) {}
void AssetRequestor::metaVersionsRemoved(const AssetPtr<MetaDataAsset> &, const QList<ContainerChildItem> &) {}
void AssetRequestor::containerChildrenAdded(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &) {}
void AssetRequestor::containerChildrenRemoved(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &) {}

void AssetRequestor::addAsset(const BaseAssetPtr &asset, int offset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    addTask(asset.asset(), offset);
}

void AssetRequestor::removeAsset(const BaseAssetPtr &asset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    // The caller's pointer keeps the asset alive while the requestor lets go of it.
    removeTask(asset.asset(), true);
}

void AssetRequestor::setPriority(const BaseAssetPtr &asset, int offset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    TMRequestor::setPriority(asset.asset(), offset);
}

void AssetRequestor::startAsset(const BaseAssetPtr &asset)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    asset->waitRedispatch()->lock()->unlock();
}

// --- the GUI requestor -------------------------------------------------------------------------

namespace {

int waitHook(Asset *asset, AutoUser &user, MMutexLocker *locker)
{
    return GuiRequestor::block(BaseAssetPtr(asset), user, locker);
}

// Waits on threads outside the scheduler go through the GUI requestor from the start.
[[maybe_unused]] const bool s_waitHookInstalled = (GuiRequestor::installWaitHook(), true);

// Withdraws a registration however the wait ends.
template<class Release>
class ScopeExit
{
public:
    explicit ScopeExit(Release release) : m_release(release) {}
    ~ScopeExit() { m_release(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    Release m_release;
};

} // namespace

GuiRequestor::GuiRequestor()
{
    // The GUI thread is the application's, whichever thread happens to ask first.
    const QCoreApplication *app = QCoreApplication::instance();
    m_thread = app ? app->thread() : QThread::currentThread();
    setBasePriority(kBasePriority);
}

GuiRequestor *GuiRequestor::instance()
{
    // Never destroyed: a wait during the process's static tear-down must still find it.
    static GuiRequestor *const s_instance = new GuiRequestor;
    return s_instance;
}

bool GuiRequestor::isGuiThread()
{
    return QThread::currentThread() == instance()->m_thread;
}

int GuiRequestor::block(const BaseAssetPtr &asset, AutoUser &user, MMutexLocker *locker)
{
    return instance()->blockGui(asset, user, locker);
}

void GuiRequestor::installWaitHook()
{
    Asset::setGuiBlock(&waitHook);
}

int GuiRequestor::blockGui(const BaseAssetPtr &asset, AutoUser &user, MMutexLocker *locker)
{
    M_ASSERT(!asset.isNull(), "!asset.isNull()");
    if (QThread::currentThread() == m_thread) {
        // The GUI thread waits for one asset at a time, so this requestor never holds the asset
        // already. The registration is what raises the asset: a wait outside the scheduler lends
        // no priority of its own.
        addAsset(asset, 0);
        ScopeExit release([&] { removeAsset(asset); });
        return asset->waitBlockPrivate(user, locker);
    }
    // Another thread outside the scheduler. Several of them may wait for the same asset at
    // once, and one requestor can hold an asset only once, so each wait lends the GUI priority
    // through a requestor of its own. It is a plain task requestor: it hears no notices, so it
    // never enters the asset's requestor lock, which a notice on the GUI thread holds while it
    // may take the asset's data lock; this thread may hold that data lock (the locker) when it
    // withdraws. The caller's pointer and the user keep the asset alive.
    TMRequestor lender;
    lender.setBasePriority(kBasePriority);
    lender.addTask(asset.asset(), 0);
    ScopeExit release([&] { lender.removeTask(asset.asset(), true); });
    return asset->waitBlockPrivate(user, locker);
}

// --- the background requestor ------------------------------------------------------------------

BackgroundRequestor::BackgroundRequestor()
{
    setBasePriority(kBasePriority);
}

AssetRequestor *BackgroundRequestor::instance()
{
    // Never destroyed: assets it still holds at exit would otherwise be released after their
    // allocators are gone.
    static BackgroundRequestor *const s_instance = new BackgroundRequestor;
    return s_instance;
}
