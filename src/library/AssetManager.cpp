/*
 * Hands out references to catalog assets, reusing a live object where one is already held. A
 * look-up by id asks the id table for the kind, then goes to that kind's allocator or, for folder
 * containers and metadata, to the manager's own id list. A look-up by name uses a second table,
 * split by catalog database. Both tables are guarded by m_mutex, and what they lack is made by
 * newAsset() or the installed CatalogObjectMakers. Where nothing can be made, the caller gets a
 * null reference.
 */
#include "AssetManager.h"

#include "CatalogObjectMakers.h"
#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "IDTable.h"
#include "ImageMasterAllocator.h"
#include "MAssert.h"
#include "NContainerAllocator.h"
#include "PathAllocator.h"
#include "VersionAllocator.h"

#include <QDebug>

#include <cstring>
#include <exception>
#include <mutex>

namespace {

// A null type counts as the empty type; name must not be null.
bool sameType(const char *type, const char *name)
{
    return std::strcmp(type ? type : "", name) == 0;
}

CatalogKind kindOf(const BaseAssetPtr &asset)
{
    // The cast gives null both for a null asset and for one that is no IoAsset. Either becomes
    // None, which matchesType() accepts for no type.
    const auto *io = dynamic_cast<const IoAsset *>(asset.asset());
    return io ? io->catalogKind() : CatalogKind::None;
}

QString exceptionText(const std::exception_ptr &error)
{
    // The type behind an exception_ptr can only be reached by throwing it again. The pointer must
    // not be null, so this is called from inside a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

} // namespace

BaseAssetManager::BaseAssetManager() = default;

BaseAssetManager::~BaseAssetManager()
{
    // One entry at a time, each released before the next is taken out.
    while (!m_idList.empty()) {
        // The local reference keeps the asset alive until its entry is gone, so a destructor
        // started by the last release does not run in the middle of the erase.
        BaseAssetPtr taken = std::move(m_idList.begin()->second);
        m_idList.erase(m_idList.begin());
    }
}

Asset *BaseAssetManager::newAsset(const BaseAssetPtr &, const char *)
{
    return nullptr;
}

Asset *BaseAssetManager::newAsset(const MString &, const char *, const DbID &)
{
    return nullptr;
}

bool BaseAssetManager::matchesType(const BaseAssetPtr &asset, const char *type)
{
    const CatalogKind kind = kindOf(asset);
    // The empty type stands for image masters here. A type not named below matches nothing, which
    // sends the look-up by name on to newAsset().
    if (sameType(type, ""))
        return kind == CatalogKind::ImageMaster;
    if (sameType(type, "path"))
        return kind == CatalogKind::Path;
    if (sameType(type, "container"))
        return kind == CatalogKind::Container;
    if (sameType(type, "metadata"))
        return kind == CatalogKind::MetaData;
    return false;
}

AssetRef BaseAssetManager::getAsset(const MString &name, const char *type, const DbID &pathID)
{
    M_ASSERT(type != nullptr, "A named look-up needs a type");
    // Masters are kept by their own allocator, so this branch returns before the lock is taken and
    // leaves the named table alone.
    if (sameType(type, "Master")) {
        ImageMasterAllocator *masters = ImageMasterAllocator::instance();
        return masters ? AssetRef(masters->findAsset(name, pathID)) : AssetRef();
    }
    // The lock is still held while newAsset() runs, so a second thread asking for the same name
    // waits and then finds the stored entry.
    FindLocker<DbID> locker(m_mutex);
    // A folder import skips both the look-up and the storing: each call makes a new asset and
    // leaves an entry under the same key as it was.
    const bool folderImport = sameType(type, "folderimport");
    auto &named = m_namedAssets[pathID.database()];
    // The key leaves out the type. An asset of another type under the same path and name is
    // therefore not returned, and a newly made one takes its place.
    const Location key(pathID, name);
    if (!folderImport) {
        const auto held = named.find(key);
        if (held != named.end() && matchesType(held->second, type))
            return AssetRef(held->second);
    }
    Asset *made = nullptr;
    try {
        made = newAsset(name, type, pathID);
    } catch (...) {
        qDebug() << "BaseAssetManager::getAsset() unhandled exception" << exceptionText(std::current_exception());
        return AssetRef();
    }
    AssetRef result(made);
    if (made && !folderImport)
        named[key] = result;
    return result;
}

AssetRef BaseAssetManager::getAsset(const BaseAssetPtr &asset, const char *type)
{
    if (asset.isNull())
        return AssetRef();
    FindLocker<DbID> locker(m_mutex);
    qDebug() << "Get Asset(ia)Id: " << asset->id();
    const auto listed = m_idList.find(asset->id());
    if (listed != m_idList.end() && !listed->second.isNull())
        return AssetRef(listed->second);
    Asset *made = nullptr;
    try {
        made = newAsset(asset, type);
    } catch (...) {
        qDebug() << "BaseAssetManager::getAsset() unhandled exception" << exceptionText(std::current_exception());
        return AssetRef();
    }
    AssetRef result(made);
    // The entry is filed under the made asset's own id, whereas the search above used the id of
    // the asset passed in.
    if (made)
        m_idList[made->id()] = result;
    return result;
}

// Returns the listed asset or makes it with the lock released, one thread per id at a time. If
// threads A and B both ask for id 7, A marks it and runs make while B waits; B then loops and
// finds A's asset. If A made nothing, B finds neither an entry nor a mark and tries itself.
AssetRef BaseAssetManager::findOrList(const DbID &id, const std::function<AssetRef()> &make)
{
    FindLocker<DbID> locker(m_mutex);
    for (;;) {
        const auto listed = m_idList.find(id);
        if (listed != m_idList.end() && !listed->second.isNull())
            return AssetRef(listed->second);
        if (!m_mutex.isBeingMade(id))
            break;
        // Waking proves only that the making ended, not that it succeeded, and another waiter may
        // have begun again; hence the loop repeats both tests.
        m_mutex.waitWhileMade(id);
    }
    m_mutex.beginMaking(id);
    AssetRef made;
    try {
        // make reaches the catalog tables and may call getAsset(), which takes a manager's lock,
        // so it must not run under this one.
        made = m_mutex.released(make);
    } catch (...) {
        // The mark has to go on failure too, or later callers for this id would wait for a maker
        // that has already left.
        m_mutex.endMaking(id);
        throw;
    }
    // The asset is listed before the mark is cleared, so a waiter that wakes finds it. A null
    // result is not listed, and the next call tries again.
    if (!made.isNull())
        m_idList[id] = made;
    m_mutex.endMaking(id);
    return made;
}

// Prefers the IO manager's container when the row has a valid path id and that path has a text;
// otherwise the container is made from its id. A missing row is only logged, since the path test
// decides. Either way the result enters this manager's id list through findOrList().
AssetRef BaseAssetManager::folderContainer(const DbID &id)
{
    return findOrList(id, [&id]() -> AssetRef {
        const CatalogObjectMakers &makers = CatalogObjectMakers::installed();
        try {
            ContainerItem row;
            row.setID(id);
            if (!CatalogTables::instance().containerInfoTable()->getItem(row))
                qDebug() << "No ContainerInfo row for container" << id;
            MString path;
            if (row.pathID().isValid() && makers.containerPath)
                path = makers.containerPath(id);
            if (!path.isEmpty()) {
                qDebug("Container %s", qPrintable(path.qstring()));
                // The name is empty because the path id alone tells folders apart in the IO
                // manager's named table.
                return AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", row.pathID());
            }
            if (!makers.container) {
                qDebug() << "No maker of folder containers for" << id;
                return AssetRef();
            }
            return AssetRef(makers.container(id));
        } catch (...) {
            qDebug() << "Container" << id << "not made:" << exceptionText(std::current_exception());
            return AssetRef();
        }
    });
}

// Turns the id into a path and continues as a look-up by name in the process-wide manager. The key
// there is the path text with row number 0 of the same catalog, so a node already held under that
// path is reused and then listed under this id as well.
AssetRef BaseAssetManager::metaDataNode(const DbID &id)
{
    return findOrList(id, [&id]() -> AssetRef {
        const auto &pathOf = CatalogObjectMakers::installed().metaDataPath;
        const MString path = pathOf ? pathOf(id) : MString();
        if (path.isEmpty()) {
            qDebug("Why are you trying to make a new MetaDataAsset by ID?");
            return AssetRef();
        }
        try {
            return AssetManager::instance().getAsset(path, "metadata", DbID(id.database(), 0));
        } catch (...) {
            qDebug("Failed to get meta data asset %s", qPrintable(path.qstring()));
            return AssetRef();
        }
    });
}

// Only versions heed dead, which selects findDeadAsset(). The type matters in two places: the
// empty type tries the id list first, and "ReadOnlyContainer" picks the allocator for container
// ids.
AssetRef BaseAssetManager::getAsset(DbID id, const char *type, bool dead)
{
    if (sameType(type, "")) {
        // The lock ends with this block, before the id table and the allocators are called;
        // findOrList() takes it again for itself.
        FindLocker<DbID> locker(m_mutex);
        const auto listed = m_idList.find(id);
        if (listed != m_idList.end() && !listed->second.isNull())
            return AssetRef(listed->second);
    }
    switch (CatalogTables::instance().idTable()->getIDType(id)) {
    case IDTable::VersionType: {
        VersionAllocator *versions = VersionAllocator::instance();
        if (!versions)
            return AssetRef();
        return AssetRef(dead ? versions->findDeadAsset(id) : versions->findAsset(id));
    }
    case IDTable::MasterType: {
        ImageMasterAllocator *masters = ImageMasterAllocator::instance();
        return masters ? AssetRef(masters->findAsset(id)) : AssetRef();
    }
    case IDTable::PathType: {
        // Through the path allocator, so one row has one live node and a rename reaches it.
        PathAllocator *paths = PathAllocator::instance();
        AssetRef node = paths ? AssetRef(paths->findAsset(id)) : AssetRef();
        if (node.isNull())
            qDebug("Could not get Path by ID");
        return node;
    }
    case IDTable::ContainerType:
        if (sameType(type, "ReadOnlyContainer")) {
            NContainerAllocator *queries = NContainerAllocator::instance();
            return queries ? AssetRef(queries->findAsset(id)) : AssetRef();
        }
        return folderContainer(id);
    case IDTable::MetaDataType:
        return metaDataNode(id);
    default:
        return AssetRef();
    }
}

AssetRef BaseAssetManager::getAsset(HID hid, const char *type)
{
    if (!sameType(type, "ReadOnlyContainer"))
        return AssetRef();
    NContainerAllocator *queries = NContainerAllocator::instance();
    return queries ? AssetRef(queries->findAsset(hid)) : AssetRef();
}

// Makes a new asset on each call: the result is neither looked up first nor entered in a table.
AssetRef BaseAssetManager::getSubAsset(const BaseAssetPtr &parent, char *type)
{
    FindLocker<DbID> locker(m_mutex);
    try {
        return AssetRef(newAsset(parent, type));
    } catch (...) {
        qDebug() << "BaseAssetManager::getSubAsset() unhandled exception" << exceptionText(std::current_exception());
        return AssetRef();
    }
}

// Replaces whatever is listed under the same id. The asset must not be null, as its id is read
// here.
void BaseAssetManager::addToIDList(Asset *asset)
{
    FindLocker<DbID> locker(m_mutex);
    m_idList[asset->id()] = BaseAssetPtr(asset);
}

// Moves an asset to a new name and path in the named table; the id list is untouched. The asset's
// own database picks the catalog for both keys, so a move stays within one catalog. An entry
// already under the new key is overwritten.
bool BaseAssetManager::rekey(const MString &oldName, const DbID &oldPathID, BaseAssetPtr asset, const MString &newName,
                             const DbID &newPathID)
{
    M_ASSERT(kindOf(asset) != CatalogKind::ImageMaster, "Hey, do the image master through the allocator");
    if (oldName == newName && oldPathID == newPathID)
        return true;
    FindLocker<DbID> locker(m_mutex);
    M_ASSERT(asset->database() != 0, "Missing database in Baseassetmanager::rekey");
    auto &named = m_namedAssets[asset->database()];
    // The asset parameter is a reference of its own, so dropping the old entry cannot release the
    // asset before it is stored again.
    named.erase(Location(oldPathID, oldName));
    named[Location(newPathID, newName)] = asset;
    return true;
}

// An entry that holds a null reference counts as not listed, just as in the look-ups.
bool BaseAssetManager::isListed(const DbID &id)
{
    FindLocker<DbID> locker(m_mutex);
    const auto listed = m_idList.find(id);
    return listed != m_idList.end() && !listed->second.isNull();
}

Asset *BaseAssetManager::namedAt(const MString &name, const DbID &pathID)
{
    FindLocker<DbID> locker(m_mutex);
    // Searching with find() keeps a mere question from adding an empty table for an unknown
    // catalog. The pointer returned carries no reference, so the caller relies on someone else
    // keeping the asset alive.
    const auto catalog = m_namedAssets.find(pathID.database());
    if (catalog == m_namedAssets.end())
        return nullptr;
    const auto at = catalog->second.find(Location(pathID, name));
    return at == catalog->second.end() ? nullptr : at->second.asset();
}

// --- the IO asset manager ---------------------------------------------------------------------

IoAssetManager::IoAssetManager()
{
    qDebug("New Io Asset Mananager");
}

Asset *IoAssetManager::newAsset(const MString &name, const char *type, const DbID &pathID)
{
    const CatalogObjectMakers &makers = CatalogObjectMakers::installed();
    if (sameType(type, "container")) {
        if (!makers.folderContainer) {
            qDebug() << "No maker of folder containers for the path" << pathID;
            return nullptr;
        }
        return makers.folderContainer(name, pathID);
    }
    if (sameType(type, "metadata")) {
        if (!makers.metaData) {
            qDebug() << "No maker of metadata nodes for" << name.qstring();
            return nullptr;
        }
        return makers.metaData(name, pathID);
    }
    // Path nodes must come from the path allocator, which keeps one live node per row. Other
    // unknown types simply give null.
    M_ASSERT(!sameType(type, "path"), "use the path allocator instead now");
    return nullptr;
}

AssetRef IoAssetManager::getAsset(const MString &name, const char *type, const DbID &pathID)
{
    if (!sameType(type, "container")) {
        qDebug() << "IoAssetManager::getAsset() serves containers only, not" << type;
        return AssetRef();
    }
    // The base look-up catches only what newAsset() throws; this outer catch also covers the
    // locking and the table access around it.
    try {
        return BaseAssetManager::getAsset(name, type, pathID);
    } catch (...) {
        qDebug() << "IoAssetManager::getAsset() unhandled exception" << exceptionText(std::current_exception());
        return AssetRef();
    }
}

Asset *IoAssetManager::newAsset(Asset *, const char *)
{
    return nullptr;
}

// --- the process-wide manager -----------------------------------------------------------------

namespace {
std::mutex s_AssetManagerLock;
}

AssetManager &AssetManager::instance()
{
    // This mutex is not recursive and is held while the constructor runs on the first call, so
    // nothing the constructor reaches may call instance() again.
    std::lock_guard<std::mutex> lock(s_AssetManagerLock);
    static AssetManager manager;
    return manager;
}

AssetManager::AssetManager() : m_ioAssetManager(nullptr)
{
    // Called for its effect alone: the tables are reached once before the IO manager is made.
    CatalogTables::instance();
    m_ioAssetManager = new IoAssetManager;
}

AssetManager::~AssetManager() = default;

CatalogTables &AssetManager::tables() const
{
    return CatalogTables::instance();
}

// Serves the look-up by name that metaDataNode() starts; getAsset() then stores the node under its
// path. Other types give null.
Asset *AssetManager::newAsset(const MString &name, const char *type, const DbID &pathID)
{
    if (!sameType(type, "metadata"))
        return nullptr;
    const auto &maker = CatalogObjectMakers::installed().metaData;
    if (!maker) {
        qDebug() << "No maker of metadata nodes for" << name.qstring();
        return nullptr;
    }
    return maker(name, pathID);
}

Asset *AssetManager::newAsset(Asset *, char *)
{
    return nullptr;
}
