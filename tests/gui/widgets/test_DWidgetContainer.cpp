// The dock panel container's column and splitter, the page's order, the stack of pages that is as
// tall as its current page, and the two optional helpers of the same kind.

#include "DWidget.h"
#include "DWidgetContainer.h"
#include "DWidgetPage.h"
#include "MScrollArea.h"
#include "MStackedLayout.h"
#include "MToolBoxStackedWidget.h"
#include "ToolBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

using toolboxtest::namedContent;

// Returns a panel without a parent, which the caller hands to a container or layout to own. The
// order is set on the panel as well, besides the one passed to addDWidget.
DWidget *panelAt(const QString &name, int order, int height = 60)
{
    auto *panel = new DWidget(nullptr, name.toLatin1().constData());
    panel->setWidget(namedContent(name + QStringLiteral("Content"), height));
    panel->setOrder(order);
    return panel;
}

class DWidgetContainerTest : public toolboxtest::ToolBoxFixture
{
};

TEST_F(DWidgetContainerTest, PanelsStandInTheColumnByOrderAndEqualOrdersKeepTheirArrival)
{
    // Panels are added in the listed sequence and must come out by ascending order. In "equal
    // orders" Low (0) moves ahead of First (1), while First, Second and Third, all 1, stay as they
    // arrived. An order of -1 sorts before the positive ones.
    const struct
    {
        const char *name;
        std::vector<std::pair<const char *, int>> added;
        QStringList expected;
    } cases[] = {
        {"2, 0, 1", {{"Two", 2}, {"Zero", 0}, {"One", 1}}, {"Zero", "One", "Two"}},
        {"equal orders", {{"First", 1}, {"Low", 0}, {"Second", 1}, {"Third", 1}}, {"Low", "First", "Second", "Third"}},
        {"descending", {{"C", 5}, {"B", 3}, {"A", -1}}, {"A", "B", "C"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The plain container and the page must sort alike; the page adds its name, a closing
        // stretch and fixed panel heights.
        for (const bool asPage : {false, true}) {
            std::unique_ptr<DWidgetContainer> container(asPage ? new DWidgetPage : new DWidgetContainer);
            for (const auto &[name, order] : row.added)
                container->addDWidget(panelAt(QString::fromLatin1(name), order), order);
            EXPECT_EQ(names(container->dWidgets(true)), row.expected);
            EXPECT_TRUE(container->dWidgets(false).isEmpty());
            EXPECT_TRUE(container->splitter()->isHidden()) << "a column alone shows no splitter";
            auto *column = qobject_cast<QVBoxLayout *>(container->layout());
            // The splitter keeps the first slot of the column even while hidden, so the panels of
            // the column follow it.
            EXPECT_EQ(column->itemAt(0)->widget(), container->splitter());
            if (asPage) {
                EXPECT_EQ(container->objectName(), QStringLiteral("mtoolbox_page"));
                EXPECT_TRUE(column->itemAt(column->count() - 1)->spacerItem()) << "the page ends in its stretch";
                for (const DWidget *panel : container->dWidgets(true))
                    EXPECT_EQ(panel->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
            }
        }
    }
}

TEST_F(DWidgetContainerTest, TheSplitterShowsWithAResizablePanelAndTakesItsHeight)
{
    DWidgetContainer container;
    container.resize(300, 500);
    container.show();
    auto *fixed = panelAt(QStringLiteral("Fixed"), 0);
    // The second argument chooses the place: true puts the panel in the column, false in the
    // splitter. dWidgets() takes the same flag to list one group or the other.
    container.insertDWidget(fixed, true, 0);
    EXPECT_TRUE(container.splitter()->isHidden());
    auto *first = panelAt(QStringLiteral("First"), 0, 80);
    auto *second = panelAt(QStringLiteral("Second"), 1, 120);
    container.insertDWidget(second, false, 0);
    EXPECT_FALSE(container.splitter()->isHidden());
    container.insertDWidget(first, false, 0);
    EXPECT_EQ(names(container.dWidgets(false)), (QStringList{"First", "Second"}));
    EXPECT_EQ(names(container.dWidgets(true)), QStringList{"Fixed"});
    // Gives the splitter its real sizes before they are recorded.
    QCoreApplication::processEvents();

    const QList<int> before = container.splitter()->sizes();
    container.sizeChanged(fixed);
    EXPECT_EQ(container.splitter()->sizes(), before) << "a panel of the column is the layout's";
    // Equal minimum and maximum fix the content at 40, which changes the panel's size hint.
    // sizeChanged must then give the splitter's entry 1, Second, exactly that hint.
    second->widget()->setMinimumHeight(40);
    second->widget()->setMaximumHeight(40);
    container.sizeChanged(second);
    EXPECT_EQ(container.splitter()->sizes().at(1), second->sizeHint().height());
}

TEST_F(DWidgetContainerTest, TheCountReachesNestedPanels)
{
    DWidgetContainer container;
    container.addDWidget(panelAt(QStringLiteral("Direct"), 0), 0);
    auto *holder = new QWidget;
    auto *inner = new QVBoxLayout(holder);
    inner->addWidget(panelAt(QStringLiteral("Nested"), 0));
    container.layout()->addWidget(holder);
    container.insertDWidget(panelAt(QStringLiteral("Split"), 0), false, 0);
    // Direct in the column, Nested inside a plain widget and Split in the splitter make 3.
    // dWidgets(true) finds Direct alone, because it does not look inside other widgets.
    EXPECT_EQ(container.dWidgetCount(), 3);
    EXPECT_EQ(container.dWidgets(true).size(), 1);
}

TEST_F(DWidgetContainerTest, AStackIsAsTallAsItsCurrentPage)
{
    MToolBoxStackedWidget stack;
    // Without a page there is nothing to measure, so the sizes are invalid instead of zero.
    EXPECT_FALSE(stack.sizeHint().isValid());
    EXPECT_FALSE(stack.minimumSizeHint().isValid());
    EXPECT_FALSE(stack.minimumSize().isValid());

    auto *tall = new DWidgetPage;
    tall->setPageIndex(0);
    tall->addDWidget(panelAt(QStringLiteral("Tall"), 0, 600), 0);
    auto *shortPage = new DWidgetPage;
    shortPage->setPageIndex(1);
    shortPage->addDWidget(panelAt(QStringLiteral("Short"), 0, 50), 0);
    stack.addWidget(tall);
    stack.addWidget(shortPage);

    // In a scrolling area, as the tool box has it: a short page needs no scrolling.
    QScrollArea area;
    // The area resizes the stack to its viewport but not below the stack's minimum, so a vertical
    // bar appears when the current page needs more than the 400 pixels.
    area.setWidgetResizable(true);
    area.setWidget(&stack);
    area.resize(300, 400);
    area.show();
    stack.setCurrentWidget(shortPage);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.sizeHint(), shortPage->sizeHint());
    EXPECT_LT(stack.sizeHint().height(), 200);
    EXPECT_EQ(stack.minimumSizeHint(), shortPage->minimumSizeHint());
    EXPECT_FALSE(area.verticalScrollBar()->isVisible());
    // The same stack, now showing the page with 600 pixels of content, must report the new height,
    // so the hint may not be left over from the short page.
    stack.setCurrentWidget(tall);
    QCoreApplication::processEvents();
    EXPECT_GT(stack.sizeHint().height(), 600);
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    // setWidget gave the area ownership of stack, a local variable. The area is destroyed first
    // and would delete it, so it has to be taken back.
    area.takeWidget();
}

TEST_F(DWidgetContainerTest, TheLeastSizeOfThePageFollowsItsPolicyAndItsMinimum)
{
    // A page of 100 x 80 hinted, 40 x 30 at least.
    class Hinted : public QWidget
    {
    public:
        QSize sizeHint() const override { return {100, 80}; }
        QSize minimumSizeHint() const override { return {40, 30}; }
    };
    // Width and height are worked out apart. A policy that may shrink gives the minimum hint (40
    // or 30), one that may not gives the full hint (100 or 80), and Ignored gives 0. A minimum set
    // on the page wins over both: in the last row 70 replaces the 100 that Fixed would give, and
    // 10 replaces 30.
    const struct
    {
        const char *name;
        QSizePolicy::Policy horizontal;
        QSizePolicy::Policy vertical;
        QSize minimum;
        QSize expected;
    } cases[] = {
        {"preferred", QSizePolicy::Preferred, QSizePolicy::Preferred, {}, {40, 30}},
        {"may not shrink", QSizePolicy::Minimum, QSizePolicy::Fixed, {}, {100, 80}},
        {"ignored", QSizePolicy::Ignored, QSizePolicy::Expanding, {}, {0, 30}},
        {"a minimum of its own", QSizePolicy::Fixed, QSizePolicy::Preferred, {70, 10}, {70, 10}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        MToolBoxStackedWidget stack;
        auto *page = new Hinted;
        page->setSizePolicy(row.horizontal, row.vertical);
        if (row.minimum.isValid())
            page->setMinimumSize(row.minimum);
        stack.addWidget(page);
        EXPECT_EQ(stack.minimumSize(), row.expected);

        // The layout must follow the same rule as the stacked widget. Its size hint stays at the
        // page's full 100 x 80 in these rows, whatever the policy or minimum.
        QWidget holder;
        auto *layout = new MStackedLayout(&holder);
        EXPECT_FALSE(layout->sizeHint().isValid());
        auto *same = new Hinted;
        same->setSizePolicy(row.horizontal, row.vertical);
        if (row.minimum.isValid())
            same->setMinimumSize(row.minimum);
        layout->addWidget(same);
        EXPECT_EQ(layout->minimumSize(), row.expected);
        EXPECT_EQ(layout->sizeHint(), QSize(100, 80));
    }
}

TEST_F(DWidgetContainerTest, TheScrollAreaAsksForItsWidgetsSizeAndKeepsItsBars)
{
    // The orientation names the bar that stays visible; the other one appears when needed.
    MScrollArea area(nullptr, Qt::Vertical);
    EXPECT_TRUE(area.sizeHint().isValid()) << "its own without a widget";
    auto *content = new QLabel(QStringLiteral("A line of text"));
    content->setFixedSize(420, 90);
    area.setWidget(content);
    EXPECT_EQ(area.sizeHint(), QSize(420, 90));
    // Larger than the 420 x 90 content both ways, so a bar seen here is not there for scrolling.
    area.resize(500, 300);
    area.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.verticalScrollBar()->isVisible()) << "kept although nothing needs scrolling";
    EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
    // Now 300 wide against 420 of content, so the horizontal bar is needed.
    area.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.horizontalScrollBar()->isVisible());
}

} // namespace
