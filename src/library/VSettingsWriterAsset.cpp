/*
 * Saves one version's edits as a job that can be started again and again. A static object hooks
 * the job's construction into VersionChildMakers; run() then collects version, master and
 * settings, writes what is dirty and completes with 0 or an error. A result of 0 alone does not
 * mean that the latest change is written: the valid flag tells that.
 */
#include "VSettingsWriterAsset.h"

#include "ImageMasterAsset.h"
#include "MError.h"
#include "MemoryManager.h"
#include "NewSettingsTable.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"
#include "WriterWait.h"

#include <QDebug>

#include <shared_mutex>

namespace {

// Exists for its constructor's side effect at static initialisation; nothing reads the object
// afterwards.
const struct SettingsWriterMaker {
    SettingsWriterMaker()
    {
        VersionChildMakers::installed().settingsWriter = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VSettingsWriterAsset(version);
        };
    }
} s_settingsWriterMaker;

} // namespace

VSettingsWriterAsset::VSettingsWriterAsset(const AssetPtr<VersionAsset> &version)
    : IoAsset(BaseAssetPtr(version.get()), writerwait::heavyAllocator())
{
}

VSettingsWriterAsset::~VSettingsWriterAsset() = default;

AssetPtr<VersionAsset> VSettingsWriterAsset::version() const
{
    return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(parent().asset()));
}

TMReturnStatus VSettingsWriterAsset::run()
{
    assertWorker();
    if (wokeOn() && wokeError() != 0)
        return complete(wokeError());
    // Cleared before the settings are looked at, so that a request arriving from here on survives
    // until the check at the end. Clearing it later could wipe out the request for a change the
    // write had missed.
    m_doOver.store(false, std::memory_order_release);
    AutoUser user;
    AssetPtr<VersionAsset> version;
    AssetPtr<ImageMasterAsset> master;
    if (!writerwait::awaitVersionAndMaster(parent(), user, version, master))
        return complete(1);
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (settings.isNull())
        return complete(1);
    writerwait::awaitValid(settings.get(), user);

    try {
        std::unique_lock<std::shared_mutex> tableLock(NewSettingsTable::rwLock());
        QMutexLocker<AssetMutex> settingsLock(settings->assetMutex());
        // Clean settings skip the write, but the run still goes on to the master.
        if (settings->getDirty() && !settings->write()) {
            qDebug() << "VSettingsWriterAsset: the settings of" << version->getID() << "were not written";
            return complete(1);
        }
    } catch (const MError &error) {
        qDebug() << "VSettingsWriterAsset: the settings of" << version->getID() << "were not written:"
                 << error.errorMessage();
        return complete(1);
    }
    // Both locks are released by now, so the master is written without holding them.
    if (master->getDirty() && !master->write(BaseAssetPtr(this))) {
        qDebug() << "VSettingsWriterAsset: the master of" << version->getID() << "was not written";
        return complete(1);
    }
    if (!m_doOver.load(std::memory_order_acquire))
        m_valid.store(true, std::memory_order_release);
    touch();
    return complete(0);
}
