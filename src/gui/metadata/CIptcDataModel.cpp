/*
 * Presents the field tree for reading and turns dragged rows into drag data. Display goes straight
 * from an index to the node it carries; on a drag, mimeData() gathers the nodes of the given rows
 * and the scribe writes them out. The proxy changes only the order in which rows appear, not the
 * tree.
 */
#include "CIptcDataModel.h"

#include "CIptcData.h"
#include "CIptcDataController.h"
#include "IptcDragData.h"
#include "ScribeMimeData.h"

#include <QMimeData>

template class NodeTreeModel<CIptcData, CIptcDataController>;

CIptcDataModel::CIptcDataModel(CIptcDataController *controller) : NodeTreeModel(controller) {}

int CIptcDataModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CIptcDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::UserRole)
        return itemAt(index)->displayName();
    // Two fields can share a label (the EXIF exposure mode and program are both "Exposure Mode"):
    // the tip names the field itself, as the sets file stores it.
    if (role == Qt::ToolTipRole)
        return itemAt(index)->name();
    return QVariant();
}

bool CIptcDataModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != 0)
        return false;
    // The value is not stored, so the label stays as it was loaded. The qualified name picks Qt's
    // signal over the notice of the same name that takes nodes.
    emit QAbstractItemModel::dataChanged(index, index);
    return true;
}

QVariant CIptcDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return tr("Metadata");
    return QVariant();
}

QStringList CIptcDataModel::mimeTypes() const
{
    return {QString::fromLatin1(iptcdrag::kFieldMimeType), QStringLiteral("text/plain")};
}

QMimeData *CIptcDataModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QObject *> nodes;
    for (const QModelIndex &index : indexes) {
        CIptcData *node = index.isValid() ? itemAt(index) : nullptr;
        // A node reached through several indexes is written once, at the place of its first index.
        if (node && !nodes.contains(node))
            nodes.append(node);
    }
    return scribeMimeData(nodes, iptcdrag::kFieldMimeType);
}

bool CIptcDataModel::dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &)
{
    return false;
}

Qt::DropActions CIptcDataModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool CIptcDataModel::removeRows(int, int, const QModelIndex &)
{
    return true;
}

Qt::ItemFlags CIptcDataModel::flags(const QModelIndex &index) const
{
    // Rows and the empty area around them are both marked as drop targets, yet dropMimeData()
    // refuses whatever lands there.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

bool CIptcDataProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Both indexes belong to the source model, so the labels are read from it directly. Equal
    // labels are less in neither order, as sorting requires; "EXIF:Z" comes before "EXIF:a"
    // because the code of Z is 90 and that of a is 97.
    const QString a = sourceModel()->data(left, Qt::DisplayRole).toString();
    const QString b = sourceModel()->data(right, Qt::DisplayRole).toString();
    return a.compare(b, Qt::CaseSensitive) < 0;
}
