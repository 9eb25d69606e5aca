/*
 * Adapts a plain QTreeView to what a presets controller expects, answering from the current index
 * and passing changes on to the model.
 */
#include "SimplePresetsView.h"

#include "CPresetsDataModel.h"
#include "LumoraStyle.h"

SimplePresetsView::SimplePresetsView(QWidget *parent) : QTreeView(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
}

CPresetsItem *SimplePresetsView::selectedItem()
{
    CPresetsDataModel *model = dataModel();
    return model && currentIndex().isValid() ? model->itemAt(currentIndex()) : nullptr;
}

void SimplePresetsView::dataItemChanged(CPresetsItem *first, CPresetsItem *last)
{
    if (CPresetsDataModel *model = dataModel())
        model->dataChanged(first, last);
}

CPresetsDataModel *SimplePresetsView::dataModel() const
{
    // Null both without a model and with one of another class, which is why the callers above test
    // it.
    return qobject_cast<CPresetsDataModel *>(model());
}
