/*
 * Turns clicks on the mode buttons, and calls from elsewhere through CursorMode, into changes of a
 * stack of modes, and tells the rest of the window by signals. A click arrives from the action
 * group as an action whose data holds the mode number; setCursorMode updates the stack and the
 * stored setting, then the crop and straighten signals, then the buttons, and cursorModeChanged
 * last. The list of living bars, shared by the instances, lets the CursorMode callbacks find a bar
 * when they run. Makers have to be installed before a bar is constructed for it to get a crop
 * panel. Notices about the settings come in separately and can force the mode back to pan.
 */
#include "MarletToolBar.h"

#include "BrowserWindow.h"
#include "CFloatingTool.h"
#include "CursorMode.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "MarletMainWindow.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TopToolBar.h"
#include "ZoomSteps.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QToolButton>

namespace {

const QString kCursorModeKey = QStringLiteral("LastRun/CursorMode");
// The setting that switches on the developer entries, and the value that does.
const QString kDeveloperSetting = QStringLiteral("HvJsdzdoyuBjvybl");
constexpr int kDeveloperSettingOn = 731;

// The bars alive, the one made last at the end.
QList<MarletToolBar *> &bars()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static QList<MarletToolBar *> s_bars;
    return s_bars;
}

bool isRegionMode(int mode)
{
    // Relies on the four region modes being consecutive numbers, 6 to 9; a new mode placed between
    // them would count as a region tool.
    return mode >= MarletToolBar::eCircleRegion && mode <= MarletToolBar::eBrushRegion;
}

QString layerHint()
{
    // Starts with a line break because it is appended to a tool tip, where it forms the second
    // line.
    return MarletToolBar::tr("\nYou must create a Layer in order to add regions.");
}

} // namespace

MarletToolBarNeighbours &MarletToolBar::neighbours()
{
    static MarletToolBarNeighbours installed;
    return installed;
}

void MarletToolBar::setNeighbours(MarletToolBarNeighbours neighbours)
{
    // The parameter hides the static function of the same name, so the call has to be qualified.
    // The whole set is replaced: a maker left empty in the new one is gone.
    MarletToolBar::neighbours() = std::move(neighbours);
}

MarletToolBar *MarletToolBar::active()
{
    // Both casts give null on a mismatch, so a top window of another kind, or a browser window
    // whose bar is of another class, falls through to the list.
    auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
    if (auto *bar = browser ? qobject_cast<MarletToolBar *>(browser->cursorModeBar()) : nullptr)
        return bar;
    return bars().isEmpty() ? nullptr : bars().last();
}

QString MarletToolBar::zoomString(int index)
{
    return ZoomSteps::text(index);
}

MarletToolBar::MarletToolBar(QWidget *parent) : ImageZoomToolBar(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    style->applyTo(this);
    setWindowTitle(tr("Lumora Pro Toolbar"));
    setObjectName(QStringLiteral("MarletToolBar"));
    const QString home = globals ? globals->getSystemHome().qstring() + u'/' : QString();
    const auto icon = [&home](const char *file) { return home.isEmpty() ? QIcon() : QIcon(home + QLatin1String(file)); };

    // A bar outside a main window (the browser window's own tests) keeps actions of its own.
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    // With a main window the group is shared, so a triggered action reaches the slot of each
    // living bar connected to it, not just the bar that was clicked.
    m_group = window ? window->getActionGroup(MarletMainWindow::eCursorGroup) : new QActionGroup(this);
    m_group->setExclusive(true);
    // Falls back to a new action when there is no window or the table has no such entry, so the
    // result is not null. Having the group as its parent also puts the new action into the group.
    const auto tableAction = [this, window](MarletMainWindow::Actions id) {
        if (QAction *action = window ? window->getAction(id) : nullptr)
            return action;
        auto *own = new QAction(m_group);
        own->setCheckable(true);
        return own;
    };

    m_panA = tableAction(MarletMainWindow::ePan);
    m_clickWhiteA = tableAction(MarletMainWindow::eClickWhite);
    m_cropA = tableAction(MarletMainWindow::eCrop);
    m_straightenA = tableAction(MarletMainWindow::eStraighten);
    const struct
    {
        QAction *action;
        const char *icon;
        int mode;
    } tools[] = {{m_panA, "images/pan.svg", ePan},
                 {m_clickWhiteA, "images/pickgrey.svg", eClickWhite},
                 {m_cropA, "images/crop.svg", eCrop},
                 {m_straightenA, "images/imagesrot.svg", eStraighten}};
    for (const auto &tool : tools) {
        tool.action->setIcon(icon(tool.icon));
        // setCursorMode(QAction *) reads the mode from this data, so an action without it could
        // not select its tool.
        tool.action->setData(tool.mode);
        tool.action->setCheckable(true);
        addAction(tool.action);
    }

    m_circleA = tableAction(MarletMainWindow::eCircleRegion);
    m_polygonA = tableAction(MarletMainWindow::ePolygonRegion);
    m_curveA = tableAction(MarletMainWindow::eCurveRegion);
    m_brushA = tableAction(MarletMainWindow::eBrushRegion);
    M_ASSERT(m_circleA != nullptr, "Should not be NULL.");
    M_ASSERT(m_polygonA != nullptr, "Should not be NULL.");
    M_ASSERT(m_curveA != nullptr, "Should not be NULL.");
    M_ASSERT(m_brushA != nullptr, "Should not be NULL.");
    QAction *const regions[] = {m_circleA, m_polygonA, m_curveA, m_brushA};
    // The array must keep the order of the enum: index 0 gives 6 for the circle, index 3 gives 9
    // for the brush. Data an action already carries is kept.
    for (int i = 0; i < 4; ++i)
        if (!regions[i]->data().isValid())
            regions[i]->setData(eCircleRegion + i);

    m_regionMenu = new QMenu(this);
    m_regionMenu->addActions({m_circleA, m_polygonA, m_curveA, m_brushA});
    QAction *region = m_regionMenu->menuAction();
    // The button starts out as the brush, so a first click on it selects mode 9; showButtonsFor
    // later gives it the icon and data of the region tool last chosen.
    region->setIcon(m_brushA->icon());
    region->setData(m_brushA->data());
    region->setCheckable(true);
    region->setToolTip(tr("Region Cursors"));
    connect(region, &QAction::triggered, this, &MarletToolBar::triggered);
    addAction(region);

    // The bar's own, in the shared group: it goes from the group when the bar goes.
    m_noneA = new QAction(this);
    m_noneA->setCheckable(true);
    m_noneA->setVisible(false);
    m_group->addAction(m_noneA);

    // Read once, here: a change of the setting shows in bars made afterwards.
    if (globals && globals->appSettings()->value(kDeveloperSetting, 0).toInt() == kDeveloperSettingOn) {
        m_profileA = new QAction(QStringLiteral("p"), this);
        m_profileA->setEnabled(true);
        addSeparator();
        addAction(m_profileA);
        connect(m_profileA, &QAction::triggered, this, &MarletToolBar::doProfile);
    }

    connect(m_group, &QActionGroup::triggered, this, qOverload<QAction *>(&MarletToolBar::setCursorMode));

    if (neighbours().makeCropWidget) {
        m_cropWidget = neighbours().makeCropWidget();
        // widgetForAction finds the crop button because the action was added to the bar above;
        // before that it would return null.
        m_cropTool = TopToolBar::makeFloatingTool(parentWidget(), tr("Cropping"), QStringLiteral("cropping.tool"),
                                                  m_cropWidget, widgetForAction(m_cropA), 0);
        // The panel edits the picture: it opens beside the picture, not over its corner.
        if (auto *floating = qobject_cast<CFloatingTool *>(m_cropTool.data()))
            floating->setClearOf([this] { return QList<QRect>{pictureArea()}; });
        if (m_cropTool)
            connect(this, &ImageZoomToolBar::cropToolEnabled, m_cropTool.data(), &QWidget::setVisible);
        // The widget's class is unknown here, so the slot is looked up by name first; connecting
        // to a missing one would fail with a run-time warning. This connection is made after the
        // one to setVisible, so the panel is shown or hidden before its widget is updated.
        if (m_cropWidget && m_cropWidget->metaObject()->indexOfSlot("updateUI(bool)") >= 0)
            connect(this, SIGNAL(cropToolEnabled(bool)), m_cropWidget.data(), SLOT(updateUI(bool)));
    }

    // Takes up the free width, which pushes the zoom controls to the right end.
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    for (MarletMainWindow::Actions id : {MarletMainWindow::eToggle100, MarletMainWindow::eToggleFit})
        if (QAction *zoom = window ? window->getAction(id) : nullptr)
            addAction(zoom);
    addSeparator();

    m_zoomSlider = new QSlider(Qt::Horizontal, this);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setPageStep(1);
    m_zoomSlider->setMinimumWidth(50);
    m_zoomSlider->setMaximumWidth(100);
    // Keeps a click on the slider from taking the keyboard focus, after which the arrow keys would
    // move the zoom.
    m_zoomSlider->setFocusPolicy(Qt::NoFocus);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    // The style sheet sizes every widget's text: the percentage takes the tool-bar text's size.
    m_zoomLabel->setStyleSheet(QStringLiteral("QLabel { %1 }").arg(style->toolbarFont()));
    m_zoomLabel->setMinimumWidth(28);
    m_zoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_zoomSlider->setToolTip(tr("Image Zoom"));
    m_zoomLabel->setToolTip(tr("Image Zoom"));
    addWidget(m_zoomSlider);
    addWidget(m_zoomLabel);

    if (globals && globals->smallUI()) {
        setIconSize(QSize(18, 18));
        setFixedHeight(24);
    } else {
        setIconSize(QSize(24, 24));
    }

    // The connection is made only here, so the top tool bar and its region view must exist before
    // this bar does.
    if (TopToolBar *top = window ? window->topToolBar() : nullptr)
        if (QWidget *view = top->regionManagerView(); view && view->metaObject()->indexOfSlot("changeCursorMode(int)") >= 0)
            connect(this, SIGNAL(cursorModeChanged(int)), view, SLOT(changeCursorMode(int)));

    bars().append(this);
    // Each new bar installs the same callbacks again. They capture no bar and ask active() on
    // every call, so they hold no pointer that could outlive its bar.
    CursorMode::setSource([] {
        const MarletToolBar *bar = active();
        return bar ? bar->cursorMode() : int(ePan);
    });
    CursorMode::setSink(
            [](int mode, bool temporary) {
                if (MarletToolBar *bar = active())
                    bar->setCursorMode(mode, temporary);
            },
            [] {
                if (MarletToolBar *bar = active())
                    bar->restoreCursorMode();
            });
}

QRect MarletToolBar::pictureArea() const
{
    // The bar sits under the image view in their panel; the view is the panel above the bar.
    const QWidget *panel = parentWidget();
    if (!panel || !panel->isVisible() || y() <= 0)
        return QRect();
    // y() is the bar's top edge inside the panel, hence the height of what lies above it: a bar at
    // y 600 in a panel 800 wide gives 800 by 600, placed at the panel's top left corner on the
    // screen.
    return QRect(panel->mapToGlobal(QPoint(0, 0)), QSize(panel->width(), y()));
}

MarletToolBar::~MarletToolBar()
{
    // Leaves the list first, so that active() cannot pick this bar from it any more; the callbacks
    // are cleared with the last bar.
    bars().removeAll(this);
    if (bars().isEmpty()) {
        CursorMode::setSource({});
        CursorMode::setSink({}, {});
    }
    // The floating panels are top-level windows of their own; they go with the bar.
    delete m_cropTool.data();
    // Both pointers turn null when their panel is destroyed elsewhere, and deleting null does
    // nothing.
    delete m_profileTool.data();
}

QAbstractSlider *MarletToolBar::slider() const
{
    return m_zoomSlider;
}

QAction *MarletToolBar::regionButton() const
{
    return m_regionMenu->menuAction();
}

QAction *MarletToolBar::cursorAction(int mode) const
{
    // Modes without a button, such as eNoMode and the point modes 100 to 102, give null, which
    // showButtonsFor takes as "no tool checked".
    switch (mode) {
    case ePan:
        return m_panA;
    case eClickWhite:
        return m_clickWhiteA;
    case eCrop:
        return m_cropA;
    case eStraighten:
        return m_straightenA;
    case eCircleRegion:
        return m_circleA;
    case ePolygonRegion:
        return m_polygonA;
    case eCurveRegion:
        return m_curveA;
    case eBrushRegion:
        return m_brushA;
    default:
        return nullptr;
    }
}

int MarletToolBar::storedMode() const
{
    return globals ? globals->appSettings()->value(kCursorModeKey, int(ePan)).toInt() : int(ePan);
}

void MarletToolBar::storeMode(int mode)
{
    if (globals)
        globals->appSettings()->setValue(kCursorModeKey, mode);
}

int MarletToolBar::cursorMode() const
{
    return m_modeStack.isEmpty() ? storedMode() : m_modeStack.last();
}

void MarletToolBar::showButtonsFor(int mode)
{
    const QSignalBlocker blocker(m_group);
    QAction *region = regionButton();
    if (QAction *action = cursorAction(mode)) {
        action->setChecked(true);
        if (isRegionMode(mode)) {
            // The region button takes over the chosen tool, so clicking it again later brings back
            // that same tool.
            region->setIcon(action->icon());
            region->setData(mode);
            region->setChecked(true);
            return;
        }
    } else {
        // The group is exclusive, so checking this hidden action takes the check off the visible
        // tool that had it.
        m_noneA->setChecked(true);
    }
    // The region button is not in the group, so exclusivity does not clear it; it has to be
    // unchecked by hand.
    region->setChecked(false);
}

void MarletToolBar::setCursorMode(int mode, bool temporary)
{
    // Must be read before storeMode below overwrites it; it counts as the previous mode while the
    // stack is empty.
    int previous = storedMode();
    if (!m_modeStack.isEmpty())
        previous = temporary ? m_modeStack.last() : m_modeStack.takeLast();
    // From [1], a lasting 3 takes the 1 off and leaves [3]; a temporary 1 then gives [3, 1], and
    // restoreCursorMode returns to [3].
    if (!temporary || mode != previous)
        m_modeStack.append(mode);
    storeMode(mode);

    // A temporary mode leaves the crop and straighten tools as they are, so that ending it finds
    // them still in place.
    if (!temporary) {
        // Entering crop sends true and leaving it sends false. Choosing crop while it is in force
        // sends nothing and shows or hides the panel instead, so a second click on the button
        // works as a toggle.
        if (previous == eCrop || mode == eCrop) {
            if (previous == eCrop && mode == eCrop)
                toggleCropPanel();
            else
                emit cropToolEnabled(previous != eCrop);
        }
        if ((previous == eStraighten) != (mode == eStraighten))
            emit straightenEnabled(mode == eStraighten);
    }
    // Comes after the crop step because choosing crop again must still toggle its panel, though
    // the mode itself does not change.
    if (mode == previous)
        return;
    showButtonsFor(mode);
    emit cursorModeChanged(mode);
}

void MarletToolBar::setCursorMode(QAction *action)
{
    if (action)
        setCursorMode(action->data().toInt(), false);
}

void MarletToolBar::restoreCursorMode()
{
    if (m_modeStack.isEmpty())
        return;
    m_modeStack.removeLast();
    const int mode = m_modeStack.isEmpty() ? int(ePan) : m_modeStack.last();
    // When the stack has just become empty, cursorMode() falls back to the stored value, so pan
    // must be stored for it to agree with the signal below.
    storeMode(mode);
    showButtonsFor(mode);
    emit cursorModeChanged(mode);
}

void MarletToolBar::triggered(bool checked)
{
    // The region button can be clicked off, unlike the tools in the exclusive group; switching it
    // off means going back to pan.
    if (checked)
        setCursorMode(regionButton());
    else
        setCursorMode(ePan, false);
}

// Hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer disables the
// whole bar, while this one leaves the zoom controls usable. The actions may be the main window's,
// so its menu entries change with them.
void MarletToolBar::setEnabled(bool enabled)
{
    for (QAction *action :
         {m_panA, m_clickWhiteA, m_cropA, m_straightenA, m_circleA, m_polygonA, m_curveA, m_brushA, m_profileA})
        if (action)
            action->setEnabled(enabled);
}

void MarletToolBar::toggleCropPanel()
{
    if (m_cropTool)
        m_cropTool->setVisible(m_cropTool->isHidden());
}

void MarletToolBar::invokeOnCropWidget(const char *slot)
{
    // The slot is called by name because the widget's class is unknown here; both pointers are
    // null if the panel was not made or has been destroyed.
    if (m_cropTool && m_cropWidget)
        QMetaObject::invokeMethod(m_cropWidget.data(), slot);
}

void MarletToolBar::fitCrop()
{
    invokeOnCropWidget("fitCrop");
}

void MarletToolBar::cropReloadSizes()
{
    invokeOnCropWidget("reloadSettings");
}

void MarletToolBar::doProfile()
{
    // The panel is made at the first click and reused after that; if it has been destroyed
    // meanwhile, the pointer is null and a new one is made.
    if (!m_profileTool) {
        QWidget *content = neighbours().makeDeveloperWidget ? neighbours().makeDeveloperWidget() : nullptr;
        m_profileTool = TopToolBar::makeFloatingTool(nullptr, tr("Developer"), QStringLiteral("developer.tool"),
                                                     content, m_profileA ? widgetForAction(m_profileA) : nullptr, 0);
    }
    if (m_profileTool)
        m_profileTool->show();
}

void MarletToolBar::zoomChanged(int index)
{
    // The slider clamps the index to its range, whereas the label shows the text of the index as
    // given.
    m_zoomSlider->setValue(index);
    m_zoomLabel->setText(zoomString(index));
}

void MarletToolBar::zoomRangeChanged(int min, int max)
{
    m_zoomLabel->setText(zoomString(m_zoomSlider->value()));
    m_zoomSlider->setMinimum(min);
    m_zoomSlider->setMaximum(max);
}

void MarletToolBar::settingsChanged(const AssetPtr<SettingsAsset> &settingsAsset, const AssetPtr<VersionAsset> &,
                                    Settings *, bool before)
{
    // The notice sent ahead of a change is ignored; the one after it finds the new settings.
    if (before || settingsAsset.isNull())
        return;
    AutoUser user;
    // If waiting does not return 0, the buttons and tool tips stay as they were.
    if (!settingsAsset->valid() && settingsAsset->waitBlock(user) != 0)
        return;
    const Settings *settings = settingsAsset->settings();
    if (!settings)
        return;

    QAction *region = regionButton();
    const std::pair<QAction *, QString> tips[] = {{region, tr("Region Cursors")},
                                                  {m_circleA, tr("Circle")},
                                                  {m_polygonA, tr("Polygon")},
                                                  {m_curveA, tr("Curve")},
                                                  {m_brushA, tr("Brush")}};
    const bool baseLayer = settings->currentLayer() == 0;
    for (const auto &[action, tip] : tips)
        action->setToolTip(baseLayer ? tip + layerHint() : tip);
    // Regions belong to a layer: on the base layer there is nothing to draw them into.
    if (baseLayer && isRegionMode(cursorMode()))
        setCursorMode(ePan, false);
    // Done after the switch to pan above, so a region tool is not left in force with its button
    // disabled.
    m_regionMenu->setEnabled(!baseLayer);
    region->setEnabled(!baseLayer);
    // Disabling the menu alone would not be enough: the actions may also be reached from the main
    // window's menus and keyboard shortcuts.
    for (QAction *action : {m_circleA, m_polygonA, m_curveA})
        action->setEnabled(!baseLayer);
    // The heal and clone layer paints with its own brush; the top tool bar keeps this one off
    // there, and the two bars follow the same notices.
    m_brushA->setEnabled(!baseLayer && settings->currentLayer() != Settings::kCloneLayerID);
}

void MarletToolBar::showEvent(QShowEvent *event)
{
    ImageZoomToolBar::showEvent(event);
    if (m_shown)
        return;
    // The first call forces a change, so that the second always sets the buttons and tells.
    setCursorMode(eNoMode, false);
    // With crop (3) stored from the last run, the first call turns 3 into -1 and sends
    // cropToolEnabled(false), and this one turns -1 into 1, leaving the stack at [1]. With pan
    // stored, this call alone would count as no change and return early.
    setCursorMode(ePan, false);
    // Later shows skip the reset, so hiding and showing the bar keeps the mode in force.
    m_shown = true;
}
