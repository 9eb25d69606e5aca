#pragma once

// A drag of versions as the thumbnail view makes it: each id n a visible record with the hierarchy
// id (1, n) and the version id (1, 10 n); an id of 0 gives an invalid hierarchy id.

#include "SelectionList.h"
#include "SelectionMime.h"

#include <memory>

namespace selectiontest {

inline std::unique_ptr<SelectionMime> versionsDrag(const QList<int> &ids)
{
    SelectionList list;
    list.beginChange();
    for (int id : ids) {
        SelectionRecord record(HID(1, id), DbID(), DbID(1, id * 10));
        record.setFlag(SelectionRecord::Visible, true);
        list.addItem(record);
    }
    list.endChange();
    return std::make_unique<SelectionMime>(list);
}

} // namespace selectiontest
