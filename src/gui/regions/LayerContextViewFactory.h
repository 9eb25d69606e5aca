#pragma once

#include <functional>

class ILayer;
class QWidget;

// A layer's or region's context panel (layer opacity, circle size and feather, brush settings,
// clone source...): shows the given layer or region.
class ILayerContextView
{
public:
    virtual ~ILayerContextView();
    virtual void update(ILayer *layer) = 0;
    virtual int contextViewType() const = 0;
};

// Decides which context panel belongs to a layer or region and makes it. The panels stand in the
// tool and panel widgets, which register a maker for each view type as they load; a type without
// a maker gives no panel. Stateless apart from the maker table. GUI thread.
class LayerContextViewFactory
{
public:
    enum ViewType : int {
        eNoView = 0,
        eMainLayerView = 1,
        eLayerView = 2,
        eCircleView = 3,
        eShapeView = 6,
        eBrushView = 7,
        eCircleCloneView = 8,
        eShapeCloneView = 11,
    };
    // A new panel without parent widget that is also an ILayerContextView; the caller owns it.
    using Maker = std::function<QWidget *()>;

    // 0 for null, for an object that is neither a settings layer nor a region and for a region
    // kind without a panel; 1 for the main layer, 2 for any other layer; the region kinds by the
    // table in the source.
    static int type(ILayer *layer);
    // A new panel for the layer's view type, or null (no such type, or no maker registered).
    static QWidget *createContexView(ILayer *layer);
    // Answers the maker it replaces; an empty maker removes the type's.
    static Maker registerMaker(int viewType, Maker maker);
};
