/*
 * Builds the tools dock and fills its tool box from a ToolLayout. defaultSetup decides the layout,
 * constructs the window and docks it; the constructor passes tabs and forms to addTabs, which
 * sends an entry either to placeEntry or to the waiting list m_deferred. That list is emptied by a
 * tab change, by timer slices or all at once, and these ways may interleave, so entries leave the
 * list before they are placed. The floating and docking slots swap title bar and window flags, and
 * the file-level lists hold the live windows and the scanned form files.
 */
#include "SettingsWindow.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "MToolBox.h"
#include "MToolBoxTabBar.h"
#include "MarletMainWindow.h"
#include "SettingsForm.h"
#include "ToolPluginHost.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QSettings>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// The constructor appends and the destructor removes, so the pointers held here are to live
// windows.
QList<SettingsWindow *> s_settingsWindows;
// Filled by init, which appends: scanning the same folder twice lists its forms twice.
QList<SettingsFile> s_tools;
// The paths of s_tools, index for index; init appends to both together.
QStringList s_toolWidgets;

constexpr int kMinimumWidth = 310;
// Marks an entry as a plug-in widget instead of a form file path. It must match what
// ToolLayout::pluginWidgetEntry writes.
const char *const kWidgetEntryPrefix = "##widget##";
// buildDeferredPage's page for the waiting forms of every page.
constexpr int kEveryPage = -2;

} // namespace

SettingsWindow::SettingsWindow(QWidget *parent, const char *name, const ToolLayout::TabList &tabs,
                               const ToolLayout::FormMap &forms, Qt::WindowFlags flags, bool deferHiddenTabs)
    : QDockWidget(parent, flags), m_flags(flags), m_deferHiddenTabs(deferHiddenTabs)
{
    setObjectName(QStringLiteral("SettingsWindowDock"));
    // The user moves and floats the dock but cannot close it: the tools would be gone.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    LumoraStyle::Style::instance()->applyTo(this);
    QPalette palette = LumoraStyle::Style::instance()->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#494949")));
    setPalette(palette);
    // The dock keeps the dark window colour set above, while the title bar buttons get the
    // application's own button and window colours.
    palette.setColor(QPalette::Button, QApplication::palette().color(QPalette::Button));
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    // The button class is private to Qt, so the buttons can only be recognised by class name.
    for (QWidget *child : findChildren<QWidget *>())
        if (child->inherits("QDockWidgetTitleButton"))
            child->setPalette(palette);

    connectMainWindow();
    connect(this, &QDockWidget::topLevelChanged, this, &SettingsWindow::topLevelChanged);
    connect(this, &QDockWidget::dockLocationChanged, this, &SettingsWindow::dockLocationChanged);

    if (globals && globals->appSettings() && !globals->appSettings()->contains(QStringLiteral("LastRun/Tools/currentTab")))
        globals->appSettings()->setValue(QStringLiteral("LastRun/Tools/currentTab"), 0);

    m_toolBox = new MToolBox(false, this, "Tools");
    // It opens at its comfortable width and grows; a small window may squeeze it down to the
    // least width of its forms.
    m_toolBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // eventFilter uses m_toolBox without a null check, so the filter goes in only after the member
    // is set.
    m_toolBox->setEventFilterOnSelfAndTabBar(this);
    connect(m_toolBox, &MToolBox::minimized, this, &SettingsWindow::minimize);
    connect(m_toolBox, &MToolBox::maximized, this, &SettingsWindow::maximize);

    setAllowedAreas(Qt::RightDockWidgetArea);
    setWidget(m_toolBox);
    s_settingsWindows.append(this);
    setSizePolicy(m_toolBox->sizePolicy());

    // Needs the tool box and m_deferHiddenTabs, both set by now.
    addTabs(tabs, forms);

    // Replaces the provisional name from the top. QMainWindow finds a dock's saved place by object
    // name, so this has to be done before defaultSetup calls restoreDockWidget.
    setObjectName(QString::fromUtf8(name));
    // Otherwise the dock's layout would impose the minimum size of its contents, and the dock
    // could not be squeezed below it.
    if (layout())
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

SettingsWindow::~SettingsWindow()
{
    s_settingsWindows.removeOne(this);
}

void SettingsWindow::connectMainWindow()
{
    MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
    // Without a main window the dock still works; it just gets none of these requests.
    if (!main)
        return;
    connect(main, &MarletMainWindow::settingsWindowRestoreDefaultPosition, this, &SettingsWindow::restoreDefaultPosition);
    connect(main, &MarletMainWindow::settingsWindowFloat, this, &SettingsWindow::askedToFloat);
    connect(main, &MarletMainWindow::settingsWindowShowHideFloating, this, &SettingsWindow::askedToShowHideFloating);
    connect(main, &MarletMainWindow::settingsWindowBeVisible, this, &SettingsWindow::askedToBeVisible);
}

const QList<SettingsWindow *> &SettingsWindow::settingsWindows()
{
    return s_settingsWindows;
}

SettingsWindow *SettingsWindow::findByName(const QString &name, bool byCaption)
{
    for (SettingsWindow *window : std::as_const(s_settingsWindows))
        if ((byCaption ? window->windowTitle() : window->m_name) == name)
            return window;
    return nullptr;
}

void SettingsWindow::addTabs(const ToolLayout::TabList &tabs, const ToolLayout::FormMap &forms)
{
    // Leaves before a tab is made, so an empty form map gives an empty tool box even when tabs
    // were passed.
    if (forms.isEmpty()) {
        qDebug("SettingsWindow::addTabs() - list is empty");
        return;
    }
    // The tabs come first, because the loop over the forms drops those whose tab the box does not
    // have.
    for (const auto &tab : tabs)
        m_toolBox->addTab(tab.first, tab.second);
    // The tab the tool box shows first: the page it stored as current (its show selects it).
    QString firstTab;
    // With the default layout a stored 2 makes the Tone tab the first one, and its forms are made
    // now. A stored 7 matches no tab and leaves firstTab empty, which the fallback further down
    // handles.
    if (m_deferHiddenTabs) {
        QSettings *settings = globals ? globals->appSettings() : nullptr;
        const int stored =
            settings ? settings->value(QStringLiteral("LastRun/") + m_toolBox->objectName() + QStringLiteral("/currentTab"), 0)
                               .toInt()
                     : 0;
        for (const auto &tab : tabs)
            if (tab.second == stored)
                firstTab = tab.first;
    }
    // The map holds several forms under one tab name; uniqueKeys visits a tab once and values()
    // then gives its forms.
    for (const QString &tab : forms.uniqueKeys()) {
        if (!m_toolBox->hasTab(tab)) {
            qDebug("SettingsWindow::addTabs() - Tab doesn't exist : %s", qPrintable(tab));
            continue;
        }
        // A hidden tab's forms were most of the start-up's tools dock (0.3 s of 0.36 s for the
        // default layout): they wait, but not a tab that shows first or holds a pinned panel.
        const bool defer = m_deferHiddenTabs && tab.compare(firstTab, Qt::CaseInsensitive) != 0 && !tabHasStoredPins(tab);
        // values() gives the most recently inserted first; the tool box orders by position.
        for (const auto &form : forms.values(tab)) {
            // The position waits along with the entry, so a form made later still lands in its
            // proper place among the tab's panels.
            if (defer && !form.second.startsWith(QLatin1String(kWidgetEntryPrefix)))
                m_deferred.append({tab, form.first, form.second});
            else
                placeEntry(tab, form.first, form.second);
        }
    }
    // Pinned panels must exist by now, which is why a tab with stored pins is not deferred.
    m_toolBox->restorePinned();
    // Delivers the dock's pending layout requests at once instead of at the next turn of the event
    // loop.
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    if (m_deferred.isEmpty())
        return;
    // A tab's forms are there before it shows: the tab chosen, or the one current now when the
    // stored one is not among the tabs (the box's show then leaves it current).
    if (firstTab.isEmpty())
        buildDeferredPage(m_toolBox->tabStrip()->pageIndexForCurrentTab());
    // The fallback may have made the last waiting forms; then there is no tab change to listen
    // for.
    if (m_deferred.isEmpty())
        return;
    // The connection outlives the waiting forms; once the list is empty, buildDeferredPage returns
    // at once.
    connect(m_toolBox->tabStrip(), &MToolBoxTabBar::currentTabChanged, this,
            [this](int pageIndex) { buildDeferredPage(pageIndex); });
    // Counted after the fallback, so only forms still waiting are in it. A count above 0 also
    // tells tellIfDeferredDone that its message is due.
    m_deferredCount = int(m_deferred.size());
    qDebug("Tools dock: %d forms of its hidden tabs wait", m_deferredCount);
}

bool SettingsWindow::tabHasStoredPins(const QString &tab) const
{
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    if (!settings)
        return false;
    // Each panel's state lives under "LastRun/" + the box's name + "/" + the tab's text + "/" + the
    // panel's name; its pin under "/Pinned", or "/pinned" as earlier runs kept it.
    settings->beginGroup(QStringLiteral("LastRun/") + m_toolBox->objectName() + QLatin1Char('/') + tab);
    // Keys are relative to the group: for a panel Curves the key reads "Curves/Pinned", and the
    // case-insensitive match accepts both spellings.
    const QStringList keys = settings->allKeys();
    bool pinned = false;
    for (const QString &key : keys)
        if (key.endsWith(QLatin1String("/pinned"), Qt::CaseInsensitive) && settings->value(key).toBool())
            pinned = true;
    // The settings object is shared, so the group must be closed on the way out; a return from
    // inside the loop would leave later reads under this prefix.
    settings->endGroup();
    return pinned;
}

void SettingsWindow::buildDeferredPage(int pageIndex)
{
    // The strip tells -1 for no current tab: nothing to make then.
    if (m_deferred.isEmpty() || (pageIndex < 0 && pageIndex != kEveryPage))
        return;
    // Taken out first: placing a form may tell of a tab change, which comes back here.
    QList<DeferredEntry> now;
    // takeAt moves the next entry to index i, so i advances only when the entry stays. The entries
    // taken keep their order.
    for (qsizetype i = 0; i < m_deferred.size();) {
        if (pageIndex == kEveryPage || m_toolBox->tabStrip()->pageIndexForTab(m_deferred[i].tab) == pageIndex)
            now.append(m_deferred.takeAt(i));
        else
            ++i;
    }
    // No form was waiting for this page, so the layout pass is spared.
    if (now.isEmpty())
        return;
    for (const DeferredEntry &entry : std::as_const(now))
        placeEntry(entry.tab, entry.position, entry.entry);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    tellIfDeferredDone();
}

void SettingsWindow::tellIfDeferredDone()
{
    // Resetting the count makes the message appear once, whichever of the building ways takes the
    // last entry.
    if (m_deferred.isEmpty() && m_deferredCount > 0) {
        qDebug("Tools dock: %d forms of its hidden tabs made", m_deferredCount);
        m_deferredCount = 0;
    }
}

void SettingsWindow::buildDeferredForms()
{
    buildDeferredPage(kEveryPage);
}

void SettingsWindow::buildDeferredFormsInSlices()
{
    // One chain of timer turns at a time: a second call while m_slicing is set adds nothing.
    if (m_slicing || m_deferred.isEmpty())
        return;
    m_slicing = true;
    // With this as context object, Qt drops the pending call if the dock is destroyed first.
    QTimer::singleShot(0, this, &SettingsWindow::buildNextDeferred);
}

void SettingsWindow::buildNextDeferred()
{
    // Between two turns a tab change or buildDeferredForms may have emptied the list; the chain
    // then ends here.
    if (m_deferred.isEmpty()) {
        m_slicing = false;
        return;
    }
    // One form a turn (10-80 ms each), so that the window answers in between.
    const DeferredEntry entry = m_deferred.takeFirst();
    placeEntry(entry.tab, entry.position, entry.entry);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    tellIfDeferredDone();
    if (m_deferred.isEmpty()) {
        m_slicing = false;
        return;
    }
    // The next turn is asked for only after this form is placed, and m_slicing stays set until the
    // list is empty.
    QTimer::singleShot(0, this, &SettingsWindow::buildNextDeferred);
}

// Turns one layout entry into a panel of the tab. A form file gets a new SettingsForm, a plug-in
// entry picks a widget the host already has. A faulty entry is logged and leaves the tool box and
// m_currentWidget as they were.
void SettingsWindow::placeEntry(const QString &tab, int position, const QString &entry)
{
    const bool widgetEntry = entry.startsWith(QLatin1String(kWidgetEntryPrefix));
    if (!widgetEntry && !QFileInfo(entry).isFile()) {
        qDebug("SettingsWindow::addTabs() - ui file missing: %s", qPrintable(QFileInfo(entry).absoluteFilePath()));
        return;
    }
    ToolPluginHost *host = ToolPluginHost::instance();
    QString formName;
    SettingsForm *form = nullptr;
    if (widgetEntry) {
        // "##widget##||abc||2" splits into the prefix, the identifier abc and index 2. Empty parts
        // are dropped, so an entry without identifier has two parts and is rejected.
        const QStringList parts = entry.split(QStringLiteral("||"), Qt::SkipEmptyParts);
        if (parts.size() != 3) {
            qDebug("SettingsWindow::addTabs() - malformed ##widget##: %s", qPrintable(entry));
            return;
        }
        // Letters read as index 0, as the entry's number was always meant to be a count.
        const int index = parts[2].toInt();
        const QList<QWidget *> widgets = host ? host->toolWidgets(parts[1]) : QList<QWidget *>();
        // Without a host the list is empty, so no index passes; a negative number is rejected too.
        if (index < 0 || index >= widgets.size()) {
            qDebug("SettingsWindow::addTabs() - malformed ##widget## toolWidgetsListIndex out of range: %s",
                   qPrintable(entry));
            return;
        }
        m_currentWidget = widgets[index];
    } else {
        // Strips the folder and the last suffix: ".../BasicTools.ui" gives "BasicTools". For a
        // plug-in widget formName stays empty, so the steps for particular forms below do not
        // apply to it.
        formName = QFileInfo(entry).completeBaseName();
        form = new SettingsForm(QFileInfo(entry).absoluteFilePath(), m_toolBox);
        m_currentWidget = form;
    }
    m_toolBox->addWidget(m_currentWidget, tab, position, true);
    m_currentWidget->show();

    // Matches a part of the name, so other forms with Basic in their names get here too; the
    // search for the child decides whether there is anything to show.
    if (formName.contains(QLatin1String("Basic"))) {
        if (QWidget *basic = m_currentWidget->findChild<QWidget *>(QStringLiteral("BasicAdjustments_bpo"))) {
            // The noise engine's controls start hidden in the form file and belong to this tab.
            for (QObject *child : basic->children())
                if (child->isWidgetType() && child->objectName().startsWith(QLatin1String("mqz")))
                    static_cast<QWidget *>(child)->show();
        }
    }
    if (formName == QLatin1String("Curves")) {
        QWidget *curves = m_currentWidget->findChild<QWidget *>(QStringLiteral("curvesWidget"));
        MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
        // The class is checked by name, so its header is not needed here. The connection below is
        // made by name as well and relies on the slot curvesDropper().
        if (curves && curves->inherits("CurvesWidget") && main) {
            // The two arrays run in parallel: the action at an index belongs to the button at the
            // same index, so their order must change together.
            const MarletMainWindow::Actions ids[] = {MarletMainWindow::eBlackPoint, MarletMainWindow::eGreyPoint,
                                                     MarletMainWindow::eWhitePoint};
            const char *const buttons[] = {"ClickBlack_pushbutton", "ClickGrey_pushbutton", "ClickWhite_pushbutton"};
            for (int i = 0; i < 3; ++i) {
                QAction *action = main->getAction(ids[i]);
                if (!action)
                    continue;
                connect(action, SIGNAL(triggered()), curves, SLOT(curvesDropper()));
                // A tool button with a default action takes its icon and text from it and triggers
                // it when clicked, so the click reaches the dropper through the connection above.
                if (auto *button = m_currentWidget->findChild<QToolButton *>(QString::fromLatin1(buttons[i])))
                    button->setDefaultAction(action);
            }
        }
    }
    // Comes last, so that the host sees the form in its tab and with the changes above made.
    // Plug-in widgets are not announced, since they came from the host.
    if (form && host && form->widget())
        host->settingWidgetCreated(form->widget());
}

bool SettingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the collapsed box or its tab bar opens it, unless the preferences allow hovering;
    // without globals hovering counts as not allowed. The event is passed on in either case.
    if (event->type() == QEvent::MouseButtonRelease && !m_toolBox->isDisclosed()
        && !(globals && globals->preferences().allowHover))
        m_toolBox->discloseAction(nullptr);
    return QDockWidget::eventFilter(watched, event);
}

QSize SettingsWindow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QDockWidget::sizeHint();
}

QSize SettingsWindow::minimumSizeHint() const
{
    // The height of 10 leaves the dock's height practically free; the width is also the least
    // width topLevelChanged gives the floating panel.
    return QSize(kMinimumWidth, 10);
}

void SettingsWindow::wheelEvent(QWheelEvent *event)
{
    // The wheel over the dock's own frame must not reach the main window's view.
    event->accept();
}

void SettingsWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // An event left unaccepted would go up to the main window, where QMainWindow offers its menu
    // of docks and toolbars.
    event->accept();
}

void SettingsWindow::topLevelChanged(bool floating)
{
    // For docking only the tool box is told here; title bar and window flags are the work of
    // dockLocationChanged.
    if (!floating) {
        m_toolBox->setFloating(false);
        return;
    }
    // The old title bar, such as the empty one of the docked state, makes room for the label;
    // deleting null is harmless.
    delete titleBarWidget();
    auto *title = new QLabel(this);
    setTitleBarWidget(title);
    m_toolBox->setFloating(true);
    m_toolBox->disclose();
    if (width() < minimumSizeHint().width())
        resize(minimumSizeHint().width(), height());
    title->setText(tr("Tools Panel"));
    title->show();
    // A tool window rather than a splash: it stays above its main window and takes keys.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // A panel at y 4 moves down to y 30 and keeps its x, so its title does not sit at the very top
    // edge.
    if (y() < 10)
        move(x(), 30);
    // setWindowFlags hides the widget, so it has to be shown again.
    show();
}

void SettingsWindow::dockLocationChanged(Qt::DockWidgetArea)
{
    // While the dock floats, the title label and tool window flags from topLevelChanged must stay.
    if (isFloating())
        return;
    if (qobject_cast<QLabel *>(titleBarWidget()))
        delete titleBarWidget();
    // A null title bar widget would bring back Qt's standard title bar, so a widget of height 0
    // takes its place.
    auto *empty = new QWidget(this);
    empty->setFixedHeight(0);
    empty->hide();
    setTitleBarWidget(empty);
    setWindowFlags(m_flags);
    m_toolBox->setFloating(false);
    show();
}

void SettingsWindow::restoreDefaultPosition()
{
    // The flags given at construction replace those of the floating panel before the dock goes
    // back into the window.
    setWindowFlags(m_flags);
    setFloating(false);
    setVisible(true);
    MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
    // Without a main window from the globals, the parent serves if it is a QMainWindow; otherwise
    // the dock is shown where it is.
    QMainWindow *frame = main ? main->theWindow() : qobject_cast<QMainWindow *>(parentWidget());
    if (frame)
        frame->addDockWidget(Qt::RightDockWidgetArea, this);
    show();
}

void SettingsWindow::askedToFloat()
{
    if (!isFloating())
        setFloating(true);
}

void SettingsWindow::askedToShowHideFloating()
{
    // A docked window ignores the request.
    if (isFloating())
        setVisible(!isVisible());
}

void SettingsWindow::askedToBeVisible()
{
    setVisible(true);
}

void SettingsWindow::minimize()
{
    // Caps the dock at its hinted width while the tool box is collapsed, so the space goes to the
    // rest of the window; maximize lifts the cap.
    setMaximumWidth(sizeHint().width());
}

void SettingsWindow::maximize()
{
    setMaximumWidth(QWIDGETSIZE_MAX);
}

bool SettingsWindow::init(const QString &folder)
{
    if (!globals)
        return true;
    QList<SettingsFile> found;
    ToolLayout::scanForms(globals->getSystemHome().qstring() + QStringLiteral("/tools/"),
                          QString::fromLocal8Bit(folder.toLocal8Bit()), found);
    for (const SettingsFile &file : std::as_const(found)) {
        s_tools.append(file);
        s_toolWidgets.append(file.path);
    }
    return true;
}

const QList<SettingsFile> &SettingsWindow::tools()
{
    return s_tools;
}

const QStringList &SettingsWindow::toolWidgets()
{
    return s_toolWidgets;
}

// Tries the user's layout file first and takes the default table if it yields nothing. The
// plug-ins' forms come last, because they replace identifiers in the user layout and number their
// tabs after those already there.
ToolLayout SettingsWindow::decideLayout()
{
    const bool smallUI = globals && globals->smallUI();
    // absolutePath() gives no closing slash for a folder, and form names are appended directly, so
    // one is added.
    const QString toolsPath = QDir(globals ? globals->getSystemHome().qstring() + QStringLiteral("/tools/") : QString())
                                  .absolutePath() + QLatin1Char('/');
    // The tab number is appended to this, giving "Plugins 1", or "P1" in the small user interface.
    const QString tabBase = smallUI ? tr("P") : tr("Plugins ");
    ToolPluginHost *host = ToolPluginHost::instance();
    QStringList identifiers;
    if (host)
        for (const QString &identifier : host->identifiers())
            if (!identifier.isEmpty())
                identifiers << identifier;
    ToolLayout layout;
    const QString userFile = globals ? globals->getUserHome().qstring() + QStringLiteral("/customToolsUI.txt") : QString();
    const bool userLayout = !userFile.isEmpty()
        && ToolLayout::readUserLayoutFile(userFile, toolsPath, identifiers, smallUI, layout);
    if (!userLayout)
        layout = ToolLayout::defaultTable(toolsPath, smallUI);
    if (host)
        layout.addPluginForms(*host, userLayout, tabBase);
    return layout;
}

SettingsWindow *SettingsWindow::defaultSetup(bool deferHiddenTabs)
{
    MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
    if (!main)
        return nullptr;
    const ToolLayout layout = decideLayout();
    QMainWindow *frame = main->theWindow();
    auto *dock = new SettingsWindow(frame, "Default Tool Setup", layout.tabs, layout.forms, {}, deferHiddenTabs);
    LumoraStyle::Style::instance()->applyTo(dock);
    // Fails when the main window has no saved state for this object name; the dock then starts at
    // the right edge.
    if (!frame->restoreDockWidget(dock))
        frame->addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->show();
    dock->toolBox()->disclose();
    return dock;
}
