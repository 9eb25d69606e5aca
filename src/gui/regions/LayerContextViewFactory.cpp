/*
 * Sorts a layer or region into a view type by its run-time class, then makes the panel by calling
 * the function stored for that type. One table serves the whole program, so a type yields a panel
 * only after registerMaker() has stored a maker for it.
 */
#include "LayerContextViewFactory.h"

#include "Settings.h"
#include "SettingsRegion.h"

#include <QHash>
#include <QWidget>

ILayerContextView::~ILayerContextView() = default;

namespace {

QHash<int, LayerContextViewFactory::Maker> &makers()
{
    // Made on the first call, so a maker can be registered even while other static objects are
    // still being initialised.
    static QHash<int, LayerContextViewFactory::Maker> s_makers;
    return s_makers;
}

} // namespace

int LayerContextViewFactory::type(ILayer *layer)
{
    if (!layer)
        return eNoView;
    if (auto *settingsLayer = dynamic_cast<SettingsLayer *>(layer))
        return settingsLayer->layerID() == 0 ? eMainLayerView : eLayerView;
    auto *region = dynamic_cast<SettingsRegion *>(layer);
    if (!region)
        return eNoView;
    switch (region->type()) {
    case SettingsRegion::Circular:
        return eCircleView;
    case SettingsRegion::Polygon:
    case SettingsRegion::Bezier:
        return eShapeView;
    case SettingsRegion::Brush:
        return eBrushView;
    case SettingsRegion::CircleClone:
        return eCircleCloneView;
    case SettingsRegion::PolygonClone:
    case SettingsRegion::BezierClone:
        return eShapeCloneView;
    }
    return eNoView;
}

QWidget *LayerContextViewFactory::createContexView(ILayer *layer)
{
    const int viewType = type(layer);
    // The main layer has nothing of its own to show.
    if (viewType == eNoView || viewType == eMainLayerView)
        return nullptr;
    // A type that was not registered yields an empty function here. Calling it would throw
    // std::bad_function_call, hence the test below.
    const Maker maker = makers().value(viewType);
    return maker ? maker() : nullptr;
}

LayerContextViewFactory::Maker LayerContextViewFactory::registerMaker(int viewType, Maker maker)
{
    Maker previous = makers().value(viewType);
    if (maker)
        makers().insert(viewType, std::move(maker));
    else
        makers().remove(viewType);
    return previous;
}
