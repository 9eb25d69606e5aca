// Reordering thumbnails by drag and drop: the insertion marker that follows a drag of the views'
// selection over the thumbnail view, and the drop that turns it into one undoable order command.

#include "ThumbView.h"

#include "CatalogTables.h"
#include "Commander.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "FilterEntry.h"
#include "FilterSpec.h"
#include "InsertionItem.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "MUndoCommand.h"
#include "SelectionMime.h"
#include "ThumbFilter.h"
#include "ThumbViewReach.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include <cmath>
#include <cstdlib>

namespace {

// The sort field of the user's own order.
constexpr int kCustomSort = 5;
constexpr double kMarkerZ = 1000000;

// Thrown from the drop's command stage: the reason is logged where it arises.
struct DropFailed {};

} // namespace

// Null stands for three cases alike: a position outside the layout, an empty cell (a negative
// entry) and a thumbnail whose parent is not a stack. Callers ask for both sides of a gap, so -1
// and the list's size are ordinary input.
DbID ThumbView::dropNeighbourStack(int position) const
{
    if (!m_filter || position < 0 || position >= m_positionList.size())
        return DbID();
    const int entry = m_positionList.at(position);
    if (entry < 0)
        return DbID();
    const DbID parent = (*m_filter)[entry].parentId();
    return m_filter->isAStack(parent) ? parent : DbID();
}

// Without a filter the answer is yes, so dropEvent tests m_filter itself before it plans anything.
bool ThumbView::reorderable() const
{
    return !m_filter || (m_filter->isSingleSource() && m_filter->filterSpec().isUnfiltered());
}

void ThumbView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!reorderable()) {
        event->ignore();
        return;
    }
    if (qobject_cast<const SelectionMime *>(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbView::dragMoveEvent(QDragMoveEvent *event)
{
    // The enter handler's answer holds for the whole drag; this only places the marker.
    const QRectF cell = m_templateItem.boundingRect();
    const double w = cell.width();
    const double h = cell.height();
    const double s = m_spacing;
    const bool list = m_columns == 1;
    if (!m_insertionItem) {
        m_insertionItem = new InsertionItem(list ? w : h, list);
        m_insertionItem->setZValue(kMarkerZ);
        m_scene.addItem(m_insertionItem);
    }
    const QPointF p = mapToScene(event->position().toPoint());
    // A cell takes its size plus the spacing on both sides, and the pointer is measured in half
    // cells so that it can be rounded to the nearest border. In a grid with w = 100 and s = 5 a
    // half is 55: x = 100 gives xHalf 1, column 1 and ShiftBefore, while x = 120 gives xHalf 2,
    // the same column 1 and ShiftAfter. A list does the same with y and rows.
    const int yHalf = int(std::trunc(p.y() / (h / 2 + s)));
    const int xHalf = int(std::trunc(p.x() / (w / 2 + s)));

    int row = 0;
    int column = 0;
    InsertionItem::Shift shift = InsertionItem::NoShift;
    bool inGap = false;
    if (list) {
        row = (yHalf + 1) / 2;
        column = xHalf / 2;
        shift = yHalf % 2 != 0 ? InsertionItem::ShiftBefore : InsertionItem::ShiftAfter;
        inGap = s > std::abs(std::trunc(row * (h + 2 * s) - p.y()));
    } else {
        row = yHalf / 2;
        column = (xHalf + 1) / 2;
        shift = xHalf % 2 != 0 ? InsertionItem::ShiftBefore : InsertionItem::ShiftAfter;
        // Within one spacing of the border the pointer is between two cells: x = 107 is 3 away
        // from the border at 110, less than s = 5. The lean is then dropped further down.
        inGap = s > std::abs(std::trunc(column * (w + 2 * s) - p.x()));
    }
    int position = ThumbCells::positionAt(row, column, m_columns);
    const int n = positionCount();
    if (position > n) {
        position = n;
        column = int(quint32(n) % m_columns);
        row = int(quint32(n) / m_columns);
        shift = InsertionItem::ShiftAfter;
    }
    // Behind the last thumbnail of a short row rather than out in its empty cells.
    while (position > 0 && m_positionList.value(position - 1, 0) < 0 && column > 0) {
        --position;
        --column;
        shift = InsertionItem::ShiftAfter;
    }
    if (list)
        column = 0;
    if (inGap)
        shift = InsertionItem::NoShift;

    // The marker leans only towards a stack the drop can enter.
    const DbID before = dropNeighbourStack(position - 1);
    const DbID after = dropNeighbourStack(position);
    // Equal neighbours mean either no stack on both sides or the same stack on both, and neither
    // leaves a choice for the lean to make.
    if (before == after || (before.isNull() && shift == InsertionItem::ShiftBefore)
        || (after.isNull() && shift == InsertionItem::ShiftAfter))
        shift = InsertionItem::NoShift;
    // At the ends of a row inside one stack it leans into the row.
    if (!before.isNull() && before == after) {
        // dropPlan picks this stack whatever the shift, so the lean here changes the marker but
        // not the target. The rounding above can give a column equal to m_columns, which is the
        // right edge of the row.
        if (column == 0)
            shift = InsertionItem::ShiftAfter;
        else if (quint32(column) == m_columns)
            shift = InsertionItem::ShiftBefore;
    }

    const QPointF at = list ? QPointF(std::trunc(column * (w + 2 * s) + s + w / 2), std::trunc(row * (h + 2 * s)))
                            : QPointF(std::trunc(column * (w + 2 * s)), std::trunc(row * (h + 2 * s) + s + h / 2));
    m_insertionItem->setPos(at);
    m_insertionItem->setShift(shift);
    m_insertionIndex = position;
}

void ThumbView::dragLeaveEvent(QDragLeaveEvent *)
{
    // The pointer must be cleared along with the delete: null tells dragMoveEvent to make a new
    // marker and dropEvent that there is nothing to drop.
    delete m_insertionItem;
    m_insertionItem = nullptr;
}

// Turns a layout position into a target container, the order of its children and an index in that
// order. m_filter must be set, which dropEvent checks beforehand.
ThumbDropPlan ThumbView::dropPlan(InsertionItem::Shift shift, int position) const
{
    ThumbDropPlan plan;
    const int n = positionCount();
    const DbID before = dropNeighbourStack(position - 1);
    const DbID after = dropNeighbourStack(position);
    // Between two different neighbours the lean decides. With no lean the target stays null and
    // the drop goes to the base container, even between two stacks.
    if (before == after)
        plan.target = before;
    else if (position >= 1 && shift == InsertionItem::ShiftBefore)
        plan.target = before;
    else if (position < n && shift == InsertionItem::ShiftAfter)
        plan.target = after;

    if (!plan.target.isNull()) {
        const HID first = m_stackFirstHid.value(plan.target);
        const int start = m_positionMap.value(first, 0);
        // The index counts from the stack's first member: a stack that starts at 4 and a drop at 6
        // give 2. The walk below ends at the first thumbnail with another parent, so it relies on
        // the members lying side by side; empty cells do not end it.
        plan.insertionIndex = position - start;
        for (int i = start; i < m_hidList.size(); ++i) {
            const int entry = m_positionList.at(i);
            if (entry >= 0 && (*m_filter)[entry].parentId() != plan.target)
                break;
            if (m_hidList.at(i).isValid())
                plan.order.append(m_hidList.at(i));
        }
        return plan;
    }

    plan.target = m_filter->singleSourceContainerId();
    M_ASSERT(!plan.target.isNull(), "Could not find the DbID of the base container");
    // -1 stands for not found yet, since the position may lie behind the last cell and then never
    // comes up in the loop.
    plan.insertionIndex = -1;
    for (int i = 0; i < m_hidList.size(); ++i) {
        const HID &hid = m_hidList.at(i);
        if (hid.isValid() && !m_stackOfHid.contains(hid)) {
            plan.order.append(hid);
        } else if (hid.isValid()) {
            const int entry = m_positionList.at(i);
            const DbID stack = entry >= 0 ? (*m_filter)[entry].parentId() : DbID();
            // A stack counts as one child of the base container, so it is entered once, at its
            // first member, under the HID of its own Container row. Its other members are skipped.
            if (m_stackFirstHid.value(stack) == hid) {
                MSqlQuery query(stack.database(), false);
                if (!query.run(QStringLiteral("select hid from Container where childID = ?"), {qint64(stack.id())})) {
                    // run() has logged the statement and the error.
                } else if (query.next()) {
                    const HID own(stack.database(), query.value(0).toULongLong());
                    M_ASSERT(own.isValid(), "bad hid from query");
                    plan.order.append(own);
                } else {
                    qDebug() << "Bad query";
                }
            }
        }
        // This runs after the cell's own HID was appended, hence the minus one. For A, a stack S
        // of two members and B, the order is A, S, B; position 3 is B and gives 3 - 1 = 2.
        if (i == position)
            plan.insertionIndex = hid.isValid() ? int(plan.order.size()) - 1 : int(plan.order.size());
    }
    if (plan.insertionIndex == -1)
        plan.insertionIndex = int(plan.order.size());
    return plan;
}

void ThumbView::dropEvent(QDropEvent *event)
{
    if (!m_insertionItem)
        return;
    // The view may have been given another container or filter since the drag entered; a drop
    // is planned only on what the enter rule allows.
    if (!m_filter || !reorderable()) {
        delete m_insertionItem;
        m_insertionItem = nullptr;
        return;
    }
    const InsertionItem::Shift shift = m_insertionItem->shift();
    const ThumbDropPlan plan = dropPlan(shift, m_insertionIndex);
    delete m_insertionItem;
    m_insertionItem = nullptr;

    const auto *mime = qobject_cast<const SelectionMime *>(event->mimeData());
    const int sortField = m_filter->sort1();
    try {
        if (!mime)
            throw DropFailed();
        const SelectionList &dragged = mime->selectionList();
        // Stays true when the view already has the custom sort. Otherwise one dragged item from an
        // open stack other than the target is enough to make it false.
        bool switchSort = true;
        if (sortField != kCustomSort) {
            for (const SelectionRecord &record : dragged.selected()) {
                ContainerChildItem row;
                row.setHid(record.hid());
                if (!CatalogTables::instance().containerTable()->getItemByHid(row) || !row.id().isValid()) {
                    qDebug() << "Couldn't get item for ThumbOrderCommand";
                    throw DropFailed();
                }
                const DbID parent = row.parentID();
                if (m_filter->isAStack(parent) && m_filter->stackIsOpen(parent) && parent != plan.target) {
                    switchSort = false;
                    break;
                }
            }
        }
        const auto &maker = ThumbViewReach::installed().thumbOrder;
        if (!maker) {
            qDebug() << "The thumbnail order command is not available";
            throw DropFailed();
        }
        MUndoCommand *command = maker(plan.target, plan.order, plan.insertionIndex, sortField, dragged, switchSort);
        if (!command)
            throw DropFailed();
        command->setText(tr("Thumbnail Order"));
        Commander::the()->push(command);
        // Reached only after the command was pushed; a DropFailed or an int code skips it and
        // shows the message instead.
        event->acceptProposedAction();
    } catch (const DropFailed &) {
        Commander::the()->showMessage(tr("Unable to drag and drop thumbnails."), 2, true);
    } catch (int code) {
        qDebug().noquote() << QString::asprintf("Thumbnail order command failed %d", code);
        Commander::the()->showMessage(tr("Unable to drag and drop thumbnails."), 2, true);
    }
}
