#include "ThumbView.h"

#include "FilterEntry.h"
#include "StackItem.h"
#include "ThumbAnimationTweener.h"
#include "ThumbFilter.h"

#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kAnimationMs = 500;
constexpr int kFadeOutAllMs = 250;

} // namespace

void ThumbView::animateItems()
{
    if (m_container.isNull() || m_fadingOutAll)
        return;
    // A running animation ends at once, also before an unanimated pass, which must find the
    // items free to place and prune.
    if (m_timeLine.state() == QTimeLine::Running) {
        m_timeLine.stop();
        animationComplete(true);
    }
    if (!m_animate) {
        placeItems(false);
        return;
    }

    // The cells near the visible area whose thumbnail changed: what left and what arrived there.
    QSet<HID> changed;
    const int positions = std::max(positionCount(), int(m_prevHidList.size()));
    for (int i = 0; i < positions; ++i) {
        const HID before = m_prevHidList.value(i);
        const HID now = m_hidList.value(i);
        if (before == now || !rectOfIndex(i).intersects(m_nearRect))
            continue;
        if (!before.isNull())
            changed.insert(before);
        if (!now.isNull())
            changed.insert(now);
    }
    if (changed.isEmpty()) {
        placeItems(false);
        return;
    }

    {
        std::lock_guard<std::mutex> guard(m_lock);
        // In HID order, so that the same change always animates alike.
        QList<HID> ordered(changed.cbegin(), changed.cend());
        std::sort(ordered.begin(), ordered.end());
        for (const HID &hid : std::as_const(ordered)) {
            const bool now = m_positionMap.contains(hid);
            const bool before = m_prevPositionMap.contains(hid);
            if (now && before) {
                // A move: from where it stands, or from its old cell when it had no item.
                ThumbItem *item = m_items.value(hid, nullptr);
                QPointF start;
                if (item) {
                    start = item->pos();
                } else {
                    item = addToScene(hid);
                    start = prevPositionOf(hid);
                    item->setPos(start);
                    item->setAlpha(1.0);
                    item->show();
                }
                m_tweeners.append(new ThumbAnimationTweener(item, start, positionOf(hid), 1.0, 1.0));
            } else if (before) {
                // It vanishes; a member of a stack that stays in the layout slides into its cell.
                ThumbItem *item = m_items.value(hid, nullptr);
                if (!item)
                    continue;
                QPointF target = item->pos();
                const auto stack = m_prevStackOfHid.constFind(hid);
                if (stack != m_prevStackOfHid.constEnd()) {
                    const auto at = m_stackPositions.constFind(*stack);
                    if (at != m_stackPositions.constEnd())
                        target = positionOfIndex(*at);
                }
                if (!m_dyingItems.contains(item))
                    m_dyingItems.append(item);
                m_tweeners.append(new ThumbAnimationTweener(item, item->pos(), target, 1.0, 0.0));
            } else {
                // It is new; a member of a stack that was laid out comes out of the stack's cell.
                const QPointF end = positionOf(hid);
                QPointF start = end;
                if (m_filter) {
                    const auto at = m_prevStackPositions.constFind(entryOf(hid).parentId());
                    if (at != m_prevStackPositions.constEnd())
                        start = prevPositionOfIndex(*at);
                }
                ThumbItem *item = addToScene(hid);
                item->setPos(start);
                item->setAlpha(0.0);
                item->show();
                item->setZValue(1000000 - m_positionMap.value(hid));
                m_tweeners.append(new ThumbAnimationTweener(item, start, end, 0.0, 1.0));
            }
        }
        for (StackItem *frame : std::as_const(m_stackItems))
            frame->hide();
        takeVisibleHids();
    }

    if (!m_tweeners.isEmpty()) {
        const bool allGo = positionCount() == 0 && !m_prevHidList.isEmpty();
        if (allGo)
            m_fadingOutAll = true;
        m_timeLine.setDuration(allGo ? kFadeOutAllMs : kAnimationMs);
        m_timeLine.setCurrentTime(0);
        m_timeLine.start();
    } else {
        animationComplete(false);
    }
    restartBulkAssets();
    if (!m_watcherTimer.isActive())
        m_watcherTimer.start(1000);
}

void ThumbView::setStep(qreal step)
{
    for (ThumbAnimationTweener *tweener : std::as_const(m_tweeners))
        tweener->setStep(step);
}

void ThumbView::animationComplete(bool restarting)
{
    setStep(1.0);
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (ThumbItem *item : std::as_const(m_dyingItems)) {
            // The HID may belong to a newer item by now: only this item leaves the map.
            const HID hid = item->hid();
            if (m_items.value(hid, nullptr) == item)
                m_items.remove(hid);
            deleteItem(item);
        }
        m_dyingItems.clear();
        updateStackItems();
    }
    for (StackItem *frame : std::as_const(m_stackItems))
        frame->show();
    if (m_fadingOutAll || m_reassignPending) {
        m_fadingOutAll = false;
        if (m_reassignPending) {
            m_reassignPending = false;
            assignPositions();
            updateSceneRect();
        }
    }
    if (!restarting) {
        placeItems(false);
        selectSpecialVersions();
        selectPendingVersions();
    }
}
