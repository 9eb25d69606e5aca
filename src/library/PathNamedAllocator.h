#pragma once

#include "AssetPtr.h"
#include "CachingAllocator.h"
#include "FindLock.h"
#include "MString.h"

#include <functional>
#include <map>
#include <utility>

#include <QString>

class IoAsset;

// A caching allocator of IO assets identified by where they live: a file name under a folder
// path id in one catalog. At most one asset exists per (path id, file name) at a time, so every
// consumer of one file shares one asset. The assets are indexed twice, by location (one map per
// catalog) and, once they know it, by catalog id.
//
// The find lock guards both indexes; registration also takes the list lock m_lock, always after
// the find lock. An asset leaves both indexes in its pre-delete step, under the find lock, so a
// look-up that wins the lock first takes a reference and the asset lives on. Making an asset runs
// without the find lock, its key marked as being made (see FindLock): look-ups of that key wait,
// those of others go on. Look-ups work off the queued purges and cache releases only once the
// caller holds no level of the find lock, since a release may reach preDelete through the
// process-wide reference-drop lock, which comes before the find lock.
class PathNamedAllocator : public CachingAllocator
{
public:
    // (path id, file name): ordered by id, then by the name's UTF-16 code units, case-sensitively.
    using Location = std::pair<DbID, MString>;
    // Compares the texts directly, without MString's class-wide lock, and finds a location by a
    // (path id, QString) pair without copying the name.
    struct LocationLess {
        using is_transparent = void;
        static const QString &text(const MString &name) { return name.qstring(); }
        static const QString &text(const QString &name) { return name; }
        template <typename A, typename B>
        bool operator()(const std::pair<DbID, A> &a, const std::pair<DbID, B> &b) const
        {
            if (a.first != b.first)
                return a.first < b.first;
            return QString::compare(text(a.second), text(b.second), Qt::CaseSensitive) < 0;
        }
    };
    using LocationMap = std::map<Location, Asset *, LocationLess>;

    PathNamedAllocator(Allocator **slot, unsigned int purgeCount, unsigned int cacheCount, unsigned int cacheMinimum,
                       bool lightweight, QString name);

    // Indexing and listing wait for registration.
    void registerAsset(Asset *asset) override;
    bool easyDelete() override;
    bool preDelete(Asset *asset) override;

    // The asset of a master-file id; null (logged) when the id has no live MasterFile row or it
    // names no file.
    BaseAssetPtr findAsset(const DbID &id);
    // The asset of a location, made by create() when absent. The path id must be valid.
    BaseAssetPtr findAsset(const MString &fileName, const DbID &pathID);
    // Whether an asset of the location is registered; makes nothing.
    bool assetExists(const MString &fileName, const DbID &pathID);
    // Moves an asset, which must be indexed under its current location, to a new one; an asset
    // already there loses the key.
    void rekey(Asset *asset, const MString &fileName, const DbID &pathID);
    // Drops a location key; the asset keeps its name and path.
    void remove(const MString &fileName, const DbID &pathID);
    // Gives the asset a new catalog id; a null id takes it out of the id index only.
    void reid(Asset *asset, const DbID &id);

    // --- inspection, for tests ---
    Asset *indexedAt(const MString &fileName, const DbID &pathID);
    Asset *indexedById(const DbID &id);
    // Whether an inner map exists for the catalog.
    bool hasCatalogIndex(quint64 database);

protected:
    // Makes the asset of a location, not yet registered, or null. Runs without the find lock.
    virtual IoAsset *create(const MString &fileName, const DbID &pathID) = 0;

    // Indexes a new IO asset and lists it, or destroys it and answers the asset already registered
    // at its location. The caller holds the find lock.
    Asset *registerAssetNamed(Asset *asset);
    // Checks that a newcomer can be indexed; the path allocator's nodes have no path id of their
    // own to check.
    virtual void checkNewcomer(IoAsset *asset);

    // The registered asset of the key, waiting for a key being made; else makes one with make()
    // (outside the find lock) and registers it. The caller holds no more than its own levels.
    BaseAssetPtr findOrMake(const DbID &pathID, const MString &fileName, const std::function<IoAsset *()> &make);
    // Works off queued purges and cache releases when the caller holds no level of the find lock.
    void settleOutsideFindLock();

    FindLock<Location, LocationLess> m_findLock;
    std::map<DbID, Asset *> m_assetIds;
    std::map<quint64, LocationMap> m_assetPaths;

private:
    void unregisterAssetNamed(Asset *asset);
};
