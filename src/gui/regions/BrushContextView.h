#pragma once

#include "ContextViewBase.h"

#include "ui_BrushPopup.h"

class QButtonGroup;

// The context panel of a brush region: the size, intensity, stroke colour, paint mode and stroke
// display of the next strokes, and the region's blend mode. The brush values are tool settings
// of the live region, set at once at every step of a slider and never an undo step (the strokes
// painted with them are); only the blend mode is a settings change ("Change Blending Mode").
// Because nothing is posted for the brush values, the panel shows what the user last set until
// its host updates it again.
class BrushContextView : public ContextViewBase, private Ui::BrushPopup
{
    Q_OBJECT

public:
    explicit BrushContextView(QWidget *parent = nullptr);

    int contextViewType() const override { return LayerContextViewFactory::eBrushView; }
    void update(ILayer *layer) override;

protected slots:
    virtual void blockControlSignals(bool bBlock);
    virtual void sizeAction();
    virtual void blendingChanged(int n);
    void intensityAction();
    void showStrokes(bool b);
    void setBrushColor(QColor clr);
    void setBrushMode(int n);

private:
    void showSize(int size);

    QButtonGroup *m_modeGroup;
};
