#pragma once

#include <QAbstractItemModel>

class CKeyword;
class CKeywordSet;
class CKeywordSetsController;

// The keyword sets as a two-level, two-column item model: the sets at the top level, their
// entries below; names in column 0, shortcuts in column 1. Each index carries its set or entry
// (as a QObject). Edits of a set's name or shortcut become the controller's gestures (commands);
// entries are not edited here. Drags carry entries under "application/marlet-keyword-list" (the
// keyword tree's type, so keywords are dragged from the tree into a set) and sets under
// "application/marlet-kwset-list", both as property-scribe documents. The controller announces
// every structural change through the notices below.
class CKeywordSetModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CKeywordSetModel(CKeywordSetsController *controller);

    static const char *const kSetMimeType;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A move drop has reordered the sets already: the view's removal after it removes nothing.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    static CKeywordSet *setOf(const QModelIndex &index);
    static CKeyword *entryOf(const QModelIndex &index);

    // --- Notices of the controller ---
    // The entry's index when there is one, else the set's, else none.
    QModelIndex createModelIndex(CKeywordSet *set, CKeyword *entry) const;
    // Both columns of the rows from the first set to the last (the first alone without it).
    void dataChanged(CKeywordSet *first, CKeywordSet *last);
    void dataChanged(CKeyword *entry);
    void beginRemove(CKeywordSet *set);
    void beginRemove(CKeyword *entry);
    void endRemove();
    // Rows under the set, or at the top level without one.
    void beginInsert(CKeywordSet *set, int first, int last);
    void endInsert();

    using QAbstractItemModel::dataChanged;

private:
    bool dropKeywords(const QByteArray &bytes, Qt::DropAction action, int row, int column, const QModelIndex &parent);
    bool dropSets(const QByteArray &bytes, Qt::DropAction action, int row, int column, const QModelIndex &parent);

    CKeywordSetsController *m_controller;
};
