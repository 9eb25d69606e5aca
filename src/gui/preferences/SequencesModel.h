#pragma once

#include <QAbstractTableModel>
#include <QMap>
#include <QSet>

// The table of the Sequences page: the renamer's counters by name (a job or queue counter shows
// the name after its "job:" or "queue:") and their next values, which the user may change or
// remove. "cseq" and "rseq" are never shown; "seq" always is, and edits of it are ignored.
//
// The model holds a copy taken when it was made; saveChanges applies the user's edits and
// removals, and only those, to the renamer's counters as they are then, so that numbers used by
// outputs in the meantime are not taken back. GUI thread; the renamer is reached through the
// globals and its sessions.
class SequencesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SequencesModel(QObject *parent = nullptr);

    // Takes a copy of the renamer's counters above 0, in a session of its own.
    void loadHash();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int first, int count, const QModelIndex &parent = QModelIndex()) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Applies the edits and removals to the renamer's counters and writes them, in a session of
    // its own; the caller holds none. False when the counters could not be written.
    bool saveChanges();

private:
    QString nameAt(int row) const;

    QMap<QString, qint64> m_sequences;
    QMap<QString, qint64> m_edited;
    QSet<QString> m_removed;
};
