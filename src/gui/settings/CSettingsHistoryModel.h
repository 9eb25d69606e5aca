#pragma once

#include <QAbstractItemModel>

class CHistoryItem;
class CSettingsHistoryController;

// The history controller's rows as a one-column list model. It holds no data; the controller's
// root is read at every call, and a rebuild resets the model.
class CSettingsHistoryModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CSettingsHistoryModel(CSettingsHistoryController *controller);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QModelIndex createModelIndex(CHistoryItem *item) const;
    // The rows were rebuilt: resets the whole model.
    virtual void dataChanged(CHistoryItem *first, CHistoryItem *last);

private:
    CSettingsHistoryController *m_controller;
};
