// The tool box's strip of tabs: shown tabs in page order, hidden ones back in place, look-ups that
// ignore case, what it reports as current, the two sides, the release on a collapsed strip and its
// keys.

#include "MToolBoxTabBar.h"
#include "ToolBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Works on strips of tabs without a tool box around them. The helpers turn what is shown and what
// was signalled into lists of page numbers, because a tab's position and its page number differ as
// soon as a tab is hidden or missing.
class MToolBoxTabBarTest : public toolboxtest::ToolBoxFixture
{
protected:
    // The function that supplies the actions is static and so shared by every strip. The side test
    // gives one that refers to its local variables, which must not outlive that test.
    void TearDown() override { MToolBoxTabBar::setPanelToggleActions({}); }

    // Lists the page number behind each position, from first to last, so hidden pages are missing
    // from the result.
    static QList<int> shownPages(const MToolBoxTabBar &bar)
    {
        QList<int> pages;
        for (int at = 0; at < bar.pageTabs()->count(); ++at)
            pages << bar.pageIndexForTab(at);
        return pages;
    }
    // Takes the first argument of each recorded signal, in the order they were sent. An empty list
    // means that nothing was reported.
    static QList<int> reported(const QSignalSpy &spy)
    {
        QList<int> values;
        for (const QList<QVariant> &call : spy)
            values << call.at(0).toInt();
        return values;
    }
};

TEST_F(MToolBoxTabBarTest, TabsStandInPageOrderAndComeBackInPlace)
{
    MToolBoxTabBar bar;
    bar.addTab(QStringLiteral("Library"), 0);
    bar.addTab(QStringLiteral("Output"), 2);
    bar.addTab(QStringLiteral("File System"), 1);
    // Page 1 was added last but stands between 0 and 2: the page number decides the place, not the
    // order of the calls.
    EXPECT_EQ(shownPages(bar), (QList<int>{0, 1, 2}));
    EXPECT_EQ(bar.tabs(), (QStringList{"Library", "File System", "Output"}));

    bar.hideTab(1);
    EXPECT_EQ(bar.tabs(), (QStringList{"Library", "Output"}));
    EXPECT_FALSE(bar.hasTab(QStringLiteral("File System")));
    // The record outlives hiding. hasTab answers for shown tabs only, while this look-up still
    // finds page 1, and showTab can put the tab back from it.
    EXPECT_EQ(bar.recordedPageIndexForTab(QStringLiteral("File System")), 1);
    bar.showTab(1);
    EXPECT_EQ(bar.tabs(), (QStringList{"Library", "File System", "Output"}));

    // Two tabs recorded for one page: the first one's text is shown.
    bar.addTab(QStringLiteral("Again"), 1);
    // One hide and one show leave a single tab for page 1, although two texts are recorded for it.
    bar.hideTab(1);
    bar.showTab(1);
    EXPECT_EQ(bar.tabs(), (QStringList{"Library", "File System", "Output"}));
    EXPECT_EQ(bar.tabDataForPageIndex(1).text, QStringLiteral("File System"));
}

TEST_F(MToolBoxTabBarTest, TextLookUpsIgnoreCase)
{
    MToolBoxTabBar bar;
    bar.addTab(QStringLiteral("Library"), 0);
    bar.addTab(QStringLiteral("File System"), 1);
    const struct
    {
        // "Files" finds nothing although "File System" begins much like it: the whole text must
        // match. Empty text finds nothing either, and -1 is the answer for no page.
        const char *asked;
        int page;
    } cases[] = {{"LIBRARY", 0}, {"library", 0}, {"fILE sYSTEM", 1}, {"Files", -1}, {"", -1}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.asked);
        EXPECT_EQ(bar.pageIndexForTab(QString::fromLatin1(row.asked)), row.page);
        EXPECT_EQ(bar.hasTab(QString::fromLatin1(row.asked)), row.page >= 0);
    }
    MToolBoxTabBar empty;
    // An empty strip answers -1 for position 0. Once it has tabs, a position beyond them stops the
    // program instead.
    EXPECT_EQ(empty.pageIndexForTab(0), -1);
    EXPECT_EQ(empty.pageIndexForCurrentTab(), -1);
}

TEST_F(MToolBoxTabBarTest, WhatItReportsAsCurrent)
{
    MToolBoxTabBar bar;
    QSignalSpy spy(&bar, &MToolBoxTabBar::currentTabChanged);
    // The first tab added is page 2: it is current as page 2, never as the position it took.
    bar.addTab(QStringLiteral("Output"), 2);
    bar.addTab(QStringLiteral("Library"), 0);
    bar.addTab(QStringLiteral("File System"), 1);
    // Each tab added in front moves Output, from position 0 to 1 and then to 2, and each time the
    // strip reports page 2 again. A listener must therefore expect the same page more than once.
    EXPECT_EQ(reported(spy), (QList<int>{2, 2, 2}));
    EXPECT_EQ(bar.pageIndexForCurrentTab(), 2);

    // The steps share one strip and depend on their order: each starts from the tabs and the
    // current page the one before it left. Hiding reports the current page even if nothing
    // changed, while showing a page already shown reports nothing. When the last tab goes, -1 is
    // reported.
    const struct
    {
        const char *name;
        std::function<void()> change;
        QList<int> expected;
    } steps[] = {
        {"showing a shown page", [&] { bar.showTab(0); }, {}},
        {"choosing a tab", [&] { bar.setCurrentIndex(1); }, {1}},
        {"hiding another page", [&] { bar.hideTab(2); }, {1}},
        {"hiding a page not shown", [&] { bar.hideTab(2); }, {1}},
        {"hiding the current page", [&] { bar.hideTab(1); }, {0}},
        {"hiding the last page", [&] { bar.hideTab(0); }, {-1}},
        {"showing one again", [&] { bar.showTab(2); }, {2}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Drops the reports of the earlier steps, so each row is compared with its own signals
        // only.
        spy.clear();
        step.change();
        EXPECT_EQ(reported(spy), step.expected);
    }
}

TEST_F(MToolBoxTabBarTest, TheSideDecidesShapesArrowsNamesAndTheButtonsAction)
{
    QAction left(QStringLiteral("Toggle Left Panel"));
    QAction right(QStringLiteral("Toggle Right Panel"));
    // Set before any strip is built, so that each can take the action for its side.
    MToolBoxTabBar::setPanelToggleActions([&](bool leftSide) { return leftSide ? &left : &right; });
    const struct
    {
        bool left;
        QTabBar::Shape shape;
        const char *buttonName;
        QAction *action;
        Qt::ArrowType open;
        Qt::ArrowType collapsed;
        Qt::Alignment alignment;
        QSizePolicy::Policy tabsVertical;
    } cases[] = {
        {true, QTabBar::RoundedWest, "LeftMToolBoxDiscloseButton", &left, Qt::LeftArrow, Qt::RightArrow, Qt::AlignRight,
         QSizePolicy::MinimumExpanding},
        {false, QTabBar::RoundedEast, "RightMToolBoxDiscloseButton", &right, Qt::RightArrow, Qt::LeftArrow, Qt::AlignLeft,
         QSizePolicy::Expanding},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.buttonName);
        MToolBoxTabBar bar;
        // The side is chosen before the tab is added and before anything is read, since shape,
        // names, arrows and action all follow from it.
        bar.setLeftPosition(row.left);
        bar.addTab(QStringLiteral("Library"), 0);
        EXPECT_EQ(bar.objectName(), QStringLiteral("mtoolbox_tabbar"));
        EXPECT_EQ(bar.pageTabs()->objectName(), QStringLiteral("tabbar_tabs"));
        EXPECT_EQ(bar.pinnedTabBar()->objectName(), QStringLiteral("tabbar_pinned"));
        EXPECT_EQ(bar.pageTabs()->shape(), row.shape);
        EXPECT_EQ(bar.pinnedTabBar()->shape(), row.shape);
        EXPECT_EQ(bar.pageTabs()->sizePolicy().verticalPolicy(), row.tabsVertical);
        EXPECT_EQ(bar.discloseButton()->objectName(), QLatin1String(row.buttonName));
        EXPECT_EQ(bar.discloseButton()->defaultAction(), row.action);
        EXPECT_EQ(bar.discloseButton()->accessibleName(), row.action->text());
        EXPECT_EQ(bar.layout()->itemAt(2)->alignment(), row.alignment);
        // An open strip's arrow points to its own side, and a collapsed one's points the other
        // way: left and then right for the left strip.
        EXPECT_EQ(bar.discloseButton()->arrowType(), row.open);
        bar.setCollapsed(true);
        EXPECT_EQ(bar.discloseButton()->arrowType(), row.collapsed);
        bar.setCollapsed(false);
        EXPECT_EQ(bar.discloseButton()->arrowType(), row.open);
        // The pinned bar is just 20 pixels higher than its one tab, so a tab of 60 gives a bar of
        // 80.
        EXPECT_EQ(bar.pinnedTabBar()->height(), bar.pinnedTabBar()->tabRect(0).height() + 20);

        // Whoever triggers the action, the strip tells it.
        QSignalSpy disclosed(&bar, &MToolBoxTabBar::discloseTriggered);
        // The action is triggered directly and not through the button, as a menu entry would do
        // it, and must be reported once.
        row.action->trigger();
        ASSERT_EQ(disclosed.size(), 1);
        EXPECT_EQ(disclosed[0][0].value<QAction *>(), row.action);
    }
    // Without the window's actions the button has one of its own.
    MToolBoxTabBar::setPanelToggleActions({});
    MToolBoxTabBar plain;
    // Stops here if there is no action, because the next line reads its text.
    ASSERT_TRUE(plain.discloseButton()->defaultAction());
    EXPECT_FALSE(plain.discloseButton()->defaultAction()->text().isEmpty());
    QSignalSpy disclosed(&plain, &MToolBoxTabBar::discloseTriggered);
    QTest::mouseClick(plain.discloseButton(), Qt::LeftButton);
    EXPECT_EQ(disclosed.size(), 1);
}

TEST_F(MToolBoxTabBarTest, AReleaseOnTheTabsOfACollapsedStrip)
{
    // The first row is the only one that discloses. Each of the others changes one of its three
    // conditions, so every condition is shown to be needed.
    const struct
    {
        bool collapsed;
        bool discloseOnClick;
        bool allowHover;
        bool discloses;
    } cases[] = {
        {true, true, false, true},   {true, true, true, false},   {true, false, false, false},
        {false, true, false, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(QStringLiteral("collapsed %1, on click %2, hover %3").arg(row.collapsed).arg(row.discloseOnClick).arg(row.allowHover).toStdString());
        globals->preferences().allowHover = row.allowHover;
        MToolBoxTabBar bar;
        bar.addTab(QStringLiteral("Library"), 0);
        bar.setCollapsed(row.collapsed);
        bar.setDiscloseOnClick(row.discloseOnClick);
        QSignalSpy disclosed(&bar, &MToolBoxTabBar::discloseTriggered);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        release.ignore();
        // The filter is called directly, so its return value can be checked: true means that the
        // release goes no further to the tabs.
        const bool consumed = bar.eventFilter(bar.pageTabs(), &release);
        EXPECT_EQ(consumed, row.discloses);
        ASSERT_EQ(disclosed.size(), row.discloses ? 1 : 0);
        if (row.discloses) {
            // A click on the tabs comes with a null action, which lets a receiver tell it from the
            // button, whose signal carries its action.
            EXPECT_EQ(disclosed[0][0].value<QAction *>(), nullptr);
        }
    }
}

TEST_F(MToolBoxTabBarTest, TheTabsTakeTheFocusAndTheArrowKeysChangePage)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new MToolBoxTabBar;
    layout->addWidget(bar);
    for (const auto &[text, page] : {std::pair{"Library", 0}, std::pair{"File System", 1}, std::pair{"Output", 2}})
        bar->addTab(QString::fromLatin1(text), page);
    window.show();
    QTabBar *tabs = bar->pageTabs();
    EXPECT_EQ(tabs->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(bar->discloseButton()->focusPolicy(), Qt::StrongFocus);
    // The pinned bar stays out of the focus chain, so the Tab key reaches the page tabs and the
    // button but not this one.
    EXPECT_EQ(bar->pinnedTabBar()->focusPolicy(), Qt::NoFocus);
    // Starting from page 0 the keys lead through 1, 2, 2, 1, 0, 1. The third Down stays on the
    // last page and does not wrap, and Left and Right act like Up and Down although the tabs stand
    // in a column.
    const struct
    {
        Qt::Key key;
        int page;
    } presses[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Left, 0}, {Qt::Key_Right, 1}};
    for (const auto &press : presses) {
        QTest::keyClick(tabs, press.key);
        EXPECT_EQ(bar->pageIndexForCurrentTab(), press.page) << press.key;
    }
    // Every tab is inside the strip, whatever the sheet made of their sizes.
    for (int at = 0; at < tabs->count(); ++at)
        EXPECT_LE(tabs->tabRect(at).width(), bar->width());
    // Equal limits mean that the strip's width is fixed, so a layout can neither stretch nor
    // squeeze it.
    EXPECT_EQ(bar->minimumWidth(), bar->maximumWidth());
    // Something dragged over the strip chooses the tab under it.
    bar->showTabAt(tabs->mapToGlobal(tabs->tabRect(2).center()));
    // The point is given in screen coordinates, as it is mapped from the middle of the third tab.
    EXPECT_EQ(bar->pageIndexForCurrentTab(), 2);
    bar->showTabAt(tabs->mapToGlobal(QPoint(-40, -40)));
    // A point 40 pixels outside the tabs hits none of them, so page 2 stays current.
    EXPECT_EQ(bar->pageIndexForCurrentTab(), 2);
}

} // namespace
