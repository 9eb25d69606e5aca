#pragma once

#include <QAbstractItemModel>
#include <QList>

class CopySetData;
class CopySetDataController;

// The Copy Sets page's table of its working copies: "Name" and "Shortcut", one row a copy set in
// list order. A key typed into the shortcut column is asked about when another holder has it
// (the main window's judge, which the store answers from the working list while the page is
// open); taken over, it is freed from its holder first. A key given here is only the working
// copy's until the page commits. The list is the page's, not owned. GUI thread.
class CopySetDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CopySetDataModel(CopySetDataController *store);

    void addList(QList<CopySetData *> *list) { m_list = list; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    int row(const CopySetData *data) const;
    QModelIndex createModelIndex(CopySetData *data) const;
    // The rows from the first's to the last's changed; either null resets the whole table.
    void dataChanged(CopySetData *first, CopySetData *last);
    void beginRemove(CopySetData *data);
    void endRemove() { endRemoveRows(); }
    void beginInsert(CopySetData *parent, int first, int last);
    void endInsert() { endInsertRows(); }

private:
    CopySetData *recordOf(const QModelIndex &index) const;

    CopySetDataController *m_store;
    QList<CopySetData *> *m_list = nullptr;
};
