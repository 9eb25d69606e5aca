#pragma once

#include <QPointF>

class ViewportItem;

// The view that holds several viewports side by side and keeps them together under lock zoom:
// a viewport hands it the pans and zooms that all shown viewports are to follow, which the view
// broadcasts to every viewport's lock-zoom slots, and tells it after each move so that it can
// remember where the user left the image. The multi-image view implements it. GUI thread.
class ViewportGroup
{
public:
    virtual ~ViewportGroup() = default;

    // Broadcasts: move every viewport by the rotation-free amount, zoom every viewport to the
    // index, or zoom every viewport to the index and centre it on the point.
    virtual void broadcastViewportPos(float dx, float dy) = 0;
    virtual void broadcastViewportZoom(int zoomLevel) = 0;
    virtual void broadcastViewportCenter(const QPointF &pos, int zoomLevel) = 0;
    // The viewport was panned or zoomed by the user.
    virtual void viewportMoved(ViewportItem *viewport) = 0;
    // Lays the viewports out again after an image changed its shape.
    virtual void positionItems() = 0;
};
