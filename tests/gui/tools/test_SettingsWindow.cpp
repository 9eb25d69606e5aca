/*
 * Tests how a SettingsWindow dock fills its tabs with tool forms and how it behaves as a floating
 * or docked panel. The tests write small ui files, list them in a FormMap under tab names, build a
 * dock from that map inside a main window, and then read back the widgets of its MToolBox. Stored
 * settings and preferences under globals steer pinning, the first tab shown and hover, so they
 * must be set before the step that reads them. The later tests send events and commands to the
 * dock and check its geometry, window flags, visibility and saved state.
 */
#include "CEHandler.h"
#include "CurvesWidget.h"
#include "CustomWidgetFactory.h"
#include "MToolBox.h"
#include "MarletMainWindow.h"
#include "MessageCapture.h"
#include "SettingsForm.h"
#include "SettingsWindow.h"
#include "ToolsTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTabBar>
#include <QToolButton>

using toolstest::FakeToolHost;
using toolstest::formXml;
using toolstest::item;

namespace {

// Fixture with the helpers the tests share. The docks it makes belong to the frame passed in, so a
// dock pointer is good only while that frame lives.
class SettingsWindowTest : public toolstest::ToolsTest
{
protected:
    // The handler hangs on the global object and would outlast the test, so it is deleted here and
    // its pointer cleared; otherwise the next test would find a dangling one. Deleting a null
    // pointer does nothing, so a test without a handler passes through as well.
    void TearDown() override
    {
        delete globals->getCEHandler();
        globals->setCEHandler(nullptr);
    }

    // Builds a dock with the constructor's default arguments, which means every form is made at
    // once. The deferring tests call the constructor themselves because they need its last
    // argument to be true.
    SettingsWindow *makeDock(QMainWindow &frame, const ToolLayout::TabList &tabs, const ToolLayout::FormMap &forms)
    {
        auto *dock = new SettingsWindow(&frame, "Default Tool Setup", tabs, forms);
        frame.addDockWidget(Qt::RightDockWidgetArea, dock);
        return dock;
    }
    // The result goes into a FormMap as the entry's ui file. The title matters to the tests: it is
    // the object name the placed panel is later looked up by, and part of the settings key for its
    // pinned state.
    QString form(const QString &file, const QString &title, const QString &widgets = QString())
    {
        return writeTool(file, formXml(title, widgets));
    }
    // Keeps the order of the list, so comparing the result checks the panels' positions in the tab
    // as well as which ones are there.
    static QStringList names(const QList<QWidget *> &widgets)
    {
        QStringList out;
        for (QWidget *widget : widgets)
            out << widget->objectName();
        return out;
    }
};

TEST_F(SettingsWindowTest, AddTabsPlacesWhatItCanAndLogsTheRest)
{
    // Declared before the frame, so it is destroyed after the frame and the docks the frame owns.
    FakeToolHost host;
    // The tool box's panels take the plug-ins' widgets over once placed.
    auto *oneWidget = new QWidget;
    auto *twoWidget = new QWidget;
    oneWidget->setObjectName(QStringLiteral("OneTool"));
    twoWidget->setObjectName(QStringLiteral("TwoTool"));
    // Both plug-ins offer a list of one widget, so 0 is the only index in range for either. The
    // ##widget## entries below depend on that.
    host.plugins = {{QStringLiteral("one"), {}, {}, {oneWidget}}, {QStringLiteral("two"), {}, {}, {twoWidget}}};

    QMainWindow frame;
    // Capturing has to start before the first dock is built, because the "list is empty" line
    // comes from that one.
    lumoratest::MessageCapture log;
    // With no forms at all the dock does not even make the tab it was given. Compare tab C below,
    // which has no forms either but sits in a layout that has some, and is made.
    SettingsWindow *empty = makeDock(frame, {{QStringLiteral("A"), 0}}, {});
    EXPECT_FALSE(empty->toolBox()->hasTab(QStringLiteral("A")));

    ToolLayout::FormMap forms;
    // The number is the form's place in its tab. The forms go in as 2, 0, 1 so that insertion
    // order cannot pass for sorted order; the repeated key adds an entry and replaces none.
    forms.insert(QStringLiteral("A"), {2, form(QStringLiteral("F2.ui"), QStringLiteral("Form2"))});
    forms.insert(QStringLiteral("A"), {0, form(QStringLiteral("F0.ui"), QStringLiteral("Form0"))});
    forms.insert(QStringLiteral("A"), {1, form(QStringLiteral("F1.ui"), QStringLiteral("Form1"))});
    forms.insert(QStringLiteral("A"), {5, QStringLiteral("/nowhere/Gone.ui")});
    forms.insert(QStringLiteral("Missing"), {0, form(QStringLiteral("F3.ui"), QStringLiteral("Form3"))});
    // Of these four entries two are placed. The first has no index part and is malformed, and the
    // second asks for index 1 of a one-widget list. "letters" is no number and still yields the
    // widget at index 0, so OneTool lands at place 3, after TwoTool at place 2.
    forms.insert(QStringLiteral("B"), {0, QStringLiteral("##widget##||one")});
    forms.insert(QStringLiteral("B"), {1, QStringLiteral("##widget##||one||1")});
    forms.insert(QStringLiteral("B"), {3, QStringLiteral("##widget##||one||letters")});
    forms.insert(QStringLiteral("B"), {2, QStringLiteral("##widget##||two||0")});
    // The user left Form2 pinned: it comes back first in its tab.
    globals->appSettings()->setValue(QStringLiteral("LastRun/Tools/A/Form2/pinned"), true);
    globals->appSettings()->setValue(QStringLiteral("LastRun/Tools/A/Form2/pinnedOrder"), 0);
    SettingsWindow *dock = makeDock(frame, {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 2}}, forms);

    EXPECT_EQ(dock->objectName(), QStringLiteral("Default Tool Setup"));
    EXPECT_EQ(SettingsWindow::settingsWindows().first(), empty);
    // By place alone the order would be Form0, Form1, Form2; the pinned Form2 moves to the front
    // and the others keep their order. The missing file at place 5 leaves no gap.
    EXPECT_EQ(names(dock->toolBox()->widgetsOfTab(QStringLiteral("A"))), (QStringList{"Form2", "Form0", "Form1"}));
    EXPECT_EQ(names(dock->toolBox()->widgetsOfTab(QStringLiteral("B"))), (QStringList{"TwoTool", "OneTool"}));
    EXPECT_TRUE(dock->toolBox()->hasTab(QStringLiteral("C")));
    EXPECT_EQ(host.created.size(), 3);
    for (const QString &line : {QStringLiteral("SettingsWindow::addTabs() - list is empty"),
                                QStringLiteral("SettingsWindow::addTabs() - Tab doesn't exist : Missing"),
                                QStringLiteral("SettingsWindow::addTabs() - ui file missing: /nowhere/Gone.ui"),
                                QStringLiteral("SettingsWindow::addTabs() - malformed ##widget##: ##widget##||one"),
                                QStringLiteral("SettingsWindow::addTabs() - malformed ##widget## toolWidgetsListIndex out of range: ##widget##||one||1")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
}

TEST_F(SettingsWindowTest, CurvesAreWiredOnlyInTheCurvesFormAndBasicShowsTheNoiseControls)
{
    // The point tools are the main window's own actions of its table.
    MarletMainWindow window;
    // The window lives on the stack, so closing it must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);

    // Both curves forms get exactly these widgets, so only their file and title can account for
    // one being wired and the other not.
    const QString curves = item(QStringLiteral("<widget class=\"CurvesWidget\" name=\"curvesWidget\"/>"))
        + item(QStringLiteral("<widget class=\"QToolButton\" name=\"ClickBlack_pushbutton\"/>"))
        + item(QStringLiteral("<widget class=\"QToolButton\" name=\"ClickWhite_pushbutton\"/>"));
    // Both check boxes start hidden by their own visible property. Only the first is expected to
    // be shown by the dock; the second is the control that proves the rest are left alone.
    const QString basic = item(QStringLiteral("<widget class=\"QWidget\" name=\"BasicAdjustments_bpo\"><layout class=\"QVBoxLayout\">"
                                              "<item><widget class=\"QCheckBox\" name=\"mqz_enabled_check\"><property name=\"visible\"><bool>false</bool></property></widget></item>"
                                              "<item><widget class=\"QCheckBox\" name=\"other_check\"><property name=\"visible\"><bool>false</bool></property></widget></item>"
                                              "</layout></widget>"));
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("T"), {0, form(QStringLiteral("Advanced/Curves.ui"), QStringLiteral("Curves"), curves)});
    forms.insert(QStringLiteral("T"), {1, form(QStringLiteral("CurvesExtra.ui"), QStringLiteral("More Curves"), curves)});
    forms.insert(QStringLiteral("T"), {2, form(QStringLiteral("BasicTools.ui"), QStringLiteral("Basic"), basic)});
    SettingsWindow *dock = makeDock(*window.theWindow(), {{QStringLiteral("T"), 0}}, forms);

    const QList<QWidget *> placed = dock->toolBox()->widgetsOfTab(QStringLiteral("T"));
    ASSERT_EQ(placed.size(), 3);
    auto *wired = placed[0]->findChild<CurvesWidget *>();
    auto *unwired = placed[1]->findChild<CurvesWidget *>();
    ASSERT_TRUE(wired && unwired);
    // Compares pointers: the button must carry the window's own action, not one that merely looks
    // the same.
    EXPECT_EQ(placed[0]->findChild<QToolButton *>(QStringLiteral("ClickBlack_pushbutton"))->defaultAction(),
              window.getAction(MarletMainWindow::eBlackPoint));
    EXPECT_EQ(placed[0]->findChild<QToolButton *>(QStringLiteral("ClickWhite_pushbutton"))->defaultAction(),
              window.getAction(MarletMainWindow::eWhitePoint));
    window.getAction(MarletMainWindow::eGreyPoint)->trigger();
    // The curves editor took the grey point's mode from the action it was wired to.
    EXPECT_EQ(wired->cursorMode(), 101);
    // Both editors sit in the same window when the action fires, so a mode still at 0 shows that
    // the second one was never connected.
    EXPECT_EQ(unwired->cursorMode(), 0);

    // isHidden() reads the widget's own hidden state. isVisible() would be false for both boxes
    // here, because the window is never shown.
    EXPECT_FALSE(placed[2]->findChild<QWidget *>(QStringLiteral("mqz_enabled_check"))->isHidden());
    EXPECT_TRUE(placed[2]->findChild<QWidget *>(QStringLiteral("other_check"))->isHidden());
}

// A deferring dock (the start-up's) makes at once the forms of the tab that shows first (the stored
// current one) and of a tab holding a pinned panel; a hidden tab's forms come when it is chosen,
// and the rest one an event-loop turn once asked, the curves' point actions wired as they come.
TEST_F(SettingsWindowTest, ADeferringDockMakesTheHiddenTabsFormsWhenChosenOrInSlices)
{
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    const QString curves = item(QStringLiteral("<widget class=\"CurvesWidget\" name=\"curvesWidget\"/>"));
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("A"), {0, form(QStringLiteral("FA.ui"), QStringLiteral("FormA"))});
    forms.insert(QStringLiteral("B"), {0, form(QStringLiteral("FB0.ui"), QStringLiteral("FormB0"))});
    forms.insert(QStringLiteral("B"), {1, form(QStringLiteral("FB1.ui"), QStringLiteral("FormB1"))});
    forms.insert(QStringLiteral("C"), {0, form(QStringLiteral("FC.ui"), QStringLiteral("FormC"))});
    forms.insert(QStringLiteral("D"), {0, form(QStringLiteral("Advanced/Curves.ui"), QStringLiteral("Curves"), curves)});
    forms.insert(QStringLiteral("D"), {1, form(QStringLiteral("FD.ui"), QStringLiteral("FormD"))});
    // The box shows page 2 (tab A) first; C's panel was left pinned.
    globals->appSettings()->setValue(QStringLiteral("LastRun/Tools/currentTab"), 2);
    globals->appSettings()->setValue(QStringLiteral("LastRun/Tools/C/FormC/Pinned"), true);
    globals->appSettings()->setValue(QStringLiteral("LastRun/Tools/C/FormC/PinnedOrder"), 0);
    // The number is the tab's place, giving the order B, C, A, D. That is why the stored page 2
    // means A, although A's forms were inserted first.
    const ToolLayout::TabList tabs = {{QStringLiteral("B"), 0}, {QStringLiteral("C"), 1}, {QStringLiteral("A"), 2},
                                      {QStringLiteral("D"), 3}};
    lumoratest::MessageCapture log;
    // The final true makes the dock deferring, so some tabs start out empty.
    auto *dock = new SettingsWindow(window.theWindow(), "Default Tool Setup", tabs, forms, {}, true);
    window.theWindow()->addDockWidget(Qt::RightDockWidgetArea, dock);
    MToolBox *box = dock->toolBox();
    const auto tab = [box](const char *name) { return names(box->widgetsOfTab(QString::fromLatin1(name))); };

    EXPECT_EQ(tab("A"), QStringList{"FormA"});
    EXPECT_EQ(tab("C"), QStringList{"FormC"});
    EXPECT_TRUE(tab("B").isEmpty());
    EXPECT_TRUE(tab("D").isEmpty());
    EXPECT_TRUE(box->hasTab(QStringLiteral("D"))) << "a waiting tab is shown all the same";
    EXPECT_TRUE(dock->hasDeferredForms());
    // Six forms in all, less FormA for the current tab and FormC for the pinned one, leaves the
    // two of B and the two of D.
    EXPECT_TRUE(log.contains(QStringLiteral("Tools dock: 4 forms of its hidden tabs wait")));

    // Chosen, a tab gets its forms at once, the curves wired to the window's point actions.
    const auto choose = [box](const char *name) {
        // Searches by text so that the tests need not know a tab's index. A name that is not found
        // changes nothing, and the checks after the call would then fail.
        for (int at = 0; at < box->tabBar()->count(); ++at)
            if (box->tabBar()->tabText(at) == QLatin1String(name))
                box->setCurrentTabIndex(at);
    };
    choose("D");
    EXPECT_EQ(tab("D"), (QStringList{"Curves", "FormD"}));
    EXPECT_TRUE(tab("B").isEmpty());
    auto *wired = box->widgetsOfTab(QStringLiteral("D")).first()->findChild<CurvesWidget *>();
    ASSERT_TRUE(wired);
    window.getAction(MarletMainWindow::eGreyPoint)->trigger();
    EXPECT_EQ(wired->cursorMode(), 101);
    // Two of the four forms are made by now. The closing line comes only with the last of them,
    // and it gives the full number that waited, not the two made last.
    EXPECT_FALSE(log.contains(QStringLiteral("Tools dock: 4 forms of its hidden tabs made")));
    choose("B");
    EXPECT_EQ(tab("B"), (QStringList{"FormB0", "FormB1"}));
    EXPECT_FALSE(dock->hasDeferredForms());
    EXPECT_TRUE(log.contains(QStringLiteral("Tools dock: 4 forms of its hidden tabs made")));

    // A stored tab the layout lacks: the tab current as the box is made (its first, B) keeps
    // its forms, as the box's show leaves it current.
    globals->appSettings()->setValue(QStringLiteral("LastRun/Tools/currentTab"), 9);
    auto *other = new SettingsWindow(window.theWindow(), "Other Tool Setup", tabs, forms, {}, true);
    EXPECT_EQ(names(other->toolBox()->widgetsOfTab(QStringLiteral("B"))), (QStringList{"FormB0", "FormB1"}));
    // The first dock made A's form at once; here A waits, so the choice follows the current tab
    // and not the tab's name or contents.
    EXPECT_TRUE(other->toolBox()->widgetsOfTab(QStringLiteral("A")).isEmpty());
}

TEST_F(SettingsWindowTest, ADeferringDocksSlicesMakeEveryWaitingFormOnceTheLoopRuns)
{
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("A"), {0, form(QStringLiteral("FA.ui"), QStringLiteral("FormA"))});
    // Three forms each for B and C make six that wait, while A's single form is made with the
    // dock.
    for (int i = 0; i < 3; ++i) {
        forms.insert(QStringLiteral("B"), {i, form(QStringLiteral("FB%1.ui").arg(i), QStringLiteral("FormB%1").arg(i))});
        forms.insert(QStringLiteral("C"), {i, form(QStringLiteral("FC%1.ui").arg(i), QStringLiteral("FormC%1").arg(i))});
    }
    QMainWindow frame;
    auto *dock = new SettingsWindow(&frame, "Default Tool Setup", {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 1},
                                                                   {QStringLiteral("C"), 2}},
                                    forms, {}, true);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    MToolBox *box = dock->toolBox();
    EXPECT_TRUE(box->widgetsOfTab(QStringLiteral("B")).isEmpty());
    EXPECT_TRUE(box->widgetsOfTab(QStringLiteral("C")).isEmpty());
    // Only schedules the work. The forms are made from the event loop, which has not run yet when
    // the next check is made.
    dock->buildDeferredFormsInSlices();
    // Nothing is made before the loop runs; a second request starts no second chain.
    EXPECT_TRUE(box->widgetsOfTab(QStringLiteral("B")).isEmpty());
    dock->buildDeferredFormsInSlices();
    // One form a turn: six turns at least, and a bounded number of them (the state, not a clock).
    int turns = 0;
    // The limit of 1000 turns a chain that stalls into a failed check instead of an endless loop.
    while (dock->hasDeferredForms() && turns < 1000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    EXPECT_FALSE(dock->hasDeferredForms());
    // A turn may pass without making a form, so more than six is fine. Fewer would mean that some
    // turn made several: two chains side by side, for example, would need only about three.
    EXPECT_GE(turns, 6);
    // Exact lists also show that the second request made no form twice and that the order inside
    // the tab survived the slicing.
    EXPECT_EQ(names(box->widgetsOfTab(QStringLiteral("B"))), (QStringList{"FormB0", "FormB1", "FormB2"}));
    EXPECT_EQ(names(box->widgetsOfTab(QStringLiteral("C"))), (QStringList{"FormC0", "FormC1", "FormC2"}));
    EXPECT_EQ(names(box->widgetsOfTab(QStringLiteral("A"))), QStringList{"FormA"});
}

TEST_F(SettingsWindowTest, FloatingAndDocking)
{
    QMainWindow frame;
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("T"), {0, form(QStringLiteral("F.ui"), QStringLiteral("Form"))});
    SettingsWindow *dock = makeDock(frame, {{QStringLiteral("T"), 0}}, forms);
    frame.resize(800, 600);
    frame.show();
    // Taken while docked, to check below that docking again restores the flags in full.
    const Qt::WindowFlags docked = dock->windowFlags();

    // A top of 5 is moved down to 30, while a top of 10 is left where it is. The second pass also
    // shows that the same dock can go through floating and docking again.
    for (const auto &[top, expected] : {std::pair{5, 30}, std::pair{10, 10}}) {
        SCOPED_TRACE(top);
        dock->setFloating(true);
        // Narrower than the 310 expected below, so the dock has to widen itself.
        dock->resize(100, 300);
        dock->move(40, top);
        // setFloating() ran before the resize and the move, so the change is announced once more
        // to make the dock correct the geometry just given to it.
        dock->topLevelChanged(true);
        EXPECT_EQ(dock->y(), expected);
        EXPECT_GE(dock->width(), 310);
        EXPECT_TRUE(dock->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The window type is a value spread over several bits which other types share, so it is
        // masked out and compared whole; testing for Qt::Tool as a single flag could match too
        // much.
        EXPECT_EQ(dock->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        auto *title = qobject_cast<QLabel *>(dock->titleBarWidget());
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("Tools Panel"));
        EXPECT_TRUE(dock->toolBox()->isFloating());

        dock->askedToShowHideFloating();
        EXPECT_FALSE(dock->isVisible());
        dock->askedToShowHideFloating();
        EXPECT_TRUE(dock->isVisible());

        dock->restoreDefaultPosition();
        EXPECT_FALSE(dock->isFloating());
        // Docked, the title bar is still a widget, but no label and of zero height, so it takes up
        // no room.
        EXPECT_FALSE(qobject_cast<QLabel *>(dock->titleBarWidget()));
        EXPECT_EQ(dock->titleBarWidget()->height(), 0);
        EXPECT_EQ(dock->windowFlags(), docked);
        EXPECT_FALSE(dock->toolBox()->isFloating());
    }
    // The same request that hid the floating panel must leave a docked one visible.
    dock->askedToShowHideFloating();
    EXPECT_TRUE(dock->isVisible());
}

TEST_F(SettingsWindowTest, TheMainWindowsToolsPanelCommandsReachTheDock)
{
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.setupToolBarActions();
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("T"), {0, form(QStringLiteral("F.ui"), QStringLiteral("Form"))});
    SettingsWindow *dock = makeDock(*window.theWindow(), {{QStringLiteral("T"), 0}}, forms);
    window.show();
    QAction *floatTools = window.getAction(MarletMainWindow::eFloatTools);
    QAction *dockTools = window.getAction(MarletMainWindow::eDockTools);
    QAction *showHide = window.getAction(MarletMainWindow::eShowHideFloatingTools);
    ASSERT_TRUE(floatTools && dockTools && showHide);
    // Its key works in the window even while the floating panel is hidden.
    EXPECT_TRUE(window.actions().contains(showHide));

    showHide->trigger();
    EXPECT_TRUE(dock->isVisible()) << "a docked panel is not hidden";
    floatTools->trigger();
    EXPECT_TRUE(dock->isFloating());
    showHide->trigger();
    EXPECT_FALSE(dock->isVisible());
    // Brings back the panel hidden by the command just before, this time through the window's
    // method and not through the action.
    window.showFloatingSettingsWindow();
    EXPECT_TRUE(dock->isVisible());
    dockTools->trigger();
    EXPECT_FALSE(dock->isFloating());
    // The dock returns to the area makeDock() first put it in.
    EXPECT_EQ(window.theWindow()->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_TRUE(dock->isVisible());
}

TEST_F(SettingsWindowTest, AClickOnTheCollapsedTabsOpensThePanelsUnlessHoverDoes)
{
    QMainWindow frame;
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("T"), {0, form(QStringLiteral("F.ui"), QStringLiteral("Form"))});
    SettingsWindow *dock = makeDock(frame, {{QStringLiteral("T"), 0}}, forms);
    frame.show();
    // Sends the release straight to the tab bar, near its top left corner. sendEvent() returns
    // after the event is handled, so the result can be checked at once.
    auto release = [&] {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(dock->toolBox()->tabBar(), &event);
    };
    // The order matters for the last check: with hover on, the click leaves the panels collapsed,
    // and with hover off it opens them, so the loop ends with the box open.
    for (const bool hover : {true, false}) {
        SCOPED_TRACE(hover);
        globals->preferences().allowHover = hover;
        dock->toolBox()->collapse();
        EXPECT_FALSE(dock->toolBox()->isDisclosed());
        // Collapsed, the dock is no wider than its strip of tabs.
        EXPECT_EQ(dock->maximumWidth(), dock->sizeHint().width());
        release();
        EXPECT_EQ(dock->toolBox()->isDisclosed(), !hover);
    }
    // Opening must lift the width limit set by collapsing, or the dock would stay as narrow as its
    // tabs.
    EXPECT_EQ(dock->maximumWidth(), QWIDGETSIZE_MAX);
}

TEST_F(SettingsWindowTest, WheelAndContextMenuStayInTheDock)
{
    QMainWindow frame;
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("T"), {0, form(QStringLiteral("F.ui"), QStringLiteral("Form"))});
    SettingsWindow *dock = makeDock(frame, {{QStringLiteral("T"), 0}}, forms);
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new event counts as accepted, so it is marked ignored first; otherwise the check would
    // pass even if the dock did nothing. An event the dock accepts does not go on to the frame.
    // The menu event below is treated the same way.
    wheel.ignore();
    QApplication::sendEvent(dock, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    menu.ignore();
    QApplication::sendEvent(dock, &menu);
    EXPECT_TRUE(menu.isAccepted());
    EXPECT_EQ(dock->minimumSizeHint(), QSize(310, 10));
}

TEST_F(SettingsWindowTest, FloatingPlacementSurvivesTheSavedState)
{
    ToolLayout::FormMap forms;
    forms.insert(QStringLiteral("T"), {0, form(QStringLiteral("F.ui"), QStringLiteral("Form"))});
    // Declared outside the block because these bytes are all that passes from the first frame to
    // the second; the first frame and its dock are gone by then.
    QByteArray state;
    {
        QMainWindow frame;
        SettingsWindow *dock = makeDock(frame, {{QStringLiteral("T"), 0}}, forms);
        frame.show();
        dock->askedToFloat();
        ASSERT_TRUE(dock->isFloating());
        state = frame.saveState();
    }
    QMainWindow frame;
    SettingsWindow *dock = makeDock(frame, {{QStringLiteral("T"), 0}}, forms);
    frame.show();
    // Qt matches saved docks by object name. Both docks get the same one from makeDock(), and the
    // dock must already be in the frame when the state is restored.
    ASSERT_TRUE(frame.restoreState(state));
    EXPECT_TRUE(dock->isFloating());
    // The label shows that the dock also put on its floating title bar, beyond Qt merely restoring
    // the floating state.
    EXPECT_TRUE(qobject_cast<QLabel *>(dock->titleBarWidget()));
}

} // namespace

