#pragma once

#include "AssetPtr.h"
#include "FindLock.h"
#include "IoAsset.h"
#include "MString.h"

#include <map>
#include <utility>

class CatalogTables;
class IoAssetManager;

// The one road from a catalog identity to the asset that stands for it: by catalog id, by
// hierarchy id, or by name under a path id, with a type text that narrows the request. It asks
// the ID table what kind of object an id names and hands the request to that kind's allocator
// (versions, image masters, folder nodes, query-defined containers), or makes folder containers
// and metadata nodes itself and keeps them in its id list, so every consumer shares one asset.
//
// m_mutex guards the id list and the named index. The look-up by catalog id holds it only for
// its probes; the ID-table query, the allocator calls and the making of a container or metadata
// node run without it, the id marked as being made (see FindLock), so two threads asking for one
// id get one asset. The named look-ups, the look-up by asset, getSubAsset, addToIDList and rekey
// hold it throughout, their creation hooks included.
class BaseAssetManager
{
public:
    BaseAssetManager();
    virtual ~BaseAssetManager();
    BaseAssetManager(const BaseAssetManager &) = delete;
    BaseAssetManager &operator=(const BaseAssetManager &) = delete;

    // Creation hook of a sub-asset of a parent, by type; the base makes nothing.
    virtual Asset *newAsset(const BaseAssetPtr &parent, const char *type);
    // Creation hook of a named asset (name, type, path id); the base makes nothing.
    virtual Asset *newAsset(const MString &name, const char *type, const DbID &pathID);
    // Moves a named asset (never an image master) from its old key to a new one.
    virtual bool rekey(const MString &oldName, const DbID &oldPathID, BaseAssetPtr asset, const MString &newName,
                       const DbID &newPathID);
    // By name, type and path id. "Master" asks the image-master allocator; "folderimport" always
    // goes to the creation hook and registers nothing; "" matches a listed image master, "path",
    // "container" and "metadata" a listed node of that kind.
    virtual AssetRef getAsset(const MString &name, const char *type, const DbID &pathID);
    // By an asset's own id in the id list, else through the sub-asset hook.
    virtual AssetRef getAsset(const BaseAssetPtr &asset, const char *type);
    // By catalog id. An empty type looks in the id list first; "ReadOnlyContainer" asks for a
    // container as a query-defined one; dead asks for a version whose row is marked removed too.
    virtual AssetRef getAsset(DbID id, const char *type, bool dead = false);
    // By hierarchy id: only "ReadOnlyContainer" answers, from the query-defined containers.
    virtual AssetRef getAsset(HID hid, const char *type);
    virtual AssetRef getSubAsset(const BaseAssetPtr &parent, char *type);
    // Enters the asset in the id list under its id, replacing an earlier entry.
    virtual void addToIDList(Asset *asset);

    // --- inspection, for tests ---
    bool isListed(const DbID &id);
    Asset *namedAt(const MString &name, const DbID &pathID);

protected:
    using Location = std::pair<DbID, MString>;

    // Whether a named asset answers a type of the named look-up.
    static bool matchesType(const BaseAssetPtr &asset, const char *type);
    // The listed asset of the id, else one made by make() outside the lock and entered.
    AssetRef findOrList(const DbID &id, const std::function<AssetRef()> &make);
    AssetRef folderContainer(const DbID &id);
    AssetRef metaDataNode(const DbID &id);

    FindLock<DbID> m_mutex;
    std::map<DbID, BaseAssetPtr> m_idList;
    std::map<quint64, std::map<Location, BaseAssetPtr>> m_namedAssets;
};

// The asset manager of file-backed assets: it serves folder containers by the folder's path id.
class IoAssetManager : public BaseAssetManager
{
public:
    IoAssetManager();

    Asset *newAsset(const MString &name, const char *type, const DbID &pathID) override;
    using BaseAssetManager::newAsset;
    // Only "container" is served (the base's named look-up); other types answer empty.
    AssetRef getAsset(const MString &name, const char *type, const DbID &pathID) override;
    using BaseAssetManager::getAsset;
    virtual Asset *newAsset(Asset *parent, const char *type);
};

// The process-wide asset manager. It owns the IO asset manager and hands out the catalog's table
// objects; it makes metadata nodes by name.
class AssetManager : public BaseAssetManager
{
public:
    static AssetManager &instance();

    Asset *newAsset(const MString &name, const char *type, const DbID &pathID) override;
    using BaseAssetManager::newAsset;
    virtual Asset *newAsset(Asset *parent, char *type);

    IoAssetManager *ioAssetManager() const { return m_ioAssetManager; }
    // The catalog's table objects (ID, Paths, Container, ...), made before any catalog opens.
    CatalogTables &tables() const;

private:
    AssetManager();
    ~AssetManager() override;

    // Never destroyed: assets may still reach it while the process ends.
    IoAssetManager *m_ioAssetManager;
};
