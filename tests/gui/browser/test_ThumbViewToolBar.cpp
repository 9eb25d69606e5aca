// The thumbnail view and the main window's top tool bar: every filter the view makes for a
// container starts with the bar's sort field and filter, and hears the bar's later choices.

#include "ThumbViewTestSupport.h"

#include "CEHandler.h"
#include "MarletMainWindow.h"
#include "TopToolBar.h"

#include <QComboBox>
#include <QPointer>

using namespace thumbviewtest;

TEST_F(ThumbViewTest, EachNewFilterTakesTheTopToolBarsChoices)
{
    ViewCatalog catalog;
    ASSERT_NE(catalog.index(), 0u);
    store().setValue(QStringLiteral("/LastRun/SortMode"), 2);
    auto window = std::make_unique<MarletMainWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    TopToolBar *bar = window->topToolBar();
    ASSERT_NE(bar, nullptr);
    std::unique_ptr<ThumbView> view = shownView(catalog, ThumbView::Grid, QSize(800, 600));
    QPointer<ThumbFilter> first(view->filter());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->sort1(), 2);
    EXPECT_TRUE(first->filterSpec().isUnfiltered());
    FilterSpec spec;
    spec.set(FilterSpec::Rating5);
    bar->customFilterChanged(spec);
    EXPECT_EQ(first->filterSpec(), spec);

    // The next container's filter gets the current choices; the first is gone with its
    // connections.
    // A pick of the user's: the combo shows the entry and tells the bar.
    bar->sortCombo()->setCurrentIndex(3);
    emit bar->sortCombo()->activated(3);
    view->setContainer(catalog.container(ViewCatalog::kSubFolder));
    EXPECT_TRUE(first.isNull());
    ThumbFilter *second = view->filter();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->sort1(), 3);
    EXPECT_EQ(second->filterSpec(), spec);
    bar->sortChanged(1);
    EXPECT_EQ(second->sort1(), 1);
    FilterSpec picks;
    picks.set(FilterSpec::FlagPick);
    bar->customFilterChanged(picks);
    EXPECT_EQ(second->filterSpec(), picks);

    view.reset();
    window.reset();
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
    store().remove(QStringLiteral("/LastRun/SortMode"));
}
