/*
 * Exercises ContainerTable against a real catalog, writing through the table and then reading the
 * rows back with the sqlite3 program, so a mistake shared by the table's own reads and writes
 * still shows. The fixture first stores two containers; the tests put children into them, and the
 * table hands results back through its arguments: fresh hids into the caller's list, children into
 * the container's map. Later steps of a test build on those hids, so their order matters. The
 * rebuild test works on a scratch database with the old schema instead.
 */
#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "MSqlQuery.h"

#include <gtest/gtest.h>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// Gives a test two stored, childless containers with ids of their own, so that a placement can be
// moved between them or counted across both.
class ContainerTableTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for
        // again here; otherwise the containers would be written to a catalog that may not have
        // been set up.
        if (IsSkipped())
            return;
        m_folder = container();
        m_album = container();
    }
    QString base() const { return m_catalog.file("base"); }
    ContainerItem container()
    {
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. The item returned carries the id that its new row was given.
        ContainerItem item;
        item.setParentItemID(DbID(db(), 1));
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, db()));
        return item;
    }
    // A child without a hid, which the table therefore takes for a new one. The master is the id
    // less 1000, so 2001 gets master 1001; ids must stay above 1000, or the unsigned subtraction
    // wraps round.
    ContainerChildItem version(quint64 id, const QString &name = QString(), unsigned order = 0)
    {
        ContainerChildItem child;
        child.setID(DbID(db(), id));
        child.setType(2);
        child.setMaster(DbID(db(), id - 1000));
        child.setName(name);
        child.setUserOrder(order);
        return child;
    }
    // The container's rows as sqlite3 reads them, by hid.
    QStringList rows() const
    {
        // In SQL, joining with a NULL gives NULL, so a single NULL column would blank the whole
        // line. The expected lines thus also prove that a child without a name is stored with an
        // empty text.
        return cliLines(base(), QStringLiteral("SELECT hid || '|' || id || '|' || childID || '|' || userOrder || '|' || "
                                               "name || '|' || type || '|' || master || '|' || isStack || '|' || "
                                               "remove FROM Container ORDER BY hid;"));
    }
    // Keeps the list's order and includes invalid hids, so it also shows which children have not
    // been given one.
    QList<HID> hids(const QList<ContainerChildItem> &children) const
    {
        QList<HID> found;
        for (const ContainerChildItem &child : children)
            found << child.hid();
        return found;
    }

    // Bound when the fixture is constructed, which is before SetUp runs.
    ContainerTable &m_table = *CatalogTables::instance().containerTable();
    ContainerItem m_folder;
    ContainerItem m_album;
};

} // namespace

// A batch inserts its new children under fresh hids, in list order, and rewrites the ones that
// have a hid into this container; names come back exactly. Hids are never given twice, not even
// after their rows were deleted.
TEST_F(ContainerTableTest, BatchesGetFreshHids)
{
    // Quotes would break a statement pasted together from text, and a %1 would be filled in by a
    // later QString::arg; both must survive as plain data.
    QList<ContainerChildItem> first = {version(2001, QStringLiteral("O'Brien's \"Dog\"")),
                                       version(2002, QStringLiteral("%1 日本 ü")), version(2003)};
    ASSERT_TRUE(m_table.addItem(m_folder, first));
    // The table wrote the new hids and the parent into the caller's own list, which is why it can
    // be compared with the container's map below.
    const QList<HID> firstHids = hids(first);
    ASSERT_TRUE(firstHids[0].isValid());
    EXPECT_LT(firstHids[0], firstHids[1]);
    EXPECT_LT(firstHids[1], firstHids[2]);
    EXPECT_EQ(m_folder.children(), firstHids);
    EXPECT_EQ(first[0].parentID(), m_folder.getID());
    const QString folder = QString::number(m_folder.getID().id());
    // In the second row, arg with two strings fills %2 and %3 in a single pass, so the %1 put in
    // for %3 stays as the literal start of the name.
    EXPECT_EQ(rows(), QStringList({QStringLiteral("%1|%2|2001|0|O'Brien's \"Dog\"|2|1001|0|0").arg(firstHids[0].id()).arg(folder),
                                   QStringLiteral("%1|%2|2002|0|%3 日本 ü|2|1002|0|0").arg(firstHids[1].id()).arg(folder, "%1"),
                                   QStringLiteral("%1|%2|2003|0||2|1003|0|0").arg(firstHids[2].id()).arg(folder)}));

    // One child moved here from the folder with a new order, one new, all in the album.
    ContainerChildItem moved = first[2];
    moved.setUserOrder(9);
    // Hiding the row first lets the check below show that a batch also clears the remove mark of a
    // child it rewrites.
    ASSERT_TRUE(m_table.removeHID(moved.hid()));
    QList<ContainerChildItem> second = {moved, version(2004)};
    ASSERT_TRUE(m_table.addItem(m_album, second));
    EXPECT_EQ(second[0].hid(), firstHids[2]);
    EXPECT_LT(firstHids[2], second[1].hid());
    // Still the third line, since the moved row kept its hid; only the container, the order and
    // the mark differ.
    EXPECT_EQ(rows()[2], QStringLiteral("%1|%2|2003|9||2|1003|0|0").arg(firstHids[2].id()).arg(m_album.getID().id()))
        << "moved and live again";
    EXPECT_EQ(m_album.children(), QList<HID>({firstHids[2], second[1].hid()}));

    // Takes the highest hids away. Say they were 1 to 4, with 3 and 4 in the album: a key chosen
    // as the largest left plus one would be 3 again, while the test asks for more than 4.
    ASSERT_TRUE(m_table.deleteID(m_album.getID()));
    QList<ContainerChildItem> third = {version(2005)};
    ASSERT_TRUE(m_table.addItem(m_folder, third));
    EXPECT_LT(second[1].hid(), third[0].hid()) << "a deleted row's hid is not given again";

    QList<ContainerChildItem> none;
    // An empty batch counts as a success.
    EXPECT_TRUE(m_table.addItem(m_folder, none));
}

// A batch that fails part way stores nothing, and the caller's list and the child map stay as they
// were, the new children without hids; within a caller's transaction that one does not commit.
TEST_F(ContainerTableTest, AFailedBatchChangesNothing)
{
    QList<ContainerChildItem> kept = {version(2001)};
    ASSERT_TRUE(m_table.addItem(m_folder, kept));
    // ABORT undoes only the statement that was refused, so the rows written before it in the batch
    // disappear only if the table rolls back its transaction.
    cli(base(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Container WHEN NEW.name = 'bad' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QStringList before = rows();
    ContainerChildItem renamed = kept[0];
    renamed.setName(QStringLiteral("renamed"));
    // The order matters: an insert and a rewrite succeed before the refused row, so both kinds of
    // change have to be taken back, and one child comes after the failure.
    QList<ContainerChildItem> batch = {version(2002), renamed, version(2003, QStringLiteral("bad")), version(2004)};
    const QList<ContainerChildItem> asGiven = batch;
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(m_table.addItem(m_folder, batch));
    EXPECT_TRUE(capture.contains(QStringLiteral("refused")));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(hids(batch), hids(asGiven));
    EXPECT_EQ(batch[1].name(), "renamed");
    EXPECT_EQ(m_folder.children(), QList<HID>{kept[0].hid()});

    {
        // The good batch succeeds inside this transaction, but the failed one after it spoils the
        // whole: commit returns false and the row for 2001 is again the only one.
        MSqlQuery query(db(), true);
        query.transaction();
        QList<ContainerChildItem> good = {version(2005)};
        ASSERT_TRUE(m_table.addItem(m_folder, good));
        EXPECT_FALSE(m_table.addItem(m_folder, batch));
        EXPECT_FALSE(query.commit());
    }
    EXPECT_EQ(rows(), before);

    // The container's own rewrite is all or nothing too.
    cli(base(), QStringLiteral("DROP TRIGGER refuse; CREATE TRIGGER refuse BEFORE UPDATE ON Container WHEN "
                               "NEW.name = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    QList<ContainerChildItem> more = {version(2006), version(2007)};
    ASSERT_TRUE(m_table.addItem(m_folder, more));
    const QStringList stored = rows();
    // Edits the container's own map in place, since updateItem takes the children from there. The
    // refused name sits between two acceptable ones, so a partial rewrite would show in the stored
    // rows.
    m_folder.childItemMap()[kept[0].hid()].setName(QStringLiteral("first"));
    m_folder.childItemMap()[more[0].hid()].setName(QStringLiteral("bad"));
    m_folder.childItemMap()[more[1].hid()].setName(QStringLiteral("last"));
    EXPECT_FALSE(m_table.updateItem(m_folder));
    EXPECT_EQ(rows(), stored);
    m_folder.childItemMap()[more[0].hid()].setName(QStringLiteral("good"));
    ASSERT_TRUE(m_table.updateItem(m_folder));
    EXPECT_EQ(cliLines(base(), QStringLiteral("SELECT name FROM Container ORDER BY hid;")),
              QStringList({"first", "good", "last"}));
}

// Removed placements are hidden from every read but isIDValid; restoring brings them back;
// deleting takes every row of the container.
TEST_F(ContainerTableTest, RemovedRestoredAndDeleted)
{
    QList<ContainerChildItem> children = {version(2001, QStringLiteral("a"), 5), version(2002)};
    ASSERT_TRUE(m_table.addItem(m_folder, children));
    QList<ContainerChildItem> listed = {version(2001)};
    ASSERT_TRUE(m_table.addItem(m_album, listed));
    // Version 2001 is placed in both the folder and the album, 2002 in the folder alone.
    EXPECT_EQ(m_table.countVersionRefs(DbID(db(), 2001)), 2u);
    EXPECT_EQ(m_table.countVersionRefs(DbID(db(), 2002)), 1u);

    // Only the hid is needed for the look-up; the other fields are filled from the row.
    ContainerChildItem byHid;
    byHid.setHid(children[0].hid());
    ASSERT_TRUE(m_table.getItemByHid(byHid));
    EXPECT_EQ(byHid.id(), DbID(db(), 2001));
    EXPECT_EQ(byHid.parentID(), m_folder.getID());
    EXPECT_EQ(byHid.name(), "a");
    EXPECT_EQ(byHid.userOrder(), 5u);
    EXPECT_EQ(byHid.master(), DbID(db(), 1001));

    ASSERT_TRUE(m_table.removeHID(children[0].hid()));
    ContainerChildItem hidden;
    hidden.setHid(children[0].hid());
    hidden.setName(QStringLiteral("untouched"));
    // A removed row is not reported as a failure: the call returns true and leaves the item as it
    // was. A caller has to look at the id to tell whether something was found.
    EXPECT_TRUE(m_table.getItemByHid(hidden));
    EXPECT_EQ(hidden.name(), "untouched");
    EXPECT_FALSE(hidden.id().isValid());
    EXPECT_EQ(m_table.countVersionRefs(DbID(db(), 2001)), 1u);
    ContainerItem loaded;
    loaded.setID(m_folder.getID());
    ASSERT_TRUE(m_table.getItem(loaded));
    EXPECT_EQ(loaded.children(), QList<HID>{children[1].hid()});
    ASSERT_TRUE(m_table.unRemoveHID(children[0].hid()));
    EXPECT_EQ(m_table.countVersionRefs(DbID(db(), 2001)), 2u);

    ASSERT_TRUE(m_table.removeID(m_folder.getID()));
    ContainerItem none;
    none.setID(m_folder.getID());
    // Likewise true for a container whose placements are all removed; it just gets no children.
    ASSERT_TRUE(m_table.getItem(none));
    EXPECT_TRUE(none.children().isEmpty());
    EXPECT_TRUE(m_table.isIDValid(m_folder.getID())) << "only removed rows";
    ASSERT_TRUE(m_table.deleteID(m_folder.getID()));
    EXPECT_FALSE(m_table.isIDValid(m_folder.getID()));
    EXPECT_TRUE(m_table.isIDValid(m_album.getID()));

    // Invalid ids are refused by the calls that return a bool, and the count for one is 0.
    EXPECT_FALSE(m_table.removeHID(HID()));
    EXPECT_FALSE(m_table.unRemoveHID(HID()));
    EXPECT_FALSE(m_table.deleteID(DbID()));
    EXPECT_FALSE(m_table.isIDValid(DbID()));
    EXPECT_EQ(m_table.countVersionRefs(DbID()), 0u);
}

// A container's children come in hid order whatever their user order; loading twice keeps one
// entry each, a row without a child id is skipped, and a copy of the container has no children.
TEST_F(ContainerTableTest, ChildrenLoadedInHidOrder)
{
    // User orders run 3, 2, 1 against rising hids, so sorting by user order would turn these three
    // round.
    QList<ContainerChildItem> children = {version(2001, QString(), 3), version(2002, QString(), 2),
                                          version(2003, QString(), 1)};
    ContainerChildItem stack;
    stack.setID(DbID(db(), 3000));
    stack.setType(4);
    stack.setIsStack(true);
    children << stack;
    ASSERT_TRUE(m_table.addItem(m_folder, children));
    // Written with sqlite3 as a live row, remove being 0, so that only its child id of 0 can be
    // the reason for skipping it.
    cli(base(), QStringLiteral("INSERT INTO Container (id, childID, remove) VALUES (%1, 0, 0);").arg(m_folder.getID().id()));

    ContainerItem loaded;
    loaded.setID(m_folder.getID());
    ASSERT_TRUE(m_table.getItem(loaded));
    ASSERT_TRUE(m_table.getItem(loaded));
    EXPECT_EQ(loaded.children(), hids(children));
    EXPECT_TRUE(loaded.childItemMap()[children[3].hid()].isStack());
    EXPECT_EQ(loaded.childItemMap()[children[3].hid()].type(), 4);
    EXPECT_EQ(loaded.childItemMap()[children[0].hid()].userOrder(), 3u);
    EXPECT_TRUE(ContainerItem(loaded).children().isEmpty());
    ContainerItem unknown;
    // A container without an id cannot be loaded, unlike one that merely has no children.
    EXPECT_FALSE(m_table.getItem(unknown));
}

// Placements of objects, one or many (more than one read's worth), one container's first
// placement by id, and single children added and rewritten.
TEST_F(ContainerTableTest, PlacementsOfObjects)
{
    QList<ContainerChildItem> many;
    QList<DbID> ids;
    // Ids 5000 to 6199 make 1200 placements in the folder. The album adds a second one of 5001,
    // while its 7000 is not asked for, hence 1201 found below; an id lost or repeated between two
    // reads would change that sum.
    for (quint64 id = 5000; id < 6200; ++id) {
        many << version(id);
        ids << DbID(db(), id);
    }
    ASSERT_TRUE(m_table.addItem(m_folder, many));
    QList<ContainerChildItem> listed = {version(5001), version(7000)};
    ASSERT_TRUE(m_table.addItem(m_album, listed));

    const QList<ContainerChildItem> found = m_table.getCCIsByID(ids);
    EXPECT_EQ(found.size(), 1201);
    const QList<ContainerChildItem> one = m_table.getCCIsByID(DbID(db(), 5001));
    ASSERT_EQ(one.size(), 2);
    // Compared as sets, so the test does not depend on which placement comes first.
    EXPECT_EQ(QSet<DbID>({one[0].parentID(), one[1].parentID()}), QSet<DbID>({m_folder.getID(), m_album.getID()}));
    EXPECT_EQ(one[0].master(), DbID(db(), 4001));
    EXPECT_TRUE(m_table.getCCIsByID(QList<DbID>()).isEmpty());
    EXPECT_TRUE(m_table.getCCIsByID(DbID()).isEmpty());

    ContainerChildItem first;
    // The id field holds the container's id here, not the child's. The hid, master and parent of
    // its first placement are filled in, and the name is left alone.
    first.setID(m_album.getID());
    first.setName(QStringLiteral("kept"));
    ASSERT_TRUE(m_table.getItemById(first));
    EXPECT_EQ(first.hid(), listed[0].hid());
    EXPECT_EQ(first.master(), DbID(db(), 4001));
    EXPECT_EQ(first.parentID(), m_album.getID());
    EXPECT_EQ(first.name(), "kept");

    ContainerChildItem single = version(8000, QStringLiteral("one's"));
    ASSERT_TRUE(m_table.addChildItem(m_album, single, false));
    EXPECT_LT(listed[1].hid(), single.hid());
    EXPECT_TRUE(m_album.childItemMap().contains(single.hid()));
    single.setName(QStringLiteral("renamed"));
    // The parent is written as the row's container, so updating a child can also move it, here
    // from the album to the folder.
    single.setParentID(m_folder.getID());
    ASSERT_TRUE(m_table.updateChildItem(single));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT id || name FROM Container WHERE hid = %1;").arg(single.hid().id())),
              QStringLiteral("%1renamed").arg(m_folder.getID().id()));
    // A container that has no id itself still takes the child, whose row is stored under container
    // 0.
    ContainerItem loose;
    ContainerChildItem orphan = version(8001);
    ASSERT_TRUE(m_table.addChildItem(loose, orphan, true));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT id FROM Container WHERE hid = %1;").arg(orphan.hid().id())), "0");
    // Without a hid there is no row to rewrite, so the update fails and does not insert one.
    EXPECT_FALSE(m_table.updateChildItem(version(8002)));
}

// The children of a container are found through Container_Id_Idx, the placements of an object
// through Container_ChildId_Idx and a placement by its hid through the primary key, as sqlite3
// plans the statements that the table ran.
TEST_F(ContainerTableTest, LookUpsUseTheIndexes)
{
    QList<ContainerChildItem> children = {version(2001), version(2002)};
    ASSERT_TRUE(m_table.addItem(m_folder, children));
    // Begun after the batch was written, so that the reads below are what it records.
    lumoratest::StatementTrace trace(db());
    ContainerItem loaded;
    loaded.setID(m_folder.getID());
    ASSERT_TRUE(m_table.getItem(loaded));
    ContainerChildItem byHid = children[0];
    ASSERT_TRUE(m_table.getItemByHid(byHid));
    EXPECT_EQ(m_table.countVersionRefs(DbID(db(), 2001)), 1u);
    EXPECT_EQ(m_table.getCCIsByID(QList<DbID>{DbID(db(), 2001), DbID(db(), 2002)}).size(), 2);
    ContainerChildItem first;
    first.setID(m_folder.getID());
    ASSERT_TRUE(m_table.getItemById(first));
    ASSERT_TRUE(m_table.isIDValid(m_folder.getID()));

    QSet<QString> indexes;
    int plans = 0;
    for (const QString &statement : trace.statements()) {
        // The blank after the name keeps out tables whose names merely begin with Container.
        if (!statement.startsWith(QLatin1String("SELECT")) || !statement.contains(QLatin1String("FROM Container ")))
            continue;
        const QString plan = lumoratest::queryPlan(base(), statement);
        SCOPED_TRACE(plan.toStdString());
        ++plans;
        EXPECT_FALSE(plan.contains(QLatin1String("SCAN")));
        // These must match the wording of SQLite's query plans, including the column searched; an
        // index used on another column would not count.
        for (const char *index : {"Container_Id_Idx (id=?)", "Container_ChildId_Idx (childID=?)",
                                  "INTEGER PRIMARY KEY (rowid=?)"}) {
            if (plan.contains(QLatin1String(index)))
                indexes << QLatin1String(index);
        }
    }
    // One statement for each of the six reads above. Without this count the loop would pass even
    // if it had matched nothing.
    EXPECT_EQ(plans, 6);
    EXPECT_EQ(indexes.size(), 3);
}

// Step 6 rebuilds the table and both indexes (also where they were missing), keeping every hid
// and the next hid to give; the other steps do nothing.
TEST_F(ContainerTableTest, RebuildStep)
{
    lumoratest::ScratchDatabase old;
    ASSERT_TRUE(old.isOpen());
    // An old table without its indexes. Hid 9 is a removed row, which the rebuild must keep too,
    // and deleting 40 leaves the largest hid at 9 while the sequence remembers 40.
    cli(old.file(), QStringLiteral("CREATE TABLE Container (hid INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER, "
                                   "childID INTEGER, userOrder INTEGER, name TEXT, type INTEGER, master INTEGER, "
                                   "isStack INTEGER, remove INTEGER);"
                                   "INSERT INTO Container VALUES (5, 1, 1025, 2, 'it''s', 2, 1024, 0, 0);"
                                   "INSERT INTO Container VALUES (9, 1, 1026, 1, 'ü', 4, 0, 1, 1);"
                                   "INSERT INTO Container VALUES (40, 1, 1027, 1, 'gone', 2, 0, 0, 0);"
                                   "DELETE FROM Container WHERE hid = 40;"));
    const QString before = cli(old.file(), QStringLiteral("SELECT * FROM Container ORDER BY hid;"));
    lumoratest::MessageCapture capture;
    {
        // On the scratch connection, not the catalog's, and in a block of its own so that the
        // query is gone before sqlite3 reads the file.
        MSqlQuery query(old.connection(), true);
        EXPECT_TRUE(m_table.upgrade(6, 4, query));
        for (unsigned step : {1u, 5u, 7u, 11u, 20u})
            EXPECT_TRUE(m_table.upgrade(step, 4, query));
    }
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade Container on DB 4 to version 6 was true")));
    EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT * FROM Container ORDER BY hid;")), before);
    EXPECT_EQ(cliLines(old.file(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                                  "'Container' ORDER BY name;")),
              QStringList({"Container_ChildId_Idx", "Container_Id_Idx"}));
    cli(old.file(), QStringLiteral("INSERT INTO Container (id) VALUES (1);"));
    // The remembered 40 gives 41; a rebuild that copied only the rows would give 10.
    EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT max(hid) FROM Container;")), "41");
    EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Container_old';")), "0");
}
