// The tool box's container: pages losing and getting back their tabs, the pin panel's orders and
// their restore (also from the pins the tool box before this one stored), its trailing stretch,
// the fixed-height rule of the pinned area, its invariants.

#include "DWidget.h"
#include "DWidgetHeader.h"
#include "DWidgetPage.h"
#include "MToolBox.h"
#include "MToolBoxContainer.h"
#include "MToolBoxPinPanel.h"
#include "MToolBoxTabBar.h"
#include "ToolBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using toolboxtest::PanelEntry;

// Drives a whole tool box through its public calls and real clicks, then checks three things
// against each other: which column holds a panel, which tabs are shown, and what stands under
// LastRun/Box in the settings. The helpers below are static because they only reach into the box
// they are given.
class PinPanelTest : public toolboxtest::ToolBoxFixture
{
protected:
    static MToolBoxPinPanel *pins(const MToolBox &box) { return box.dWidgets()->pinPanel(); }
    // Found by its object name, so renaming the frame in the form makes this return null, and the
    // tests here use the result without a check.
    static QFrame *pinnedArea(const MToolBox &box)
    {
        return box.findChild<QFrame *>(QStringLiteral("mtoolboxcontainer_outer_pinnedframe"));
    }
    // Goes through the header's button, so the wiring from click to pinning is covered too. Tests
    // that care only about orders call setPinned directly.
    static void clickPin(DWidget *panel) { QTest::mouseClick(panel->header()->pinButton(), Qt::LeftButton); }
    static int stretches(const QLayout *column)
    {
        int count = 0;
        // A layout item answers spacerItem() with null unless it is a spacer, so widgets count 0
        // and each stretch counts 1.
        for (int i = 0; i < column->count(); ++i)
            count += column->itemAt(i)->spacerItem() ? 1 : 0;
        return count;
    }
};

TEST_F(PinPanelTest, PinningAPagesOnlyPanelHidesItsTabAndShowsPinned)
{
    const auto box = makeBox({{"Catalogs", "Library", 0}, {"Folders", "Files", 0}, {"Favourites", "Files", 1}, {"Queues", "Output", 0}});
    box->resize(320, 600);
    box->show();
    QCoreApplication::processEvents();
    DWidget *catalogs = panelNamed(*box, "Catalogs");
    EXPECT_FALSE(pinnedArea(*box)->isVisible());
    EXPECT_FALSE(box->tabStrip()->pinnedTabBar()->isVisible());

    clickPin(catalogs);
    EXPECT_EQ(box->tabs(), (QStringList{"Files", "Output"}));
    EXPECT_TRUE(pinnedArea(*box)->isVisible());
    EXPECT_TRUE(box->tabStrip()->pinnedTabBar()->isVisible());
    EXPECT_EQ(box->tabStrip()->pinnedTabBar()->tabText(0), QStringLiteral("Pinned"));
    EXPECT_EQ(names(pins(*box)->dWidgets(true)), QStringList{"Catalogs"});
    // While it is pinned the panel stands in the pin panel, so this remembered page is the link to
    // the place it must return to.
    EXPECT_EQ(catalogs->prePinnedParent(), box->dWidgets()->page(0));
    // The key keeps the home tab's name, Library, although that tab is now hidden. The pin is
    // therefore found again by the page the panel belongs to.
    EXPECT_EQ(stored().value(QStringLiteral("LastRun/Box/Library/Catalogs/Pinned")), QStringLiteral("true"));
    EXPECT_EQ(stored().value(QStringLiteral("LastRun/Box/Library/Catalogs/PinnedOrder")), QStringLiteral("1"));
    // A page that keeps a panel keeps its tab.
    clickPin(panelNamed(*box, "Folders"));
    EXPECT_EQ(box->tabs(), (QStringList{"Files", "Output"}));

    clickPin(catalogs);
    EXPECT_EQ(box->tabs(), (QStringList{"Library", "Files", "Output"})) << "back in its place";
    EXPECT_EQ(names(box->dWidgets()->page(0)->dWidgets(true)), QStringList{"Catalogs"});
    // In memory -1 means not pinned. The order left in the settings does not pin by itself: panel
    // F in the restore test has order 4 with Pinned false and stays on its page.
    EXPECT_EQ(catalogs->pinnedOrder(), -1);
    EXPECT_EQ(stored().value(QStringLiteral("LastRun/Box/Library/Catalogs/PinnedOrder")), QStringLiteral("1"))
        << "the stored order stays";
    clickPin(panelNamed(*box, "Folders"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(pinnedArea(*box)->isVisible());
    EXPECT_FALSE(box->tabStrip()->pinnedTabBar()->isVisible());
    // Folders has place 0 and Favourites place 1, so Folders goes back in front even though it
    // came back last.
    EXPECT_EQ(names(box->dWidgets()->page(1)->dWidgets(true)), (QStringList{"Folders", "Favourites"})) << "by its order";
}

TEST_F(PinPanelTest, AnUnpinnedPanelGoesHomeWithoutShowingItsPageOverTheCurrentOne)
{
    const auto box = makeBox({{"Catalogs", "Library", 0}, {"Queues", "Output", 0}});
    box->resize(320, 600);
    box->show();
    clickPin(panelNamed(*box, "Queues"));
    // Library is made the current page before Queues goes home, so page 2 receives its panel while
    // it is not the page on show.
    box->setCurrentTabIndex(0);
    QCoreApplication::processEvents();
    clickPin(panelNamed(*box, "Queues"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->dWidgets()->page(0)->isVisible());
    // Output is page 2 here even though no panel uses Files: the page number goes with the tab,
    // not with its position among the shown tabs.
    EXPECT_FALSE(box->dWidgets()->page(2)->isVisible());
    // Plain isVisible() would be false because the page itself is hidden. isVisibleTo asks whether
    // the panel will appear once its page does, which fails if the panel was left hidden by the
    // move.
    EXPECT_TRUE(panelNamed(*box, "Queues")->isVisibleTo(box->dWidgets()->page(2)));
}

TEST_F(PinPanelTest, PinnedOrdersCountPerKindAndPinningAgainKeepsThePlace)
{
    const auto box = makeBox({{"A", "Library", 0}, {"B", "Library", 1}, {"C", "Files", 0}, {"Tall", "Files", 1, false}});
    // Looks the panel up on each call, so the value is the one after the latest pin or unpin.
    auto order = [&](const char *name) { return panelNamed(*box, name)->pinnedOrder(); };
    auto storedOrder = [&](const QString &key) { return stored().value(QStringLiteral("LastRun/Box/") + key + QStringLiteral("/PinnedOrder")); };

    panelNamed(*box, "A")->setPinned(true);
    panelNamed(*box, "B")->setPinned(true);
    EXPECT_EQ(order("A"), 1);
    EXPECT_EQ(order("B"), 2);
    // A resizable panel counts among its own kind.
    panelNamed(*box, "Tall")->setPinned(true);
    // A and B already hold 1 and 2 among the fixed panels, yet the first resizable one starts at
    // 1. Equal numbers in the two kinds are therefore no clash.
    EXPECT_EQ(order("Tall"), 1);
    EXPECT_EQ(names(pins(*box)->dWidgets(false)), QStringList{"Tall"});

    panelNamed(*box, "B")->setPinned(false);
    panelNamed(*box, "B")->setPinned(true);
    // With B gone the highest order is A's 1, so B gets 2 again.
    EXPECT_EQ(order("B"), 2) << "unpinned and pinned again with nothing between";
    panelNamed(*box, "B")->setPinned(false);
    panelNamed(*box, "C")->setPinned(true);
    panelNamed(*box, "B")->setPinned(true);
    // This time C is pinned while B is away and takes 2, so B comes back with 3. The place is not
    // reserved for a panel that left.
    EXPECT_EQ(order("C"), 2);
    EXPECT_EQ(order("B"), 3);
    EXPECT_EQ(names(pins(*box)->dWidgets(true)), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(storedOrder(QStringLiteral("Library/B")), QStringLiteral("3"));
    EXPECT_EQ(storedOrder(QStringLiteral("Files/C")), QStringLiteral("2"));

    // Pinned again while pinned, a panel stays where it stands.
    panelNamed(*box, "C")->setPinned(true);
    // Had the second call given C a new order, it would be 4 and the list would read A, B, C.
    EXPECT_EQ(names(pins(*box)->dWidgets(true)), (QStringList{"A", "C", "B"}));
    // A and B are both pinned and the Library page is empty, but they still count as widgets of
    // their home tab.
    EXPECT_EQ(box->widgetsOfTab(QStringLiteral("Library")).size(), 2);
}

TEST_F(PinPanelTest, SavedOrdersComeBackStackedInOrder)
{
    // The orders run against the panels' places on the page: A, B, C stand at 0, 1, 2 but are
    // stored as 3, 1, 2. Restoring in page order would give A, B, C and fail.
    const struct
    {
        const char *panel;
        QVariant pinned;
        QVariant order;
    } saved[] = {
        {"A", true, 3}, {"B", true, 1}, {"C", true, 2},
        // Pinned without an order, or with a negative one: not pinned at start.
        {"D", true, QVariant()}, {"E", true, -1}, {"F", false, 4},
    };
    for (const auto &row : saved) {
        const QString key = QStringLiteral("LastRun/Box/Library/") + QLatin1String(row.panel);
        settings().setValue(key + QStringLiteral("/Pinned"), row.pinned);
        // An invalid QVariant leaves the key out altogether, so D tests a missing order and not an
        // empty value.
        if (row.order.isValid())
            settings().setValue(key + QStringLiteral("/PinnedOrder"), row.order);
    }
    const auto box = makeBox({{"A", "Library", 0}, {"B", "Library", 1}, {"C", "Library", 2}, {"D", "Library", 3},
                              {"E", "Library", 4}, {"F", "Library", 5}});
    // Called once all the panels are in the box, so that their stored orders can be compared with
    // each other.
    box->restorePinned();
    EXPECT_EQ(names(pins(*box)->dWidgets(true)), (QStringList{"B", "C", "A"}));
    // The three that are refused stay on the page in their own order, so a bad or missing order
    // costs a panel only its pin.
    EXPECT_EQ(names(box->dWidgets()->page(0)->dWidgets(true)), (QStringList{"D", "E", "F"}));
    QStringList contents;
    for (const QWidget *content : box->widgetsOfTab(QStringLiteral("library")))
        contents << content->objectName();
    // The pinned panels come first in pin order, then those still on the page. The tab is asked
    // for as "library" to show that case does not matter.
    EXPECT_EQ(contents, (QStringList{"B", "C", "A", "D", "E", "F"}));
}

TEST_F(PinPanelTest, PinsTheToolBoxBeforeThisOneStoredAreRestoredOnceInTheNewKeys)
{
    // The settings file as the earlier tool box wrote it: its keys "pinned" and "pinnedOrder",
    // orders from 0.
    settings().sync();
    {
        // The inner block closes the file, and so flushes it, before the settings are synced
        // again.
        QFile file(settings().fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        // In an INI file the backslash separates the parts of a key, so the first pin line is
        // LastRun/Box/Files/Folders/pinned to QSettings. Folders stands before Catalogs in the
        // file but has the higher order, so the order of the lines cannot give the expected result
        // by chance.
        file.write("[LastRun]\n"
                   "Box\\currentTab=0\n"
                   "Box\\isVisible=true\n"
                   "Box\\Files\\Folders\\pinned=true\n"
                   "Box\\Files\\Folders\\pinnedOrder=1\n"
                   "Box\\Library\\Catalogs\\pinned=true\n"
                   "Box\\Library\\Catalogs\\pinnedOrder=0\n"
                   "Box\\Output\\Queues\\pinned=false\n"
                   "Box\\Output\\Queues\\pinnedOrder=-1\n");
    }
    // Makes QSettings read the file that was just written behind its back. Without it the box
    // could be built from the values held in memory.
    settings().sync();
    const auto box = makeBox({{"Catalogs", "Library", 0}, {"Folders", "Files", 0}, {"Queues", "Output", 0}});
    box->restorePinned();
    EXPECT_EQ(names(pins(*box)->dWidgets(true)), (QStringList{"Catalogs", "Folders"}));
    // Library and Files each lost their only panel to the pin panel, so only Output keeps a tab.
    EXPECT_EQ(box->tabs(), QStringList{"Output"});
    const QMap<QString, QString> pinKeys = stored(QStringLiteral("LastRun/Box/"));
    EXPECT_EQ(pinKeys.value(QStringLiteral("LastRun/Box/Library/Catalogs/Pinned")), QStringLiteral("true"));
    // Order 0 is a valid place and is kept as it is, not shifted to the count from 1 that new pins
    // use. Only a negative or missing order keeps a panel from being pinned.
    EXPECT_EQ(pinKeys.value(QStringLiteral("LastRun/Box/Library/Catalogs/PinnedOrder")), QStringLiteral("0"));
    EXPECT_EQ(pinKeys.value(QStringLiteral("LastRun/Box/Files/Folders/PinnedOrder")), QStringLiteral("1"));
    EXPECT_EQ(pinKeys.value(QStringLiteral("LastRun/Box/Output/Queues/Pinned")), QStringLiteral("false"));
    // endsWith minds the case here, so "/pinned" matches an old key but not the new "/Pinned". No
    // old key may remain, or there would be two answers for one panel.
    for (auto it = pinKeys.constBegin(); it != pinKeys.constEnd(); ++it)
        EXPECT_FALSE(it.key().endsWith(QLatin1String("/pinned")) || it.key().endsWith(QLatin1String("/pinnedOrder"))) << it.key().toStdString();
    // A later pin follows the orders it took over.
    panelNamed(*box, "Queues")->setPinned(true);
    // One above the highest order taken over: 0 and 1 are in use, so Queues gets 2. Counting the
    // panels and adding one would give 3.
    EXPECT_EQ(panelNamed(*box, "Queues")->pinnedOrder(), 2);
}

TEST_F(PinPanelTest, ManyTabSwitchesLeaveOneTrailingStretch)
{
    const auto box = makeBox({{"A", "Library", 0}, {"B", "Library", 1}, {"C", "Files", 0}, {"D", "Output", 0}});
    panelNamed(*box, "A")->setPinned(true);
    // Library keeps B after A is pinned, so all three tabs stay and the indexes 0 to 2 are all
    // real. Twenty switches would show a stretch that is added at each one without the last being
    // removed.
    for (int round = 0; round < 20; ++round)
        box->setCurrentTabIndex(round % 3);
    const QLayout *column = pins(*box)->layout();
    EXPECT_EQ(stretches(column), 1);
    // The stretch must be the last item, since it takes the spare height: anywhere earlier it
    // would push the panels after it downwards.
    EXPECT_TRUE(column->itemAt(column->count() - 1)->spacerItem());
    panelNamed(*box, "A")->setPinned(false);
    box->setCurrentTabIndex(1);
    // With nothing pinned the column keeps no stretch at all. The layout is the same object as
    // before, so the pointer taken above still holds.
    EXPECT_EQ(stretches(column), 0);
}

TEST_F(PinPanelTest, ThePinnedAreaIsFixedWhileItsPanelsAreAllFixedOrAllClosed)
{
    const auto box = makeBox({{"Fixed", "Library", 0, true, 60}, {"Other", "Library", 1, true, 40}, {"Resizable", "Files", 0, false, 90}});
    box->resize(320, 700);
    box->show();
    QFrame *outer = pinnedArea(*box);
    auto *inner = box->findChild<QFrame *>(QStringLiteral("mtoolboxcontainer_inner_pinnedframe"));
    // The second pass handles what the first may have posted, such as layout requests, so that
    // heights are read after the layout has come to rest.
    auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    // The outer frame's own margins in the form are 4 on every side.
    auto fixedHeight = [&] { return pins(*box)->sizeHint().height() + 2 * inner->frameWidth() + 2 * outer->frameWidth() + 8; };
    // A widget has a fixed height exactly when its two limits meet.
    auto isFixed = [&] { return outer->minimumHeight() == outer->maximumHeight(); };

    panelNamed(*box, "Fixed")->setPinned(true);
    panelNamed(*box, "Other")->setPinned(true);
    settle();
    // An assertion that stops the test, because the heights compared below mean nothing while the
    // area can still be resized.
    ASSERT_TRUE(isFixed());
    // The pin panel's hint plus the top and bottom of both frames and of the margins: a hint of
    // 130 with frame widths of 1 gives 130 + 2 + 2 + 8 = 142.
    EXPECT_EQ(outer->height(), fixedHeight());
    EXPECT_EQ(pins(*box)->height(), pins(*box)->sizeHint().height()) << "the pinned panels are not cut";
    EXPECT_EQ(pins(*box)->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    panelNamed(*box, "Resizable")->setPinned(true);
    settle();
    // One open resizable panel is enough to free the area, though two fixed ones stand beside it.
    EXPECT_FALSE(isFixed());
    // Both limits must go back to Qt's defaults. A minimum left behind would stop the splitter
    // from making the area smaller, and a maximum from making it larger.
    EXPECT_EQ(outer->minimumHeight(), 0);
    EXPECT_EQ(outer->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(pins(*box)->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);

    // All closed is fixed again, whatever their kinds.
    for (const char *name : {"Fixed", "Other", "Resizable"})
        panelNamed(*box, name)->setOpen(false);
    settle();
    EXPECT_TRUE(isFixed());
    EXPECT_EQ(outer->height(), fixedHeight());
    // Opening the resizable panel alone frees the area again, while the two fixed ones stay
    // closed.
    panelNamed(*box, "Resizable")->setOpen(true);
    settle();
    EXPECT_FALSE(isFixed());
    // The resizable one leaves: the fixed ones are alone again.
    panelNamed(*box, "Resizable")->setPinned(false);
    settle();
    EXPECT_TRUE(isFixed());
    EXPECT_EQ(outer->height(), fixedHeight());
}

// A pinned panel the user sized comes back at that height in the next run: restored from its
// stored size, kept through the pinned area's layout, and the user's new height stored again
// when the box goes.
TEST_F(PinPanelTest, APinnedPanelsHeightComesBackAtTheNextStart)
{
    const QString key = QStringLiteral("LastRun/Box/Library/Resizable");
    // These three values stand for what an earlier run left. Only the height of the size, 230, is
    // compared below.
    settings().setValue(key + QStringLiteral("/Pinned"), true);
    settings().setValue(key + QStringLiteral("/PinnedOrder"), 1);
    settings().setValue(key + QStringLiteral("/PinnedSize"), QSize(300, 230));
    // Waits for real time, about 50 ms in all, so that timers can fire as well as posted events.
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QTest::qWait(10);
    };
    // One run of the program: the box is built, restored and, when the lambda returns, destroyed.
    // A height of 0 means that the user drags nothing.
    auto run = [&](int userHeight) {
        const auto box = makeBox({{"Resizable", "Library", 0, false, 600}, {"Fixed", "Library", 1, true, 60}});
        // A content that may take any height from 40 pixels, as a list or a tree does.
        QWidget *content = panelNamed(*box, "Resizable")->widget();
        // Lifts the limits the content was made with, so that both the restored 230 and the
        // dragged 180 can be reached.
        content->setMinimumHeight(40);
        content->setMaximumHeight(QWIDGETSIZE_MAX);
        box->resize(320, 900);
        box->show();
        box->restorePinned();
        settle();
        DWidget *panel = panelNamed(*box, "Resizable");
        EXPECT_TRUE(panel->isPinned());
        // Read before any drag, so it shows what the restore alone gave.
        const int restored = panel->height();
        if (userHeight > 0) {
            // The user drags the handle between the pinned area and the page.
            auto *splitter = box->findChild<QSplitter *>(QStringLiteral("splitter"));
            // handle(1) lies between the first and the second widget of the splitter; Qt keeps
            // handle(0) hidden.
            QSplitterHandle *handle = splitter->handle(1);
            const QPoint from = handle->rect().center();
            // The drag covers the difference in height: from 230 to 180 is -50, which is upwards
            // and makes the area above the handle smaller.
            const QPoint to = from + QPoint(0, userHeight - restored);
            QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &press);
            // A move carries no button of its own, but the left one must be in the set of held
            // buttons, or the splitter handle ignores the move.
            QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &release);
            settle();
            EXPECT_NEAR(panel->height(), userHeight, 2);
        }
        return std::make_pair(restored, panel->height());
    };
    const auto [first, dragged] = run(180);
    EXPECT_EQ(first, 230);
    // Read only after run() has returned, since the size is stored when the box goes. It is
    // compared with the height really reached, not with 180, because the drag may miss by up to 2
    // pixels.
    EXPECT_EQ(settings().value(key + QStringLiteral("/PinnedSize")).toSize().height(), dragged);
    EXPECT_EQ(run(0).first, dragged);
}

TEST_F(PinPanelTest, ARightHandContainerIsAtLeastItsWidth)
{
    for (const bool small : {false, true}) {
        globals->preferences().smallUI = small;
        MToolBoxContainer right;
        right.setPosition(false);
        // The floor for the right side depends on the preference: 180 with the small interface,
        // 265 without.
        EXPECT_EQ(right.minimumWidth(), small ? 180 : 265);
        MToolBoxContainer left;
        const int own = left.minimumWidth();
        left.setPosition(true);
        // The left side gets no floor: its minimum stays what the constructor left.
        EXPECT_EQ(left.minimumWidth(), own);
    }
}

using PinPanelDeathTest = PinPanelTest;

TEST_F(PinPanelDeathTest, BrokenInvariantsStopWithTheirReasons)
{
    const struct
    {
        const char *name;
        // Each case builds its objects inside the call, so they exist only in the process that is
        // meant to die.
        std::function<void()> call;
        // Matched as a regular expression against what the process wrote to its error output, so
        // part of the message is enough.
        const char *reason;
    } cases[] = {
        {"an unnamed panel",
         [] {
             MToolBoxContainer container;
             container.addTab(QStringLiteral("T"), 0);
             container.addDWidget(new DWidget, 0, 0);
         },
         "DWidgets require an object name"},
        {"a panel named DWidget",
         [] {
             MToolBoxContainer container;
             container.addTab(QStringLiteral("T"), 0);
             container.addDWidget(new DWidget(nullptr, "DWidget"), 0, 0);
         },
         "object name should also not be"},
        {"a page never added",
         [] {
             MToolBoxContainer container;
             container.addTab(QStringLiteral("T"), 0);
             // Only page 0 was added. Asking for another page stops the program instead of making
             // that page or returning null.
             container.page(4);
         },
         "Undefined page index"},
        {"a negative page index", [] { DWidgetPage().setPageIndex(-1); }, "index >= 0"},
        {"a panel without its page",
         [] {
             MToolBoxContainer container;
             DWidget panel(nullptr, "A");
             // The panel was never added to a page, so it has no home page from which an index
             // could be taken.
             container.pageIndexForDWidget(&panel);
         },
         "The prePinnedParent of a DWidget must be a DWidgetPage"},
        {"a tab never added", [] { MToolBoxTabBar().showTab(3); }, "tab.pageIndex>=0"},
        {"a position beyond the tabs",
         [] {
             MToolBoxTabBar bar;
             bar.addTab(QStringLiteral("T"), 0);
             // With one tab, position 0 is the only valid one, so 1 is the first beyond the end.
             // An empty strip asked for position 0 answers -1 instead.
             bar.pageIndexForTab(1);
         },
         "index>=0 && index < m_tabbar->count"},
        {"a kept panel without a name",
         [] {
             DWidget panel;
             panel.setTabName(QStringLiteral("Box/T"));
             // The panel has a tab name but no object name, and closing it stops on the missing
             // one.
             panel.setOpen(false);
         },
         "objectName"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The call runs in a child process, so the loop goes on to the next case after each death.
        EXPECT_DEATH(row.call(), row.reason);
    }
}

} // namespace
