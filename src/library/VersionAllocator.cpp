/*
 * Finds versions by id, makes them from their catalog rows and passes settings work on to those
 * already held. Only the asset lookups can make a version; the settings methods go through
 * inMemory and pass over ids that are not held. They reach a version and its settings by casts to
 * VersionWriteBack and SettingsWriteBack, and skip an object without them. The find lock guards
 * the map of held assets and is released before any call into a version.
 */
#include "VersionAllocator.h"

#include "CatalogObjectMakers.h"
#include "CatalogTables.h"
#include "ImageMasterAllocator.h"
#include "IoAsset.h"
#include "MemoryManager.h"
#include "VersionTable.h"
#include "VersionTableItem.h"
#include "VersionWriteBack.h"

#include <QDebug>

Allocator *VersionAllocator::s_allocator = nullptr;

// Looks the allocator up by name on each call, so it is found only if it was constructed with the
// name "Version". Null when the allocator of that name is of another type.
VersionAllocator *VersionAllocator::instance()
{
    return dynamic_cast<VersionAllocator *>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")));
}

VersionAllocator::VersionAllocator(Allocator **slot, const QString &name, unsigned int purgeCount,
                                   unsigned int cacheCount, unsigned int cacheMinimum)
    : DbidNamedAllocator(slot, purgeCount, cacheCount, cacheMinimum, false, name)
{
}

BaseAssetPtr VersionAllocator::findAsset(const DbID &id)
{
    // A version in memory may have had its row marked removed since it was made, so its row is
    // looked at. One not in memory is made from its row, which the table does not give for a
    // removed version: a look of its own first was a second query of every version made (one a
    // preview, for every version of a browse's previews).
    if (const BaseAssetPtr held = findInMemory(id); !held.isNull())
        return CatalogTables::instance().versionTable()->isIDValid(id) ? held : BaseAssetPtr();
    return DbidNamedAllocator::findAsset(id);
}

// Leaves out the row check that findAsset makes for a held version, so one whose row was marked
// removed can still be reached.
BaseAssetPtr VersionAllocator::findDeadAsset(const DbID &id)
{
    return DbidNamedAllocator::findAsset(id);
}

BaseAssetPtr VersionAllocator::findInMemory(const DbID &id)
{
    FindLocker<DbID> locker(findLock());
    const auto held = assets().find(id);
    return held == assets().end() ? BaseAssetPtr() : BaseAssetPtr(held->second);
}

// Needs the row, then its master, then an installed maker, and returns null at the first that is
// missing. Finding the master may itself make that asset.
Asset *VersionAllocator::create(const DbID &id)
{
    VersionTableItem row;
    row.setID(id);
    if (!CatalogTables::instance().versionTable()->getItem(row) || !row.getMasterID().isValid())
        return nullptr;
    ImageMasterAllocator *masters = ImageMasterAllocator::instance();
    const BaseAssetPtr master = masters ? masters->findAsset(row.getMasterID()) : BaseAssetPtr();
    if (master.isNull())
        return nullptr;
    const auto &maker = CatalogObjectMakers::installed().version;
    if (!maker) {
        qDebug() << "VersionAllocator: no maker of versions for" << id;
        return nullptr;
    }
    // No exception of the maker leaves this method: callers see a failed construction as null,
    // like a missing row.
    try {
        return maker(master, row);
    } catch (...) {
        auto *io = dynamic_cast<IoAsset *>(master.asset());
        qDebug() << "Failed to new IoAsset: " << (io ? io->fileName().qstring() : QString());
        return nullptr;
    }
}

BaseAssetPtr VersionAllocator::inMemory(const DbID &id, AutoUser &user)
{
    BaseAssetPtr version;
    {
        FindLocker<DbID> locker(findLock());
        const auto held = assets().find(id);
        if (held == assets().end())
            return version;
        version = BaseAssetPtr(held->second);
    }
    // The pointer was taken under the find lock, but the use is registered after that lock is
    // released.
    user.use(version);
    return version;
}

void VersionAllocator::writeSettings(bool reload, QList<DbID> ids)
{
    for (const DbID &id : ids) {
        AutoUser user;
        const BaseAssetPtr version = inMemory(id, user);
        auto *writeBack = dynamic_cast<VersionWriteBack *>(version.asset());
        if (!writeBack)
            continue;
        if (reload && (version->getDirty() || ids.contains(version->id())))
            writeBack->setValid(false);
        const BaseAssetPtr settings = writeBack->madeSettingsAsset();
        auto *store = dynamic_cast<SettingsWriteBack *>(settings.asset());
        if (!store)
            continue;
        user.use(settings);
        // Held over the dirty check, the write and the invalidation, so that no other holder of
        // the mutex can change the settings between these steps.
        std::lock_guard<AssetMutex> lock(*settings->assetMutex());
        // A failed write is only logged, and the loop goes on with the remaining versions.
        if (settings->getDirty() && !store->writeToCatalog())
            qWarning() << "Could not write the settings of version" << id;
        if (reload)
            store->invalidate();
    }
}

// Announces a change without writing anything: first the settings asset posts the notice, then the
// version is told directly. A non-null store implies a non-null writeBack, which is why the latter
// is not checked again.
void VersionAllocator::fakeSettingsChange(const QList<DbID> &ids, Settings *settings)
{
    for (const DbID &id : ids) {
        AutoUser user;
        const BaseAssetPtr version = inMemory(id, user);
        auto *writeBack = dynamic_cast<VersionWriteBack *>(version.asset());
        const BaseAssetPtr settingsAsset = writeBack ? writeBack->madeSettingsAsset() : BaseAssetPtr();
        auto *store = dynamic_cast<SettingsWriteBack *>(settingsAsset.asset());
        if (!store)
            continue;
        store->postSettingsChanged(version, settings, false);
        writeBack->settingsChanged(settings);
    }
}

// Empty when the version is not held or has no settings asset to give; callers must check.
BaseAssetPtr VersionAllocator::liveSettings(const DbID &id)
{
    AutoUser user;
    const BaseAssetPtr version = inMemory(id, user);
    auto *writeBack = dynamic_cast<VersionWriteBack *>(version.asset());
    return writeBack ? writeBack->madeSettingsAsset() : BaseAssetPtr();
}

void VersionAllocator::doGuiSettingsChanged()
{
    // The ids are copied first because inMemory takes the find lock for each of them. A version
    // that goes away after the copy is skipped: of three ids copied, with one gone since, two are
    // told.
    std::vector<DbID> ids;
    {
        FindLocker<DbID> locker(findLock());
        ids.reserve(assets().size());
        for (const auto &held : assets())
            ids.push_back(held.first);
    }
    for (const DbID &id : ids) {
        AutoUser user;
        const BaseAssetPtr version = inMemory(id, user);
        if (auto *writeBack = dynamic_cast<VersionWriteBack *>(version.asset()))
            writeBack->doGuiSettingsChanged();
    }
}
