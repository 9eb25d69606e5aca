// The top tool bar's construction and its browser controls: sort field and order, the filter
// panel and its tool, the layers tool and the slideshow.

#include "TopToolBar.h"

#include "BrowserWindow.h"
#include "CommandAvailability.h"
#include "CFloatingTool.h"
#include "FilterWidget.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MarletMainWindow.h"
#include "SortFields.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDockWidget>
#include <QMenu>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The constructor reads these two keys; sortChanged, setSortCombo and setSortOrder write them. The
// mode is stored as the combo's index, so it depends on the order of the sort field list.
const QString kSortModeKey = QStringLiteral("/LastRun/SortMode");
const QString kSortDescendingKey = QStringLiteral("/LastRun/SortDescending");

// Null while there are no globals; callers then use their defaults and skip saving.
QSettings *topToolBarSettings()
{
    return globals ? globals->appSettings() : nullptr;
}

// Falls back to the global main window when the parent is of another type. The result can still be
// null, so callers check it.
MarletMainWindow *toolBarWindowOf(QWidget *parent)
{
    if (auto *window = dynamic_cast<MarletMainWindow *>(parent))
        return window;
    return globals ? globals->getMainWindow() : nullptr;
}

} // namespace

// The static is created on first use, so makers can be installed before a bar exists. The
// constructor calls the makers for the panel, tools and region manager, so these must be installed
// before the bar is built.
TopToolBarNeighbours &TopToolBar::neighbours()
{
    static TopToolBarNeighbours installed;
    return installed;
}

// Replaces the whole set: a maker left empty in the argument is removed, not kept from before.
void TopToolBar::setNeighbours(TopToolBarNeighbours neighbours)
{
    TopToolBar::neighbours() = std::move(neighbours);
}

// The names are only marked for translation in the table and translated at each call, so they
// follow the current language. A value outside 0 to 5 gives an empty string.
QString TopToolBar::labelName(int value)
{
    static const char *const names[kLabels] = {QT_TR_NOOP("None"), QT_TR_NOOP("Red"), QT_TR_NOOP("Yellow"),
                                               QT_TR_NOOP("Green"), QT_TR_NOOP("Blue"), QT_TR_NOOP("Purple")};
    return value >= 0 && value < kLabels ? tr(names[value]) : QString();
}

// The file name starts with a slash because it is appended directly to the system home. With no
// home known the icon is null and the button still works.
QIcon TopToolBar::icon(const QString &file) const
{
    return m_images.isEmpty() ? QIcon() : QIcon(m_images + file);
}

QWidget *TopToolBar::makeTool(const QString &title, const QString &name, QWidget *content, QWidget *target, int edge)
{
    return makeFloatingTool(toolBarWindowOf(parentWidget()), title, name, content, target, edge);
}

QWidget *TopToolBar::makeFloatingTool(QWidget *parent, const QString &title, const QString &name, QWidget *content,
                                      QWidget *target, int edge)
{
    QWidget *tool = nullptr;
    // An installed maker has precedence and may return null, which is passed on; callers therefore
    // test the tool before connecting to it.
    if (neighbours().makeFloatingTool) {
        tool = neighbours().makeFloatingTool(parent, title, name, content, target, edge);
    } else {
        // No alpha fades: a tool stays as bright as the bar's button that opened it, and hiding
        // it from that button is at once.
        auto *floating = new CFloatingTool(title, name, parent, 0);
        floating->setWidget(content);
        floating->setFloatingTarget(target, edge);
        tool = floating;
    }
    // Both ways end hidden, matching the unchecked button that later shows the tool.
    if (tool)
        tool->hide();
    return tool;
}

// The areas are measured at each call, so they follow docks that were moved, floated or hidden. A
// floating dock is a window whose frame geometry is already in screen coordinates; a docked one
// has to be mapped from its parent.
QList<QRect> TopToolBar::toolPanelAreas() const
{
    QList<QRect> areas;
    const MarletMainWindow *window = toolBarWindowOf(parentWidget());
    if (!window)
        return areas;
    // The tools panel is a dock of the inner window (theWindow), the others of the main window.
    for (const QDockWidget *dock : window->findChildren<QDockWidget *>())
        if (dock->isVisible())
            areas << (dock->isWindow() ? dock->frameGeometry() : QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()));
    return areas;
}

// The button is created even for a null action, so the stored button pointers stay valid and the
// bar keeps its layout. The code is kept in the action's data, where the receiver of the trigger
// can read it.
QToolButton *TopToolBar::addCommandButton(QAction *action, const QIcon &buttonIcon, int code, const QString &toolTip)
{
    auto *button = new QToolButton(this);
    if (action) {
        action->setIcon(buttonIcon);
        action->setToolTip(toolTip);
        action->setData(code);
        button->setDefaultAction(action);
    }
    button->setFocusPolicy(Qt::NoFocus);
    addWidget(button);
    // A tool button reports its default action however that was triggered, so a click, a menu
    // entry and a shortcut all reach the same slot.
    connect(button, &QToolButton::triggered, this, qOverload<QAction *>(&TopToolBar::triggered));
    return button;
}

TopToolBar::TopToolBar(QWidget *mainWindow) : HotnessToolBar(mainWindow)
{
    MarletMainWindow *window = toolBarWindowOf(mainWindow);
    // Gives null for each command when there is no main window; the bar is then built without
    // those actions.
    const auto action = [window](MarletMainWindow::Actions id) { return window ? window->getAction(id) : nullptr; };

    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    style->applyTo(this);
    setWindowTitle(tr("Top Toolbar"));
    setObjectName(QStringLiteral("TopToolBar"));
    setMovable(false);

    // Must come before the first call of icon(), which builds its paths from this member.
    if (globals)
        m_images = globals->getSystemHome().qstring();
    // Ascending shows the arrow into the stack, descending the arrow out of it.
    m_sortIcons = {icon(QStringLiteral("/images/SortIn.svg")), icon(QStringLiteral("/images/SortOut.svg"))};
    m_starOn = icon(QStringLiteral("/images/star_on.svg"));
    m_starOff = icon(QStringLiteral("/images/star_off.svg"));
    m_zeroStars = icon(QStringLiteral("/images/action-star0-on.svg"));
    // The order matches labelName, so one index serves for file, name and label value: 3 is green
    // in both tables.
    static const char *const labelFiles[kLabels] = {"nolabel", "red", "yellow", "green", "blue", "purple"};
    for (int i = 0; i < kLabels; ++i) {
        m_labelOff[i] = icon(QStringLiteral("/images/action-%1.svg").arg(QLatin1String(labelFiles[i])));
        m_labelOn[i] = icon(QStringLiteral("/images/action-%1On.svg").arg(QLatin1String(labelFiles[i])));
    }
    m_pickOff = icon(QStringLiteral("/images/action-pick-off.svg"));
    m_rejectOff = icon(QStringLiteral("/images/action-reject-off.svg"));
    m_clearOff = icon(QStringLiteral("/images/action-pick-clear.svg"));
    m_pickOn = icon(QStringLiteral("/images/action-pick-on.svg"));
    m_rejectOn = icon(QStringLiteral("/images/action-reject-on.svg"));
    m_clearOn = m_clearOff;
    m_rotateCCW = icon(QStringLiteral("/images/RotateCCW.svg"));
    m_rotateCW = icon(QStringLiteral("/images/RotateCW.svg"));

    // The panel is made before its button and tool because makeTool takes it as content further
    // down. An installed maker may return null, so later uses test the pointer.
    m_filterPanel = neighbours().makeFilterPanel ? neighbours().makeFilterPanel() : new FilterWidget();

    // Sort field and order.
    m_sortCombo = new QComboBox(this);
    m_sortCombo->setObjectName(QStringLiteral("sortCombo"));
    m_sortCombo->setToolTip(tr("Select Sorting"));
    m_sortCombo->setStyleSheet(style->toolbarFont());
    const QList<SortField> fields = SortFields::instance()->list();
    // Each entry's data is its position in the field list. Index and field number are therefore
    // equal, which lets setSortCombo emit its index directly.
    for (int i = 0; i < fields.size(); ++i)
        m_sortCombo->addItem(fields.at(i).label(), i);
    addWidget(m_sortCombo);
    m_sortCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Lets the popup show all fields without scrolling; the lower bound of 1 covers an empty list.
    m_sortCombo->setMaxVisibleItems(qMax(1, m_sortCombo->count()));
    m_sortCombo->setFocusPolicy(Qt::NoFocus);
    QSettings *settings = topToolBarSettings();
    const int sortMode = settings ? settings->value(kSortModeKey, 0).toInt() : 0;
    const bool descending = settings ? settings->value(kSortDescendingKey, false).toBool() : false;
    m_sortCombo->setCurrentIndex(sortMode);

    m_sortOrderButton = new QToolButton(this);
    m_sortOrderButton->setObjectName(QStringLiteral("sortOrder"));
    m_sortOrderButton->setToolTip(tr("Sort Ascending or Descending"));
    m_sortOrderButton->setCheckable(true);
    m_sortOrderButton->setChecked(descending);
    m_sortOrderButton->setFocusPolicy(Qt::NoFocus);
    // Called directly because toggled is not connected yet, so checking the button above did not
    // update the icon.
    showSortOrder(descending);
    // Only after the stored state is set, so that the start-up emits nothing.
    connect(m_sortOrderButton, &QToolButton::toggled, this, &TopToolBar::setSortOrder);
    addWidget(m_sortOrderButton);

    // The filter panel's button and tool.
    m_filterButton = new QToolButton(this);
    m_filterButton->setObjectName(QStringLiteral("Filter"));
    m_filterButton->setCheckable(true);
    m_filterButton->setIcon(icon(QStringLiteral("/images/filter.svg")));
    m_filterButton->setToolTip(tr("Show Filter Tool"));
    m_filterButton->setFocusPolicy(Qt::NoFocus);
    addWidget(m_filterButton);
    m_filterTool = makeTool(tr("Filter"), QStringLiteral("filter.tool"), m_filterPanel, m_filterButton, 1);

    // activated fires only when the user picks an entry, so setting the stored index above saves
    // and emits nothing. Code that changes the choice goes through setSortCombo.
    connect(m_sortCombo, &QComboBox::activated, this, &TopToolBar::sortChanged);
    if (m_filterTool) {
        connect(m_filterButton, &QToolButton::toggled, m_filterTool.data(), &QWidget::setVisible);
        // The tool is known only as a QWidget, so its closed signal is looked up by name at run
        // time. The check avoids a failed connection for a tool without that signal.
        if (m_filterTool->metaObject()->indexOfSignal("closed()") >= 0)
            connect(m_filterTool.data(), SIGNAL(closed()), this, SLOT(sortFilterToolClosed()));
    }
    if (QAction *panel = action(MarletMainWindow::eFilterPanel)) {
        connect(panel, &QAction::triggered, this, &TopToolBar::toggleFilterVisible);
        // The condition reads the neighbours when it runs, not now, so a maker installed later is
        // seen as well.
        CommandAvailability::require(panel, [] { return bool(neighbours().makeFilterPanel); });
    }
    // The signature is matched as text and must be spelled exactly like this; a panel that
    // declares it differently is not connected.
    if (m_filterPanel && m_filterPanel->metaObject()->indexOfSignal("customFilterChanged(FilterSpec)") >= 0)
        connect(m_filterPanel, SIGNAL(customFilterChanged(FilterSpec)), this, SLOT(customFilterChanged(FilterSpec)));

    // Rating buttons.
    addSeparator();
    // Relies on consecutive values in both enums: for i = 3 the action is eRating0 + 3, the code
    // is 3 and the tip says three stars. Button 0 has an icon of its own.
    for (int i = 0; i < kRatingButtons; ++i)
        m_ratingButtons[i] = addCommandButton(action(MarletMainWindow::Actions(MarletMainWindow::eRating0 + i)),
                                              i == 0 ? m_zeroStars : m_starOn, eRate0 + i,
                                              tr("Rate %1 star(s)").arg(i));

    // Colour labels: the button applies the label its data names, the arrow opens the menu.
    addSeparator();
    m_labelMenu = new QMenu(this);
    m_labelMenu->setObjectName(QStringLiteral("labelMenu"));
    // The label codes follow the ratings: green, i = 3, gets the code 6 + 3 = 9. A label without
    // an action is left out of the menu, and the others keep their codes.
    for (int i = 0; i < kLabels; ++i) {
        QAction *label = action(MarletMainWindow::Actions(MarletMainWindow::eLabelNone + i));
        if (!label)
            continue;
        label->setIcon(m_labelOn[i]);
        label->setData(eLabel0 + i);
        label->setToolTip(tr("Label: ") + labelName(i));
        m_labelMenu->addAction(label);
    }
    QAction *menuAction = m_labelMenu->menuAction();
    // The menu's own action serves as the indicator button. It starts with the "None" label,
    // unchecked and disabled.
    menuAction->setCheckable(true);
    setLabelIndicator(m_labelOff[0], eLabel0, false, tr("Color Label"));
    menuAction->setEnabled(false);
    m_labelMenu->setFocusPolicy(Qt::NoFocus);
    m_labelMenu->setMinimumWidth(44);
    addAction(menuAction);
    // The tool bar creates the button when the action is added, so it can only be looked up and
    // set up after addAction.
    if (auto *labelButton = qobject_cast<QToolButton *>(widgetForAction(menuAction))) {
        labelButton->setObjectName(QStringLiteral("labelButton"));
        labelButton->setPopupMode(QToolButton::MenuButtonPopup);
        labelButton->setFocusPolicy(Qt::NoFocus);
    }
    // Two sources need two overloads: a label picked in the menu arrives with its action, while a
    // click on the button itself arrives from the menu's own action with only the checked state.
    connect(m_labelMenu, &QMenu::triggered, this, qOverload<QAction *>(&TopToolBar::triggered));
    connect(menuAction, &QAction::triggered, this, qOverload<bool>(&TopToolBar::triggered));

    // Flags and rotation.
    addSeparator();
    m_pickButton = addCommandButton(action(MarletMainWindow::eFlagPick), m_pickOn, ePick, tr("Flag as Pick"));
    m_rejectButton = addCommandButton(action(MarletMainWindow::eFlagReject), m_rejectOn, eReject, tr("Flag as Reject"));
    m_clearFlagButton = addCommandButton(action(MarletMainWindow::eFlagClear), m_clearOn, eClearFlag, tr("Clear Flag"));
    addSeparator();
    addCommandButton(action(MarletMainWindow::eRotateCCW), m_rotateCCW, eRotateCCW, tr("Rotate Counter Clockwise"));
    addCommandButton(action(MarletMainWindow::eRotateCW), m_rotateCW, eRotateCW, tr("Rotate Clockwise"));
    // The turns by a quarter step each version from its own rotation: the incremental command's.
    for (MarletMainWindow::Actions turn : {MarletMainWindow::eRotateCCW, MarletMainWindow::eRotateCW})
        CommandAvailability::require(action(turn), [] { return bool(neighbours().makeIncrementalChange); });

    // What follows sits at the right end.
    auto *blank = new QWidget(this);
    blank->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWidget(blank);

    // Layers.
    if (neighbours().makeRegionManager)
        m_regionManager = neighbours().makeRegionManager(this);
    m_layersButton = new QToolButton(this);
    m_layersButton->setObjectName(QStringLiteral("Layers"));
    m_layersButton->setToolTip(tr("Open Layer Manager"));
    m_layersButton->setCheckable(true);
    m_layersButton->setIcon(icon(QStringLiteral("/images/layerManager.svg")));
    m_layersButton->setFocusPolicy(Qt::NoFocus);
    addWidget(m_layersButton);
    m_layerCombo = new QComboBox(this);
    m_layerCombo->setObjectName(QStringLiteral("layerCombo"));
    addWidget(m_layerCombo);
    m_layerCombo->setToolTip(tr("Select Current Layer"));
    m_layerCombo->addItem(tr("Main Layer"));
    m_layerCombo->setFocusPolicy(Qt::NoFocus);
    m_layerCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The view is built on the manager, so it is made only when a manager exists; otherwise the
    // pointer stays null.
    if (m_regionManager && neighbours().makeRegionManagerView)
        m_regionManagerView = neighbours().makeRegionManagerView(m_regionManager);
    m_layersTool = makeTool(tr("Layers"), QStringLiteral("layers.tool"), m_regionManagerView, m_layersButton, 0);
    // The layers are edited in the tools panel (curves, colour, the layer's own settings): the
    // window opens beside the panel, not over it.
    if (auto *floating = qobject_cast<CFloatingTool *>(m_layersTool.data()))
        floating->setClearOf([this] { return toolPanelAreas(); });
    // Same wiring as for the filter tool: the button shows and hides the tool, and a tool that
    // closes itself reports back so that the button can be released.
    if (m_layersTool) {
        connect(m_layersButton, &QToolButton::toggled, m_layersTool.data(), &QWidget::setVisible);
        if (m_layersTool->metaObject()->indexOfSignal("closed()") >= 0)
            connect(m_layersTool.data(), SIGNAL(closed()), this, SLOT(regionToolClosed()));
    }
    // Connected only after "Main Layer" was added: the first entry moves the current index from -1
    // to 0 and would call changeLayer during construction. Unlike activated, this signal also
    // fires when code changes the index.
    connect(m_layerCombo, &QComboBox::currentIndexChanged, this, &TopToolBar::changeLayer);

    // Slideshow, view modes, magnifier and full screen: the window's own actions.
    if (QAction *slideshow = action(MarletMainWindow::eSlideshow)) {
        slideshow->setIcon(icon(QStringLiteral("/images/slideshow.svg")));
        addAction(slideshow);
        // Connected to the action rather than to a button, so the menu and a shortcut start the
        // slideshow too.
        connect(slideshow, &QAction::triggered, this, &TopToolBar::doSlideshow);
    }
    addSeparator();
    for (MarletMainWindow::Actions id :
         {MarletMainWindow::eThumbViewMode, MarletMainWindow::eStandardViewMode, MarletMainWindow::eImageViewMode})
        if (QAction *view = action(id))
            addAction(view);
    addSeparator();
    for (MarletMainWindow::Actions id : {MarletMainWindow::eMagnifier, MarletMainWindow::eFullScreen})
        if (QAction *view = action(id))
            addAction(view);

    // The bar takes the height its buttons ask for: a bar held lower than that squeezed their
    // icons to dots.
    if (globals && globals->smallUI()) {
        // The two combos get the height of the icons, 18 or 24, so that they line up with the
        // buttons.
        setIconSize(QSize(18, 18));
        m_layerCombo->setFixedHeight(18);
        m_sortCombo->setFixedHeight(18);
    } else {
        setIconSize(QSize(24, 24));
        m_layerCombo->setFixedHeight(24);
        m_sortCombo->setFixedHeight(24);
    }
}

// The main window may have destroyed the tools already. The QPointers are null in that case and
// deleting null does nothing, so either order of destruction works.
TopToolBar::~TopToolBar()
{
    // The tools have the main window as parent; they go with the bar that shows them.
    delete m_filterTool.data();
    delete m_layersTool.data();
}

void TopToolBar::showSortOrder(bool descending)
{
    m_sortOrderButton->setIcon(m_sortIcons[descending ? 1 : 0]);
}

// Saves the position but emits the field number held in the entry's data.
void TopToolBar::sortChanged(int index)
{
    if (QSettings *settings = topToolBarSettings())
        settings->setValue(kSortModeKey, index);
    emit setSort1(m_sortCombo->itemData(index).toInt());
}

// Sets the sort field from code. The combo's signals are blocked while the index changes, and
// saving and emitting are done here, so the new choice goes out once.
void TopToolBar::setSortCombo(int index)
{
    {
        const QSignalBlocker blocker(m_sortCombo);
        m_sortCombo->setCurrentIndex(index);
    }
    if (QSettings *settings = topToolBarSettings())
        settings->setValue(kSortModeKey, index);
    emit setSort1(index);
}

// Runs for a click on the button and from pushAll. It does not change the button's checked state,
// so a direct caller has to keep that in step.
void TopToolBar::setSortOrder(bool descending)
{
    if (QSettings *settings = topToolBarSettings())
        settings->setValue(kSortDescendingKey, descending);
    showSortOrder(descending);
    qDebug(descending ? "set sort order descending" : "set sort order ascending");
    emit setOrder(descending ? 1 : 0);
}

// Names the groups that narrow the filter, joined by the spec's "or" or "and". Each group appends
// the separator after its name, and the last one is cut off: ratings and one flag first give
// "Filtering by Rating and Tag and ", then "Filtering by Rating and Tag".
QString TopToolBar::filterToolTip(const FilterSpec &spec)
{
    if (spec.isUnfiltered())
        return QCoreApplication::translate("", "Show Filter Tool");
    const auto text = [](const char *source) { return QCoreApplication::translate("", source); };
    const QString separator = spec.isOr() ? text(" or ") : text(" and ");
    // Counts the set bits of a group, from firstBit up to but not including firstBit + count.
    const auto count = [&spec](FilterSpec::Group group) {
        int set = 0;
        for (int bit = group.firstBit; bit < group.firstBit + group.count; ++bit)
            set += spec.isSet(FilterSpec::Filters(bit)) ? 1 : 0;
        return set;
    };
    QString tip = text("Filtering by ");
    // A rating or label group is named for 1 to 5 set bits and the flags for 1 or 2. Outside these
    // ranges the group adds nothing to the text.
    const int ratings = count(FilterSpec::kRatingGroup);
    if (ratings >= 1 && ratings <= 5)
        tip += text("Rating") + separator;
    const int labels = count(FilterSpec::kLabelGroup);
    if (labels >= 1 && labels <= 5)
        tip += text("Label") + separator;
    const int flags = count(FilterSpec::kFlagGroup);
    if (flags == 1 || flags == 2)
        tip += text("Tag") + separator;
    if (tip.endsWith(separator))
        tip.chop(separator.size());
    return tip;
}

// Every filter change passes through here. The spec is remembered first, so pushAll can repeat it
// for a view that connects later.
void TopToolBar::customFilterChanged(FilterSpec spec)
{
    m_lastSpec = spec;
    m_filterButton->setIcon(
        icon(spec.isUnfiltered() ? QStringLiteral("/images/filter.svg") : QStringLiteral("/images/filter-on.svg")));
    m_filterButton->setToolTip(filterToolTip(spec));
    emit setFilterSpec(spec);
}

void TopToolBar::toggleFilterVisible()
{
    if (!m_filterTool)
        return;
    const bool show = !m_filterTool->isVisible();
    m_filterTool->setVisible(show);
    // The tool is already shown or hidden, so the button only has to follow. Without the blocker
    // its toggled signal would call setVisible a second time.
    const QSignalBlocker blocker(m_filterButton);
    m_filterButton->setChecked(show);
}

// The tool has closed itself; the button is released silently, as its toggled signal would
// otherwise act on the tool again.
void TopToolBar::sortFilterToolClosed()
{
    const QSignalBlocker blocker(m_filterButton);
    m_filterButton->setChecked(false);
}

// Counterpart of sortFilterToolClosed for the layers button, blocked for the same reason.
void TopToolBar::regionToolClosed()
{
    const QSignalBlocker blocker(m_layersButton);
    m_layersButton->setChecked(false);
}

void TopToolBar::doSlideshow()
{
    qDebug("doSlideshow");
    // The cast gives null when there is no top window or it is not a browser window; the command
    // then does nothing.
    if (auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr))
        browser->showSlideshow();
}

// Sends the order, the sort field and the filter again by running the normal slots, so the sort
// settings are also saved again with the same values. A receiver must be connected before the
// call, since the signals are not kept for later.
void TopToolBar::pushAll()
{
    setSortOrder(m_sortOrderButton->isChecked());
    sortChanged(m_sortCombo->currentIndex());
    // The slot is looked up by name because the panel is only known as a QWidget. The direct call
    // makes the panel emit its filter before pushAll returns, and customFilterChanged passes it
    // on. Without such a panel the remembered spec is sent instead.
    if (m_filterPanel && m_filterPanel->metaObject()->indexOfMethod("generateFilter()") >= 0)
        QMetaObject::invokeMethod(m_filterPanel, "generateFilter", Qt::DirectConnection);
    else
        customFilterChanged(m_lastSpec);
}

