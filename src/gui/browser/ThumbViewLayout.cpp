/*
 * Turns the filtered container into thumbnails placed in the scene. assignPositions works out the
 * order and keeps the previous one beside it; placeItems then creates, moves and deletes items so
 * that only those in or near the viewport exist. An item whose version is not in memory is noted
 * as wanted: takeWantedVersions hands out such requests, takeData collects the results under
 * m_lock, and applyLoadedData writes them into the items on the GUI thread. The remaining code
 * converts between positions, points and rectangles, and sets the widget's size limits for each
 * mode.
 */
#include "ThumbView.h"

#include "MAssert.h"
#include "MemoryManager.h"
#include "NContainerAsset.h"
#include "StackItem.h"
#include "ThumbFilter.h"
#include "ThumbZoomBar.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>

#include <algorithm>
#include <climits>
#include <cmath>

ThumbCells ThumbView::cells() const
{
    // One template item gives the size of every cell. It is read afresh on each call, so a changed
    // thumbnail size takes effect without a cache to clear.
    const QRectF item = m_templateItem.boundingRect();
    ThumbCells cells;
    cells.width = item.width();
    cells.height = item.height();
    cells.spacing = m_spacing;
    return cells;
}

quint32 ThumbView::columnsForMode() const
{
    if (m_mode == HorizontalStrip)
        return ThumbCells::kStripColumns;
    if (m_mode != Grid)
        return 1;
    const qreal pitch = cells().pitchX();
    // Whole columns only: a view 1000 wide with a pitch of 180 fits 5. The inner maximum keeps a
    // negative width out of the unsigned conversion, and the outer one keeps one column when the
    // view is narrower than a cell.
    const quint32 fit = pitch > 0 ? quint32(std::max<qreal>(0, m_visibleRect.width() / pitch)) : 0;
    return std::max<quint32>(1, fit);
}

void ThumbView::assignPositions()
{
    if (m_fadingOutAll) {
        // The layout is left alone while everything fades out; the request is only noted.
        m_reassignPending = true;
        return;
    }
    if (m_container.isNull() || !m_filter)
        return;
    // The old state must be saved before it is overwritten below. The column count belongs to it,
    // because a position means a place only together with it: position 7 is the third cell of the
    // second row with 5 columns, but the fourth with 4.
    m_prevPositionList = m_positionList;
    m_prevPositionMap = m_positionMap;
    m_prevHidList = m_hidList;
    m_prevStackPositions = m_stackPositions;
    m_prevStackOfHid = m_stackOfHid;
    m_prevColumns = m_columns;
    m_columns = columnsForMode();

    ThumbLayout layout = layOutThumbs(ThumbFilterLayoutSource(*m_filter), m_container->id(), m_columns, m_stackFirstHid);
    m_positionList = std::move(layout.positionList);
    m_hidList = std::move(layout.hidList);
    m_positionMap = std::move(layout.positionMap);
    m_stackPositions = std::move(layout.stackPositions);
    m_stackOfHid = std::move(layout.stackOfHid);
    m_stackMembers = std::move(layout.stackMembers);

    // Runs once the old and the new maps are both complete.
    animateItems();
    emit thumbPositionsChanged();
}

// The first pass covers just the visible positions, so that they appear quickly, and deletes items
// outside the near rectangle. The follow-up pass fills in the near rectangle and deletes nothing.
void ThumbView::placeItems(bool followup)
{
    {
        // Held for the whole placement. A std::mutex must not be locked twice by one thread, so
        // the helpers called in this block, such as addToScene and updateStackItems, take no lock
        // themselves and must stay that way.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fadingOutAll)
            return;
        // While an animation runs its items belong to it: the pass makes what is missing but
        // moves nothing and prunes nothing; the animation's end places the layout.
        const bool animating = m_timeLine.state() == QTimeLine::Running;
        const ThumbCells grid = cells();
        const int count = positionCount();
        // Both ranges start out empty (0 to -1), so a loop over an unfilled range does nothing.
        int visibleFirst = 0;
        int visibleLast = -1;
        int nearFirst = 0;
        int nearLast = -1;
        grid.rangeOf(m_visibleRect, m_columns, visibleFirst, visibleLast);
        grid.rangeOf(m_nearRect, m_columns, nearFirst, nearLast);
        int first = followup ? nearFirst : visibleFirst;
        int last = followup ? nearLast : visibleLast;
        first = std::max(first, 0);
        // A range made of whole rows can run past the end: 12 thumbnails in 5 columns fill only
        // part of the third row, so a last position of 14 is cut to 11.
        last = std::min(last, count - 1);
        nearFirst = std::max(nearFirst, 0);
        nearLast = std::min(nearLast, count - 1);

        if (m_filter) {
            for (int p = first; p <= last; ++p) {
                const int index = m_positionList.at(p);
                // A negative index marks a position without a filter entry.
                if (index < 0)
                    continue;
                const FilterEntry &entry = (*m_filter)[index];
                if (entry.type() != FilterEntry::Version)
                    continue;
                if (animating && m_items.contains(entry.hid()))
                    continue;
                ThumbItem *item = addToScene(entry.hid());
                item->setPos(positionOfIndex(p));
                // Earlier thumbnails lie above later ones: position 0 gets 1000000, position 1
                // gets 999999.
                item->setZValue(1000000 - p);
                const DbID parent = entry.parentId();
                // Only the first child of a stack carries the count; the others are set to 0,
                // which also clears a count left from an earlier layout.
                const bool countShown = m_filter->isAStack(parent) && m_stackFirstHid.value(parent) == entry.hid();
                item->setStackCount(countShown ? m_filter->stackCount(parent) : 0);
                item->show();
            }
        }
        if (!followup && !animating) {
            // Collected first and deleted afterwards, because removing entries during the walk
            // would invalidate the iterator. An item goes when it has no position any more or lies
            // outside the near range.
            QList<HID> pruned;
            for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
                const auto at = m_positionMap.constFind(it.key());
                if (at == m_positionMap.constEnd() || *at < nearFirst || *at > nearLast)
                    pruned.append(it.key());
            }
            for (const HID &hid : pruned)
                deleteItem(m_items.take(hid));
        }
        // Needs the final set of items, so it comes after the pruning; a stack whose last item was
        // just deleted loses its frame here.
        updateStackItems();
        if (!followup)
            m_placementTimer.start(100);
        updateSceneRect();
        takeVisibleHids();
    }
    // Called after m_lock is released, so that a loader delivering through takeData is not held up
    // by it.
    restartBulkAssets();
    // Unlike the placement timer this one is not restarted while it runs, or steady scrolling
    // would postpone it for ever.
    if (!m_watcherTimer.isActive())
        m_watcherTimer.start(1000);
}

void ThumbView::restartBulkAssets()
{
    m_dataAsset->restart();
    m_thumbAsset->restart();
}

void ThumbView::takeVisibleHids()
{
    m_visibleHids.clear();
    int first = 0;
    int last = -1;
    cells().rangeOf(m_visibleRect, m_columns, first, last);
    first = std::max(first, 0);
    last = std::min(last, positionCount() - 1);
    for (int p = first; p <= last; ++p) {
        const HID hid = m_hidList.value(p);
        // The range counts whole cells, so a cell may be in it with only its spacing in view; the
        // intersection test leaves such a thumbnail out.
        if (!hid.isNull() && rectOfIndex(p).intersects(m_visibleRect))
            m_visibleHids.insert(hid);
    }
}

void ThumbView::takeData(const ThumbItemData &data)
{
    if (data.isEmpty())
        return;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Must be read before the merge and under the same lock. Only the batch that finds the
        // store empty queues a call: three batches arriving before the GUI thread gets round to
        // them are applied by one applyLoadedData.
        first = m_loadedData.isEmpty();
        m_loadedData.merge(data);
    }
    // A queued call to a view that is gone is dropped; the destructor detached the loader first.
    if (first)
        QMetaObject::invokeMethod(this, &ThumbView::applyLoadedData, Qt::QueuedConnection);
}

// Hands out each wanted version once. A request stays in m_versionsWanted until its version
// arrives, while m_versionsAsked keeps it from being given out again: with two new items the first
// call returns both and the next returns none. It takes no lock itself, so a caller on another
// thread has to hold m_lock.
QMap<HID, DbID> ThumbView::takeWantedVersions()
{
    QMap<HID, DbID> wanted;
    for (auto it = m_versionsWanted.begin(); it != m_versionsWanted.end();) {
        // An item that went no longer wants its version.
        if (!m_items.contains(it.key())) {
            m_versionsAsked.remove(it.key());
            // erase already yields the next entry, so this branch must skip the increment below.
            it = m_versionsWanted.erase(it);
            continue;
        }
        if (!m_versionsAsked.contains(it.key())) {
            wanted.insert(it.key(), *it);
            m_versionsAsked.insert(it.key());
        }
        ++it;
    }
    return wanted;
}

void ThumbView::applyLoadedData()
{
    QSet<ThumbItem *> written;
    bool versions = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        written = m_loadedData.applyTo(m_items);
        for (auto it = m_loadedData.versions.cbegin(); it != m_loadedData.versions.cend(); ++it) {
            // Both notes go together, so that an item deleted and made again later can ask for its
            // version once more.
            m_versionsWanted.remove(it.key());
            m_versionsAsked.remove(it.key());
        }
        versions = !m_loadedData.versions.isEmpty();
        // Emptying the store makes the next takeData queue a new call; the versions flag has to be
        // read before this.
        m_loadedData = ThumbItemData();
    }
    // The items that have their versions now can have their pictures, and their files can be
    // watched: the side-file scanner left them out while they had none, and without a scan after
    // the hand-over an item whose version came after the last one would never be watched.
    if (versions) {
        m_thumbAsset->restart();
        if (!m_watcherTimer.isActive())
            m_watcherTimer.start(1000);
    }
    // Only the items written into are repainted: a batch comes for every row that scrolls in,
    // and a whole-scene update repainted the full viewport each time. Items are deleted only on
    // this thread, so those written are still there.
    for (ThumbItem *item : std::as_const(written))
        item->update();
    emit doSceneUpdate();
}

bool ThumbView::hidVisible(const HID &hid) const
{
    // Answers from the set built by the last takeVisibleHids, not from the present scroll
    // position.
    return m_visibleHids.contains(hid);
}

void ThumbView::deleteItem(ThumbItem *item)
{
    if (!item)
        return;
    // Taken out of the scene before it is deleted. The caller must already have removed it from
    // m_items, as placeItems does with take, or the map would keep a dangling pointer.
    m_scene.removeItem(item);
    delete item;
}

// Returns the HID's item, making it if needed. A new item is not yet positioned; placeItems does
// that.
ThumbItem *ThumbView::addToScene(const HID &hid)
{
    M_ASSERT(hid.isValid(), "You just asked me to make an item for an invalid HID e.g. 0:0");
    m_zoomAnchor = -1;
    const int position = m_positionMap.value(hid, 0);
    if (ThumbItem *existing = m_items.value(hid, nullptr)) {
        // The layout may have changed since the item was made, so its priority is renewed. Earlier
        // positions get the higher number.
        existing->setBasePriority(kBasePriority - position);
        return existing;
    }
    // A version in memory is taken at once; finding any other reads the catalog, which the data
    // loader does off the GUI thread and hands over (takeWantedVersions, applyLoadedData).
    AssetPtr<VersionAsset> version;
    // A HID without a position falls back to 0, so the size test is what protects an empty list
    // here.
    if (m_filter && position < m_positionList.size() && m_positionList.at(position) >= 0) {
        const DbID id = (*m_filter)[m_positionList.at(position)].dbid();
        if (VersionAllocator *allocator = VersionAllocator::instance())
            version = AssetPtr<VersionAsset>(allocator->findInMemory(id));
        if (version.isNull() && id.isValid())
            m_versionsWanted.insert(hid, id);
    }
    auto *item = new ThumbItem(&m_controller, hid);
    item->setBasePriority(kBasePriority - position);
    item->setVersion(version);
    m_items.insert(hid, item);
    // Items are deleted when they scroll far away, so a new one must take its selected and hot
    // state from the selection list.
    if (m_selectionList.hidSelected(hid)) {
        item->setSelected(true);
        item->setHot(m_selectionList.hotness().hid() == hid);
    }
    m_scene.addItem(item);
    return item;
}

StackItem *ThumbView::addStackToScene(const DbID &stack)
{
    if (StackItem *existing = m_stackItems.value(stack, nullptr))
        return existing;
    auto *frame = new StackItem(this, stack);
    m_stackItems.insert(stack, frame);
    m_scene.addItem(frame);
    if (m_filter && m_filter->stackIsOpen(stack))
        frame->setExpanded(true);
    return frame;
}

// Keeps one frame for each stack that has at least one item in the scene. The order matters:
// missing frames are made, all frames updated, items linked to them, and only then are unused
// frames deleted.
void ThumbView::updateStackItems()
{
    QSet<DbID> stacks;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const auto stack = m_stackOfHid.constFind(it.key());
        if (stack != m_stackOfHid.constEnd())
            stacks.insert(*stack);
    }
    for (const DbID &stack : std::as_const(stacks))
        addStackToScene(stack);
    // The map holds one entry per member, so uniqueKeys visits each stack once. The frame receives
    // all members, including those that have no item at present.
    for (const DbID &stack : m_stackMembers.uniqueKeys()) {
        StackItem *frame = m_stackItems.value(stack, nullptr);
        if (!frame)
            continue;
        frame->setExpanded(m_filter && m_filter->stackIsOpen(stack));
        frame->setHids(m_stackMembers.values(stack));
    }
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const auto stack = m_stackOfHid.constFind(it.key());
        // Also sets the link to null for an item that has left its stack, so no item still points
        // to a frame deleted below.
        it.value()->setStackItem(stack == m_stackOfHid.constEnd() ? nullptr : m_stackItems.value(*stack, nullptr), false);
    }
    for (auto it = m_stackItems.begin(); it != m_stackItems.end();) {
        if (stacks.contains(it.key())) {
            ++it;
            continue;
        }
        m_scene.removeItem(it.value());
        delete it.value();
        it = m_stackItems.erase(it);
    }
    m_zoomAnchor = -1;
}

void ThumbView::updateSceneRect()
{
    const qreal s = m_spacing;
    const int count = positionCount();
    QRectF content(0, 0, 0, 0);
    if (count > 0) {
        const QRectF last = rectOfIndex(count - 1);
        if (m_mode == Grid) {
            // The width comes from the last cell of the first row, since the last thumbnail may
            // stand in a short row: with 12 in 5 columns it is in the second column.
            content.setRight(rectOfIndex(int(m_columns) - 1).right() + s);
            content.setBottom(last.bottom() + s);
        } else {
            content.setRight(last.right() + s);
            content.setBottom(last.bottom() + s);
        }
    }
    if (m_zoomBar) {
        // Adds room at the end of the scroll direction, so that the last thumbnails can be
        // scrolled clear of the bar lying over the viewport.
        if (m_mode == HorizontalStrip)
            content.setRight(content.right() + m_zoomBar->width());
        else
            content.setBottom(content.bottom() + m_zoomBar->height());
    }
    // The scene is never smaller than the visible area, as the view would otherwise shift it
    // according to its alignment.
    if (content.width() < m_visibleRect.width())
        content.setWidth(m_visibleRect.width());
    if (content.height() < m_visibleRect.height())
        content.setHeight(m_visibleRect.height());
    setSceneRect(content);
}

QPointF ThumbView::positionOfIndex(int position) const
{
    return cells().pointOf(position, m_columns);
}

QPointF ThumbView::prevPositionOfIndex(int position) const
{
    // Combines the old column count with the present cell size, so a size change does not show in
    // previous positions.
    return cells().pointOf(position, m_prevColumns);
}

QRectF ThumbView::rectOfIndex(int position) const
{
    return cells().rectOf(position, m_columns);
}

QRectF ThumbView::prevRectOfIndex(int position) const
{
    return cells().rectOf(position, m_prevColumns);
}

QPointF ThumbView::positionOf(const HID &hid) const
{
    const auto at = m_positionMap.constFind(hid);
    // An unknown HID gives (0, 0), which cannot be told from a real point; rectOf answers a null
    // rectangle instead.
    return at == m_positionMap.constEnd() ? QPointF(0, 0) : positionOfIndex(*at);
}

QPointF ThumbView::prevPositionOf(const HID &hid) const
{
    const auto at = m_prevPositionMap.constFind(hid);
    return at == m_prevPositionMap.constEnd() ? QPointF(0, 0) : prevPositionOfIndex(*at);
}

QRectF ThumbView::rectOf(const HID &hid) const
{
    const auto at = m_positionMap.constFind(hid);
    return at == m_positionMap.constEnd() ? QRectF() : rectOfIndex(*at);
}

QRectF ThumbView::prevRectOf(const HID &hid) const
{
    const auto at = m_prevPositionMap.constFind(hid);
    return at == m_prevPositionMap.constEnd() ? QRectF() : prevRectOfIndex(*at);
}

int ThumbView::indexAtPoint(const QPointF &point) const
{
    return cells().indexAtPoint(point, m_columns);
}

// The position must be within the layout. A position without an entry gives a null HID.
HID ThumbView::hidAt(int position) const
{
    M_ASSERT(position >= 0 && position < m_positionList.size(), "invalid index");
    const int index = m_positionList.at(position);
    if (index < 0 || !m_filter)
        return HID();
    return (*m_filter)[index].hid();
}

// Unlike rectOf this has no answer for a HID that is not laid out, so callers must be sure of it
// beforehand.
const FilterEntry &ThumbView::entryOf(const HID &hid) const
{
    M_ASSERT(m_filter, "Hey bud, no filter");
    const int position = m_positionMap.value(hid, -1);
    M_ASSERT(position >= 0 && m_positionList.at(position) >= 0, "the HID is not laid out");
    return (*m_filter)[m_positionList.at(position)];
}

bool ThumbView::indexNearlyVisible(int position) const
{
    return rectOfIndex(position).intersects(m_nearRect);
}

QList<SelectionRecord> ThumbView::screenOrder(const QList<SelectionRecord> &records) const
{
    QList<QPair<int, SelectionRecord>> keyed;
    keyed.reserve(records.size());
    for (const SelectionRecord &record : records)
        keyed.append({m_positionMap.value(record.hid(), INT_MAX), record});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<SelectionRecord> ordered;
    ordered.reserve(keyed.size());
    for (const auto &entry : std::as_const(keyed))
        ordered.append(entry.second);
    return ordered;
}

void ThumbView::setupSizes()
{
    // Adds the spacing on both sides: an item of 150 by 180 with a spacing of 5 makes a cell of
    // 160 by 190.
    const QRectF cellRect = m_templateItem.boundingRect().adjusted(-m_spacing, -m_spacing, m_spacing, m_spacing);
    const QSize cell = cellRect.size().toSize();
    const int scrollWidth = verticalScrollBar()->sizeHint().width();
    const int scrollHeight = horizontalScrollBar()->sizeHint().height();
    // Starts from the present policy and limits, so a mode not handled below keeps them.
    QSizePolicy policy = sizePolicy();
    QSize maximum = maximumSize();
    QSize minimum = minimumSize();
    switch (m_mode) {
    case Grid:
        maximum = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        policy = QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        policy.setHorizontalStretch(100);
        policy.setVerticalStretch(100);
        // A grid scrolls: in a small window it may be lower than a row, so that the picture
        // beside or below it keeps its room. The cells' own height counts, not what a short grid
        // made of it, or the grid's least height would follow its height down.
        minimum = QSize(cell.width() + scrollWidth,
                        std::min(m_controller.naturalHeight() + 2 * int(m_spacing), kLeastGridHeight));
        break;
    case HorizontalStrip:
        maximum = QSize(QWIDGETSIZE_MAX, minimumHeight());
        policy = QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        policy.setHorizontalStretch(100);
        policy.setVerticalStretch(0);
        minimum = QSize(cell.width(), cell.height() + scrollHeight);
        break;
    case VerticalStrip:
        maximum = QSize(minimumWidth(), QWIDGETSIZE_MAX);
        policy = QSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(100);
        minimum = QSize(cell.width() + scrollWidth, cell.height());
        break;
    default:
        break;
    }
    if (m_freeResize) {
        // A splitter takes a fixed policy as a limit of its own (the size hint), so the strip is
        // let grow along the drag as well, or a squeezed pane could never be widened again.
        maximum = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (policy.horizontalPolicy() == QSizePolicy::Fixed)
            policy.setHorizontalPolicy(QSizePolicy::MinimumExpanding);
        if (policy.verticalPolicy() == QSizePolicy::Fixed)
            policy.setVerticalPolicy(QSizePolicy::MinimumExpanding);
    }
    setMinimumSize(minimum);
    setMaximumSize(maximum);
    setSizePolicy(policy);
    updateGeometry();
    updateSplitter();
}

// Lays the thumbnails out again only if the switch really changed the cell size.
void ThumbView::setKeepsWholeRows(bool keeps)
{
    if (keeps == m_keepsWholeRows)
        return;
    m_keepsWholeRows = keeps;
    if (!fitCellsToTheView())
        return;
    m_zoomAnchor = -1;
    const bool animate = m_animate;
    // The change of size is not animated. The caller's setting is restored right after the layout.
    m_animate = false;
    assignPositions();
    m_animate = animate;
    const HID touched = m_selectionList.lastTouched();
    // The last touched thumbnail may have been filtered out; then there is nothing to scroll to.
    if (!touched.isNull() && m_positionMap.contains(touched))
        ensureVisibleContent(rectOf(touched), 0, 0);
}

// Passes the controller the greatest height a cell may have and tells whether the cell size
// changed as a result. Strips, and grids that need not keep whole rows, pass 0.
bool ThumbView::fitCellsToTheView()
{
    int tallest = 0;
    if (m_keepsWholeRows && m_mode == Grid) {
        // The zoom bar lies over the grid's foot: a row behind it is not seen whole.
        const int bar = m_zoomBar ? kZoomBarExtent : 0;
        // Without a zoom bar, a viewport 600 high and a spacing of 4.5 (rounded up to 5) leave
        // 590. The minimum of 1 keeps a tiny viewport from yielding the 0 used for the other
        // cases.
        tallest = std::max(1, viewport()->height() - bar - 2 * int(std::ceil(m_spacing)));
    }
    const QRectF before = m_templateItem.boundingRect();
    m_controller.setTallest(tallest);
    return m_templateItem.boundingRect() != before;
}

void ThumbView::enableFreeResize()
{
    m_freeResize = true;
    m_inResize = true;
}

void ThumbView::disableFreeResize()
{
    setupSizes();
    m_freeResize = false;
    m_inResize = false;
}

void ThumbView::ensureVisibleContent(const QRectF &rect, int xMargin, int yMargin)
{
    // The extra 32 go along the scroll direction, so that a part of the neighbouring thumbnail
    // shows as well.
    if (m_mode == HorizontalStrip)
        xMargin += 32;
    else
        yMargin += 32;
    ensureVisible(rect, xMargin, yMargin);
}

void ThumbView::computeVisibleRect(const QSize &viewportSize)
{
    m_visibleRect = mapToScene(QRect(QPoint(0, 0), viewportSize)).boundingRect();
    // Extends the visible area by its own size on every side: 800 by 600 at (0, 1200) becomes 2400
    // by 1800 at (-800, 600). placeItems keeps items alive within this area.
    m_nearRect = m_visibleRect.adjusted(-m_visibleRect.width(), -m_visibleRect.height(), m_visibleRect.width(),
                                        m_visibleRect.height());
}

bool ThumbView::exposedItemsChanged(const QRectF &before, const QRectF &after) const
{
    const ThumbCells grid = cells();
    const qreal x = grid.pitchX();
    const qreal y = grid.pitchY();
    // Compares the cell in which each edge lies, so small scroll steps need no new placement: with
    // a pitch of 100 an edge going from 210 to 290 stays in cell 2, while one going from 290 to
    // 310 enters cell 3.
    return int(before.left() / x) != int(after.left() / x) || int(before.right() / x) != int(after.right() / x)
        || int(before.top() / y) != int(after.top() / y) || int(before.bottom() / y) != int(after.bottom() / y);
}

void ThumbView::positionZoomBar()
{
    if (!m_zoomBar)
        return;
    // The bar lies over the viewport, at the right edge of a horizontal strip and at the foot
    // otherwise, the same sides on which updateSceneRect adds room.
    const QSize size = viewport()->size();
    if (m_mode == HorizontalStrip)
        m_zoomBar->setGeometry(size.width() - kZoomBarExtent, 0, kZoomBarExtent, size.height());
    else
        m_zoomBar->setGeometry(0, size.height() - kZoomBarExtent, size.width(), kZoomBarExtent);
}
