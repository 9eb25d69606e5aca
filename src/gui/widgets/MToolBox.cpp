#include "MToolBox.h"

#include "DWidget.h"
#include "DWidgetPage.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MToolBoxContainer.h"
#include "MToolBoxPinPanel.h"
#include "MToolBoxTabBar.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The forms' sliders ask for no width of their own, so that the narrowest floating panel needs
// no sideways scrolling; an open box asks for this much instead, which a new dock takes.
constexpr int kComfortableWidth = 350;

QSettings *settingsStore()
{
    return globals ? globals->appSettings() : nullptr;
}

bool hoverAllowed()
{
    return globals && globals->allowHover();
}

int hoverDelay()
{
    return globals ? globals->hoverTime() : 500;
}

} // namespace

MToolBox::MToolBox(bool leftTabs, QWidget *parent, const char *name, Qt::WindowFlags)
    : QFrame(parent), m_leftTabs(leftTabs)
{
    setObjectName(QString::fromLatin1(name));
    // Styled first, so that its parts take the sheet from it.
    LumoraStyle::Style::instance()->applyTo(this);
    m_container = new MToolBoxContainer(this);
    m_tabBar = new MToolBoxTabBar(this);
    m_tabBar->setLeftPosition(leftTabs);
    setMinimumSizeHelper();
    connect(m_tabBar, &MToolBoxTabBar::discloseTriggered, this, &MToolBox::discloseAction);
    connect(m_container, &MToolBoxContainer::showPinnedTab, m_tabBar, &MToolBoxTabBar::showPinnedTab);
    connect(m_container, &MToolBoxContainer::hidePinnedTab, m_tabBar, &MToolBoxTabBar::hidePinnedTab);
    connect(m_container, &MToolBoxContainer::showTab, m_tabBar, &MToolBoxTabBar::showTab);
    connect(m_container, &MToolBoxContainer::hideTab, m_tabBar, &MToolBoxTabBar::hideTab);
    // Connected whatever the preference says now: a change of it counts at the next entry.
    m_discloseTimer.setSingleShot(true);
    m_discloseTimer.setInterval(hoverDelay());
    connect(&m_discloseTimer, &QTimer::timeout, this, &MToolBox::hoverDisclose);
    m_container->setPosition(leftTabs);
    connect(m_tabBar, &MToolBoxTabBar::currentTabChanged, this, &MToolBox::tabChanged);
    sizeGoofiness();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (leftTabs) {
        layout->addWidget(m_tabBar);
        layout->addWidget(m_container);
    } else {
        layout->addWidget(m_container);
        layout->addWidget(m_tabBar);
    }
    orderFocusChain();
}

void MToolBox::orderFocusChain()
{
    QList<QWidget *> parts{m_tabBar};
    MToolBoxPinPanel *pins = m_container->pinPanel();
    for (const bool fixed : {false, true})
        for (DWidget *panel : pins->dWidgets(fixed))
            parts << panel;
    QStackedWidget *stack = m_container->tabStack();
    for (int i = 0; i < stack->count(); ++i)
        if (auto *page = qobject_cast<DWidgetPage *>(stack->widget(i)))
            for (DWidget *panel : page->dWidgets(true))
                parts << panel;

    // Each part's focusable widgets in the chain's present order. A widget whose focus goes to a
    // child of its own (a spin box's line edit) moves with that child: the child is not counted.
    QList<QList<QWidget *>> found(parts.size());
    QWidget *start = window();
    for (QWidget *widget = start->nextInFocusChain(); widget != start; widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        for (qsizetype at = 0; at < parts.size(); ++at) {
            if (!parts[at]->isAncestorOf(widget))
                continue;
            const bool insideCompound = std::any_of(found[at].cbegin(), found[at].cend(), [widget](const QWidget *unit) {
                return unit->isAncestorOf(widget) && unit->focusProxy() && unit->isAncestorOf(unit->focusProxy());
            });
            if (!insideCompound)
                found[at] << widget;
            break;
        }
    }
    QWidget *previous = nullptr;
    for (const QList<QWidget *> &units : std::as_const(found))
        for (QWidget *unit : units) {
            if (previous)
                setTabOrder(previous, unit);
            previous = unit;
        }
}

QString MToolBox::settingsKey(const char *leaf) const
{
    return QStringLiteral("LastRun/") + objectName() + QLatin1Char('/') + QLatin1String(leaf);
}

void MToolBox::setMinimumSizeHelper()
{
    setMinimumWidth(openLeastWidth());
}

int MToolBox::openLeastWidth() const
{
    const int extra = globals && globals->smallUI() ? 204 : m_leftTabs ? 224 : 269;
    return m_tabBar->minimumWidth() + extra;
}

void MToolBox::addTab(const QString &name, int pageIndex)
{
    m_addingTab = true;
    m_container->addTab(name, pageIndex);
    m_tabBar->addTab(name, pageIndex);
    m_addingTab = false;
}

bool MToolBox::hasTab(const QString &name) const
{
    return m_tabBar->hasTab(name);
}

QStringList MToolBox::tabs() const
{
    return m_tabBar->tabs();
}

int MToolBox::addWidget(QWidget *widget, const QString &tab, int order, bool fixedHeightWhenOpen)
{
    if (!hasTab(tab)) {
        qDebug("Can't find tab %s to add widget %s to", tab.toLocal8Bit().constData(),
               widget->objectName().toLocal8Bit().constData());
        return -1;
    }
    // Made in the page it stays on: a panel made elsewhere and moved there had its whole tree
    // styled again (twice with its form: into the panel, then the panel to its page).
    auto *panel = new DWidget(pageOf(tab));
    panel->setWidget(widget);
    panel->resize(widget->sizeHint());
    if (panel->objectName().isEmpty() && !widget->objectName().isEmpty())
        panel->setObjectName(widget->objectName());
    panel->setFixedHeightWhenOpen(fixedHeightWhenOpen);
    // A presets panel puts its buttons into the panel's header; its class comes with its layer.
    for (QObject *descendant : widget->findChildren<QObject *>())
        if (descendant->inherits("CPresetsWidget")) {
            QMetaObject::invokeMethod(descendant, "addedToDWidget", Q_ARG(DWidget *, panel));
            break;
        }
    return addDWidget(panel, tab, order);
}

QWidget *MToolBox::pageOf(const QString &tab) const
{
    return hasTab(tab) ? m_container->page(m_tabBar->pageIndexForTab(tab)) : nullptr;
}

int MToolBox::addDWidget(DWidget *panel, const QString &tab, int order)
{
    if (!hasTab(tab)) {
        qDebug("Can't find tab %s to add widget %s to", tab.toLocal8Bit().constData(),
               panel->objectName().toLocal8Bit().constData());
        return -1;
    }
    const int pageIndex = m_tabBar->pageIndexForTab(tab);
    connect(panel, &DWidget::pinned, this, &MToolBox::pinned);
    connect(panel, &DWidget::sizeChanged, this, qOverload<QWidget *>(&MToolBox::sizeChanged));
    panel->setTabName(objectName() + QLatin1Char('/') + tab);
    panel->setOrder(order);
    panel->setOpen(panel->getSavedOpenedState());
    m_container->addDWidget(panel, pageIndex, order);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    orderFocusChain();
    return 0;
}

void MToolBox::restorePinned()
{
    m_addingTab = true;
    m_container->restorePinned();
    m_addingTab = false;
}

void MToolBox::disclose()
{
    open(true);
}

void MToolBox::undisclose()
{
    fold(true);
}

void MToolBox::open(bool record)
{
    if (QSettings *settings = settingsStore(); settings && record)
        settings->setValue(settingsKey("isVisible"), true);
    // Opened or folded for good (by the user, a drag, floating, the owner): no longer given way.
    if (record)
        setGivenWay(false);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setMinimumSizeHelper();
    m_container->show();
    m_tabBar->setCollapsed(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    updateGeometry();
    emit maximized();
}

void MToolBox::fold(bool record)
{
    if (QSettings *settings = settingsStore(); settings && record)
        settings->setValue(settingsKey("isVisible"), false);
    if (record)
        setGivenWay(false);
    m_container->hide();
    m_tabBar->setCollapsed(true);
    setFixedWidth(m_tabBar->width());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    updateGeometry();
    emit minimized();
}

bool MToolBox::isDisclosed() const
{
    return !m_container->isHidden();
}

void MToolBox::setGivenWay(bool givenWay)
{
    if (givenWay == m_givenWay)
        return;
    m_givenWay = givenWay;
    emit givingWayChanged(givenWay);
}

void MToolBox::setGivingWay(bool givingWay)
{
    if (givingWay) {
        // A box the user folded, or one that floats, takes no room of the window's.
        if (m_givenWay || m_floating || !isDisclosed())
            return;
        m_hoverDisclosed = false;
        fold(false);
        setGivenWay(true);
        return;
    }
    if (!m_givenWay)
        return;
    if (!isDisclosed())
        open(false);
    m_hoverDisclosed = false;
    setGivenWay(false);
}

void MToolBox::discloseAction(QAction *action)
{
    if (m_floating)
        return;
    // The button pressed while hovering keeps the box open when the pointer leaves.
    if (action && m_hoverDisclosed) {
        m_hoverDisclosed = false;
        setGivenWay(false);
        return;
    }
    if (m_givenWay) {
        // Folded for the window, not by the user: opened (for the hover, or taken back), and
        // folded again as the hover ends; the stored choice stays the user's.
        if (isDisclosed()) {
            fold(false);
            return;
        }
        open(false);
        if (!m_hoverDisclosed)
            setGivenWay(false);
        return;
    }
    QSettings *settings = settingsStore();
    const bool visible = settings ? settings->value(settingsKey("isVisible"), true).toBool() : isDisclosed();
    if (visible)
        undisclose();
    else
        disclose();
}

void MToolBox::hoverDisclose()
{
    discloseAction(nullptr);
}

void MToolBox::enterEvent(QEnterEvent *event)
{
    m_discloseTimer.stop();
    QFrame::enterEvent(event);
    if (isDisclosed() || !hoverAllowed())
        return;
    m_hoverDisclosed = true;
    if (hoverDelay() <= 0)
        discloseAction(nullptr);
    else
        m_discloseTimer.start(hoverDelay());
}

void MToolBox::leaveEvent(QEvent *event)
{
    m_discloseTimer.stop();
    QFrame::leaveEvent(event);
    if (!isDisclosed())
        return;
    if (m_hoverDisclosed) {
        m_hoverDisclosed = false;
        discloseAction(nullptr);
    }
}

void MToolBox::tabChanged(int pageIndex)
{
    m_container->setCurrentPage(pageIndex);
    if (!m_addingTab)
        if (QSettings *settings = settingsStore())
            settings->setValue(settingsKey("currentTab"), pageIndex);
    emit sizeChanged();
}

void MToolBox::showEvent(QShowEvent *event)
{
    QSettings *settings = settingsStore();
    const int stored = settings ? settings->value(settingsKey("currentTab"), 0).toInt() : 0;
    if (m_tabBar->pageIndexForCurrentTab() != stored) {
        for (int at = 0; at < m_tabBar->pageTabs()->count(); ++at)
            if (m_tabBar->pageIndexForTab(at) == stored) {
                m_tabBar->setCurrentIndex(at);
                break;
            }
    }
    // The strip's width is known once the sheet has styled it.
    if (isDisclosed())
        setMinimumSizeHelper();
    else
        setFixedWidth(m_tabBar->width());
    QFrame::showEvent(event);
}

void MToolBox::setCurrentTabIndex(int index)
{
    m_tabBar->setCurrentIndex(index);
}

void MToolBox::setEventFilterOnSelfAndTabBar(QObject *filter)
{
    m_tabBar->installEventFilterOnTabBar(filter);
    installEventFilter(filter);
}

QTabBar *MToolBox::tabBar() const
{
    return m_tabBar->pageTabs();
}

void MToolBox::pinned(DWidget *who, bool pinState)
{
    if (pinState)
        m_container->pinDWidget(who);
    else
        m_container->unpinDWidget(who);
    orderFocusChain();
}

void MToolBox::sizeChanged(QWidget *)
{
    emit sizeChanged();
}

QList<QWidget *> MToolBox::widgetsOfTab(const QString &tab) const
{
    QList<QWidget *> contents;
    // A tab whose panels are all pinned is hidden, and still has them.
    const int pageIndex = m_tabBar->recordedPageIndexForTab(tab);
    if (pageIndex < 0)
        return contents;
    const DWidgetPage *home = m_container->page(pageIndex);
    MToolBoxPinPanel *pins = m_container->pinPanel();
    // Top to bottom: the splitter's panels, then the column's.
    for (const bool fixed : {false, true})
        for (DWidget *panel : pins->dWidgets(fixed))
            if (panel->prePinnedParent() == home)
                contents << panel->widget();
    for (DWidget *panel : home->dWidgets(true))
        contents << panel->widget();
    return contents;
}

QWidget *MToolBox::page(const QString &tab) const
{
    return hasTab(tab) ? m_container->scrollArea() : nullptr;
}

QSize MToolBox::sizeHint() const
{
    QSize hint = QFrame::sizeHint();
    if (isDisclosed())
        hint.setWidth(qMax(hint.width(), kComfortableWidth));
    return hint;
}
