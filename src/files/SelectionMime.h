#pragma once

#include "SelectionList.h"

#include <QMimeData>

// A drag of thumbnails: a copy of the source list's visible records (with their flags and ids,
// the hot one staying hot, new order keys in the source's order) in a list of its own. It declares
// no formats and carries no bytes: it lives only inside the process, and drop targets recognise
// it by its type and read selectionList().
class SelectionMime : public QMimeData
{
    Q_OBJECT

public:
    explicit SelectionMime(const SelectionList &source);

    const SelectionList &selectionList() const { return m_list; }

    // The valid hierarchy ids of the selected records a drop carries, in order; none when the
    // data is not a selection drag.
    static QList<HID> droppedHids(const QMimeData *data);

private:
    SelectionList m_list;
};
