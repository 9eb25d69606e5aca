#pragma once

#include "EntrySetModel.h"
#include "KeywordSetFamily.h"

class CKeyword;
class CKeywordSet;
class CKeywordSetsController;

// The keyword sets as a two-level, two-column item model: the sets at the top level, their
// entries below; names in column 0, shortcuts in column 1. Each index carries its set or entry
// (as a QObject). Edits of a set's name or shortcut become the controller's gestures (commands);
// entries are not edited here. Drags carry entries under "application/marlet-keyword-list" (the
// keyword tree's type, so keywords are dragged from the tree into a set) and sets under
// "application/marlet-kwset-list", both as property-scribe documents. The controller announces
// every structural change through the notices of the shared set model.
class CKeywordSetModel : public EntrySetModel<KeywordSetFamily>
{
    Q_OBJECT

public:
    explicit CKeywordSetModel(CKeywordSetsController *controller);

    static const char *const kSetMimeType;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

extern template class EntrySetModel<KeywordSetFamily>;
