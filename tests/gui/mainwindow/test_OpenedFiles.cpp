// Recent Files shows the "Opened Files" container of the temporary catalog: its path node is made
// once, found after, and the container goes to the browser through a show-container event.

#include "HotVersionFixture.h"

#include "CEHandler.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "FileOpener.h"
#include "MarletMenuBar.h"
#include "MSqlQuery.h"
#include "PathTable.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using OpenedFilesTest = mainwindowtest::HotVersionWindowTest;

int openedFilesNodes()
{
    MSqlQuery query(DbManager::tmpDb(), false);
    query.run(QStringLiteral("SELECT count(*) FROM Paths WHERE nodeName LIKE '%Opened Files'"));
    return query.next() ? query.value(0).toInt() : -1;
}

TEST_F(OpenedFilesTest, RecentFilesMakesTheNodeOnceAndShowsItsContainer)
{
    // Past start-up, so that the handler delivers its events rather than holding them.
    globals->setStartingUp(false);
    QList<DbID> shown;
    CEHandler::setShowContainerHook([&shown](const DbID &container) { shown << container; });
    const int before = openedFilesNodes();
    for (int run = 0; run < 2; ++run) {
        m_window->getMenuBar()->showOpenedFiles();
        QCoreApplication::sendPostedEvents(globals->getCEHandler());
    }
    CEHandler::setShowContainerHook({});
    EXPECT_EQ(openedFilesNodes(), std::max(before, 1));
    PathTableItem node;
    ASSERT_TRUE(CatalogTables::instance().pathTable()->doesPathExist(node, DbManager::tmpDb(),
                                                                     CFileOpener::openedFilesPath()));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], node.getID());
    EXPECT_EQ(shown[1], node.getID());
}

} // namespace
