/*
 * Look-ups search an index under the find lock; a miss makes the asset with that lock let go and
 * registers it once the lock is back. An id that is not indexed is turned into a location through
 * its master-file row and then looked up as one. Registration fills the indexes and links the
 * asset into the list; pre-delete takes the index entries out again. That removal finds them by
 * the asset's current id, path id and name, so rekey() and reid() change the asset and its entries
 * together under the find lock.
 */
#include "PathNamedAllocator.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "IoAsset.h"
#include "MAssert.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"

#include <QDebug>
#include <QMutex>

PathNamedAllocator::PathNamedAllocator(Allocator **slot, unsigned int purgeCount, unsigned int cacheCount,
                                       unsigned int cacheMinimum, bool lightweight, QString name)
    : CachingAllocator(slot, purgeCount, cacheCount, cacheMinimum, lightweight, std::move(name))
{
}

void PathNamedAllocator::registerAsset(Asset *)
{
}

bool PathNamedAllocator::easyDelete()
{
    return false;
}

bool PathNamedAllocator::preDelete(Asset *asset)
{
    // Held across both the base class's unlinking and the index removal, so that no look-up can
    // find an asset that is unlinked but still indexed.
    FindLocker<Location, LocationLess> locker(m_findLock);
    // Unlinks under m_lock unless a look-up took a reference meanwhile.
    if (!CachingAllocator::preDelete(asset))
        return false;
    unregisterAssetNamed(asset);
    return true;
}

void PathNamedAllocator::unregisterAssetNamed(Asset *asset)
{
    auto *io = static_cast<IoAsset *>(asset);
    M_ASSERT(io->database() != 0, "PathNamedAllocator:unregisterAsset asset has no database");
    auto byId = m_assetIds.find(io->id());
    // The pointer is compared because reid() or a registration may have given the id to another
    // asset, whose entry must stay.
    if (io->id().isValid() && byId != m_assetIds.end() && byId->second == asset)
        m_assetIds.erase(byId);
    LocationMap &paths = m_assetPaths[io->database()];
    const auto at = paths.find(Location(io->pathID(), io->fileName()));
    // A key that another asset took over (rekey) stays with it.
    int killed = 0;
    if (at != paths.end() && at->second == asset) {
        paths.erase(at);
        killed = 1;
    }
    // remove() or another asset's rekey() can take the key while this asset lives on; its deletion
    // then ends here with a count of 0.
    if (killed != 1)
        qDebug("**DANGER: Pathname allocated remove by path killed %d", killed);
}

void PathNamedAllocator::checkNewcomer(IoAsset *asset)
{
    M_ASSERT(asset->database() != 0, "PathNamedAllocator: asset has no database");
    M_ASSERT(!asset->fileName().isEmpty(), "PathNamedAllocator: asset has no filename");
    M_ASSERT(asset->pathID().isValid(), "PathNamedAllocator: asset has no pathID");
}

// Takes over the argument. Callers must go on with the returned pointer, since the argument may
// already be destroyed.
Asset *PathNamedAllocator::registerAssetNamed(Asset *asset)
{
    auto *io = dynamic_cast<IoAsset *>(asset);
    M_ASSERT(io != nullptr, " PathNamedAllocator::registerAssetNamed only takes io Assets");
    checkNewcomer(io);
    LocationMap &paths = m_assetPaths[io->database()];
    const Location key(io->pathID(), io->fileName());
    const auto held = paths.find(key);
    // Possible even though findOrMake() looked before making: a rekey() can put another asset at
    // this location while make() runs without the find lock.
    if (held != paths.end()) {
        // Never linked: its destructor leaves the list, its count and its cursors as they are.
        delete asset;
        return held->second;
    }
    // An asset that does not know its id yet is found by location only, until reid() enters it.
    if (io->id().isValid())
        m_assetIds[io->id()] = asset;
    paths.emplace(key, asset);
    {
        std::lock_guard<TMMutex> lock(m_lock);
        pushLinkTail(asset);
        newItemPurgeTail();
        newItemCacheTail();
    }
    dumpList();
    return asset;
}

BaseAssetPtr PathNamedAllocator::findOrMake(const DbID &pathID, const MString &fileName,
                                            const std::function<IoAsset *()> &make)
{
    BaseAssetPtr found;
    {
        FindLocker<Location, LocationLess> locker(m_findLock);
        LocationMap &paths = m_assetPaths[pathID.database()];
        const std::pair<DbID, QString> probe(pathID, fileName.qstring());
        // Each wait is followed by a new search, because the other thread's make() may have failed
        // or given null. This thread then finds neither an asset nor a mark and makes the asset
        // itself.
        for (;;) {
            const auto held = paths.find(probe);
            // The reference is taken before the find lock is let go, so preDelete() cannot slip in
            // between.
            if (held != paths.end())
                return BaseAssetPtr(held->second);
            if (!m_findLock.isBeingMade(Location(pathID, fileName)))
                break;
            m_findLock.waitWhileMade(Location(pathID, fileName));
        }
        const Location key(pathID, fileName);
        m_findLock.beginMaking(key);
        IoAsset *made = nullptr;
        try {
            made = m_findLock.released(make);
        } catch (...) {
            // The mark must go on failure too: look-ups of this key wait for as long as it stands.
            m_findLock.endMaking(key);
            throw;
        }
        // Registered and referenced before the mark is lifted, so that waiting threads find the
        // asset on their next search.
        if (made)
            found = BaseAssetPtr(registerAssetNamed(made));
        m_findLock.endMaking(key);
    }
    // Comes after the inner scope because the locker there is itself a level of the find lock, and
    // with it held nothing would be settled.
    settleOutsideFindLock();
    return found;
}

void PathNamedAllocator::settleOutsideFindLock()
{
    if (m_findLock.heldByCaller())
        return;
    doDelayedPurge();
    doDelayedDeref();
}

BaseAssetPtr PathNamedAllocator::findAsset(const MString &fileName, const DbID &pathID)
{
    M_ASSERT(pathID.isValid(), "Null pathID in pathnamedallocater::findasset");
    M_ASSERT(pathID.database() != 0, "Null db in pathnamedallocater::findasset");
    return findOrMake(pathID, fileName, [&] { return create(fileName, pathID); });
}

BaseAssetPtr PathNamedAllocator::findAsset(const DbID &id)
{
    {
        FindLocker<Location, LocationLess> locker(m_findLock);
        const auto held = m_assetIds.find(id);
        if (held != m_assetIds.end())
            return BaseAssetPtr(held->second);
    }
    // The row is read without the find lock. If another thread makes the asset meanwhile, the
    // look-up by location at the end finds that one.
    MasterFileTableItem row;
    if (CatalogTables::instance().idTable()->getIDType(id) == IDTable::MasterType)
        row = CatalogTables::instance().masterFileTable()->getItem(id);
    if (row.filename().isEmpty() || !row.pathID().isValid()) {
        qDebug() << "PathNamedAllocator::findAsset() failed for " << id;
        return BaseAssetPtr();
    }
    return findAsset(row.filename(), row.pathID());
}

// Root folder nodes are keyed under (catalog, 0), so the key's path id needs only a catalog here.
bool PathNamedAllocator::assetExists(const MString &fileName, const DbID &pathID)
{
    M_ASSERT(pathID.database() != 0, "Null db in pathnamedallocater::findasset");
    FindLocker<Location, LocationLess> locker(m_findLock);
    // Uses find() instead of the subscript operator, so that asking about a catalog does not
    // create an empty map for it.
    const auto catalog = m_assetPaths.find(pathID.database());
    return catalog != m_assetPaths.end() && catalog->second.count(Location(pathID, fileName)) != 0;
}

void PathNamedAllocator::rekey(Asset *asset, const MString &fileName, const DbID &pathID)
{
    FindLocker<Location, LocationLess> locker(m_findLock);
    auto *io = static_cast<IoAsset *>(asset);
    LocationMap &paths = m_assetPaths[io->database()];
    const auto at = paths.find(Location(io->pathID(), io->fileName()));
    M_ASSERT(at != paths.end() && at->second == asset, "Can't find the original index entry for the asset being rekeyed");
    // The old key is built from the asset's name and path, so it has to go before they change. The
    // new key enters the same map, so pathID must belong to the asset's catalog: look-ups choose
    // the map by the path id's catalog.
    paths.erase(at);
    io->setFileName(fileName);
    io->setPath(pathID);
    // Assignment overwrites an existing key. If A moves from "a.jpg" to "b.jpg" in a folder where
    // B holds "b.jpg", the key now leads to A, and B stays alive without one.
    paths[Location(pathID, fileName)] = asset;
}

void PathNamedAllocator::remove(const MString &fileName, const DbID &pathID)
{
    M_ASSERT(pathID.database() != 0, "Null db in pathnamedallocater::findasset");
    FindLocker<Location, LocationLess> locker(m_findLock);
    // An absent key is ignored. The id index is left alone, so the asset can still be found by id
    // while a look-up of the location makes a new one.
    m_assetPaths[pathID.database()].erase(Location(pathID, fileName));
}

void PathNamedAllocator::reid(Asset *asset, const DbID &id)
{
    FindLocker<Location, LocationLess> locker(m_findLock);
    const auto old = m_assetIds.find(asset->id());
    if (old != m_assetIds.end() && old->second == asset)
        m_assetIds.erase(old);
    {
        // Under the asset's data lock as well (taken after the find lock, as setPath takes it in
        // rekey): the children a master makes under that lock read its id as they are made.
        QMutexLocker<AssetMutex> idLocker(asset->assetMutex());
        asset->setID(id);
    }
    // Takes the id over from an asset that had it; that asset's later removal sees a different
    // pointer and leaves this entry.
    if (id.isValid())
        m_assetIds[id] = asset;
}

// The returned pointer carries no reference, so it is good only while something else keeps the
// asset alive.
Asset *PathNamedAllocator::indexedAt(const MString &fileName, const DbID &pathID)
{
    FindLocker<Location, LocationLess> locker(m_findLock);
    const auto catalog = m_assetPaths.find(pathID.database());
    if (catalog == m_assetPaths.end())
        return nullptr;
    const auto at = catalog->second.find(Location(pathID, fileName));
    return at == catalog->second.end() ? nullptr : at->second;
}

Asset *PathNamedAllocator::indexedById(const DbID &id)
{
    FindLocker<Location, LocationLess> locker(m_findLock);
    const auto at = m_assetIds.find(id);
    return at == m_assetIds.end() ? nullptr : at->second;
}

// An inner map stays after its last key is erased, so true does not mean that the catalog has
// assets.
bool PathNamedAllocator::hasCatalogIndex(quint64 database)
{
    FindLocker<Location, LocationLess> locker(m_findLock);
    return m_assetPaths.count(database) != 0;
}
