#pragma once

#include <QEvent>

// The queued request by which an edit asks the region manager to delete a region from its layer,
// as an undoable change of the manager's own. It names the layer by id, not by position, so a
// reorder of the layers between posting and handling deletes from the right layer. The event
// type is registered with Qt once, as the program loads.
class DeleteRegionEvent : public QEvent
{
public:
    DeleteRegionEvent(int layerId, int regionId);
    ~DeleteRegionEvent() override;

    static QEvent::Type type() { return s_nEventType; }
    int layerID() const { return m_layerId; }
    int regionID() const { return m_regionId; }

    static const QEvent::Type s_nEventType;

private:
    int m_layerId;
    int m_regionId;
};
