#pragma once

#include "DbID.h"
#include "TMRequestor.h"

#include <QList>
#include <QPair>

class Asset;
class AutoUser;
class BaseAssetPtr;
class ContainerAsset;
class ContainerChildItem;
class MetaDataAsset;
class MMutexLocker;
class NContainerAsset;
class QThread;
class ReadyWait;
class Settings;
class SettingsAsset;
class VersionAsset;
template<class T>
class AssetPtr;

// A consumer of assets that does not block: it registers its interest in an asset, which then
// holds a reference for it and runs at least at the requestor's priority plus the offset, and
// is told about the asset on the GUI thread. Destroying a requestor withdraws it from every
// asset it still holds.
//
// The notices come from the asset hub, always on the GUI thread, for every asset the requestor
// holds; every default does nothing, except that a ready wait is answered at once with Ready.
// A requestor that hears notices is destroyed on the GUI thread (or lets go of its assets
// first), so that no notice is calling it while it goes.
class AssetRequestor : public TMRequestor
{
public:
    AssetRequestor() = default;
    ~AssetRequestor() override;

    // --- notices ---
    // The asset's run completed with the error code (0 for success).
    virtual void assetComplete(const BaseAssetPtr &asset, int error);
    virtual void assetChanged(const BaseAssetPtr &asset);
    virtual void assetChildrenAdded(const BaseAssetPtr &asset, const QList<ContainerChildItem> &children);
    virtual void assetChildrenRemoved(const BaseAssetPtr &asset, const QList<ContainerChildItem> &children);
    // The asset wants to change under the feet of whoever shows it; answered through
    // ReadyWait::submitState, now or later.
    virtual void assetWantsToChange(const BaseAssetPtr &asset, ReadyWait *wait);
    // Children of a folder or stack container.
    virtual void containerChildrenAdded(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);
    virtual void containerChildrenRemoved(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);
    // The bool is true for the notice before a change and false after it.
    virtual void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                 Settings *change, bool before);
    virtual void metaChildrenAdded(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &children);
    virtual void metaChildrenRemoved(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &children);
    virtual void metaVersionsAdded(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &versions);
    virtual void metaVersionsRemoved(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &versions);
    // Children of a query-defined container, as (hierarchy id, catalog id) pairs.
    virtual void containerChildrenAdded(const AssetPtr<NContainerAsset> &container, const QList<QPair<HID, DbID>> &children);
    virtual void containerChildrenRemoved(const AssetPtr<NContainerAsset> &container, const QList<QPair<HID, DbID>> &children);

    // --- interest; any thread ---
    // Registers interest in a non-empty asset that this requestor does not hold yet.
    void addAsset(const BaseAssetPtr &asset, int offset);
    // Withdraws it: the asset forgets the requestor, recomputes its priority and drops the
    // reference it took.
    void removeAsset(const BaseAssetPtr &asset);
    void setPriority(const BaseAssetPtr &asset, int offset);
    // Starts the computation without waiting: queues the asset when it is neither valid nor
    // already active.
    void startAsset(const BaseAssetPtr &asset);
};

// How threads that run no scheduler task wait for an asset: at the top priority of the system,
// which the asset passes on to what it needs, so that the scheduler computes it before anything
// else. Asset::waitBlock comes here on such threads.
class GuiRequestor : private AssetRequestor
{
public:
    static constexpr int kBasePriority = 1111111;

    // Created on first use, on whichever thread; the GUI thread is the application's thread.
    static GuiRequestor *instance();
    // Whether the calling thread is the GUI thread.
    static bool isGuiThread();
    // The same as instance()->blockGui(...).
    static int block(const BaseAssetPtr &asset, AutoUser &user, MMutexLocker *locker);

    // Waits until the asset is valid (or its run failed) and returns the wait list's error.
    // The user receives a reference and a use of the asset; a given locker must be empty and
    // comes back holding the asset's data lock. Afterwards the requestor no longer holds the
    // asset. Several threads may wait for the same asset at once.
    int blockGui(const BaseAssetPtr &asset, AutoUser &user, MMutexLocker *locker);

    // Makes Asset::waitBlock wait through block() on threads that run no scheduler task. Done
    // when the library loads; tests that replaced the hook put it back with this.
    static void installWaitHook();

private:
    GuiRequestor();

    QThread *m_thread;
};

// A requestor of fixed middle priority that ignores every notice: for work that should be done
// in the background, before previews and settings are written.
class BackgroundRequestor : public AssetRequestor
{
public:
    static constexpr int kBasePriority = 140000;

    static AssetRequestor *instance();

private:
    BackgroundRequestor();
};
