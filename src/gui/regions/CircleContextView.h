#pragma once

#include "ContextViewBase.h"

#include "ui_CirclePopup.h"

class CircularSettingsRegion;

// The context panel of a circular region, plain or clone and heal: its size (the inner circle's
// diameter), its feather (the outer radius less the inner) and, for a plain circle, its blend
// mode. The sliders report only on release; while one is dragged its field follows. Each edit is
// one undoable change of a copy ("Resize Circle", "Resize Feather", "Change Blending Mode"); a
// size or feather edit also makes the radii the defaults of new circles. A clone and heal panel
// embeds this one and narrows the sliders' ranges in heal mode.
class CircleContextView : public ContextViewBase, private Ui::CirclePopup
{
    Q_OBJECT
    friend class CircleCloneContextView;

public:
    explicit CircleContextView(QWidget *parent = nullptr);

    int contextViewType() const override { return LayerContextViewFactory::eCircleView; }
    void update(ILayer *layer) override;

protected slots:
    virtual void blockControlSignals(bool bBlock);
    virtual void featherAction();
    virtual void sizeAction();
    virtual void featherSliderMoved(int v);
    virtual void sizeSliderMoved(int v);
    virtual void blendingChanged(int n);

private:
    // Posts the copy after storing its radii as the defaults of new circles.
    void postResize(CircularSettingsRegion *copy, SettingsLayer *layer, const QString &caption);
};
