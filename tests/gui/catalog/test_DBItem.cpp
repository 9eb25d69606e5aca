// The catalogue tree's nodes on small temporary catalogues: which child entries become rows and in
// what order, folding through single-folder chains of reference folders, the rebuild of a folded
// node between the re-open notices, unread children, change notices, and catalogues or folders
// whose container cannot be had.

#include "CatalogTreeTestSupport.h"

#include "CatalogueFolderCommands.h"
#include "MessageCapture.h"

#include <QSignalSpy>

using namespace cattreetest;

namespace {

class DBItemTest : public CatalogTreeTest
{
};

// Folders with a row and a path are rows, in placement order (not by name); versions, stacks and
// entries without a row are not.
TEST_F(DBItemTest, RowsAreTheFoldersInPlacementOrder)
{
    const DbID root = m_main->root();
    m_main->folder(root, QStringLiteral("zebra"));
    m_main->place(root, DbID(m_main->index(), 900001), 2);
    m_main->stack(root);
    m_main->place(root, DbID(m_main->index(), 900002), 4);
    m_main->folder(root, QStringLiteral("apple"));
    const QString expected =
            m_main->sql(QStringLiteral("SELECT p.nodeName FROM Container c JOIN ContainerInfo i ON i.id = c.childID "
                                       "JOIN Paths p ON p.id = i.pathID WHERE c.id = 1 AND c.type = 4 AND i.pathID > 0 "
                                       "ORDER BY c.hid;"));
    ASSERT_EQ(expected, QStringLiteral("zebra\napple"));

    DBModel model;
    const QModelIndex top = topRow(model, m_main->index());
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(texts(model, top).join(u'\n'), expected);
    EXPECT_EQ(top.data().toString(), QStringLiteral("Main"));
    EXPECT_FALSE(nodeOf(top)->isEmpty());
    // The second catalogue's root holds nothing.
    const QModelIndex second = topRow(model, m_second->index());
    EXPECT_EQ(model.rowCount(second), 0);
    EXPECT_TRUE(nodeOf(second)->isEmpty());
}

// A single-folder chain inside a reference folder that is its catalogue's only entry is passed
// through; the same chain outside references, or one ending in a version, is not, and one ending
// in an empty folder stops before it, so that the folder stays in the tree.
TEST_F(DBItemTest, FoldingTable)
{
    struct Case
    {
        const char *name;
        bool reference;
        int below; // under B: 2 folders, 0 nothing; -1: A holds a version instead of B
        QStringList rows;
    };
    const QList<Case> cases{
            {"a reference chain folds to B", true, 2, {QStringLiteral("...B")}},
            {"a plain chain shows A", false, 2, {QStringLiteral("A")}},
            {"a chain ending empty shows its last folder", true, 0, {QStringLiteral("...B")}},
            {"A holding a version shows A", true, -1, {QStringLiteral("A")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MountedCatalog catalog(QStringLiteral("Chain"));
        const DbID f = catalog.folder(catalog.root(), QStringLiteral("F"), c.reference);
        const DbID a = catalog.folder(f, QStringLiteral("F/A"), c.reference);
        DbID b;
        if (c.below < 0) {
            catalog.place(a, DbID(catalog.index(), 900003), 2);
        } else {
            b = catalog.folder(a, QStringLiteral("F/A/B"), c.reference);
            for (int i = 0; i < c.below; ++i)
                catalog.folder(b, QStringLiteral("F/A/B/%1").arg(QChar(u'X' + i)), c.reference);
        }
        DBModel model;
        const QModelIndex top = topRow(model, catalog.index());
        ASSERT_EQ(texts(model, top), QStringList{QStringLiteral("F")});
        const QModelIndex fRow = model.index(0, 0, top);
        EXPECT_EQ(texts(model, fRow), c.rows);
        if (c.rows == QStringList{QStringLiteral("...B")}) {
            EXPECT_EQ(texts(model, model.index(0, 0, fRow)),
                      c.below == 2 ? (QStringList{QStringLiteral("X"), QStringLiteral("Y")}) : QStringList());
        }
    }
}

// A child added to a folder that a node passed through rebuilds the node between the re-open
// notices: its old rows go, the new ones come, and the chain no longer folds.
TEST_F(DBItemTest, AFoldedNodeRebuildsBetweenTheReopenNotices)
{
    const Chain chain = referenceChain(*m_main);
    DBModel model;
    const QModelIndex fRow = model.index(0, 0, topRow(model, m_main->index()));
    ASSERT_EQ(texts(model, fRow), QStringList{QStringLiteral("...B")});

    QStringList events;
    QObject::connect(&model, &DBModel::beginReOpen, &model, [&](const QModelIndex &index) {
        events << QStringLiteral("begin ") + index.data().toString();
    });
    QObject::connect(&model, &DBModel::endReOpen, &model, [&] { events << QStringLiteral("end"); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [&](const QModelIndex &parent, int first, int last) {
        events << QStringLiteral("removed %1 %2-%3").arg(parent.data().toString()).arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&](const QModelIndex &parent, int first, int last) {
        events << QStringLiteral("inserted %1 %2-%3").arg(parent.data().toString()).arg(first).arg(last);
    });
    Commander::the()->push(new DBNewFolderCommand(chain.a, MString("C")));
    ASSERT_TRUE(settleUntil([&] { return events.contains(QStringLiteral("end")); }));
    EXPECT_EQ(events, (QStringList{QStringLiteral("begin F"), QStringLiteral("removed F 0-0"),
                                   QStringLiteral("inserted F 0-0"), QStringLiteral("end")}));
    EXPECT_EQ(texts(model, fRow), QStringList{QStringLiteral("A")});
    EXPECT_EQ(texts(model, model.index(0, 0, fRow)), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
}

// Folders made one inside the other in a live tree each show at once, as sqlite3 and a freshly
// built tree list them: a folder a notice added never folds through the next one made in it.
TEST_F(DBItemTest, AFolderMadeInsideANewFolderShowsAtOnce)
{
    const Chain chain = referenceChain(*m_main);
    DBModel model;
    const QModelIndex fRow = model.index(0, 0, topRow(model, m_main->index()));
    ASSERT_EQ(texts(model, fRow), QStringList{QStringLiteral("...B")});
    const QModelIndex bRow = model.index(0, 0, fRow);
    ASSERT_EQ(texts(model, bRow), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    // X's rows are read (none), so that the new folder's row comes from the notice.
    const QModelIndex xRow = model.index(0, 0, bRow);
    ASSERT_EQ(texts(model, xRow), QStringList());
    auto *outer = new DBNewFolderCommand(chain.x, MString("New"));
    const DbID made = outer->container();
    Commander::the()->push(outer);
    ASSERT_TRUE(settleUntil([&] { return texts(model, xRow) == QStringList{QStringLiteral("New")}; }));
    auto *inner = new DBNewFolderCommand(made, MString("Inside"));
    const DbID innerMade = inner->container();
    Commander::the()->push(inner);
    const QModelIndex newRow = model.index(0, 0, xRow);
    EXPECT_TRUE(settleUntil([&] { return texts(model, newRow) == QStringList{QStringLiteral("Inside")}; }))
        << texts(model, newRow).join(u',').toStdString();
    EXPECT_EQ(m_main->sql(QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE remove = 0 AND parentID = %1;").arg(made.id())),
              QStringLiteral("1"));
    EXPECT_EQ(m_main->sql(QStringLiteral("SELECT parentID FROM ContainerInfo WHERE id = %1;").arg(innerMade.id())),
              QString::number(made.id()));
}

// A folder added under a node whose rows were never asked for inserts no row: the node only says
// it changed. Asked afterwards, it lists the folder.
TEST_F(DBItemTest, UnreadChildrenOnlyAnnounceAChange)
{
    DBModel model;
    const QModelIndex top = topRow(model, m_second->index());
    ASSERT_FALSE(nodeOf(top)->childrenLoaded());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    Commander::the()->push(new DBNewFolderCommand(m_second->root(), MString("New")));
    ASSERT_TRUE(settleUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_FALSE(nodeOf(top)->childrenLoaded());
    EXPECT_EQ(texts(model, top), QStringList{QStringLiteral("New")});
}

// A change notice keeps each row's rule: the top row its catalogue's name, a row below a folded
// node its "...".
TEST_F(DBItemTest, AChangeNoticeKeepsTheRowsRule)
{
    referenceChain(*m_main);
    DBModel model;
    const QModelIndex top = topRow(model, m_main->index());
    const QModelIndex bRow = model.index(0, 0, model.index(0, 0, top));
    ASSERT_EQ(bRow.data().toString(), QStringLiteral("...B"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    nodeOf(top)->containerAsset()->sendAssetChanged();
    nodeOf(bRow)->containerAsset()->sendAssetChanged();
    ASSERT_TRUE(settleUntil([&] { return changed.count() >= 2; }));
    EXPECT_EQ(top.data().toString(), QStringLiteral("Main"));
    EXPECT_EQ(bRow.data().toString(), QStringLiteral("...B"));
}

// The cache catalogue is no top row, whether it was mounted before the tree was made or after.
TEST_F(DBItemTest, TheTemporaryCatalogueIsNeverATopRow)
{
    const DbIndex tmp = DbManager::tmpDb();
    ASSERT_NE(tmp, 0u);
    const bool wasMounted = DbManager::instance()->isMounted(tmp);
    DbManagerTestAccess::mount(tmp);
    {
        DBModel model;
        EXPECT_FALSE(topRow(model, tmp).isValid());
        const int tops = model.rowCount();
        emit DbManager::instance()->databaseMounted(tmp);
        EXPECT_EQ(model.rowCount(), tops);
        EXPECT_FALSE(topRow(model, tmp).isValid());
    }
    if (!wasMounted)
        DbManagerTestAccess::unmount(tmp);
}

// A folder whose container cannot be had is left out with a log line, its siblings shown; a
// catalogue whose root container cannot be had gets no top row, only the line.
TEST_F(DBItemTest, ContainersThatCannotBeHad)
{
    const DbID gone = m_main->folder(m_main->root(), QStringLiteral("gone"));
    m_main->folder(m_main->root(), QStringLiteral("kept"));
    m_main->sql(QStringLiteral("DELETE FROM ID WHERE id = %1;").arg(gone.id()));
    MountedCatalog broken(QStringLiteral("Broken"));
    broken.sql(QStringLiteral("DELETE FROM ID WHERE id = 1;"));
    DbManager::instance()->unmount(broken.index());
    lumoratest::MessageCapture log;
    DBModel model;
    const int before = model.rowCount();
    DbManager::instance()->mount(broken.index());
    EXPECT_EQ(model.rowCount(), before);
    EXPECT_FALSE(topRow(model, broken.index()).isValid());
    EXPECT_EQ(texts(model, topRow(model, m_main->index())), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to new DBItem: ")));
}

} // namespace
