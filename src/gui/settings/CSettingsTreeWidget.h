#pragma once

#include "CBaseSettingsWidget.h"

#include <memory>

class CSettingsTreeModel;
class CTristateItemDelegate;
class QTreeView;
namespace Ui {
class SettingsTreeView;
}

// The advanced page of the settings selection: the shown layer's groups and settings in a tree
// with tri-state check marks and a value column, over a CSettingsTreeModel of the controller.
class CSettingsTreeWidget : public CBaseSettingsWidget
{
    Q_OBJECT

public:
    CSettingsTreeWidget(QWidget *parent, CSettingsTreeController *controller);
    ~CSettingsTreeWidget() override;

    void layersChanged() override {}
    void dataChanged(CSettingsItem *first, CSettingsItem *last) override;
    // Opens every group with a checked setting (view-only and copy-set dialogs).
    void expandEnabledGroups();
    QTreeView *treeView() const;
    CSettingsTreeModel *model() const { return m_model.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::SettingsTreeView> m_ui;
    std::unique_ptr<CSettingsTreeModel> m_model;
    CTristateItemDelegate *m_delegate;
};
