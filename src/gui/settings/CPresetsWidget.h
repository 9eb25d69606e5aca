#pragma once

#include "IPresetsWidget.h"

#include <QWidget>

class CPresetsController;
class DWidget;
class QComboBox;
class QItemSelection;
class QModelIndex;
class QPushButton;
class QTreeView;

// The tools panel's presets: the tree of the user's presets folder, where choosing a preset
// applies it to the versions selected in the browser (one undoable step), and the favourites in
// a combo box in the panel's header beside the button that saves the hot version's settings as a
// new preset. Manage mode organises instead of applying: add folders, delete, view a preset's
// settings, choose the favourites, rename by clicking, reorder by dragging.
//
// The form loader makes it wherever a tool form names "CPresetsWidget"; the tool box hands it its
// dock panel (addedToDWidget) for the header. Its model owns its controller. GUI thread only.
class CPresetsWidget : public QWidget, public IPresetsWidget
{
    Q_OBJECT

public:
    explicit CPresetsWidget(QWidget *parent = nullptr);
    ~CPresetsWidget() override;

    // --- IPresetsWidget ---
    void menuUpdated() override;
    CPresetsItem *selectedItem() override;
    void dataItemChanged(CPresetsItem *first, CPresetsItem *last) override;
    void deselect() override;
    bool inManageMode() const override { return m_manageMode; }
    CPresetsDataModel *dataModel() const override { return m_model; }
    void expandPresets() override;

    CPresetsController *controller() const { return m_controller; }
    QTreeView *treeView() const { return m_tree; }
    QComboBox *favourites() const { return m_favourites; }
    QWidget *titleWidget() const { return m_titleWidget; }
    QPushButton *addPresetButton() const { return m_addPreset; }

public slots:
    void treeSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void comboSelectionChanged(int index);
    void addPresetDialog();
    virtual void setManageMode(bool on);
    virtual void removeSelected();
    virtual void viewSelected();
    virtual void addFolder();
    virtual void expanded(const QModelIndex &index);
    virtual void collapsed(const QModelIndex &index);
    void addedToDWidget(DWidget *panel);

private:
    void apply(CPresetsItem *item);
    QList<QModelIndex> selectedRows() const;
    void expandBelow(CPresetsItem *item);

    QWidget *m_titleWidget = nullptr;
    QComboBox *m_favourites = nullptr;
    QPushButton *m_addPreset = nullptr;
    bool m_titleInstalled = false;
    // Set while the panel moves the tree's selection itself: that move applies nothing.
    bool m_selectionSync = false;
    CPresetsController *m_controller = nullptr;
    CPresetsDataModel *m_model = nullptr;
    bool m_manageMode = false;

    QTreeView *m_tree = nullptr;
    QPushButton *m_addFolder = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_view = nullptr;
    QPushButton *m_manage = nullptr;
};
