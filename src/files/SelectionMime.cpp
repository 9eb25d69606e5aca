/*
 * Fills a private list through one change of its own, and on a drop reads it back, skipping
 * invalid hids, when the data is of this type.
 */
#include "SelectionMime.h"

SelectionMime::SelectionMime(const SelectionList &source)
{
    m_list.beginChange();
    m_list.setList(source.visible());
    m_list.endChange();
}

QList<HID> SelectionMime::droppedHids(const QMimeData *data)
{
    QList<HID> hids;
    const auto *mime = qobject_cast<const SelectionMime *>(data);
    if (!mime)
        return hids;
    for (const SelectionRecord &record : mime->selectionList().selected()) {
        if (record.hid().isValid())
            hids << record.hid();
    }
    return hids;
}
