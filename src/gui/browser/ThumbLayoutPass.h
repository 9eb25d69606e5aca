#pragma once

#include "DbID.h"
#include "FilterEntry.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <functional>

class ThumbFilter;

// The cell arithmetic of the thumbnail view: every item has one size (w × h) and a margin s, so a
// cell is (w + 2s) × (h + 2s) and position p lies in row p / c, column p mod c for c columns.
// Both are computed in unsigned 32-bit arithmetic and then used as signed numbers: the horizontal
// strip has the all-ones column count, so every position is in row 0 there, and a row r of a
// range counts as -r (modular arithmetic, well defined). Nothing here searches: positions are
// computed, never looked up.
struct ThumbCells
{
    static constexpr quint32 kStripColumns = 0xffffffffu;

    qreal width = 0;
    qreal height = 0;
    qreal spacing = 3.0;

    qreal pitchX() const { return width + 2 * spacing; }
    qreal pitchY() const { return height + 2 * spacing; }
    // The top-left point of the item at the position.
    QPointF pointOf(int position, quint32 columns) const;
    QRectF rectOf(int position, quint32 columns) const { return QRectF(pointOf(position, columns), QSizeF(width, height)); }
    // row × columns + column, in 32-bit arithmetic.
    static int positionAt(int row, int column, quint32 columns);
    // The position whose cell holds the scene point (the margin is not taken off); no range check.
    int indexAtPoint(const QPointF &point, quint32 columns) const;
    // The first and last position of the cells a rectangle touches, margin taken off its edges.
    void rangeOf(const QRectF &rect, quint32 columns, int &first, int &last) const;
};

// What a layout pass reads of the filter: its output entries and its stacks.
class ThumbLayoutSource
{
public:
    virtual ~ThumbLayoutSource() = default;
    virtual int visibleCount() const = 0;
    virtual const FilterEntry &entry(int index) const = 0;
    virtual bool isAStack(const DbID &container) const = 0;
    virtual bool stackIsOpen(const DbID &stack) const = 0;
};

// The thumbnail filter's output as a layout source.
class ThumbFilterLayoutSource : public ThumbLayoutSource
{
public:
    explicit ThumbFilterLayoutSource(const ThumbFilter &filter) : m_filter(filter) {}
    int visibleCount() const override;
    const FilterEntry &entry(int index) const override;
    bool isAStack(const DbID &container) const override;
    bool stackIsOpen(const DbID &stack) const override;

private:
    const ThumbFilter &m_filter;
};

// One layout: per position the filter index (-1 for an empty cell) and the HID (null there), the
// position of each HID, and the stacks met.
struct ThumbLayout
{
    QList<int> positionList;
    QList<HID> hidList;
    QMap<HID, int> positionMap;
    // Position of the first shown member of each stack.
    QMap<DbID, int> stackPositions;
    QMap<HID, DbID> stackOfHid;
    // Every member met, shown or not, in output order (values() of a key come newest first).
    QMultiMap<DbID, HID> stackMembers;
    quint32 columns = 1;
};

// The layout pass over the filter output for a container: versions of the container and of
// folders below it are shown, a closed stack by its first member only; an open stack starts a new
// row unless its run fits the rest of the current row (never in the strips). firstHids keeps the
// first member of every stack met, across passes.
ThumbLayout layOutThumbs(const ThumbLayoutSource &source, const DbID &container, quint32 columns,
                         QMap<DbID, HID> &firstHids);
