#pragma once

#include "NodeTreeModel.h"

#include <QCompleter>

class CKeyword;
class CKeywordsController;

// The keyword tree as a four-column item model for the keyword manager's tree view: name,
// shortcut, private check box and the number of keyword sets holding the keyword. Each index
// carries its keyword; the controller's invisible root is the invalid index. Edits become the
// controller's gestures (commands); drags carry the keywords as a property-scribe document under
// "application/marlet-keyword-list" and as text, and drops add copies or move keywords. The
// controller announces every structural change through the notices below.
class CKeywordModel : public NodeTreeModel<CKeyword, CKeywordsController>
{
    Q_OBJECT

public:
    explicit CKeywordModel(CKeywordsController *controller);

    static constexpr int kColumns = 4;
    static const char *const kMimeType;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    // The move command has moved the keywords already: the view's removal after a move drop
    // removes nothing.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // --- Notices of the controller, beside the tree model's ---
    void beginRemove(CKeyword *keyword);
    void endRemove();
    void dataWillChange(CKeyword *first, CKeyword *last);

private:
    bool setHotkey(CKeyword *keyword, const QString &text);
};

extern template class NodeTreeModel<CKeyword, CKeywordsController>;

// Completes keyword paths typed as text, level by level: "places;fr" reaches ";Places;France".
class CKeywordCompleter : public QCompleter
{
    Q_OBJECT

public:
    CKeywordCompleter(QAbstractItemModel *model, QObject *parent);

    QString pathFromIndex(const QModelIndex &index) const override;
    QStringList splitPath(const QString &path) const override;
};
