/*
 * Ties each panel class to its view type by storing a maker that builds a new panel at each call.
 * The main layer's type gets no maker, since the factory answers null for it before it looks in
 * the table. Registering must come before the first panel is asked for.
 */
#include "RegionPanels.h"

#include "BrushContextView.h"
#include "CRegionManager.h"
#include "CRegionManagerView.h"
#include "CircleCloneContextView.h"
#include "CircleContextView.h"
#include "LayerContextView.h"
#include "LayerContextViewFactory.h"
#include "ShapeCloneContextView.h"
#include "ShapeContextView.h"

namespace RegionPanels {

namespace {

// Panel must be a QWidget that can be constructed without arguments.
template <class Panel>
void registerPanel(int viewType)
{
    LayerContextViewFactory::registerMaker(viewType, []() -> QWidget * { return new Panel; });
}

} // namespace

void registerContextViews()
{
    registerPanel<LayerContextView>(LayerContextViewFactory::eLayerView);
    registerPanel<CircleContextView>(LayerContextViewFactory::eCircleView);
    registerPanel<ShapeContextView>(LayerContextViewFactory::eShapeView);
    registerPanel<BrushContextView>(LayerContextViewFactory::eBrushView);
    registerPanel<CircleCloneContextView>(LayerContextViewFactory::eCircleCloneView);
    registerPanel<ShapeCloneContextView>(LayerContextViewFactory::eShapeCloneView);
}

QWidget *makeRegionManagerView(QObject *manager)
{
    // The cast also gives null for a null manager, so that case yields no panel either.
    auto *regionManager = qobject_cast<CRegionManager *>(manager);
    return regionManager ? new CRegionManagerView(nullptr, regionManager) : nullptr;
}

} // namespace RegionPanels
