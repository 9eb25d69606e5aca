#pragma once

#include "SelectionList.h"

#include <QList>

namespace commandstest {

// The ids of the selected records' entries, in order.
inline QList<quint64> idsOf(const SelectionList &list)
{
    QList<quint64> ids;
    for (const SelectionRecord &record : list.selected())
        ids << record.hid().id();
    return ids;
}

} // namespace commandstest
