/*
 * Arranges named tool panels in scrollable columns, one per tab, beside a vertical tab bar.
 * addTab() has to come before addWidget() for that tab, and restorePinned() after the panels are
 * in, since it looks only at those present. Each panel carries its order, tab and pin number as
 * dynamic properties; placedBefore() compares them and place() keeps the column sorted. A click on
 * a pin runs the handler set in addWidget(), which numbers, moves and stores the panel. The
 * current tab, pins and open state are kept in the application settings under the box's object
 * name.
 */
#include "MToolBox.h"

#include "Globals.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const kOrderProperty = "MToolBoxOrder";
// The panel's place among the pinned panels of its tab; -1 while it is not pinned.
const char *const kPinnedProperty = "MToolBoxPinned";
// Lets pin() find the column, and storePin() build its key, from the panel alone.
const char *const kTabProperty = "MToolBoxTab";
// The forms' sliders ask for no width of their own, so that the narrowest floating panel needs
// no sideways scrolling; a new dock opens this wide instead, which gives the basic tools' sliders
// about a pixel a step over a hundred steps.
constexpr int kComfortableWidth = 350;

// The header button opens and closes the panel; it and the pin beside it take focus so that the
// panels of a tab are reachable with Tab and toggled with Space.
QWidget *makePanel(QWidget *content, bool fixedHeightWhenOpen)
{
    auto *panel = new QWidget;
    // The panel takes over the content's name, which panelOf() searches for and the settings keys
    // contain.
    panel->setObjectName(content->objectName());
    // Set even while unpinned: the pin handler tells panels from other children by the presence of
    // this property.
    panel->setProperty(kPinnedProperty, -1);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(panel);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    auto *header = new QToolButton(bar);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setText(content->objectName());
    header->setCheckable(true);
    header->setChecked(true);
    header->setArrowType(Qt::DownArrow);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setFocusPolicy(Qt::StrongFocus);
    auto *pin = new QToolButton(bar);
    pin->setObjectName(QStringLiteral("panelPin"));
    pin->setText(MToolBox::tr("Pin"));
    pin->setToolTip(MToolBox::tr("Keep this panel at the top of its tab"));
    pin->setCheckable(true);
    pin->setFocusPolicy(Qt::StrongFocus);
    barLayout->addWidget(header, 1);
    barLayout->addWidget(pin, 0);
    layout->addWidget(bar);
    layout->addWidget(content);
    if (fixedHeightWhenOpen)
        content->setSizePolicy(content->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Hiding the content makes the layout give up its room, so a closed panel shrinks to its bar.
    // With the content as context, the connection ends when the content is deleted.
    QObject::connect(header, &QToolButton::toggled, content, [header, content](bool open) {
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return panel;
}

// Pinned panels first, in the order they were pinned, then the others by their order.
bool placedBefore(const QWidget *a, const QWidget *b)
{
    const int pinA = a->property(kPinnedProperty).toInt();
    const int pinB = b->property(kPinnedProperty).toInt();
    // If just one of the two is pinned, it goes first whatever the orders are. Two equal panels
    // give false both ways, which lets place() keep them in the order they were added.
    if ((pinA >= 0) != (pinB >= 0))
        return pinA >= 0;
    if (pinA >= 0)
        return pinA < pinB;
    return a->property(kOrderProperty).toInt() < b->property(kOrderProperty).toInt();
}

} // namespace

MToolBox::MToolBox(bool tabsOnLeft, QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // The name is part of each settings key, so it must be set before addTab() reads the
    // remembered tab.
    setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar = new QTabBar(this);
    m_tabBar->setShape(tabsOnLeft ? QTabBar::RoundedWest : QTabBar::RoundedEast);
    m_tabBar->setFocusPolicy(Qt::StrongFocus);
    // The tabs stay readable however narrow the panels get: the panels scroll instead.
    m_tabBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_pages = new QStackedWidget(this);
    // The pages' content is wider than a narrow dock; they scroll rather than push the tabs out.
    m_pages->setMinimumWidth(1);
    auto *tabColumn = new QVBoxLayout;
    tabColumn->setContentsMargins(0, 0, 0, 0);
    tabColumn->addWidget(m_tabBar);
    tabColumn->addStretch(1);
    if (tabsOnLeft) {
        layout->addLayout(tabColumn);
        layout->addWidget(m_pages, 1);
    } else {
        layout->addWidget(m_pages, 1);
        layout->addLayout(tabColumn);
    }
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        // Tab and page share an index because addTab() appends to both; adding to one alone would
        // show the wrong page.
        m_pages->setCurrentIndex(index);
        storeCurrentTab(index);
    });
}

QString MToolBox::settingsKey(const QString &leaf) const
{
    return QStringLiteral("LastRun/") + objectName() + QLatin1Char('/') + leaf;
}

void MToolBox::storeCurrentTab(int index)
{
    // The index is -1 when the bar has no tab left, and that is not worth remembering.
    if (globals && globals->appSettings() && index >= 0)
        globals->appSettings()->setValue(settingsKey(QStringLiteral("currentTab")), index);
}

void MToolBox::addTab(const QString &tabName, int tabIndex)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(1);
    // This stretch pushes the panels to the top and must stay the last item, as place() counts on
    // it.
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    // The first tab added becomes current by itself. Unblocked, that would store 0 over a
    // remembered 2 before the third tab exists.
    const QSignalBlocker quiet(m_tabBar);
    m_pages->addWidget(scroll);
    const int at = m_tabBar->addTab(tabName);
    // tabIndex is only attached as data; the position comes from the order of the calls.
    m_tabBar->setTabData(at, tabIndex);
    // A tab bar not yet shown does not announce its new size, and the layout would keep the
    // width it had without tabs: none.
    m_tabBar->updateGeometry();
    m_columns.insert(tabName, columnLayout);
    m_pageOfTab.insert(tabName, scroll);
    // The remembered tab is current again once it exists.
    if (globals && globals->appSettings()
        && globals->appSettings()->value(settingsKey(QStringLiteral("currentTab")), 0).toInt() == at) {
        // The bar's signals are still blocked here, so the page has to be switched by hand.
        m_tabBar->setCurrentIndex(at);
        m_pages->setCurrentIndex(at);
    }
}

bool MToolBox::hasTab(const QString &tabName) const
{
    return m_columns.contains(tabName);
}

QWidget *MToolBox::page(const QString &tabName) const
{
    return m_pageOfTab.value(tabName);
}

int MToolBox::addWidget(QWidget *widget, const QString &tabName, int order, bool fixedHeightWhenOpen)
{
    QVBoxLayout *column = m_columns.value(tabName);
    if (!column) {
        qDebug("Can't find tab %s to add widget %s to", qPrintable(tabName), qPrintable(widget->objectName()));
        return -1;
    }
    // A panel is looked up and stored by its name, so one without a usable name is refused. On
    // either failure the widget is not taken in and stays with the caller.
    if (widget->objectName().isEmpty() || widget->objectName() == QLatin1String("DWidget")) {
        qDebug("Can't add a widget without a name to tab %s", qPrintable(tabName));
        return -1;
    }
    QWidget *panel = makePanel(widget, fixedHeightWhenOpen);
    panel->setProperty(kOrderProperty, order);
    panel->setProperty(kTabProperty, tabName);
    place(column, panel);
    auto *pinButton = panel->findChild<QToolButton *>(QStringLiteral("panelPin"));
    connect(pinButton, &QToolButton::toggled, this, [this, panel](bool pinned) {
        // Nothing to do when the property already agrees with the button.
        if (pinned == (panel->property(kPinnedProperty).toInt() >= 0))
            return;
        // The new pin goes after the highest one: pins 0 and 2 give 3, a gap is not filled, and
        // with no pin at all -1 + 1 gives 0.
        int next = 0;
        if (pinned)
            for (QWidget *other : panel->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (other->property(kPinnedProperty).isValid())
                    next = qMax(next, other->property(kPinnedProperty).toInt() + 1);
        pin(panel, pinned ? next : -1);
        storePin(panel);
    });
    return 0;
}

void MToolBox::place(QVBoxLayout *column, QWidget *panel)
{
    // Does nothing for a new panel. For one being moved it must come first, or the panel would be
    // compared with itself.
    column->removeWidget(panel);
    // The stretch is the column's last item; a panel goes before it, after every panel that
    // comes first or ties with it.
    int at = 0;
    // With orders 10 and 20 in the column, a panel of order 15 stops at index 1, and another of
    // order 20 runs on to index 2, just before the stretch.
    for (; at < column->count() - 1; ++at) {
        QWidget *other = column->itemAt(at)->widget();
        if (other && placedBefore(panel, other))
            break;
    }
    column->insertWidget(at, panel);
}

void MToolBox::pin(QWidget *panel, int pinnedOrder)
{
    panel->setProperty(kPinnedProperty, pinnedOrder);
    if (auto *button = panel->findChild<QToolButton *>(QStringLiteral("panelPin"))) {
        // Blocked so that setting the button does not call the pin handler, which would choose a
        // new number and store it.
        const QSignalBlocker quiet(button);
        button->setChecked(pinnedOrder >= 0);
    }
    place(m_columns.value(panel->property(kTabProperty).toString()), panel);
}

void MToolBox::storePin(const QWidget *panel) const
{
    if (!globals || !globals->appSettings())
        return;
    // Tab and panel name together make the key, so panels of the same name in different tabs keep
    // separate pins.
    const QString key = panel->property(kTabProperty).toString() + QLatin1Char('/') + panel->objectName();
    const int pinnedOrder = panel->property(kPinnedProperty).toInt();
    globals->appSettings()->setValue(settingsKey(key + QStringLiteral("/pinned")), pinnedOrder >= 0);
    globals->appSettings()->setValue(settingsKey(key + QStringLiteral("/pinnedOrder")), pinnedOrder);
}

QWidget *MToolBox::panelOf(const QString &tabName, const QString &panelName) const
{
    // An unknown tab yields a null column, which the loop condition catches; the stretch has no
    // widget and is passed over.
    QVBoxLayout *column = m_columns.value(tabName);
    for (int i = 0; column && i < column->count(); ++i) {
        QWidget *panel = column->itemAt(i)->widget();
        if (panel && panel->objectName() == panelName)
            return panel;
    }
    return nullptr;
}

bool MToolBox::setPinned(const QString &tabName, const QString &panelName, bool pinned)
{
    QWidget *panel = panelOf(tabName, panelName);
    if (!panel)
        return false;
    // The button's handler gives the panel its place after the panels pinned before it.
    panel->findChild<QToolButton *>(QStringLiteral("panelPin"))->setChecked(pinned);
    return true;
}

bool MToolBox::isPinned(const QString &tabName, const QString &panelName) const
{
    const QWidget *panel = panelOf(tabName, panelName);
    return panel && panel->property(kPinnedProperty).toInt() >= 0;
}

void MToolBox::restorePinned()
{
    if (!globals || !globals->appSettings())
        return;
    for (QVBoxLayout *column : std::as_const(m_columns)) {
        // The panels are collected first because pin() moves items within the column, and walking
        // it by index meanwhile could skip some.
        QList<QWidget *> panels;
        for (int i = 0; i < column->count(); ++i)
            if (QWidget *panel = column->itemAt(i)->widget())
                panels << panel;
        for (QWidget *panel : std::as_const(panels)) {
            const QString key = panel->property(kTabProperty).toString() + QLatin1Char('/') + panel->objectName();
            const bool pinned = globals->appSettings()->value(settingsKey(key + QStringLiteral("/pinned")), false).toBool();
            const int pinnedOrder = globals->appSettings()->value(settingsKey(key + QStringLiteral("/pinnedOrder")), -1).toInt();
            // pin() keeps the stored number, so panels restored as 2 and then 0 still end up with
            // 0 on top. It writes nothing back to the settings.
            if (pinned && pinnedOrder >= 0)
                pin(panel, pinnedOrder);
        }
    }
}

QList<QWidget *> MToolBox::widgetsOfTab(const QString &tabName) const
{
    QList<QWidget *> out;
    QVBoxLayout *column = m_columns.value(tabName);
    if (!column)
        return out;
    // makePanel() puts the bar at index 0 of the panel's layout and the content at 1, so this
    // returns the widgets given to addWidget(), in their present order.
    for (int i = 0; i < column->count(); ++i)
        if (QWidget *panel = column->itemAt(i)->widget())
            out << panel->layout()->itemAt(1)->widget();
    return out;
}

void MToolBox::disclose()
{
    m_pages->show();
    // Lifts the width limit that collapse() set; without this the pages would be shown but have no
    // room.
    setMaximumWidth(QWIDGETSIZE_MAX);
    if (globals && globals->appSettings())
        globals->appSettings()->setValue(settingsKey(QStringLiteral("isVisible")), true);
    emit maximized();
}

void MToolBox::collapse()
{
    m_pages->hide();
    // Only the tab bar remains, and the limit keeps the surrounding layout from giving the box
    // more width than that.
    setMaximumWidth(m_tabBar->sizeHint().width());
    if (globals && globals->appSettings())
        globals->appSettings()->setValue(settingsKey(QStringLiteral("isVisible")), false);
    emit minimized();
}

void MToolBox::discloseAction(QAction *)
{
    if (m_floating)
        return;
    // The stored flag, which disclose() and collapse() both write, decides the direction; a flag
    // not yet stored counts as visible.
    const bool visible = globals && globals->appSettings()
        && globals->appSettings()->value(settingsKey(QStringLiteral("isVisible")), true).toBool();
    if (visible)
        collapse();
    else
        disclose();
}

QSize MToolBox::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (isDisclosed())
        hint.setWidth(qMax(hint.width(), kComfortableWidth));
    return hint;
}

bool MToolBox::isDisclosed() const
{
    // isHidden() tells whether the pages themselves were hidden; isVisible() would also be false
    // while a parent window is not shown.
    return !m_pages->isHidden();
}

void MToolBox::setEventFilterOnSelfAndTabBar(QObject *filter)
{
    // An event filter does not cover child widgets, so the tab bar needs its own; events of the
    // pages are not passed to the filter.
    installEventFilter(filter);
    m_tabBar->installEventFilter(filter);
}
