#pragma once

#include "CPresetsDataModel.h"
#include "IPresetsWidget.h"

// A presets view that records what its controller tells it and answers a scripted selection
// and mode. It holds the model, which holds the controller.
class PresetsViewDouble : public IPresetsWidget
{
public:
    void menuUpdated() override { ++menuUpdates; }
    CPresetsItem *selectedItem() override { return selected; }
    void dataItemChanged(CPresetsItem *first, CPresetsItem *last) override { changes.append(qMakePair(first, last)); }
    void deselect() override { ++deselects; }
    bool inManageMode() const override { return manage; }
    CPresetsDataModel *dataModel() const override { return model; }
    void expandPresets() override { ++expands; }

    CPresetsItem *selected = nullptr;
    bool manage = true;
    CPresetsDataModel *model = nullptr;
    int menuUpdates = 0;
    int deselects = 0;
    int expands = 0;
    QList<QPair<CPresetsItem *, CPresetsItem *>> changes;
};
