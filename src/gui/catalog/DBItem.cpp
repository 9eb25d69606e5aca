#include "DBItem.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "CatalogueTreeHooks.h"
#include "DBModel.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "PathAsset.h"

#include <QAction>
#include <QDebug>
#include <QMenu>


namespace {

// The sub-folders of the container that are rows of the tree: those with a live ContainerInfo row
// and a folder node, with the node's name, read in one statement. Empty when the read fails.
QHash<quint64, QString> folderRows(const DbID &container)
{
    QHash<quint64, QString> rows;
    MSqlQuery query(container.database(), false);
    if (!query.run(QStringLiteral("SELECT i.id, p.nodeName FROM Container c "
                                  "JOIN ContainerInfo i ON i.id = c.childID AND i.remove = 0 "
                                  "JOIN Paths p ON p.id = i.pathID "
                                  "WHERE c.id = ? AND c.type = ? AND c.remove = 0 AND i.pathID > 0"),
                   {QVariant(qint64(container.id())), DBItem::kContainerType}))
        return rows;
    while (query.next())
        rows.insert(query.value(0).toULongLong(), query.value(1).toString());
    return rows;
}

bool isFolderEntry(const ContainerChildItem &entry)
{
    return entry.type() == DBItem::kContainerType && !entry.isStack();
}

// The child entries of the container, in ascending placement order, read under its mutex.
QList<ContainerChildItem> entriesOf(const AssetPtr<ContainerAsset> &container)
{
    QMutexLocker<AssetMutex> locker(container->assetMutex());
    return container->childItemMap().values();
}

} // namespace

DBItem::DBItem(const DbID &id, DBItem *parent, DBModel *model) : m_id(id), m_parent(parent), m_model(model)
{
    if (id.isNull()) {
        m_itemData << QStringLiteral("Name");
    } else {
        m_container = AssetPtr<ContainerAsset>(AssetManager::instance().getAsset(id, "", false));
        if (m_container.isNull())
            throw DBItemMissing{id};
        addAsset(BaseAssetPtr(m_container), 0);
        if (m_container->valid()) {
            PathReadLocker lock(PathAsset::rwLock());
            setItemData(BaseAssetPtr(m_container), 0);
        } else {
            startAsset(BaseAssetPtr(m_container));
        }
    }
    connect(this, &DBItem::itemChanged, model, &DBModel::itemChanged);
}

DBItem::~DBItem()
{
    if (m_container)
        removeAsset(BaseAssetPtr(m_container));
    for (const AssetPtr<ContainerAsset> &folded : std::as_const(m_folded))
        removeAsset(BaseAssetPtr(folded));
    qDeleteAll(m_children);
}

DbID DBItem::getID() const
{
    return m_container ? m_id : DbID();
}

int DBItem::childCount()
{
    if (!m_childrenLoaded)
        getChildren();
    return int(m_children.size());
}

DBItem *DBItem::child(int row)
{
    if (!m_childrenLoaded)
        getChildren();
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int DBItem::row() const
{
    return m_parent ? m_parent->childIndex(this) : 0;
}

int DBItem::childIndex(const DBItem *child) const
{
    return int(m_children.indexOf(const_cast<DBItem *>(child)));
}

DBItem *DBItem::childItem(const DbID &id) const
{
    for (DBItem *child : m_children)
        if (child->getID() == id)
            return child;
    return nullptr;
}

QVariant DBItem::data(int column) const
{
    return column >= 0 && column < m_itemData.size() ? m_itemData.at(column) : QVariant();
}

bool DBItem::isReference() const
{
    // The container's record is the worker's while it loads (the view asks for flags and icons
    // of rows whose containers are still being read): only a loaded one is asked.
    return m_container && m_container->valid() && m_container->isReference();
}

bool DBItem::isEmpty() const
{
    if (!m_container)
        return true;
    QMutexLocker<AssetMutex> locker(m_container->assetMutex());
    return m_container->childItemMap().isEmpty();
}

QString DBItem::displayText() const
{
    if (isCatalogRoot())
        return DbManager::instance()->spec(m_id.database()).localName().qstring();
    const bool folded = m_parent && !m_parent->m_folded.isEmpty();
    return (folded ? QStringLiteral("...") : QString()) + m_container->getLastNameInPath().qstring();
}

void DBItem::setItemData(const BaseAssetPtr &asset, int)
{
    if (!m_container || asset.asset() != m_container.get())
        return;
    refreshText(true);
}

void DBItem::refreshText(bool tellAlways)
{
    QString text;
    {
        QMutexLocker<AssetMutex> locker(m_container->assetMutex());
        text = displayText();
    }
    // Told only when the text changed: a folder of thousands of rows whose containers come in one
    // by one would otherwise have the sort proxy look at each row again.
    if (!tellAlways && m_itemData.size() == 1 && m_itemData.first().toString() == text)
        return;
    m_itemData = {text};
    emit itemChanged(this);
}

DBItem *DBItem::makeChild(const DbID &id)
{
    try {
        return new DBItem(id, this, m_model);
    } catch (const DBItemMissing &) {
        qDebug().nospace() << "Failed to new DBItem: " << id;
        return nullptr;
    }
}

void DBItem::getChildren()
{
    if (!m_container)
        return;
    m_listed = m_container;
    m_hasImages = false;
    bool followed = false;
    qsizetype lastCount = 0;
    // Folding: step into a folder that holds a single folder while that one holds exactly one
    // entry, itself a folder, which then shows as "..." and its name. A folder that holds nothing
    // is never stepped into: it would vanish from the tree with nothing shown in its place.
    for (;;) {
        AutoUser user;
        if (m_listed->waitBlock(user) != 0 || !m_listed->valid())
            break;
        const QList<ContainerChildItem> entries = entriesOf(m_listed);
        lastCount = entries.size();
        if (!m_container->isReference() || lastCount != 1 || !m_foldingAllowed)
            break;
        const ContainerChildItem only = entries.first();
        if (only.type() == kVersionType)
            break;
        AssetPtr<ContainerAsset> next(AssetManager::instance().getAsset(only.id(), "", false));
        if (next.isNull() || next->waitBlock(user) != 0 || !next->valid())
            break;
        const QList<ContainerChildItem> inner = entriesOf(next);
        const bool goesOn = inner.size() == 1 && inner.first().type() != kVersionType && !inner.first().isStack();
        if (!goesOn)
            break;
        m_folded.append(next);
        addAsset(BaseAssetPtr(next), 0);
        m_listed = next;
        followed = true;
    }

    const QList<ContainerChildItem> entries = entriesOf(m_listed);
    // The folder rows of all the entries in one read, rather than one read an entry: a folder of
    // ten thousand sub-folders opens in a sixth of the time. Each row shows its folder's name at
    // once; its container, read in the background, confirms it.
    const QHash<quint64, QString> folders =
            DbManager::instance()->connection(m_listed->ID().database()) ? folderRows(m_listed->ID()) : QHash<quint64, QString>();
    const QString prefix = m_folded.isEmpty() ? QString() : QStringLiteral("...");
    for (const ContainerChildItem &entry : entries) {
        if (entry.type() != kContainerType)
            continue;
        const auto folder = folders.constFind(entry.id().id());
        if (folder == folders.constEnd())
            continue;
        DBItem *node = makeChild(entry.id());
        if (!node)
            continue;
        if (node->m_itemData.isEmpty())
            node->m_itemData << prefix + *folder;
        node->setFoldingAllowed(m_foldingAllowed && !followed && lastCount < 2);
        m_children.append(node);
    }
    m_childrenLoaded = true;
    PathReadLocker lock(PathAsset::rwLock());
    setItemData(BaseAssetPtr(m_container), 0);
}

bool DBItem::isRegistered(const BaseAssetPtr &asset) const
{
    if (m_container && asset.asset() == m_container.get())
        return true;
    for (const AssetPtr<ContainerAsset> &folded : m_folded)
        if (asset.asset() == folded.get())
            return true;
    return false;
}

void DBItem::assetComplete(const BaseAssetPtr &asset, int error)
{
    if (!m_container || asset.asset() != m_container.get() || error != 0)
        return;
    // A container that holds anything may now show its expand marker or its bold font: the view
    // asks again only when told.
    PathReadLocker lock(PathAsset::rwLock());
    // A reference folder's row changes its icon and flags once its record is read.
    refreshText(!isEmpty() || m_container->isReference());
}

void DBItem::assetChanged(const BaseAssetPtr &asset)
{
    // A changed container keeps the row's rule: a top row its catalogue's name, a row below a
    // folded node its "...".
    if (!m_container || asset.asset() != m_container.get() || !m_container->valid())
        return;
    PathReadLocker lock(PathAsset::rwLock());
    setItemData(asset, 0);
}

bool DBItem::answeredWithoutRows()
{
    if (!m_childrenLoaded) {
        emit itemChanged(this);
        return true;
    }
    if (!m_folded.isEmpty()) {
        rebuild();
        return true;
    }
    return false;
}

void DBItem::containerChildrenAdded(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children)
{
    if (children.isEmpty() || !isRegistered(BaseAssetPtr(container)))
        return;
    if (answeredWithoutRows())
        return;
    const QModelIndex index = m_model->indexOfItem(this);
    for (const ContainerChildItem &entry : children) {
        if (!isFolderEntry(entry) || childItem(entry.id()))
            continue;
        DBItem *node = makeChild(entry.id());
        if (!node)
            continue;
        // A folder the user is making now never folds: the next one made inside it would vanish.
        node->setFoldingAllowed(false);
        const int row = int(m_children.size());
        m_model->beginInsertRows(index, row, row);
        m_children.append(node);
        m_model->endInsertRows();
    }
    emit itemChanged(this);
}

void DBItem::containerChildrenRemoved(const AssetPtr<ContainerAsset> &container,
                                      const QList<ContainerChildItem> &children)
{
    const bool own = m_container && container.get() == m_container.get() && !children.isEmpty();
    if (!own && !(isRegistered(BaseAssetPtr(container)) && !m_folded.isEmpty()))
        return;
    if (answeredWithoutRows())
        return;
    const QModelIndex index = m_model->indexOfItem(this);
    for (const ContainerChildItem &entry : children) {
        for (int row = 0; row < m_children.size();) {
            if (m_children.at(row)->getID() != entry.id()) {
                ++row;
                continue;
            }
            m_model->beginRemoveRows(index, row, row);
            DBItem *gone = m_children.takeAt(row);
            m_model->endRemoveRows();
            delete gone;
        }
    }
    emit itemChanged(this);
}

void DBItem::dropChildren()
{
    const QModelIndex index = m_model->indexOfItem(this);
    if (!m_children.isEmpty())
        m_model->beginRemoveRows(index, 0, int(m_children.size()) - 1);
    for (const AssetPtr<ContainerAsset> &folded : std::as_const(m_folded))
        removeAsset(BaseAssetPtr(folded));
    m_folded.clear();
    const QList<DBItem *> gone = std::exchange(m_children, {});
    if (!gone.isEmpty())
        m_model->endRemoveRows();
    qDeleteAll(gone);
}

void DBItem::rebuild()
{
    const QModelIndex index = m_model->indexOfItem(this);
    m_model->emitBeginReOpen(index);
    dropChildren();
    // The new rows are read first and announced as one insertion.
    QList<DBItem *> none;
    m_childrenLoaded = false;
    getChildren();
    QList<DBItem *> made = std::exchange(m_children, none);
    if (!made.isEmpty()) {
        m_model->beginInsertRows(index, 0, int(made.size()) - 1);
        m_children = made;
        m_model->endInsertRows();
    }
    m_model->emitEndReOpen();
    emit itemChanged(this);
}

void DBItem::setupMenu(QMenu &menu)
{
    // New Library Folder is offered on a folder imported by reference that is neither a
    // catalogue's top row nor one of the folders directly below it.
    if (m_container.isNull() || !m_container->valid() || !m_container->isReference())
        return;
    const AssetPtr<ContainerAsset> parent = m_container->parentContainer();
    const DbID parentID = parent.isNull() ? m_container->containerItem().parentItemID() : parent->ID();
    if (m_container->ID().id() == 1 || !parentID.isValid() || parentID.id() == 1)
        return;
    if (QAction *newFolder = CatalogueTreeHooks::action(CatalogueTreeHooks::kNewLibraryFolder))
        menu.addAction(newFolder);
}

RootDBItem::RootDBItem(DBModel *model) : DBItem(DbID(), nullptr, model)
{
    DbManager *manager = DbManager::instance();
    for (DbIndex db : manager->mountedDbs()) {
        if (db == DbManager::tmpDb())
            continue;
        if (DBItem *top = makeChild(DbID(db, 1)))
            appendChild(top);
    }
    connect(manager, &DbManager::databaseUnmounted, this, &RootDBItem::databaseUnmounted);
    connect(manager, &DbManager::databaseMounted, this, &RootDBItem::databaseMounted);
}

void RootDBItem::databaseMounted(DbIndex db)
{
    // The cache catalogue is never a top row, mounted at start-up or later.
    if (db == DbManager::tmpDb() || childItem(DbID(db, 1)))
        return;
    DBItem *top = makeChild(DbID(db, 1));
    if (!top)
        return;
    const int row = loadedChildCount();
    model()->beginInsertRows(QModelIndex(), row, row);
    appendChild(top);
    model()->endInsertRows();
    emit itemChanged(this);
}

void RootDBItem::databaseUnmounted(DbIndex db)
{
    const QList<DBItem *> &tops = loadedChildren();
    for (int row = 0; row < tops.size(); ++row) {
        if (tops.at(row)->getID().database() != db)
            continue;
        model()->beginRemoveRows(QModelIndex(), row, row);
        DBItem *gone = takeChild(row);
        model()->endRemoveRows();
        delete gone;
        break;
    }
    emit itemChanged(this);
}
