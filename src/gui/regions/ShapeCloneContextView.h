#pragma once

#include "ContextViewBase.h"

#include "ui_ShapeCloneContext.h"

class ShapeContextView;

// The context panel of a polygon or curve clone or heal region: the shape panel's feather, and
// below it the button that swaps source and destination (one undoable change of a copy; nothing
// for a heal shape, whose source is chosen by the heal step).
class ShapeCloneContextView : public ContextViewBase, private Ui::ShapeCloneContext
{
    Q_OBJECT

public:
    explicit ShapeCloneContextView(QWidget *parent = nullptr);

    int contextViewType() const override { return LayerContextViewFactory::eShapeCloneView; }
    void update(ILayer *layer) override;

    ShapeContextView *shapeContext() const { return m_pShapeContext; }

protected slots:
    virtual void blockControlSignals(bool bBlock);
    void on_btnSwapSource_clicked();

private:
    ShapeContextView *m_pShapeContext;
};
