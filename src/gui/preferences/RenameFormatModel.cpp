/*
 * Presents a map from format name to template as a two-column table in which a row is just a
 * position in key order. An edit that changes the set of names therefore has to work out which row
 * it touches and announce it in the matching form: a removal, an insertion or a layout change.
 * When only a template differs, a data change is enough. The shared list is untouched until
 * saveChanges, which writes first and reloads second.
 */
#include "RenameFormatModel.h"

#include "Globals.h"
#include "RenameFormats.h"

RenameFormatModel::RenameFormatModel(QObject *parent)
    : QAbstractTableModel(parent), m_renameFormats(std::make_unique<RenameFormats>())
{
}

RenameFormatModel::~RenameFormatModel() = default;

QString RenameFormatModel::nameAt(int row) const
{
    // Steps from the first key, so row must lie between 0 and the size less one; callers check it
    // beforehand.
    return std::next(m_renameFormats->formats().constBegin(), row).key();
}

int RenameFormatModel::rowOf(const QString &name) const
{
    const QMap<QString, QString> &formats = m_renameFormats->formats();
    // For a name not in the map this is the row it would take: with the keys A and C, both B and C
    // give 1.
    return int(std::distance(formats.constBegin(), formats.lowerBound(name)));
}

int RenameFormatModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_renameFormats->formats().size());
}

int RenameFormatModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

Qt::ItemFlags RenameFormatModel::flags(const QModelIndex &index) const
{
    // The root takes no flags, as item views and the model checks expect of a table.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant RenameFormatModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const auto entry = std::next(m_renameFormats->formats().constBegin(), index.row());
    return index.column() == 0 ? entry.key() : entry.value();
}

bool RenameFormatModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole || value.isNull())
        return false;
    if (index.column() == 0)
        return rename(index.row(), value.toString().trimmed());
    const QString name = nameAt(index.row());
    // The name comes back unchanged, so the row stays where it is and a data change suffices.
    // Unlike a name, the template is not trimmed.
    m_renameFormats->remove(name, false);
    m_renameFormats->add(name, value.toString(), false);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool RenameFormatModel::rename(int row, const QString &name)
{
    // A blank name would drop the format without a word.
    if (name.isEmpty())
        return false;
    const QString old = nameAt(row);
    if (name == old)
        return true;
    // Read now, because the entry is gone once the old name is removed.
    const QString format = m_renameFormats->format(old);
    if (m_renameFormats->formats().contains(name)) {
        // The name of another format: that row takes this format, and this row goes.
        beginRemoveRows(QModelIndex(), row, row);
        m_renameFormats->remove(old, false);
        endRemoveRows();
        m_renameFormats->add(name, format, false);
        // Looked up only after the removal, which may have shifted it: with A, B and C, renaming A
        // to C leaves C at row 1, not 2.
        const int target = rowOf(name);
        emit dataChanged(index(target, 0), index(target, 1), {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    // A new name: the row moves to where the name sorts.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes still carry the old row numbers, so this list tells which name each one
    // stood for. With A, B and C, renaming A to D gives B, C, D: an index on row 0 moves to row 2,
    // and one on row 1 to row 0.
    const QStringList before = m_renameFormats->formats().keys();
    m_renameFormats->remove(old, false);
    m_renameFormats->add(name, format, false);
    // Taken after the signal above, since views may create persistent indexes in answer to it.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    for (const QModelIndex &at : persistent) {
        const QString key = before.at(at.row());
        moved.append(index(rowOf(key == old ? name : key), at.column()));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

bool RenameFormatModel::removeRows(int first, int count, const QModelIndex &parent)
{
    if (parent.isValid() || first < 0 || count < 1 || first + count > rowCount())
        return false;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    // Each removal pulls the later rows up, so the next one to go is again at first.
    for (int i = 0; i < count; ++i)
        m_renameFormats->remove(nameAt(first), false);
    endRemoveRows();
    return true;
}

QVariant RenameFormatModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    if (section == 0)
        return tr("Format Name");
    if (section == 1)
        return tr("Format");
    return QVariant();
}

bool RenameFormatModel::addRenameFormat(const QString &name, const QString &format)
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return false;
    if (m_renameFormats->formats().contains(key)) {
        m_renameFormats->add(key, format, false);
        const int row = rowOf(key);
        emit dataChanged(index(row, 0), index(row, 1), {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    // The views must hear of the row before the map changes, so its place is computed while the
    // name is still absent.
    const int row = rowOf(key);
    beginInsertRows(QModelIndex(), row, row);
    m_renameFormats->add(key, format, false);
    endInsertRows();
    return true;
}

bool RenameFormatModel::saveChanges(QString *failure)
{
    // After a failed write the shared list is not reloaded, and the edits stay in the private
    // list.
    if (!m_renameFormats->save(failure))
        return false;
    if (RenameFormats *shared = globals ? globals->getRenameFormats() : nullptr)
        shared->load();
    return true;
}
