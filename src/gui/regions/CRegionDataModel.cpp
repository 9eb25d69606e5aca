/*
 * Translates between Qt's model indexes and the region manager's layers and regions. A view walks
 * down with index and rowCount and back up with parent; the rest recovers the object from the
 * index's pointer and asks the manager or passes an edit to it. Since indexes hold bare pointers
 * to live objects, they are good only until those objects are replaced, and resetData must run
 * before a view uses them again.
 */
#include "CRegionDataModel.h"

#include "CRegionManager.h"
#include "RegionMimeData.h"
#include "Settings.h"

#include <QtDebug>

namespace {

// A void pointer may only be cast back to the type it was stored as. This is why createIndex is
// given an ILayer pointer and not a SettingsLayer or SettingsRegion one, whose address could
// differ.
ILayer *itemOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<ILayer *>(index.internalPointer()) : nullptr;
}

// Null for an invalid index as well as for a region, so callers that must tell the two apart also
// check isValid().
SettingsLayer *layerOf(const QModelIndex &index)
{
    return dynamic_cast<SettingsLayer *>(itemOf(index));
}

SettingsRegion *regionOf(const QModelIndex &index)
{
    return dynamic_cast<SettingsRegion *>(itemOf(index));
}

} // namespace

CRegionDataModel::CRegionDataModel(CRegionManager *manager) : m_manager(manager)
{
}

CRegionDataModel::~CRegionDataModel() = default;

QModelIndex CRegionDataModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks the row and column against rowCount and columnCount, so out-of-range
    // requests end here.
    if (!m_manager || !hasIndex(row, column, parent))
        return QModelIndex();
    ILayer *item = nullptr;
    if (parent.isValid()) {
        SettingsLayer *layer = layerOf(parent);
        if (!layer)
            return QModelIndex();
        item = m_manager->getRegion(layer, row);
    } else {
        item = m_manager->getLayer(row);
    }
    return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex CRegionDataModel::parent(const QModelIndex &index) const
{
    // A layer's index gives null here and so gets an invalid parent, which places it at the top
    // level.
    SettingsRegion *region = regionOf(index);
    if (!region || !m_manager)
        return QModelIndex();
    SettingsLayer *layer = m_manager->layerForRegion(region);
    if (!layer)
        return QModelIndex();
    // Row and pointer must equal those index() gives for the same layer, or Qt would take them for
    // two different items.
    return createIndex(layer->layerPos(), 0, static_cast<ILayer *>(layer));
}

int CRegionDataModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as is usual for Qt tree models.
    if (!m_manager || parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_manager->layerCount();
    if (SettingsLayer *layer = layerOf(parent))
        return m_manager->regionCount(layer);
    return 0;
}

int CRegionDataModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CRegionDataModel::data(const QModelIndex &index, int role) const
{
    ILayer *item = itemOf(index);
    if (!item || !m_manager)
        return QVariant();
    SettingsLayer *layer = dynamic_cast<SettingsLayer *>(item);
    // An item counts as a region only when it is not a layer, so at most one of the two pointers
    // is set.
    SettingsRegion *region = layer ? nullptr : dynamic_cast<SettingsRegion *>(item);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (layer)
            return m_manager->layerName(layer);
        if (region)
            return m_manager->regionName(region);
        return QVariant();
    case Qt::CheckStateRole:
        // The main layer is always on and shows no box.
        if (layer && layer->layerID() == 0)
            return QVariant();
        if (layer)
            return int(layer->enabled() ? Qt::Checked : Qt::Unchecked);
        if (region)
            return int(region->enabled() ? Qt::Checked : Qt::Unchecked);
        return QVariant();
    default:
        return QVariant();
    }
}

bool CRegionDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ILayer *item = itemOf(index);
    if (!item || !m_manager || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    SettingsLayer *layer = dynamic_cast<SettingsLayer *>(item);
    SettingsRegion *region = layer ? nullptr : dynamic_cast<SettingsRegion *>(item);
    // No change signal here: the manager's change comes back as a settings notice, on which the
    // panel resets the model.
    if (role == Qt::CheckStateRole) {
        // A partially checked value counts as off.
        const bool enabled = value.toInt() == Qt::Checked;
        if (layer)
            m_manager->setLayerEnabled(layer, enabled);
        else if (region)
            m_manager->setRegionEnabled(region, enabled);
        return layer || region;
    }
    if (layer)
        m_manager->setLayerName(layer, value.toString());
    else if (region)
        m_manager->setRegionName(region, value.toString());
    return layer || region;
}

QVariant CRegionDataModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Name");
    return QVariant();
}

QStringList CRegionDataModel::mimeTypes() const
{
    return {RegionMimeData::regionMimeType()};
}

QMimeData *CRegionDataModel::mimeData(const QModelIndexList &indexes) const
{
    // With null the view starts no drag; otherwise the caller owns the returned object.
    if (indexes.isEmpty())
        return nullptr;
    auto *data = new RegionMimeData;
    data->setRegionData(indexes, m_manager);
    return data;
}

bool CRegionDataModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent)
{
    if (!(action & Qt::MoveAction) || !m_manager)
        return false;
    // The cast needs the very object mimeData made, so data of another class is refused even if it
    // names the same type.
    const auto *regions = qobject_cast<const RegionMimeData *>(data);
    if (!regions)
        return false;
    SettingsLayer *target = layerOf(parent);
    // Regions take no drops; a region as parent must not read as the top level.
    if (parent.isValid() && !target)
        return false;

    qDebug("RegionInfo Drop...");
    // This loop only writes the debug log; the move itself is dropMove's work.
    for (const RegionMimeData::RegionInfo &record : regions->regionData()) {
        QString line = QStringLiteral("Position: %1, ID: %2, Type: %3").arg(record.position()).arg(record.id()).arg(record.type());
        if (record.type() == 1)
            line += QStringLiteral(", Parent Pos: %1").arg(record.parentPosition());
        qDebug().noquote() << line;
    }
    qDebug().noquote().nospace() << QStringLiteral(" drop onto Row: %1, Col: %2, Parent: ").arg(row).arg(column)
                                 << parent;
    // A null target here means a drop at the top level, as a region parent was turned away above.
    return m_manager->dropMove(regions, row, column, target);
}

Qt::DropActions CRegionDataModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags CRegionDataModel::flags(const QModelIndex &index) const
{
    ILayer *item = itemOf(index);
    // The empty area of the tree takes drops, which lets a layer be dropped at the top level.
    if (!item)
        return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags common = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Qt::ItemFlags editable = common | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
    if (auto *layer = dynamic_cast<SettingsLayer *>(item)) {
        // The main layer can be selected but not renamed, switched off, dragged or dropped on. The
        // clone layer lacks only dragging, and regions lack only being dropped on.
        if (layer->layerID() == 0)
            return common;
        if (layer->layerID() == Settings::kCloneLayerID)
            return editable | Qt::ItemIsDropEnabled;
        return editable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }
    return editable | Qt::ItemIsDragEnabled;
}

QModelIndex CRegionDataModel::createModelIndex(SettingsLayer *layer, SettingsRegion *region) const
{
    // The row is the item's own position, so it must agree with the row index() would be asked
    // for.
    if (region)
        return createIndex(region->regionPos(), 0, static_cast<ILayer *>(region));
    if (layer)
        return createIndex(layer->layerPos(), 0, static_cast<ILayer *>(layer));
    return QModelIndex();
}

void CRegionDataModel::resetData()
{
    // Nothing happens between the two calls because the model keeps no data; they make views
    // discard their indexes, persistent ones included, and query again.
    beginResetModel();
    endResetModel();
}
