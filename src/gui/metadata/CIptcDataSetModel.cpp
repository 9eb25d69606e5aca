#include "CIptcDataSetModel.h"

#include "CIptcData.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "IptcDragData.h"
#include "ScribeMimeData.h"
#include "XMLPropertyScribe.h"

#include <QMimeData>

namespace {

QObject *itemOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<QObject *>(index.internalPointer()) : nullptr;
}

// The objects of the document, made by the factory; false, with none left over, when the data
// does not parse or import.
bool importObjects(const QByteArray &bytes, QObject *(*factory)(), QList<QObject *> &objects)
{
    CXMLPropertyScribe scribe;
    if (scribe.fromByteArray(bytes) && scribe.importXML(objects, factory))
        return true;
    qDeleteAll(objects);
    objects.clear();
    return false;
}

} // namespace

CIptcDataSetModel::CIptcDataSetModel(CIptcDataSetController *controller)
    : QAbstractItemModel(nullptr), m_controller(controller)
{
}

CIptcDataSet *CIptcDataSetModel::setOf(const QModelIndex &index)
{
    return qobject_cast<CIptcDataSet *>(itemOf(index));
}

CIptcData *CIptcDataSetModel::fieldOf(const QModelIndex &index)
{
    return qobject_cast<CIptcData *>(itemOf(index));
}

QModelIndex CIptcDataSetModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (parent.isValid()) {
        CIptcDataSet *set = setOf(parent);
        CIptcData *field = set ? set->iptcData(row) : nullptr;
        return field ? createIndex(row, column, static_cast<QObject *>(field)) : QModelIndex();
    }
    CIptcDataSet *set = m_controller->getSet(row);
    return set ? createIndex(row, column, static_cast<QObject *>(set)) : QModelIndex();
}

QModelIndex CIptcDataSetModel::parent(const QModelIndex &index) const
{
    CIptcData *field = fieldOf(index);
    CIptcDataSet *set = field ? field->parentSet() : nullptr;
    if (!set)
        return QModelIndex();
    return createIndex(m_controller->row(set), 0, static_cast<QObject *>(set));
}

int CIptcDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_controller->setCount();
    const CIptcDataSet *set = setOf(parent);
    return set ? set->iptcDataCount() : 0;
}

int CIptcDataSetModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CIptcDataSetModel::data(const QModelIndex &index, int role) const
{
    if (index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    if (const CIptcDataSet *set = setOf(index))
        return set->name();
    if (const CIptcData *field = fieldOf(index))
        return field->displayName();
    return QVariant();
}

bool CIptcDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    CIptcDataSet *set = setOf(index);
    if (!set || index.column() != 0 || role != Qt::EditRole)
        return false;
    m_controller->setName(set, value.toString());
    return true;
}

QVariant CIptcDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return tr("Metadata Sets");
    return QVariant();
}

QStringList CIptcDataSetModel::mimeTypes() const
{
    return {QString::fromLatin1(iptcdrag::kFieldMimeType), QString::fromLatin1(iptcdrag::kSetMimeType)};
}

QMimeData *CIptcDataSetModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QObject *> sets;
    QList<QObject *> fields;
    for (const QModelIndex &index : indexes) {
        if (CIptcDataSet *set = setOf(index); set && !sets.contains(set))
            sets.append(set);
        else if (CIptcData *field = fieldOf(index); field && !fields.contains(field))
            fields.append(field);
    }
    // Sets and fields are not dragged together.
    if (!sets.isEmpty() && !fields.isEmpty())
        return nullptr;
    if (!fields.isEmpty())
        return scribeMimeData(fields, iptcdrag::kFieldMimeType);
    return scribeMimeData(sets, iptcdrag::kSetMimeType);
}

bool CIptcDataSetModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                     const QModelIndex &parent)
{
    if (!data || (action != Qt::CopyAction && action != Qt::MoveAction))
        return false;
    if (data->hasFormat(QString::fromLatin1(iptcdrag::kFieldMimeType)))
        return dropFields(data->data(QString::fromLatin1(iptcdrag::kFieldMimeType)), action, row, parent);
    if (data->hasFormat(QString::fromLatin1(iptcdrag::kSetMimeType)))
        return dropSets(data->data(QString::fromLatin1(iptcdrag::kSetMimeType)), action, row, parent);
    return false;
}

bool CIptcDataSetModel::dropFields(const QByteArray &bytes, Qt::DropAction action, int row, const QModelIndex &parent)
{
    CIptcDataSet *set = setOf(parent);
    QList<QObject *> fields;
    if (!set || !importObjects(bytes, &CIptcData::createIptcData, fields))
        return false;
    if (action == Qt::CopyAction)
        return m_controller->addIptcData(fields, set, row);
    // An entry stands for a field of the tree; moving the field into a set means nothing.
    return m_controller->moveIptcData(fields, set, row);
}

bool CIptcDataSetModel::dropSets(const QByteArray &bytes, Qt::DropAction action, int row, const QModelIndex &parent)
{
    QList<QObject *> sets;
    if (parent.isValid() || !importObjects(bytes, &CIptcDataSet::createIptcDataSet, sets))
        return false;
    if (action == Qt::CopyAction)
        return m_controller->addSets(sets, row);
    const bool moved = m_controller->moveSets(sets, row);
    qDeleteAll(sets);
    return moved;
}

Qt::DropActions CIptcDataSetModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::ItemFlags CIptcDataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags row = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (setOf(index))
        return row | Qt::ItemIsDropEnabled | Qt::ItemIsEditable;
    return row;
}

bool CIptcDataSetModel::removeRows(int, int, const QModelIndex &)
{
    return true;
}

QModelIndex CIptcDataSetModel::createModelIndex(CIptcDataSet *set, CIptcData *field) const
{
    if (field && field->parentSet()) {
        const int row = field->parentSet()->row(field);
        return row >= 0 ? createIndex(row, 0, static_cast<QObject *>(field)) : QModelIndex();
    }
    if (set) {
        const int row = m_controller->row(set);
        return row >= 0 ? createIndex(row, 0, static_cast<QObject *>(set)) : QModelIndex();
    }
    return QModelIndex();
}

void CIptcDataSetModel::dataChanged(CIptcDataSet *first, CIptcDataSet *last)
{
    const QModelIndex from = createModelIndex(first, nullptr);
    const QModelIndex to = createModelIndex(last ? last : first, nullptr);
    if (from.isValid() && to.isValid())
        emit QAbstractItemModel::dataChanged(from, to);
}

void CIptcDataSetModel::dataChanged(CIptcData *field)
{
    const QModelIndex index = createModelIndex(nullptr, field);
    if (index.isValid())
        emit QAbstractItemModel::dataChanged(index, index);
}

void CIptcDataSetModel::beginRemove(CIptcDataSet *set)
{
    const int row = m_controller->row(set);
    beginRemoveRows(QModelIndex(), row, row);
}

void CIptcDataSetModel::beginRemove(CIptcData *field)
{
    CIptcDataSet *set = field->parentSet();
    const int row = set->row(field);
    beginRemoveRows(createModelIndex(set, nullptr), row, row);
}

void CIptcDataSetModel::endRemove()
{
    endRemoveRows();
}

void CIptcDataSetModel::beginInsert(CIptcDataSet *set, int first, int last)
{
    beginInsertRows(createModelIndex(set, nullptr), first, last);
}

void CIptcDataSetModel::endInsert()
{
    endInsertRows();
}
