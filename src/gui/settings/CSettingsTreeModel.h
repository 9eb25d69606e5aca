#pragma once

#include "CSettingsItem.h"
#include "ItemTreeModel.h"

class CSettingsTreeController;

// The settings selection tree of a controller as a Qt tree model: the shown layer's groups at the
// top, their settings below; column 0 the name with a tri-state check box, column 1 the value
// (absent when the controller hides it). It holds no data: every answer is read from the
// controller's current root. Index pointers are the tree's items. GUI thread only.
class CSettingsTreeModel : public ItemTreeModel<CSettingsItem>
{
    Q_OBJECT

public:
    explicit CSettingsTreeModel(CSettingsTreeController *controller);

    // Two items: their range changed, repaint; a null one: everything changed, reset.
    void dataChanged(CSettingsItem *first, CSettingsItem *last);
    // Around a rebuild of the controller's trees.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    CSettingsItem *treeRoot() const override;

private:

    CSettingsTreeController *m_controller;
};
