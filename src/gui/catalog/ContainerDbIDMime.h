#pragma once

#include "DbID.h"

#include <QList>
#include <QMimeData>

// The payload of a drag of catalogue tree rows: the catalogue ids of the dragged folders, in the
// order of the dragged rows. It is known by its type, never by a format, so nothing dragged in
// from outside the program passes for it.
class ContainerDbIDMime : public QMimeData
{
public:
    explicit ContainerDbIDMime(const QList<DbID> &ids) : m_ids(ids) {}
    const QList<DbID> &dbidList() const { return m_ids; }

private:
    QList<DbID> m_ids;
};
