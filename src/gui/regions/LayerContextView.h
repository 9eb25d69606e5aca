#pragma once

#include "ContextViewBase.h"

#include "ui_LayerContext.h"

// The context panel of an adjustment layer (the heal/clone layer included): the layer's opacity,
// option "layerOpacity" (210, group 0), shown per mille on the slider and in percent with one
// decimal in the spin box. The slider reports only on release (or a key or click step); while it
// is dragged the spin box follows it and nothing is stored. Each stored value is one undoable
// "Layer Opacity" change of a copy of the whole layer. The main layer has no panel, and a panel
// left on position 0 changes nothing.
class LayerContextView : public ContextViewBase, private Ui::LayerContext
{
    Q_OBJECT

public:
    explicit LayerContextView(QWidget *parent = nullptr);

    int contextViewType() const override { return LayerContextViewFactory::eLayerView; }
    void update(ILayer *layer) override;

protected slots:
    virtual void blockControlSignals(bool bBlock);
    void on_sldrOpacity_valueChanged(int nValue);
    void on_sldrOpacity_sliderMoved(int nValue);
    void on_spinOpacity_valueChanged(double dValue);

private:
    void setOpacity(double opacity);
};
