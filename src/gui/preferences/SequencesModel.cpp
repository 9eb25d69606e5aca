/*
 * Shows a name-ordered copy of the renamer's counters and notes the user's changes beside it, as
 * edited values and removed names. A name is never in both, since a removed row can no longer be
 * edited and a removal drops its pending edit. Loading and saving each open a session around their
 * use of the live counters; everything in between works on the copy.
 */
#include "SequencesModel.h"

#include "Globals.h"
#include "MAssert.h"
#include "Rename.h"
#include "RenameSession.h"

namespace {

const QString kSeq = QStringLiteral("seq");

// There is no fallback for a missing renamer, so whoever makes the model checks for one first, as
// the Sequences page does.
Rename &renamer()
{
    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    M_ASSERT(renamer, "the Sequences page needs the program's renamer");
    return *renamer;
}

} // namespace

SequencesModel::SequencesModel(QObject *parent) : QAbstractTableModel(parent)
{
    loadHash();
}

void SequencesModel::loadHash()
{
    beginResetModel();
    m_sequences.clear();
    m_edited.clear();
    m_removed.clear();
    {
        // The block ends the session as soon as the copy is taken, before the views hear of the
        // reset.
        RenameSession session(renamer(), false);
        const QHash<QString, qint64> &counters = renamer().hash();
        for (auto it = counters.constBegin(); it != counters.constEnd(); ++it)
            if (it.value() > 0)
                m_sequences.insert(it.key(), it.value());
    }
    // A "seq" that is missing or not above 0 in the counters is shown as 1.
    if (!m_sequences.contains(kSeq))
        m_sequences.insert(kSeq, 1);
    // Taken out of the copy only and not noted as removed, so saving leaves these two counters
    // alone.
    m_sequences.remove(QStringLiteral("cseq"));
    m_sequences.remove(QStringLiteral("rseq"));
    endResetModel();
}

QString SequencesModel::nameAt(int row) const
{
    return std::next(m_sequences.constBegin(), row).key();
}

int SequencesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sequences.size());
}

int SequencesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

Qt::ItemFlags SequencesModel::flags(const QModelIndex &index) const
{
    // The root takes no flags, as item views and the model checks expect of a table.
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.column() == 1 ? flags | Qt::ItemIsEditable : flags;
}

QVariant SequencesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const auto entry = std::next(m_sequences.constBegin(), index.row());
    if (index.column() == 1)
        return entry.value();
    // The name column answers the display role only.
    if (role != Qt::DisplayRole)
        return QVariant();
    const QString &name = entry.key();
    // Cut at the first colon: "job:abc" shows as "abc", and "job:a:b" as "a:b". Two rows can thus
    // look alike, so edits and removals go by the full key from nameAt.
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

bool SequencesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole || value.isNull()
        || index.column() == 0)
        return false;
    const QString name = nameAt(index.row());
    // "seq" is shown for reference; its number comes from the outputs that used it.
    if (name == kSeq)
        return true;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        return false;
    // The first map feeds the table; the second is what saveChanges will apply.
    m_sequences[name] = number;
    m_edited[name] = number;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool SequencesModel::removeRows(int first, int count, const QModelIndex &parent)
{
    if (parent.isValid() || first < 0 || count < 1 || first + count > rowCount())
        return false;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    for (int i = 0; i < count; ++i) {
        const QString name = nameAt(first);
        m_sequences.remove(name);
        // A pending edit left here would be inserted again by saveChanges after the removal and
        // bring the counter back.
        m_edited.remove(name);
        m_removed.insert(name);
    }
    endRemoveRows();
    return true;
}

QVariant SequencesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    if (section == 0)
        return tr("Sequence Name");
    if (section == 1)
        return tr("Next Value");
    return QVariant();
}

bool SequencesModel::saveChanges()
{
    Rename &counters = renamer();
    // Stays open until the return, so the changes and the write share one session.
    RenameSession session(counters, false);
    QHash<QString, qint64> &table = counters.hash();
    for (const QString &name : std::as_const(m_removed))
        table.remove(name);
    // If a counter loaded as 5 has since reached 9, it stays 9 unless the user edited it; an edit
    // to 20 makes it 20.
    for (auto it = m_edited.constBegin(); it != m_edited.constEnd(); ++it)
        table.insert(it.key(), it.value());
    // The changes are now in the renamer's table. Forgetting them keeps a later save from applying
    // them again over newer numbers.
    m_edited.clear();
    m_removed.clear();
    return counters.saveHash();
}
