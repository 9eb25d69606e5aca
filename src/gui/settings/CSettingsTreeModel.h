#pragma once

#include <QAbstractItemModel>

class CSettingsItem;
class CSettingsTreeController;

// The settings selection tree of a controller as a Qt tree model: the shown layer's groups at the
// top, their settings below; column 0 the name with a tri-state check box, column 1 the value
// (absent when the controller hides it). It holds no data: every answer is read from the
// controller's current root. Index pointers are the tree's items. GUI thread only.
class CSettingsTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CSettingsTreeModel(CSettingsTreeController *controller);

    QModelIndex createModelIndex(CSettingsItem *item) const;
    // Two items: their range changed, repaint; a null one: everything changed, reset.
    void dataChanged(CSettingsItem *first, CSettingsItem *last);
    // Around a rebuild of the controller's trees.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    CSettingsItem *itemOf(const QModelIndex &index) const;

    CSettingsTreeController *m_controller;
};
