/*
 * Places pinned dock panels by their pinned order and tells the container how high their area
 * should be. Pinning stores the order, finds the place among panels of the same kind and then runs
 * sizeChanged, which ends in adjustPinPanel. Unpinning only gives up the order: the container
 * moves the panel home and then calls sizeChanged again.
 */
#include "MToolBoxPinPanel.h"

#include "DWidget.h"
#include "MAssert.h"

#include <QVBoxLayout>

MToolBoxPinPanel::MToolBoxPinPanel(QWidget *parent) : DWidgetContainer(parent)
{
    setObjectName(QStringLiteral("mtoolbox_pinpanel"));
}

void MToolBoxPinPanel::pinDWidget(DWidget *panel)
{
    const bool fixed = panel->fixedHeightWhenOpen();
    if (!fixed) {
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        if (QWidget *content = panel->widget())
            content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    }
    // The panel itself is among them when it is pinned again: its place is counted without it.
    QList<DWidget *> others = dWidgets(fixed);
    others.removeAll(panel);
    for (const DWidget *widget : std::as_const(others))
        M_ASSERT(widget->isPinned(), "widget->isPinned()");
    // With others at 1 and 4 the panel gets 5; with no others it gets 1.
    if (panel->pinnedOrder() < 0) {
        int maxPinOrder = 0;
        for (const DWidget *widget : std::as_const(others))
            maxPinOrder = qMax(maxPinOrder, widget->pinnedOrder());
        M_ASSERT(maxPinOrder >= 0, "maxPinOrder>=0");
        panel->setPinnedOrder(maxPinOrder + 1);
    }
    panel->savePinnedOrder(panel->pinnedOrder());
    // The count stops at the first larger order, so a panel goes behind its equals: order 3 among
    // 1, 3, 5 gives 2.
    int before = 0;
    for (const DWidget *widget : std::as_const(others)) {
        if (widget->pinnedOrder() > panel->pinnedOrder())
            break;
        ++before;
    }
    // A panel pinned again must leave its old place first, or the position counted without it
    // would be off.
    panel->setParent(nullptr);
    insertDWidget(panel, fixed, before);
    sizeChanged(panel);
}

void MToolBoxPinPanel::unpinDWidget(DWidget *panel)
{
    panel->setPinnedOrder(-1);
    sizeChanged(panel);
}

bool MToolBoxPinPanel::hasPinnedWidgets() const
{
    return dWidgetCount() > 0;
}

void MToolBoxPinPanel::enableSpacer()
{
    QVBoxLayout *l = column();
    if (l->count() > 0 && l->itemAt(l->count() - 1)->spacerItem())
        return;
    l->addStretch();
}

void MToolBoxPinPanel::disableSpacer()
{
    QVBoxLayout *l = column();
    if (l->count() == 0)
        return;
    QLayoutItem *last = l->itemAt(l->count() - 1);
    if (!last->spacerItem())
        return;
    // The layout gives up the item here without deleting it.
    l->removeItem(last);
    delete last;
}

void MToolBoxPinPanel::sizeChanged(QWidget *who)
{
    DWidgetContainer::sizeChanged(who);
    // One open panel and one resizable panel, not necessarily the same, are enough to free the
    // height. An empty area counts as fixed.
    bool allClosed = true;
    bool allFixed = true;
    for (const DWidget *panel : findChildren<DWidget *>()) {
        allClosed = allClosed && !panel->isOpen();
        allFixed = allFixed && panel->fixedHeightWhenOpen();
    }
    if (allClosed || allFixed) {
        const int height = sizeHint().height();
        setMaximumHeight(height);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        emit adjustPinPanel(true, height);
    } else {
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        emit adjustPinPanel(false, QWIDGETSIZE_MAX);
    }
    updateGeometry();
}
