#pragma once

#include "IPresetsWidget.h"

#include <QTreeView>

// The presets tree in its plain form, as the import, output and print dialogs show it to choose
// a preset: it neither manages presets nor keeps favourites. Whoever places it sets its model (a
// CPresetsDataModel) and its behaviour. GUI thread only.
class SimplePresetsView : public QTreeView, public IPresetsWidget
{
    Q_OBJECT

public:
    explicit SimplePresetsView(QWidget *parent = nullptr);

    void menuUpdated() override {}
    // The item of the current index.
    CPresetsItem *selectedItem() override;
    void dataItemChanged(CPresetsItem *first, CPresetsItem *last) override;
    void deselect() override {}
    bool inManageMode() const override { return false; }
    CPresetsDataModel *dataModel() const override;
    void expandPresets() override {}
};
