#pragma once

#include "ContextViewBase.h"

#include "ui_ShapePopup.h"

#include <QSize>
#include <QSizeF>

#include <optional>

// The context panel of a polygon or curve region, plain or clone and heal: its feather radius
// (on the controls named for size) and, for a plain shape, its blend mode. The slider reports only
// on release. Its maximum follows the shape: the feather may grow the shape's box until the box
// covers three times the image (at most 40,000,000 px²), past which an edit would be refused
// anyway; it keeps what it had when the shape already reaches that. Each edit is one undoable
// change of a copy ("Resize Feather", "Change Blending Mode").
class ShapeContextView : public ContextViewBase, private Ui::ShapePopup
{
    Q_OBJECT
    friend class ShapeCloneContextView;

public:
    explicit ShapeContextView(QWidget *parent = nullptr);

    int contextViewType() const override { return LayerContextViewFactory::eShapeView; }
    void update(ILayer *layer) override;

    // The feather slider's maximum for a shape of the feather radius and bounding box on an image
    // of the size: the feather plus a third of g, the growth of both sides of the box at which its
    // area reaches B = 3 W H (lowered to 40,000,000), the larger root of
    // g² + (w + h) g + (w h − B) = 0. Nothing when g is not positive or has no real value.
    static std::optional<int> featherMaximum(int feather, QSizeF box, QSize image);

protected slots:
    virtual void blockControlSignals(bool bBlock);
    virtual void sizeAction();
    virtual void sizeSliderMoved(int v);
    virtual void blendingChanged(int n);
};
