// The "Catalogs" panel: the search line above the tree over the sort proxy with the tree's
// selection model; a worker's request to open the tree at a folder selects it on the GUI thread,
// once the events are delivered.

#include "CatalogTreeTestSupport.h"

#include "CSimpleSearchWidget.h"
#include "CatalogsDWidget.h"

#include <QVBoxLayout>

#include <thread>

using namespace cattreetest;

namespace {

using CatalogsDWidgetTest = CatalogTreeTest;

TEST_F(CatalogsDWidgetTest, TheSearchLineAboveTheProxiedTree)
{
    DBModel model;
    CatalogsDWidget panel(&model);
    EXPECT_EQ(panel.objectName(), QStringLiteral("Catalogs"));
    QWidget *content = panel.widget();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->objectName(), QStringLiteral("Catalogs"));
    auto *column = qobject_cast<QVBoxLayout *>(content->layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->contentsMargins(), QMargins());
    ASSERT_EQ(column->count(), 2);
    EXPECT_EQ(column->itemAt(0)->widget(), panel.searchWidget());
    EXPECT_EQ(column->itemAt(1)->widget(), panel.dbView());
    DBView *tree = panel.dbView();
    EXPECT_EQ(tree->objectName(), QStringLiteral("DBView"));
    EXPECT_EQ(tree->frameShape(), QFrame::NoFrame);
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(tree->model());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->sourceModel(), &model);
    EXPECT_EQ(proxy->sortRole(), int(Qt::DisplayRole));
    EXPECT_NE(qobject_cast<DBSelectionModel *>(tree->selectionModel()), nullptr);
    // The tree shows the mounted catalogues by name, sorted.
    QStringList rows;
    const auto named = [&] {
        rows.clear();
        for (int row = 0; row < proxy->rowCount(); ++row)
            rows << proxy->index(row, 0).data().toString();
        return rows.contains(QStringLiteral("Main")) && rows.contains(QStringLiteral("Second"));
    };
    EXPECT_TRUE(settleUntil(named)) << rows.join(u',').toStdString();
    QStringList sorted = rows;
    sorted.sort();
    EXPECT_EQ(rows, sorted);
}

TEST_F(CatalogsDWidgetTest, AWorkersRequestSelectsOnTheGuiThread)
{
    const DbID shoots = m_main->folder(m_main->root(), QStringLiteral("Shoots"));
    const DbID beach = m_main->folder(shoots, QStringLiteral("Shoots/Beach"));
    DBModel model;
    CatalogsDWidget panel(&model);
    DBView *tree = panel.dbView();
    std::thread worker([&] { NotifySelectContainerID(beach, tree); });
    worker.join();
    EXPECT_TRUE(tree->selectionModel()->selectedRows().isEmpty()) << "nothing before the events run";
    ASSERT_TRUE(settleUntil([&] { return tree->lastSelectedID() == beach; }));
    ASSERT_EQ(tree->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(tree->selectionModel()->selectedRows().first().data().toString(), QStringLiteral("Beach"));
    // A notice whose tree is gone does nothing.
    {
        auto orphan = std::make_unique<DBView>(nullptr, "Catalogs");
        NotifySelectContainerID(shoots, orphan.get());
    }
    settle();
    EXPECT_EQ(tree->lastSelectedID(), beach);
}

} // namespace
