// The thumbnail view and the main window's top tool bar: every filter the view makes for a
// container starts with the bar's sort field and filter, and hears the bar's later choices.

#include "ThumbViewTestSupport.h"

#include "CEHandler.h"
#include "FilterWidget.h"
#include "MarletMainWindow.h"
#include "TopToolBar.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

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
    // The bar's filter panel: five stars.
    auto *panel = qobject_cast<FilterWidget *>(bar->filterPanel());
    ASSERT_NE(panel, nullptr);
    QSignalSpy made(panel, &FilterWidget::customFilterChanged);
    panel->findChild<QToolButton *>(QStringLiteral("stars5"))->click();
    ASSERT_FALSE(made.isEmpty());
    const FilterSpec spec = made.last().at(0).value<FilterSpec>();
    EXPECT_TRUE(spec.isSet(FilterSpec::Rating5));
    EXPECT_FALSE(spec.isSet(FilterSpec::Rating4));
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
    panel->findChild<QToolButton *>(QStringLiteral("tag1"))->click();
    const FilterSpec picks = made.last().at(0).value<FilterSpec>();
    EXPECT_TRUE(picks.isSet(FilterSpec::FlagPick));
    EXPECT_EQ(second->filterSpec(), picks);

    view.reset();
    window.reset();
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
    store().remove(QStringLiteral("/LastRun/SortMode"));
}
