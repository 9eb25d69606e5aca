#pragma once

#include "RegionManagerView.h"

#include "ui_RegionManager.h"

#include <QItemSelection>
#include <QPointer>
#include <QWidget>

class CRegionDataModel;
class CRegionManager;
class IconGroupButton;
class MarletToolBar;
class ILayerContextView;

// The layer panel of the layers tool: the hot version's layers and their regions in a tree, the
// buttons that add an adjustment layer or the heal/clone layer and duplicate, invert or delete
// the selected one, the cursor tools (pan and the four region tools), and below the tree the
// context panel of the current layer or region. It holds no layer data: every edit goes to the
// region manager as an undoable settings change, and the manager calls updateControls after each
// change of the hot version's settings, from which the panel rebuilds everything.
//
// The context panel is kept while the current item's kind stays and replaced when it changes.
// The cursor buttons follow the active cursor tool bar's mode (changeCursorMode) and ask it for a
// mode through CursorMode; after a layer is added, the region tool chosen last becomes the tool.
//
// Made once by the top tool bar (through the maker the program installs) with the manager, which
// it does not own, and shown in the layers tool. GUI thread only.
class CRegionManagerView : public QWidget, public RegionManagerView, private Ui_RegionManager
{
    Q_OBJECT

public:
    CRegionManagerView(QWidget *parent, CRegionManager *manager);
    ~CRegionManagerView() override;

    void updateControls() override;
    void updateTreeSelection();
    void updateContextBox();

    // The region mode a new layer starts in: the region tool chosen last, circle at first.
    int lastRegionMode() const { return m_lastRegionMode; }
    QWidget *contextView() const;
    IconGroupButton *cursorButtons() const { return m_cursorGroup; }

public slots:
    void addLayer();
    void addHealCloneLayer();
    void invertLayer();
    void duplicateLayer();
    void treeSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void deleteSelected();
    void setRegionMode(int mode);
    // The cursor tool bar's new mode (MarletToolBar::cursorModes).
    void changeCursorMode(int mode);

protected:
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    // Hears the active cursor tool bar's mode changes from now on and shows its mode: the bars
    // come and go with the browser windows, and one made before the panel does not know it.
    void followToolBar();
    // The item of the first selected row of the tree, null for none.
    ILayer *firstSelectedItem() const;

    int m_lastRegionMode = 6;
    CRegionManager *m_manager;
    CRegionDataModel *m_model;
    IconGroupButton *m_cursorGroup = nullptr;
    QWidget *m_contextView = nullptr;
    QPointer<MarletToolBar> m_followed;
};
