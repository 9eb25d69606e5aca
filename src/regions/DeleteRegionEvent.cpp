/*
 * Reserves one Qt event type during static initialisation and stamps it on the delete requests.
 */
#include "DeleteRegionEvent.h"

const QEvent::Type DeleteRegionEvent::s_nEventType = QEvent::Type(QEvent::registerEventType());

DeleteRegionEvent::DeleteRegionEvent(int layerId, int regionId)
    : QEvent(s_nEventType), m_layerId(layerId), m_regionId(regionId)
{
}

DeleteRegionEvent::~DeleteRegionEvent() = default;
