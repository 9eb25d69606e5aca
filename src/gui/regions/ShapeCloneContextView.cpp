#include "ShapeCloneContextView.h"

#include "CRegionManager.h"
#include "ContextViewFields.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "Settings.h"
#include "ShapeContextView.h"
#include "ShapeRegion.h"

#include <QVBoxLayout>

ShapeCloneContextView::ShapeCloneContextView(QWidget *parent) : ContextViewBase(parent)
{
    auto *container = new QWidget(this);
    setupUi(container);
    m_pShapeContext = new ShapeContextView(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pShapeContext);
    layout->addWidget(container);
    LumoraStyle::Style::instance()->applyTo(this);
    btnSwapSource->setIcon(QIcon(contextfields::imagesFolder() + QStringLiteral("arrows-swap.svg")));
    QMetaObject::connectSlotsByName(this);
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
    auto *clone = dynamic_cast<ICloneRegion *>(live);
    if (!clone || clone->compositionMode() == ICloneRegion::eHeal)
        return;
    CONTEXT_VIEW_COPY(CShapeRegion, pShape, live);
    auto *copy = dynamic_cast<ICloneRegion *>(pShape);
    M_ASSERT(copy != NULL, "The dynamic_cast of the duplicate() should never fail.");
    copy->swapOffset();
    postRegion(layer, pShape, tr("Swap clone source with destination."));
}
