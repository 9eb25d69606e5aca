/*
 * Places a ShapeContextView above its own swap button and hands it each shape it is given, so
 * feather edits run through the embedded panel. The button acts on the region liveRegion() finds
 * at the click, changes a copy and posts that.
 */
#include "ShapeCloneContextView.h"

#include "CRegionManager.h"
#include "MAssert.h"
#include "Settings.h"
#include "ShapeContextView.h"
#include "ShapeRegion.h"

ShapeCloneContextView::ShapeCloneContextView(QWidget *parent)
    : ContextViewBase(parent), m_pShapeContext(new ShapeContextView(this))
{
    // The swap button stands below the embedded panel's feather and blending.
    setupUi(embedAbove(m_pShapeContext));
    // This has to follow setupUi(), which creates the button.
    finishClonePanel(btnSwapSource);
}

void ShapeCloneContextView::update(ILayer *layer)
{
    CShapeRegion *shape = regionOfKind<CShapeRegion>(layer);
    if (!shape) {
        forget();
        return;
    }
    rememberRegion(shape);
    m_pShapeContext->update(shape);
}

void ShapeCloneContextView::blockControlSignals(bool bBlock)
{
    btnSwapSource->blockSignals(bBlock);
}

void ShapeCloneContextView::on_btnSwapSource_clicked()
{
    SettingsLayer *layer = nullptr;
    CShapeRegion *live = liveRegion<CShapeRegion>(layer);
    // The cast gives null both for no live region and for a shape that is not a clone, so one test
    // covers both.
    auto *clone = dynamic_cast<ICloneRegion *>(live);
    if (!clone || clone->compositionMode() == ICloneRegion::eHeal)
        return;
    CONTEXT_VIEW_COPY(CShapeRegion, pShape, live);
    auto *copy = dynamic_cast<ICloneRegion *>(pShape);
    M_ASSERT(copy != NULL, "The dynamic_cast of the duplicate() should never fail.");
    copy->swapOffset();
    postRegion(layer, pShape, tr("Swap clone source with destination."));
}
