#pragma once

#include "ContextViewBase.h"

#include "ui_CircleCloneContext.h"

class CircleContextView;
class CircularCloneRegion;

// The context panel of a circular clone or heal region: the circle panel's size and feather, and
// below them the composition mode (clone or heal) and the button that swaps source and
// destination. Healing works on small areas, so in heal mode the size ends at 100 and the feather
// at 75, and switching to heal fits the circle into those limits; a heal circle cannot swap.
// Every edit is one undoable change of a copy.
class CircleCloneContextView : public ContextViewBase, private Ui::CircleCloneContext
{
    Q_OBJECT

public:
    explicit CircleCloneContextView(QWidget *parent = nullptr);

    int contextViewType() const override { return LayerContextViewFactory::eCircleCloneView; }
    void update(ILayer *layer) override;

    CircleContextView *circleContext() const { return m_pCircleContext; }

protected slots:
    virtual void blockControlSignals(bool bBlock);
    void on_btnSwapSource_clicked();
    void on_cmbCompMode_currentIndexChanged(int nIdx);

private:
    void updateSliderRange(CircularCloneRegion *region);

    CircleContextView *m_pCircleContext;
};
