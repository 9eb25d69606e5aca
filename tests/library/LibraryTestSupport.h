#pragma once

#include "CatalogTestSupport.h"

#include "Asset.h"
#include "AssetPtr.h"
#include "CatalogObjectMakers.h"
#include "IoAsset.h"
#include "MemoryManager.h"
#include "TMWaitList.h"
#include "VersionTableItem.h"

#include <atomic>

namespace librarytest {

// A catalog object of a given kind whose work always succeeds: the stand-in of the classes whose
// makers later layers install.
class KindAsset : public IoAsset
{
public:
    KindAsset(CatalogKind kind, Allocator *allocator, const BaseAssetPtr &parent = BaseAssetPtr())
        : IoAsset(parent, allocator), m_kind(kind)
    {
        s_live.fetch_add(1);
        s_made.fetch_add(1);
    }
    ~KindAsset() override { s_live.fetch_sub(1); }
    CatalogKind catalogKind() const override { return m_kind; }
    bool valid() override { return true; }
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        waitList()->setError(0);
        return TMReturnStatus(TmTask::Complete, waitList());
    }

    // Stand-ins alive and ever made, across kinds.
    static inline std::atomic<int> s_live{0};
    static inline std::atomic<int> s_made{0};

private:
    CatalogKind m_kind;
};

inline Allocator *allocatorNamed(const char *name)
{
    return MemoryManager::instance()->getAllocatorByName(QString::fromLatin1(name));
}

// Installs makers of stand-ins for the life of the object; the program's makers come back after.
class StandInMakers
{
public:
    StandInMakers()
    {
        // The makers read the allocators' static slots, which the memory manager fills when it is
        // first used; the program makes it at start-up, a test alone might make it on a worker
        // while another worker already reads the slots.
        MemoryManager::instance();
        CatalogObjectMakers &makers = CatalogObjectMakers::installed();
        m_saved = makers;
        makers.container = [](const DbID &id) {
            auto *asset = new KindAsset(CatalogKind::Container, Asset::s_allocator);
            asset->setID(id);
            return static_cast<Asset *>(asset);
        };
        makers.folderContainer = [](const MString &name, const DbID &pathID) {
            auto *asset = new KindAsset(CatalogKind::Container, Asset::s_allocator);
            asset->setFileName(name);
            asset->setPath(pathID);
            return static_cast<Asset *>(asset);
        };
        makers.metaData = [](const MString &path, const DbID &pathID) {
            auto *asset = new KindAsset(CatalogKind::MetaData, Asset::s_allocator);
            asset->setDatabase(pathID.database());
            asset->setFileName(path);
            asset->setPath(pathID);
            return static_cast<Asset *>(asset);
        };
        makers.queryContainer = [](const DbID &) {
            return static_cast<Asset *>(new KindAsset(CatalogKind::QueryContainer, allocatorNamed("NContainer")));
        };
        makers.imageMaster = [](const MString &name, const DbID &pathID) {
            auto *asset = new KindAsset(CatalogKind::ImageMaster, allocatorNamed("ImageMaster"));
            asset->setDatabase(pathID.database());
            asset->setFileName(name);
            asset->setPath(pathID);
            return static_cast<IoAsset *>(asset);
        };
        makers.version = [](const BaseAssetPtr &master, const VersionTableItem &) {
            return static_cast<Asset *>(new KindAsset(CatalogKind::Version, allocatorNamed("Version"), master));
        };
    }
    ~StandInMakers() { CatalogObjectMakers::installed() = m_saved; }
    // The makers installed before the stand-ins: the program's own.
    const CatalogObjectMakers &saved() const { return m_saved; }

private:
    CatalogObjectMakers m_saved;
};

} // namespace librarytest
