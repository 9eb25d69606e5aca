/*
 * Loads or creates the catalog record of one container and keeps its child map and child rows in
 * step afterwards. An asset starts from an id or from a folder path id; run() turns either into a
 * filled record in m_cti, then settles the folder node and the parent, and only then sets the flag
 * that valid() reads. When a new folder is made, run() calls addChildren() on the parent, which
 * supplies the hid the new container keeps. Child operations change the map under the asset mutex,
 * and those that notify do so after releasing it.
 */
#include "ContainerAsset.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "MAssert.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "PathTable.h"
#include "TMMangler.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// The container type of folder containers in the ID table and the Container rows.
constexpr int kFolderContainerType = 4;

} // namespace

// Only the record gets the id here, and the base gets no parent. The path stays unset until run()
// has read the rows, which is why phase 1 copies it over from the record.
ContainerAsset::ContainerAsset(const DbID &id, const AssetPtr<ContainerAsset> &parent)
    : IoAsset(BaseAssetPtr(), Asset::s_allocator), m_parentContainer(parent)
{
    m_cti.setID(id);
}

ContainerAsset::ContainerAsset(const MString &name, const AssetPtr<ContainerAsset> &parent, const DbID &pathID)
    : IoAsset(parent, Asset::s_allocator), m_parentContainer(parent)
{
    setDatabase(pathID.database());
    setFileName(name);
    setPath(pathID);
    m_cti.setPathID(pathID);
}

ContainerAsset::~ContainerAsset() = default;

QString ContainerAsset::caption()
{
    return QStringLiteral("Container");
}

bool ContainerAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

// A container without a folder borrows the path of its parent item, so a stack answers with the
// folder it lies in. The climb is a single level.
MString ContainerAsset::pathFromID(const DbID &id)
{
    CatalogTables &tables = CatalogTables::instance();
    ContainerItem item;
    item.setID(id);
    if (!tables.containerInfoTable()->getItem(item)) {
        qDebug("ContainerAsset: could not get container by ID");
        return MString();
    }
    if (!item.pathID().isValid()) {
        ContainerItem parent;
        parent.setID(item.parentItemID());
        if (!tables.containerInfoTable()->getItem(parent)) {
            qDebug("Could not get parent container by ID");
            return MString();
        }
        item = parent;
    }
    // This read only proves that the path row exists, so a missing row gives an empty text; the
    // text itself comes from getNameRecursive().
    PathTableItem path;
    path.setID(item.pathID());
    if (!tables.pathTable()->getItem(path)) {
        qDebug("ContainerAsset could not get path by ID");
        return MString();
    }
    return tables.pathTable()->getNameRecursive(item.pathID());
}

// A null message ends the run without a log line. That serves error 2, the plain answer that no
// container exists for the path; the other failures use 1.
TMReturnStatus ContainerAsset::fail(int error, const char *message)
{
    if (message)
        qDebug("%s", message);
    return complete(error);
}

TMReturnStatus ContainerAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    CatalogTables &tables = CatalogTables::instance();
    AutoUser user;
    TMReturnStatus waiting(TmTask::Complete, nullptr);
    int ignored = 0; // a prerequisite that failed counts as done: the steps after it fail

    if (m_phase == 0) {
        // m_createdHere keeps a container made by this object on the path branch after setCreate()
        // has reset the phase. Its id is valid by then, but the row is looked up again by path,
        // and made anew if that finds nothing.
        if (m_cti.getID().isValid() && !m_createdHere) {
            if (!tables.containerInfoTable()->getItem(m_cti))
                return fail(1, "ContainerAsset::run() - unable to get info table item");
            setID(m_cti.getID());
            if (!tables.containerTable()->getItem(m_cti))
                return fail(1, "ContainerAsset::run() - unable to get item and move to has CA");
            m_phase = 1;
        } else {
            M_ASSERT(database() != 0 || m_cti.pathID().database() != 0, "Need db in container asset run");
            if (fileName().isEmpty() && m_cti.pathID().isNull())
                return fail(1, "ContainerAsset::run() - bad fileName/Path");
            // An existing row is taken before anything is created, so asking for creation does not
            // duplicate a folder that already has its container.
            if (m_cti.pathID().isValid() && tables.containerInfoTable()->getForLibPath(m_cti, database())) {
                setID(m_cti.getID());
                if (!tables.containerTable()->getItem(m_cti))
                    return fail(1, "ContainerAsset::run() - couldn't fetch item");
                m_phase = 1;
            } else if (!m_create) {
                return fail(2, nullptr);
            } else {
                if (!m_parentContainer.isNull()) {
                    user.use(m_parentContainer);
                    // Nothing has been written yet and the phase is still 0, so the run after this
                    // wait repeats the path lookup and picks up a row that appeared meanwhile.
                    if (mustWaitFor(m_parentContainer, waiting, ignored))
                        return waiting;
                    m_cti.setParentItemID(m_parentContainer->ID());
                }
                // The row must be added before the child entry is built, because the entry takes
                // its id from the record.
                if (!tables.containerInfoTable()->addItem(m_cti, database()))
                    return fail(1, "ContainerAsset::run() - couldn't add item");
                ContainerChildItem entry;
                entry.setID(m_cti.getID());
                entry.setType(kFolderContainerType);
                if (!m_parentContainer.isNull()) {
                    entry.setParentID(m_parentContainer->getID());
                    QList<ContainerChildItem> entries{entry};
                    m_parentContainer->addChildren(entries, false, true);
                    // addChildren() fills in the hid inside the list, not in the local entry, so
                    // the entry is copied back before its hid goes into the record. Without a
                    // parent the entry keeps its default hid.
                    entry = entries.value(0);
                }
                m_cti.setHid(entry.hid());
                setID(m_cti.getID());
                m_phase = 1;
                m_createdHere = true;
            }
        }
    }

    if (m_phase == 1) {
        // The base's pathID() is named in full because this class hides it with one that answers
        // from the record. Here the two are brought together, since pathAsset() below is asked
        // only when the base has a path.
        if (!IoAsset::pathID().isValid() && m_cti.pathID().isValid())
            setPath(m_cti.pathID());
        const AssetPtr<PathAsset> folder = IoAsset::pathID().isValid() ? pathAsset() : AssetPtr<PathAsset>();
        if (!folder.isNull()) {
            user.use(folder);
            if (mustWaitFor(folder, waiting, ignored))
                return waiting;
        }
        m_phase = 2;
    }

    if (m_phase == 2) {
        if (m_cti.parentItemID().isValid()) {
            if (m_parentContainer.isNull()) {
                m_parentContainer = AssetManager::instance().getAsset(m_cti.parentItemID(), "");
                if (m_parentContainer.isNull())
                    return fail(1, "ContainerAsset::run() - no parent");
            }
            // Only a container made here waits for its parent to run. A loaded one just holds the
            // pointer, so parentContainer() may return an asset that is not valid yet.
            if (m_createdHere) {
                user.use(m_parentContainer);
                if (mustWaitFor(m_parentContainer, waiting, ignored))
                    return waiting;
            }
        }
        m_phase = 3;
        // The asset is listed before the flag is set, so whoever sees valid() answer true can rely
        // on the listing having been done.
        AssetManager::instance().ioAssetManager()->addToIDList(this);
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_valid = true;
    }
    touch();
    return complete(0);
}

QList<HID> ContainerAsset::children()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_cti.children();
}

void ContainerAsset::setParent(const AssetPtr<ContainerAsset> &parent)
{
    // A null parent leaves the parent item id in the record, so a later phase 2 would fetch the
    // parent again by that id.
    m_parentContainer = parent;
    if (!parent.isNull())
        m_cti.setParentItemID(parent->getID());
}

void ContainerAsset::setCreate()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_create = true;
    m_phase = 0;
}

bool ContainerAsset::setOpen(bool open, bool ownRecord, bool write)
{
    if (ownRecord) {
        m_cti.setOpen(open);
        return write ? m_cti.updateOpen() : true;
    }
    // The fresh record carries just the id and the open state; this object's open() keeps its
    // former answer.
    ContainerItem fresh;
    fresh.setID(m_cti.getID());
    fresh.setOpen(open);
    return write ? fresh.updateOpen() : false;
}

bool ContainerAsset::addChildren(QList<ContainerChildItem> &children, bool, bool notify)
{
    bool written = true;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!children.isEmpty())
            written = CatalogTables::instance().containerTable()->addItem(m_cti, children);
    }
    // Listeners are told only of children the catalog holds.
    if (notify && written)
        sendChildrenAdded(children);
    return written;
}

bool ContainerAsset::addChildrenRefs(const QList<ContainerChildItem> &children, bool notify)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // With two entries of hid 7, the second goes in first and the first then replaces it.
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            m_cti.addChild(*child);
    }
    if (notify)
        sendChildrenAdded(children);
    return true;
}

bool ContainerAsset::removeChildrenRefs(const QList<ContainerChildItem> &children, bool, bool notify)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // Removing a hid that is not in the map does nothing, yet the notice below still names the
        // whole list. The table rows are left alone.
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            m_cti.childItemMap().remove(child->hid());
    }
    if (notify)
        sendChildrenRemoved(children);
    return true;
}

bool ContainerAsset::removeAllChildren(bool)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    ContainerTable &table = *CatalogTables::instance().containerTable();
    bool allMarked = true;
    for (const HID &hid : QList<HID>(m_cti.children()))
        allMarked = table.removeHID(hid) && allMarked;
    m_cti.clearChildren();
    return allMarked;
}

bool ContainerAsset::updateChild(const ContainerChildItem &child)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    // The check comes before the write because operator[] would quietly add an entry for an
    // unknown hid.
    M_ASSERT(!child.hid().isNull() && m_cti.childItemMap().contains(child.hid()), "No hid when updating kid");
    m_cti.childItemMap()[child.hid()] = child;
    CatalogTables::instance().containerTable()->updateChildItem(child);
    return true;
}

bool ContainerAsset::getChildByHid(ContainerChildItem &child)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    const auto at = m_cti.childItemMap().constFind(child.hid());
    if (at == m_cti.childItemMap().constEnd())
        return false;
    child = *at;
    return true;
}

ContainerChildItem ContainerAsset::getTopItem()
{
    const QMap<HID, ContainerChildItem> &map = m_cti.childItemMap();
    const DbID top = m_cti.getTopItemID();
    if (top.isNull())
        return map.isEmpty() ? ContainerChildItem() : map.first();
    // The map runs in ascending hid. With ids 9, 4, 4 under hids 3, 5, 8 and top id 4, the child
    // with hid 5 is returned.
    for (const ContainerChildItem &child : map) {
        if (child.id() == top)
            return child;
    }
    return ContainerChildItem();
}

MString ContainerAsset::pathName()
{
    const AssetPtr<PathAsset> folder = pathAsset();
    M_ASSERT(!folder.isNull(), "A container's path needs its folder node");
    PathReadLocker pathRead(PathAsset::rwLock());
    return folder->getPath();
}

MString ContainerAsset::getLastNameInPath()
{
    // Unlike pathName(), this accepts a container without a folder, so the path id is checked
    // before the node is asked for.
    if (!IoAsset::pathID().isValid())
        return MString();
    const AssetPtr<PathAsset> folder = pathAsset();
    if (folder.isNull())
        return MString();
    PathReadLocker pathRead(PathAsset::rwLock());
    return folder->nodeName();
}
