#include "MetaDataAsset.h"

#include "AssetManager.h"
#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "CatalogTables.h"
#include "MetaDataTable.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

MetaDataAsset::MetaDataAsset(const MString &path, DbIndex db) : IoAsset(BaseAssetPtr(), Asset::s_allocator), m_path(path)
{
    setDatabase(db);
}

MetaDataAsset::~MetaDataAsset() = default;

MString MetaDataAsset::pathFromID(const DbID &id)
{
    MetaTableItem row;
    row.setID(id);
    if (!CatalogTables::instance().metaDataTable()->getItem(row, id.database()))
        return MString();
    return row.getPath();
}

TMReturnStatus MetaDataAsset::run()
{
    assertWorker();
    MetaTableItem row;
    row.setPath(m_path);
    if (!CatalogTables::instance().metaDataTable()->getItem(row, database())) {
        qDebug().noquote() << "MetaDataAsset::run() - no node for" << m_path.qstring();
        return complete(1);
    }
    AssetPtr<MetaDataAsset> parent;
    const QString path = m_path.qstring();
    const qsizetype cut = path.lastIndexOf(QLatin1Char(';'));
    if (row.getParent().isValid() && cut > 0) {
        parent = AssetPtr<MetaDataAsset>(
            AssetManager::instance().getAsset(MString(path.left(cut)), "metadata", DbID(database(), 0)));
        if (parent.isNull()) {
            qDebug().noquote() << "MetaDataAsset::run() - no parent node for" << path;
            return complete(1);
        }
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_row = row;
        m_parentNode = parent;
        m_loaded = true;
        setID(row.getID());
    }
    return complete(0);
}

bool MetaDataAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_loaded;
}

AssetPtr<MetaDataAsset> MetaDataAsset::parentNode()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_parentNode;
}

MString MetaDataAsset::name() const
{
    return MString(m_path.qstring().section(QLatin1Char(';'), -1));
}

MString MetaDataAsset::type()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_loaded ? m_row.getType() : MString();
}

int MetaDataAsset::versionCount()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_row.getVersionCount();
}

bool MetaDataAsset::addVersions(QList<BrowseTableItem> &rows, bool notify, QList<BrowseTableItem> *added)
{
    DbID node;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_loaded)
            return false;
        node = m_row.getID();
    }
    if (!CatalogTables::instance().browseTable()->addVersions(node, rows))
        return false;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_row.setVersionCount(m_row.getVersionCount() + int(rows.size()));
    }
    if (added)
        *added += rows;
    if (notify)
        sendAssetChanged();
    return true;
}

void MetaDataAsset::addChild(const MetaChildItem &child, bool notify)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_row.addChild(child);
    }
    if (notify)
        sendAssetChanged();
}

void MetaDataAsset::removeChild(const MetaChildItem &child, bool notify)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_row.removeChild(child.getID());
    }
    if (notify)
        sendAssetChanged();
}

QList<MetaChildItem> MetaDataAsset::childEntries()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_row.children().values();
}

void MetaDataAsset::notifyVersionsAdded(const QList<BrowseTableItem> &rows)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_row.setVersionCount(m_row.getVersionCount() + int(rows.size()));
    }
    sendAssetChanged();
}

void MetaDataAsset::notifyVersionsRemoved(const QList<BrowseTableItem> &rows)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_row.setVersionCount(std::max(0, m_row.getVersionCount() - int(rows.size())));
    }
    sendAssetChanged();
}

bool MetaDataNodes::load(const QString &path, DbIndex db, MetaTableItem &node)
{
    MetaTableItem found;
    found.setPath(MString(path));
    if (!CatalogTables::instance().metaDataTable()->getItem(found, db))
        return false;
    node = found;
    return true;
}

bool MetaDataNodes::create(const MetaTableItem &parent, MetaTableItem &node)
{
    node.setParent(parent.getID());
    return CatalogTables::instance().metaDataTable()->addItem(node, parent.getID().database());
}

bool MetaDataNodes::addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows)
{
    const AssetPtr<MetaDataAsset> asset(
        AssetManager::instance().getAsset(node.getPath(), "metadata", DbID(node.getID().database(), 0)));
    if (!asset.isNull() && asset->valid())
        return asset->addVersions(rows, true, nullptr);
    return CatalogTables::instance().browseTable()->addVersions(node.getID(), rows);
}
