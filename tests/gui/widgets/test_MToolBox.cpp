// The tool box: opening and collapsing by its button, by hover and by its owner, floating, the
// remembered page by page index, the open widths, panels for tabs that are not there, and
// pictures of a left box with a panel pinned and one closed and of a collapsed right box.

#include "DWidgetHeader.h"
#include "MToolBox.h"
#include "MToolBoxContainer.h"
#include "MToolBoxTabBar.h"
#include "MessageCapture.h"
#include "Screenshot.h"
#include "ToolBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Drives a tool box with sent hover events, mouse clicks and direct calls, then compares what it
// shows (open or folded, widths, tabs, focus order) with what it saved under LastRun/Box in the
// settings. Table tests make a new box for each row, but the settings live on from row to row, so
// a row may start with values an earlier one left. Preferences and stored keys are set before the
// box is made, so that it sees them from its construction. Panels are found by the object name of
// their content, which is also part of their settings keys.
class MToolBoxTest : public toolboxtest::ToolBoxFixture
{
protected:
    // The function that hands out the actions is static and outlives the test that set it.
    // ThePanelActionsKeyTogglesTheBox gives it a lambda that captures a local action by reference,
    // so without this reset a box in a later test could call it after that action is gone.
    void TearDown() override { MToolBoxTabBar::setPanelToggleActions({}); }

    // sendEvent runs the handler before it returns, so the state can be read at once, and the
    // result does not depend on where the real pointer is.
    static void enter(MToolBox &box)
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&box, &event);
    }
    static void leave(MToolBox &box)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&box, &event);
    }
    static void pressButton(MToolBox &box) { QTest::mouseClick(box.tabStrip()->discloseButton(), Qt::LeftButton); }
    // Empty as long as nothing has been stored, which the button test uses to tell "never toggled"
    // from a stored "false". "Box" in the key is the name of the box.
    QString isVisibleStored() { return stored().value(QStringLiteral("LastRun/Box/isVisible")); }
    // Waits for the box to open: a timer is late under load, never early.
    static bool opensWithin(MToolBox &box, int ms)
    {
        // Returns as soon as the box is open, so a generous ms costs time only when the box fails
        // to open.
        return QTest::qWaitFor([&] { return box.isDisclosed(); }, ms);
    }
};

// With no state stored the box starts open, so the first press has to count as "fold" although
// there is no stored "true" to turn round. Each press then changes the box, the stored value and
// the size limits together, and sends one signal.
TEST_F(MToolBoxTest, TheButtonTogglesByTheStoredStateAndTheFirstPressCollapses)
{
    const auto box = makeBox({{"Catalogs", "Library", 0}});
    QSignalSpy minimized(box.get(), &MToolBox::minimized);
    QSignalSpy maximized(box.get(), &MToolBox::maximized);
    EXPECT_TRUE(isVisibleStored().isEmpty());
    EXPECT_TRUE(box->isDisclosed());
    pressButton(*box);
    EXPECT_FALSE(box->isDisclosed());
    EXPECT_TRUE(box->tabStrip()->isCollapsed());
    EXPECT_EQ(isVisibleStored(), QStringLiteral("false"));
    EXPECT_EQ(minimized.size(), 1);
    // Folded, the box is exactly as wide as its strip, and the Fixed policy keeps a layout from
    // stretching it.
    EXPECT_EQ(box->width(), box->tabStrip()->width());
    EXPECT_EQ(box->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    pressButton(*box);
    EXPECT_TRUE(box->isDisclosed());
    EXPECT_FALSE(box->tabStrip()->isCollapsed());
    EXPECT_EQ(isVisibleStored(), QStringLiteral("true"));
    EXPECT_EQ(maximized.size(), 1);
    // Opening has to lift the limits of the folded state again: QWIDGETSIZE_MAX is Qt's value for
    // no maximum, and a limit left behind would hold the open box at the strip's width.
    EXPECT_EQ(box->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(box->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(box->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// A hover opening lasts until the pointer leaves, unless the button is pressed meanwhile: the
// press then keeps the box open instead of folding it. With a delay running, the press does not
// open the box at once; the timer still does, and the later leave no longer closes it. Leaving
// before the delay is over cancels the opening.
TEST_F(MToolBoxTest, HoverOpensACollapsedBoxAndLeavingClosesIt)
{
    // Each row starts collapsed; the steps run in order and the box's state is read after each.
    enum Step { Enter, Leave, Press, Wait, Float };
    const struct
    {
        const char *name;
        bool allowHover;
        // Milliseconds between the pointer's arrival and the opening. Zero and negative values
        // open within the enter event itself, so those rows expect an open box right after Enter,
        // with no Wait step.
        int delay;
        // The bool is what isDisclosed() must give after the step. For Wait it also picks the way
        // of waiting: true polls until the box opens, false lets the whole delay run out.
        std::vector<std::pair<Step, bool>> steps;
    } cases[] = {
        {"no delay", true, 0, {{Enter, true}, {Leave, false}}},
        {"a negative delay", true, -1, {{Enter, true}, {Leave, false}}},
        {"left before the delay", true, 50, {{Enter, false}, {Leave, false}, {Wait, false}}},
        {"after the delay", true, 50, {{Enter, false}, {Wait, true}, {Leave, false}}},
        {"the button while open by hover", true, 0, {{Enter, true}, {Press, true}, {Leave, true}}},
        {"the button while the delay runs", true, 50, {{Enter, false}, {Press, false}, {Wait, true}, {Leave, true}}},
        {"hover not allowed", false, 0, {{Enter, false}, {Leave, false}}},
        {"floating", true, 0, {{Float, false}, {Enter, false}, {Press, false}, {Leave, false}}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        globals->preferences().allowHover = row.allowHover;
        globals->preferences().hoverTime = row.delay;
        const auto box = makeBox({{"Catalogs", "Library", 0}});
        // Folds through the box's own call and not the button, so the button's first press is
        // still to come in the rows that have a Press.
        box->undisclose();
        for (const auto &[step, open] : row.steps) {
            switch (step) {
            case Enter:
                enter(*box);
                break;
            case Leave:
                leave(*box);
                break;
            case Press:
                pressButton(*box);
                break;
            case Wait:
                if (open) {
                    // Up to five seconds for a 50 ms delay: a slow machine does not fail the row,
                    // and a normal run goes on as soon as the box is open.
                    EXPECT_TRUE(opensWithin(*box, 5000));
                }
                else
                    QTest::qWait(row.delay + 60);
                // That a box stays closed can only be shown by letting the time pass: with a delay
                // of 50 this waits 110 ms, so a timer that was not cancelled has time to fire.
                break;
            case Float:
                box->setFloating(true);
                break;
            }
            EXPECT_EQ(box->isDisclosed(), open) << "after step " << step;
        }
    }
}

// A box giving way to a small window's pictures: folded and opened again without the user's
// stored choice ever changing, unless the user takes it back (the button, a click on the tabs)
// or folded it himself; a hover opens it only while the pointer rests there.
TEST_F(MToolBoxTest, ABoxGivesWayWithoutTheUsersChoiceChanging)
{
    // Give and GiveBack are the calls that make the box yield and return, Press and ClickTab are
    // the user's mouse, and UserFolds and OwnerOpens call undisclose() and disclose() directly.
    // Those two direct calls store "isVisible"; giving way and hovering must not.
    enum Step { Give, GiveBack, Enter, Leave, Press, ClickTab, UserFolds, OwnerOpens };
    const struct
    {
        const char *name;
        bool allowHover;
        // Order matters. A box folded before Give never counts as given way, so GiveBack has
        // nothing to undo and leaves it folded. After Give and one Press the box is the user's
        // again; a second Press is a real fold that stores "false", and a later GiveBack must not
        // open it.
        std::vector<Step> steps;
        // After the last step: open, given way, the stored "isVisible" (empty: as before the row).
        bool open;
        // Independent of open: a box that gave way and is hovered is open and still given way, so
        // leaving folds it again. Pressing the button during the hover ends the giving way, and
        // the box then stays open.
        bool givenWay;
        const char *stored;
    } cases[] = {
        {"given way", false, {Give}, false, true, ""},
        {"given back", false, {Give, GiveBack}, true, false, ""},
        {"given way twice", false, {Give, Give}, false, true, ""},
        {"taken back by the button", false, {Give, Press}, true, false, ""},
        {"taken back, then given back", false, {Give, Press, GiveBack}, true, false, ""},
        {"taken back by a click on the tabs", false, {Give, ClickTab}, true, false, ""},
        {"taken back and folded by the user", false, {Give, Press, Press, GiveBack}, false, false, "false"},
        {"folded by the user first", false, {UserFolds, Give, GiveBack}, false, false, "false"},
        {"opened by its owner (a drag, floating)", false, {Give, OwnerOpens}, true, false, "true"},
        {"hovered", true, {Give, Enter}, true, true, ""},
        {"hovered and left", true, {Give, Enter, Leave}, false, true, ""},
        {"the button while hovered", true, {Give, Enter, Press, Leave}, true, false, ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        globals->preferences().allowHover = row.allowHover;
        globals->preferences().hoverTime = 0;
        const auto box = makeBox({{"Catalogs", "Library", 0}});
        // With this set, a click on the tabs of a folded box opens it, which the ClickTab step
        // relies on.
        box->tabStrip()->setDiscloseOnClick(true);
        QSignalSpy changes(box.get(), &MToolBox::givingWayChanged);
        // Earlier rows leave "true" or "false" in the settings, so a row that must not touch the
        // choice is compared with the value found here, not with a fixed one.
        const QString before = isVisibleStored();
        for (const Step step : row.steps) {
            switch (step) {
            case Give:
                box->setGivingWay(true);
                break;
            case GiveBack:
                box->setGivingWay(false);
                break;
            case Enter:
                enter(*box);
                break;
            case Leave:
                leave(*box);
                break;
            case Press:
                pressButton(*box);
                break;
            case ClickTab: {
                QTabBar *tabs = box->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
                break;
            }
            case UserFolds:
                box->undisclose();
                break;
            case OwnerOpens:
                box->disclose();
                break;
            }
        }
        EXPECT_EQ(box->isDisclosed(), row.open);
        EXPECT_EQ(box->hasGivenWay(), row.givenWay);
        EXPECT_EQ(isVisibleStored(), *row.stored ? QString::fromLatin1(row.stored) : before);
        // Folded or open as it shows: the strip alone, or the box's least width open.
        if (row.open) {
            // An open box cannot be made narrower than openLeastWidth(), even if it is only open
            // by hover.
            EXPECT_EQ(box->minimumWidth(), box->openLeastWidth());
        } else {
            EXPECT_EQ(box->width(), box->tabStrip()->width());
        }
        // Each change of state told once, ending in the state it reports.
        if (!changes.isEmpty()) {
            // Where the box never gave way, as when it was folded first, no signal may have come,
            // and last() must not be called on an empty list; hence the check before it.
            EXPECT_EQ(changes.last().at(0).toBool(), row.givenWay);
        }
    }
}

// The button, discloseAction() and a click on the tabs are each tried on a folded, floating box
// and must all do nothing. The same click on the tabs after floating ends does open it, which
// shows that floating was what held it back and not a click that missed.
TEST_F(MToolBoxTest, WhileFloatingNothingTogglesTheBox)
{
    // Hover is off so that mouse events sent to the box cannot open it by another way than the one
    // under test.
    globals->preferences().allowHover = false;
    const auto box = makeBox({{"Catalogs", "Library", 0}});
    box->tabStrip()->setDiscloseOnClick(true);
    box->undisclose();
    box->setFloating(true);
    pressButton(*box);
    box->discloseAction(nullptr);
    QTest::mouseClick(box->tabBar(), Qt::LeftButton, {}, box->tabBar()->tabRect(0).center());
    EXPECT_FALSE(box->isDisclosed());
    box->setFloating(false);
    QTest::mouseClick(box->tabBar(), Qt::LeftButton, {}, box->tabBar()->tabRect(0).center());
    EXPECT_TRUE(box->isDisclosed()) << "a click on the tabs of a collapsed box opens it";
}

TEST_F(MToolBoxTest, ThePanelActionsKeyTogglesTheBox)
{
    QWidget window;
    QAction toggleLeft(QStringLiteral("Toggle Left Panel"));
    toggleLeft.setShortcut(QKeySequence(QStringLiteral("L")));
    // A shortcut works only through a widget that holds its action, so the window has to own it
    // for the L key to arrive.
    window.addAction(&toggleLeft);
    // Asked with the side of the box: a left box gets the action, a right one gets none.
    MToolBoxTabBar::setPanelToggleActions([&](bool left) { return left ? &toggleLeft : nullptr; });
    auto *layout = new QVBoxLayout(&window);
    auto *box = new MToolBox(true, nullptr, "Box");
    box->addTab(QStringLiteral("Library"), 0);
    box->addWidget(toolboxtest::namedContent(QStringLiteral("Catalogs")), QStringLiteral("Library"), 0, true);
    layout->addWidget(box);
    window.show();
    window.activateWindow();
    // Qt matches shortcuts only in the active window, so the key presses below would be lost
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(box->tabStrip()->discloseButton()->defaultAction(), &toggleLeft);
    // Starts from a known open box, so the first key must fold it and the second open it again.
    box->disclose();
    QTest::keyClick(&window, Qt::Key_L);
    EXPECT_FALSE(box->isDisclosed());
    QTest::keyClick(&window, Qt::Key_L);
    EXPECT_TRUE(box->isDisclosed());
}

TEST_F(MToolBoxTest, TabVisitsTheStripThenThePanelsAsTheyStand)
{
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new MToolBox(left, nullptr, "Box");
        box->addTab(QStringLiteral("Library"), 0);
        for (const char *name : {"A", "B", "C"}) {
            auto *content = new QWidget;
            content->setObjectName(QString::fromLatin1(name));
            (new QVBoxLayout(content))->addWidget(new QSlider(Qt::Horizontal));
            // The letter gives the order: A is 0, B is 1, C is 2. Pinning C and then B below
            // changes the order on screen, so the focus order cannot simply be the one in which
            // the panels were added.
            box->addWidget(content, QStringLiteral("Library"), name[0] - 'A', true);
        }
        layout->addWidget(box);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Pinned in the order C, B: they stand above A, C first.
        for (const char *name : {"C", "B"})
            panelNamed(*box, name)->setPinned(true);
        QCoreApplication::processEvents();

        // Two stops in the strip, then three in each panel (its open button, its pin button, its
        // slider): 2 + 3 * 3 = 11 stops.
        QList<QWidget *> expected{box->tabStrip()->discloseButton(), box->tabBar()};
        for (const char *name : {"C", "B", "A"}) {
            DWidget *panel = panelNamed(*box, name);
            expected << panel->header()->discloseButton() << panel->header()->pinButton() << panel->widget()->findChild<QSlider *>();
        }
        box->tabStrip()->discloseButton()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> visited{QApplication::focusWidget()};
        // One step more than there are stops left: from the first of 11 stops, 11 Tab presses make
        // 12 entries, and the twelfth must be the first stop again.
        for (qsizetype step = 1; step < expected.size() + 1; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        EXPECT_EQ(visited.mid(0, expected.size()), expected);
        EXPECT_EQ(visited.last(), expected.first()) << "and round again";
    }
}

TEST_F(MToolBoxTest, TheRememberedPageIsAPageIndexAndSkipsHiddenTabs)
{
    {
        const auto box = makeBox({{"Catalogs", "Library", 0}, {"Folders", "Files", 0}, {"Queues", "Output", 0}});
        EXPECT_TRUE(stored().value(QStringLiteral("LastRun/Box/currentTab")).isEmpty()) << "adding tabs stores none";
        // No tab is hidden here, so tab index and page index are both 2; the rows below are where
        // they differ.
        box->setCurrentTabIndex(2);
        EXPECT_EQ(stored().value(QStringLiteral("LastRun/Box/currentTab")), QStringLiteral("2"));
    }
    const struct
    {
        const char *name;
        int stored;
        // With Library hidden the tabs are Files and Output, at tab indexes 0 and 1 but pages 1
        // and 2. A stored 2 therefore means Output; read as a tab index it would be out of range.
        // A hidden or missing page falls back to the first one shown, page 1.
        int currentPage;
    } cases[] = {
        // The Library page's only panel is pinned: its tab is hidden.
        {"a shown page behind a hidden tab", 2, 2},
        {"the hidden page", 0, 1},
        {"a page that does not exist", 7, 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The key is built from the box, the tab and the panel. It has to be there before
        // restorePinned(), which is what pins the panel and so hides the tab.
        settings().setValue(QStringLiteral("LastRun/Box/Library/Catalogs/Pinned"), true);
        settings().setValue(QStringLiteral("LastRun/Box/Library/Catalogs/PinnedOrder"), 1);
        settings().setValue(QStringLiteral("LastRun/Box/currentTab"), row.stored);
        const auto box = makeBox({{"Catalogs", "Library", 0}, {"Folders", "Files", 0}, {"Queues", "Output", 0}});
        box->restorePinned();
        // Hiding the Library tab can move the current tab, and that move must not be saved as if
        // the user had chosen it, or the page to restore would be lost.
        EXPECT_EQ(stored().value(QStringLiteral("LastRun/Box/currentTab")), QString::number(row.stored))
            << "restoring the pins leaves the remembered page alone";
        box->show();
        EXPECT_EQ(box->tabs(), (QStringList{"Files", "Output"}));
        EXPECT_EQ(box->tabStrip()->pageIndexForCurrentTab(), row.currentPage);
        EXPECT_EQ(box->dWidgets()->tabStack()->currentWidget(), box->dWidgets()->page(row.currentPage));
    }
}

TEST_F(MToolBoxTest, AnOpenBoxIsWiderThanItsTabsByItsSidesRule)
{
    const struct
    {
        bool left;
        bool small;
        // Pixels on top of the strip's own least width: a left box adds 224 and a right one 269,
        // while with the small interface both add 204.
        int extra;
    } cases[] = {{true, false, 224}, {false, false, 269}, {true, true, 204}, {false, true, 204}};
    for (const auto &row : cases) {
        SCOPED_TRACE(QStringLiteral("left %1, small %2").arg(row.left).arg(row.small).toStdString());
        globals->preferences().smallUI = row.small;
        const auto box = makeBox({{"Catalogs", "Library", 0}}, row.left);
        box->show();
        // Folding and opening again makes the box set its width anew, so the check reads what
        // opening sets and not what the constructor left.
        box->undisclose();
        box->disclose();
        EXPECT_EQ(box->minimumWidth(), box->tabStrip()->minimumWidth() + row.extra);
        EXPECT_GE(box->sizeHint().width(), box->minimumWidth());
        // The strip is the first item of a left box's layout and not the first of a right one's.
        const QWidget *first = box->layout()->itemAt(0)->widget();
        EXPECT_EQ(first == box->tabStrip(), row.left);
    }
}

TEST_F(MToolBoxTest, PanelsForTabsThatAreNotThere)
{
    const auto box = makeBox({});
    lumoratest::MessageCapture log;
    auto *content = toolboxtest::namedContent(QStringLiteral("Stray"));
    // On failure the result is -1 and the box takes nothing: the content has no parent and still
    // belongs to the caller, so the test deletes it itself.
    EXPECT_EQ(box->addWidget(content, QStringLiteral("Nowhere"), 0, true), -1);
    EXPECT_TRUE(log.hasLine(QStringLiteral("Can't find tab Nowhere to add widget Stray to")));
    EXPECT_EQ(content->parent(), nullptr) << "nothing was made around it";
    delete content;
    DWidget stray(nullptr, "Loose");
    EXPECT_EQ(box->addDWidget(&stray, QStringLiteral("Nowhere"), 0), -1);
    EXPECT_TRUE(log.hasLine(QStringLiteral("Can't find tab Nowhere to add widget Loose to")));
    EXPECT_EQ(stray.parent(), nullptr);
    EXPECT_TRUE(stray.tabName().isEmpty());

    // A tab whose panels are all pinned is not there for a new panel either.
    ASSERT_EQ(box->addWidget(toolboxtest::namedContent(QStringLiteral("Catalogs")), QStringLiteral("Library"), 0, true), 0);
    // Catalogs is the only panel of Library, so pinning it empties the tab and hides it; a panel
    // added for Library then gets -1, just as for an unknown tab.
    panelNamed(*box, "Catalogs")->setPinned(true);
    EXPECT_EQ(box->addWidget(toolboxtest::namedContent(QStringLiteral("Late")), QStringLiteral("Library"), 1, true), -1);

    // The text matches without case; the keys carry it as given.
    ASSERT_EQ(box->addWidget(toolboxtest::namedContent(QStringLiteral("Folders")), QStringLiteral("files"), 0, false), 0);
    EXPECT_EQ(panelNamed(*box, "Folders")->prePinnedParent(), box->dWidgets()->page(1));
    panelNamed(*box, "Folders")->setOpen(false);
    EXPECT_EQ(stored().value(QStringLiteral("LastRun/Box/files/Folders/Opened")), QStringLiteral("false"));
    // This box was never folded, so it has the policy it was made with. Opening after a fold sets
    // the vertical policy to Expanding instead, as the button test shows.
    EXPECT_EQ(box->sizePolicy(), QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

// A panel the box makes around a widget is made in the page it stays on: Qt styles a moved
// widget's tree again, and the panels were made in the box and moved to their pages.
TEST_F(MToolBoxTest, APanelIsMadeInItsPageAndNotMovedThere)
{
    const auto box = makeBox({});
    struct PanelMoves : QObject {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Counts panels that get a new parent once they are built. A parent passed to the
            // constructor is not counted: while QWidget's constructor runs, the object is not yet
            // a DWidget and the cast gives null. Returning false lets each event go on to its
            // receiver.
            count += event->type() == QEvent::ParentChange && qobject_cast<DWidget *>(watched) ? 1 : 0;
            return false;
        }
    } moves;
    // A filter on the application sees the events of every object in this thread, so panels that
    // do not exist yet are covered too.
    qApp->installEventFilter(&moves);
    ASSERT_EQ(box->addWidget(toolboxtest::namedContent(QStringLiteral("Catalogs")), QStringLiteral("Library"), 0, true), 0);
    // Returns 0 although the panel lands on page 1, so the result of addWidget() is not a page
    // index.
    ASSERT_EQ(box->addWidget(toolboxtest::namedContent(QStringLiteral("Folders")), QStringLiteral("files"), 0, false), 0);
    qApp->removeEventFilter(&moves);
    EXPECT_EQ(moves.count, 0);
    EXPECT_EQ(panelNamed(*box, "Catalogs")->parentWidget(), box->dWidgets()->page(0));
    EXPECT_EQ(panelNamed(*box, "Folders")->parentWidget(), box->dWidgets()->page(1));
    EXPECT_FALSE(panelNamed(*box, "Folders")->isHidden());
    // A caller's own panel is made where pageOf says; the text matches without case.
    EXPECT_EQ(box->pageOf(QStringLiteral("output")), box->dWidgets()->page(2));
    EXPECT_EQ(box->pageOf(QStringLiteral("Nowhere")), nullptr);
}

TEST_F(MToolBoxTest, PanelsOpenAsStoredAndTheBoxTellsTheirSizes)
{
    settings().setValue(QStringLiteral("LastRun/Box/Library/Closed/Opened"), false);
    const auto box = makeBox({});
    // sizeChanged is overloaded, so qOverload<>() is needed to pick the signal without arguments.
    QSignalSpy sizes(box.get(), qOverload<>(&MToolBox::sizeChanged));
    box->addWidget(toolboxtest::namedContent(QStringLiteral("Open")), QStringLiteral("Library"), 0, true);
    box->addWidget(toolboxtest::namedContent(QStringLiteral("Closed")), QStringLiteral("Library"), 1, true);
    EXPECT_TRUE(panelNamed(*box, "Open")->isOpen());
    EXPECT_FALSE(panelNamed(*box, "Closed")->isOpen());
    EXPECT_EQ(panelNamed(*box, "Open")->tabName(), MString(QStringLiteral("Box/Library")));
    EXPECT_EQ(panelNamed(*box, "Closed")->order(), 1);
    EXPECT_FALSE(sizes.isEmpty());
    // Adding the panels has already sent the signal; cleared here, the spy counts the change of
    // tab alone, which must send it exactly once.
    sizes.clear();
    box->setCurrentTabIndex(1);
    EXPECT_EQ(sizes.size(), 1);
    EXPECT_EQ(box->page(QStringLiteral("FILES")), box->dWidgets()->scrollArea());
    EXPECT_EQ(box->page(QStringLiteral("Nowhere")), nullptr);
}

// A form of a few rows, as a tool panel has them.
QWidget *formContent(const QString &name, int rows)
{
    auto *form = new QWidget;
    // The object name becomes the panel's name, which panelNamed() looks up and the settings keys
    // contain.
    form->setObjectName(name);
    auto *layout = new QFormLayout(form);
    for (int row = 0; row < rows; ++row) {
        auto *slider = new QSlider(Qt::Horizontal);
        // Spreads the handles so the rows differ in the picture: four rows give 0, 20, 40 and 60.
        // A slider ends at 99 by default, so a sixth row would be held there instead of reaching
        // 100.
        slider->setValue(20 * row);
        layout->addRow(QStringLiteral("Setting %1").arg(row + 1), slider);
    }
    layout->addRow(new QCheckBox(QStringLiteral("Enabled")));
    return form;
}

QString pictureName(const QWidget &widget, const char *base)
{
    // Keeps pictures taken at different scales apart: a ratio of 1.0 gives "MToolBox_left_pinned",
    // anything above it "MToolBox_left_pinned@2x".
    return QLatin1String(base) + (widget.devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString());
}

TEST_F(MToolBoxTest, PicturesOfALeftBoxWithAPinAndAClosedPanelAndOfACollapsedRightBox)
{
    settings().setValue(QStringLiteral("LastRun/Box/Library/Keywords/Opened"), false);
    MToolBox left(true, nullptr, "Box");
    left.addTab(QStringLiteral("Library"), 0);
    left.addTab(QStringLiteral("File System"), 1);
    left.addTab(QStringLiteral("Output"), 2);
    left.addWidget(formContent(QStringLiteral("Catalogs"), 3), QStringLiteral("Library"), 0, true);
    left.addWidget(formContent(QStringLiteral("Keywords"), 2), QStringLiteral("Library"), 1, true);
    left.addWidget(formContent(QStringLiteral("Metadata"), 4), QStringLiteral("Library"), 2, false);
    left.addWidget(formContent(QStringLiteral("Folders"), 2), QStringLiteral("File System"), 0, true);
    left.addWidget(formContent(QStringLiteral("Batch Queues"), 2), QStringLiteral("Output"), 0, true);
    left.restorePinned();
    left.resize(340, 620);
    left.show();
    // Folders is the only panel of File System, so pinning it also takes that tab away, leaving
    // Library and Output.
    panelNamed(left, "Folders")->setPinned(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(left.tabs(), (QStringList{"Library", "Output"}));
    EXPECT_TRUE(left.tabStrip()->pinnedTabBar()->isVisible());
    EXPECT_FALSE(panelNamed(left, "Keywords")->isOpen());
    // Only asks that a picture was saved; what it shows is compared with nothing here.
    EXPECT_FALSE(lumoratest::saveScreenshot(&left, pictureName(left, "MToolBox_left_pinned")).isEmpty());

    // A name of its own keeps this box's settings keys apart from those of the left box, which is
    // still alive.
    MToolBox right(false, nullptr, "Right");
    right.addTab(QStringLiteral("Standard"), 0);
    right.addTab(QStringLiteral("Color"), 1);
    right.addWidget(formContent(QStringLiteral("Basic"), 3), QStringLiteral("Standard"), 0, true);
    right.resize(320, 400);
    right.show();
    right.undisclose();
    QCoreApplication::processEvents();
    EXPECT_EQ(right.width(), right.tabStrip()->width());
    // Folded, a right box's arrow points left, the way it will grow when opened.
    EXPECT_EQ(right.tabStrip()->discloseButton()->arrowType(), Qt::LeftArrow);
    EXPECT_FALSE(lumoratest::saveScreenshot(&right, pictureName(right, "MToolBox_right_collapsed")).isEmpty());
}

} // namespace
