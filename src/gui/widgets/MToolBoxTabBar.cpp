/*
 * Runs the strip beside the panels: a disclose button, a "Pinned" marker and the page tabs. Every
 * added tab stays recorded in m_tabs, while the tab bar holds just those on show, each carrying
 * its page index as tab data; positions shift as tabs come and go, page indexes do not. Changes of
 * the current tab leave as currentTabChanged with a page index, and requests to open or close
 * leave as discloseTriggered. Changes of side, tabs or style end in fitToTabs, which sets the
 * strip's width.
 */
#include "MToolBoxTabBar.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "MAssert.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One function shared by all strips, made on first use so that it exists whenever it is first
// asked for.
MToolBoxTabBar::PanelToggleActions &installedActions()
{
    static MToolBoxTabBar::PanelToggleActions actions;
    return actions;
}

// The sheet chooses its rules by object name and by the tab bars' shape when it polishes a
// widget: one polished before either changed is polished again.
void repolish(QWidget *widget)
{
    // A widget not polished yet picks up the right rules at its first polish.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->updateGeometry();
}

} // namespace

// A strip asks for its action when its side is set, so strips already made keep the old one until
// setLeftPosition or setWindowSide runs again.
void MToolBoxTabBar::setPanelToggleActions(PanelToggleActions actions)
{
    installedActions() = std::move(actions);
}

const MToolBoxTabBar::PanelToggleActions &MToolBoxTabBar::panelToggleActions()
{
    return installedActions();
}

MToolBoxTabBar::MToolBoxTabBar(QWidget *parent) : QFrame(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_discloseButton = new QToolButton(this);
    m_tabbar = new QTabBar(this);
    m_pinnedTabBar = new QTabBar(this);
    setObjectName(QStringLiteral("mtoolbox_tabbar"));
    m_discloseButton->setObjectName(QStringLiteral("MToolBoxDiscloseButton"));
    m_discloseButton->setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_tabbar->setUsesScrollButtons(true);
    m_tabbar->setElideMode(Qt::ElideRight);

    m_buttonLayout = new QVBoxLayout;
    m_buttonLayout->setContentsMargins(2, 2, 2, 2);
    m_buttonLayout->addWidget(m_discloseButton);
    auto *strip = new QVBoxLayout(this);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addLayout(m_buttonLayout);
    strip->addWidget(m_pinnedTabBar, 0);
    strip->addWidget(m_tabbar, 1);
    m_tabbar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    strip->addStretch();

    m_pinnedTabBar->setObjectName(QStringLiteral("tabbar_pinned"));
    m_pinnedTabBar->addTab(tr("Pinned"));
    // It only says that pinned panels exist: nothing to choose there.
    m_pinnedTabBar->setFocusPolicy(Qt::NoFocus);
    m_tabbar->setObjectName(QStringLiteral("tabbar_tabs"));
    m_tabbar->setExpanding(false);
    m_tabbar->setFocusPolicy(Qt::StrongFocus);
    // Made before setLeftPosition, which falls back on it when no installed action is found.
    m_ownAction = new QAction(tr("Open or Close the Panels"), this);
    setLeftPosition(false);
    connect(m_discloseButton, &QToolButton::triggered, this, &MToolBoxTabBar::discloseTriggered);
    connect(m_tabbar, &QTabBar::currentChanged, this, &MToolBoxTabBar::slotCurrentChanged);
    m_tabbar->installEventFilter(this);
    m_pinnedTabBar->hide();
}

void MToolBoxTabBar::setLeftPosition(bool left)
{
    // Set first: the arrow, the object name and the action below are all chosen from it.
    m_leftPosition = left;
    setCollapseButtonIcon();
    setCollapseButtonObjectName();
    setCollapseButtonAction();
    const QTabBar::Shape shape = left ? QTabBar::RoundedWest : QTabBar::RoundedEast;
    m_pinnedTabBar->setShape(shape);
    // The tabs lean towards the panels.
    const Qt::Alignment alignment = left ? Qt::AlignRight : Qt::AlignLeft;
    for (int i = 0; i < layout()->count(); ++i)
        layout()->itemAt(i)->setAlignment(alignment);
    layout()->invalidate();
    m_tabbar->setShape(shape);
    m_tabbar->setSizePolicy(QSizePolicy::Fixed, left ? QSizePolicy::MinimumExpanding : QSizePolicy::Expanding);
    repolish(m_pinnedTabBar);
    repolish(m_tabbar);
    fitToTabs();
}

void MToolBoxTabBar::setWindowSide(bool leftSide)
{
    m_windowSide = leftSide ? 1 : 0;
    setCollapseButtonAction();
}

void MToolBoxTabBar::fitToTabs()
{
    // Size hints depend on the style sheet, so the parts are polished before they are measured.
    for (QWidget *part : {static_cast<QWidget *>(m_discloseButton), static_cast<QWidget *>(m_tabbar),
                          static_cast<QWidget *>(m_pinnedTabBar)})
        part->ensurePolished();
    m_pinnedTabBar->resize(m_pinnedTabBar->minimumSizeHint());
    m_pinnedTabBar->setFixedHeight(m_pinnedTabBar->tabRect(0).height() + 20);
    // The widest part decides: 24 for the button, 30 for the tabs and 28 for the marker make the
    // strip 30 wide.
    const int width = qMax(qMax(m_buttonLayout->sizeHint().width(), m_tabbar->sizeHint().width()),
                           m_pinnedTabBar->sizeHint().width());
    // Both limits are compared, so an unchanged width does not set off another layout pass.
    if (width != minimumWidth() || width != maximumWidth())
        setFixedWidth(width);
}

bool MToolBoxTabBar::event(QEvent *event)
{
    const bool handled = QFrame::event(event);
    // The sheet's tab sizes arrive with the polish.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) && m_buttonLayout)
        fitToTabs();
    return handled;
}

void MToolBoxTabBar::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    setCollapseButtonIcon();
}

void MToolBoxTabBar::setCollapseButtonIcon()
{
    // The arrow points the way the panels will go: a left strip shows left while open and right
    // while collapsed, a right strip the reverse.
    if (m_leftPosition)
        m_discloseButton->setArrowType(m_collapsed ? Qt::RightArrow : Qt::LeftArrow);
    else
        m_discloseButton->setArrowType(m_collapsed ? Qt::LeftArrow : Qt::RightArrow);
}

void MToolBoxTabBar::setCollapseButtonObjectName()
{
    m_discloseButton->setObjectName(m_leftPosition ? QStringLiteral("LeftMToolBoxDiscloseButton")
                                                   : QStringLiteral("RightMToolBoxDiscloseButton"));
    repolish(m_discloseButton);
}

void MToolBoxTabBar::setCollapseButtonAction()
{
    // The button keeps each action it is given, so the former default would otherwise stay among
    // its actions.
    if (QAction *previous = m_discloseButton->defaultAction())
        m_discloseButton->removeAction(previous);
    // The window side, once told, outranks the strip's own position; below 0 it is not told, and
    // the position decides.
    const bool leftSide = m_windowSide < 0 ? m_leftPosition : m_windowSide == 1;
    QAction *action = installedActions() ? installedActions()(leftSide) : nullptr;
    m_discloseButton->setDefaultAction(action ? action : m_ownAction);
    m_discloseButton->setAccessibleName(m_discloseButton->defaultAction()->text());
}

void MToolBoxTabBar::addTab(const QString &name, int pageIndex)
{
    // The record outlives hideTab, so showTab can bring the tab back with its text.
    m_tabs.push_back({pageIndex, name});
    showTab(pageIndex);
}

MToolBoxTabBar::Tab MToolBoxTabBar::tabDataForPageIndex(int pageIndex) const
{
    Tab tab;
    for (const Tab &recorded : m_tabs)
        if (recorded.pageIndex == pageIndex) {
            tab = recorded;
            break;
        }
    // An index that was never added leaves the default Tab and fails here.
    M_ASSERT(tab.pageIndex >= 0, "tab.pageIndex>=0");
    return tab;
}

void MToolBoxTabBar::showTab(int pageIndex)
{
    const Tab tab = tabDataForPageIndex(pageIndex);
    // Tabs stand in ascending page order, whatever order they return in: with pages 0, 2 and 5
    // shown, page 3 goes in at position 2. A tab already shown ends the call without a signal.
    int at = 0;
    for (; at < m_tabbar->count(); ++at) {
        const int shown = m_tabbar->tabData(at).toInt();
        if (shown == tab.pageIndex)
            return;
        if (shown > tab.pageIndex)
            break;
    }
    {
        // The first tab becomes current as it is inserted, before it carries its page index: the
        // change is told once it does.
        const QSignalBlocker quiet(m_tabbar);
        // Until setTabData has run, the new tab's data would read as page 0.
        m_tabbar->insertTab(at, tab.text);
        m_tabbar->setTabData(at, tab.pageIndex);
    }
    fitToTabs();
    // Sent after each insertion, even when the current page is the same as before, so receivers
    // must bear repeats.
    emit currentTabChanged(pageIndexForCurrentTab());
}

void MToolBoxTabBar::hideTab(int pageIndex)
{
    const Tab tab = tabDataForPageIndex(pageIndex);
    for (int at = 0; at < m_tabbar->count(); ++at)
        if (m_tabbar->tabData(at).toInt() == tab.pageIndex) {
            const QSignalBlocker quiet(m_tabbar);
            m_tabbar->removeTab(at);
            break;
        }
    fitToTabs();
    // Sent once, after the removal is complete. It carries -1 when no tab is left, the value with
    // which the container's setCurrentPage hides the page area.
    emit currentTabChanged(pageIndexForCurrentTab());
}

void MToolBoxTabBar::showPinnedTab()
{
    m_pinnedTabBar->show();
}

void MToolBoxTabBar::hidePinnedTab()
{
    m_pinnedTabBar->hide();
}

// Searches the shown tabs only, so a tab whose panels are all pinned gives -1 here, and hasTab
// denies it.
int MToolBoxTabBar::pageIndexForTab(const QString &name) const
{
    const QString wanted = name.toLower();
    for (int at = 0; at < m_tabbar->count(); ++at)
        if (m_tabbar->tabText(at).toLower() == wanted)
            return m_tabbar->tabData(at).toInt();
    return -1;
}

// Searches the record instead, and so finds hidden tabs too.
int MToolBoxTabBar::recordedPageIndexForTab(const QString &name) const
{
    const QString wanted = name.toLower();
    for (const Tab &tab : m_tabs)
        if (tab.text.toLower() == wanted)
            return tab.pageIndex;
    return -1;
}

// Takes a position, not a page index. Without tabs any position gives -1; otherwise it must be in
// range.
int MToolBoxTabBar::pageIndexForTab(int index) const
{
    if (m_tabbar->count() == 0)
        return -1;
    M_ASSERT(index >= 0 && index < m_tabbar->count(), "index>=0 && index < m_tabbar->count()");
    return m_tabbar->tabData(index).toInt();
}

int MToolBoxTabBar::pageIndexForCurrentTab() const
{
    const int current = m_tabbar->currentIndex();
    return current < 0 ? -1 : pageIndexForTab(current);
}

bool MToolBoxTabBar::hasTab(const QString &name) const
{
    return pageIndexForTab(name) >= 0;
}

QStringList MToolBoxTabBar::tabs() const
{
    QStringList texts;
    for (int at = 0; at < m_tabbar->count(); ++at)
        texts << m_tabbar->tabText(at);
    return texts;
}

int MToolBoxTabBar::currentIndex() const
{
    return m_tabbar->currentIndex();
}

void MToolBoxTabBar::setCurrentIndex(int index)
{
    m_tabbar->setCurrentIndex(index);
}

void MToolBoxTabBar::showTabAt(const QPoint &globalPos)
{
    // Beside the tabs tabAt gives -1, and the current tab stays.
    const int at = m_tabbar->tabAt(m_tabbar->mapFromGlobal(globalPos));
    if (at >= 0 && at != m_tabbar->currentIndex())
        m_tabbar->setCurrentIndex(at);
}

void MToolBoxTabBar::installEventFilterOnTabBar(QObject *filter)
{
    // Qt asks the filter installed last first, so this one sees the tab bar's events before the
    // strip's own filter does.
    m_tabbar->installEventFilter(filter);
}

void MToolBoxTabBar::slotCurrentChanged(int)
{
    // The position is dropped because it changes as tabs hide: with pages 0 and 3 shown, position
    // 1 means page 3.
    emit currentTabChanged(pageIndexForCurrentTab());
}

bool MToolBoxTabBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tabbar)
        return QFrame::eventFilter(watched, event);
    // Only a collapsed strip with m_discloseOnClick set opens by click, and only where hovering is
    // not allowed; missing globals count as not allowed.
    if (event->type() == QEvent::MouseButtonRelease && m_collapsed && m_discloseOnClick
        && !(globals && globals->allowHover())) {
        // No action was triggered, hence the null; the release goes no further.
        emit discloseTriggered(nullptr);
        return true;
    }
    // The tab bar goes along its tabs with Left and Right only; standing on end, Up and Down read
    // as naturally.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // At either end the key is still consumed: on the last of three tabs Down gives 3,
            // which is out of range, and the tab stays.
            const int next = m_tabbar->currentIndex() + (key == Qt::Key_Up ? -1 : 1);
            if (next >= 0 && next < m_tabbar->count())
                m_tabbar->setCurrentIndex(next);
            return true;
        }
    }
    return false;
}
