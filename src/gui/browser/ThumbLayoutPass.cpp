/*
 * Lays the entries of a filter out in a grid and converts between grid positions and points.
 * layOutThumbs walks the source in order and hands out consecutive positions, with a closed stack
 * taking one cell for its first entry. ThumbCells splits a position into row and column by
 * dividing by the column count, so that count must not be zero and must match the layout's.
 */
#include "ThumbLayoutPass.h"

#include "ThumbFilter.h"

#include <QSet>

QPointF ThumbCells::pointOf(int position, quint32 columns) const
{
    const quint32 p = quint32(position);
    const int row = int(p / columns);
    const int column = int(p % columns);
    return QPointF(pitchX() * column + spacing, pitchY() * row + spacing);
}

int ThumbCells::positionAt(int row, int column, quint32 columns)
{
    return int(quint32(row) * columns + quint32(column));
}

int ThumbCells::indexAtPoint(const QPointF &point, quint32 columns) const
{
    // The spacing is not subtracted here, so the gap to the left of or above a cell counts as that
    // cell.
    return positionAt(int(point.y() / pitchY()), int(point.x() / pitchX()), columns);
}

void ThumbCells::rangeOf(const QRectF &rect, quint32 columns, int &first, int &last) const
{
    // int() truncates toward zero, so a rectangle starting less than one pitch before the first
    // cell still gives column 0.
    const int firstColumn = int((rect.left() - spacing) / pitchX());
    const int lastColumn = int((rect.right() - spacing) / pitchX());
    const int firstRow = int((rect.top() - spacing) / pitchY());
    const int lastRow = int((rect.bottom() - spacing) / pitchY());
    first = positionAt(firstRow, firstColumn, columns);
    last = positionAt(lastRow, lastColumn, columns);
}

int ThumbFilterLayoutSource::visibleCount() const
{
    return m_filter.visibleCount();
}

const FilterEntry &ThumbFilterLayoutSource::entry(int index) const
{
    return m_filter[index];
}

bool ThumbFilterLayoutSource::isAStack(const DbID &container) const
{
    return m_filter.isAStack(container);
}

bool ThumbFilterLayoutSource::stackIsOpen(const DbID &stack) const
{
    return m_filter.stackIsOpen(stack);
}

ThumbLayout layOutThumbs(const ThumbLayoutSource &source, const DbID &container, quint32 columns,
                         QMap<DbID, HID> &firstHids)
{
    ThumbLayout layout;
    layout.columns = columns;
    const int count = source.visibleCount();
    QSet<DbID> seen;
    int position = 0;
    for (int i = 0; i < count; ++i) {
        const FilterEntry &entry = source.entry(i);
        if (entry.type() != FilterEntry::Version)
            continue;
        const DbID parent = entry.parentId();
        bool shown = true;
        if (parent != container && source.isAStack(parent)) {
            // Members are recorded before the visibility test, so those hidden in a closed stack
            // can be looked up too.
            const HID hid = entry.hid();
            layout.stackMembers.insert(parent, hid);
            layout.stackOfHid.insert(hid, parent);
            const bool first = !seen.contains(parent);
            if (first)
                firstHids.insert(parent, hid);
            const bool open = source.stackIsOpen(parent);
            if (open && first && columns != ThumbCells::kStripColumns && columns > 1) {
                int run = 0;
                while (i + run < count && source.entry(i + run).parentId() == parent)
                    ++run;
                const quint32 column = quint32(position) % columns;
                // An open stack that would wrap starts on a new row: with 5 columns, position 3
                // and a run of 4, 3 + 4 > 5, so two blanks are added and the stack begins at
                // position 5.
                if (column != 0 && column + quint32(run) > columns) {
                    for (quint32 k = column; k < columns; ++k) {
                        layout.positionList.append(-1);
                        layout.hidList.append(HID());
                        ++position;
                    }
                }
            }
            shown = open || first;
            // Stored after the padding, so it names the stack's first real cell and not a blank.
            if (first)
                layout.stackPositions.insert(parent, position);
            seen.insert(parent);
        }
        if (!shown)
            continue;
        // The list holds the source index, which differs from the position once entries are
        // skipped or blanks added.
        layout.positionList.append(i);
        layout.hidList.append(entry.hid());
        layout.positionMap.insert(entry.hid(), position);
        ++position;
    }
    return layout;
}
