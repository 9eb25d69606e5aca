#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using lumoratest::cli;

namespace {

class ContainerInfoTableTest : public lumoratest::CatalogTest
{
protected:
    QString base() const { return m_catalog.file("base"); }
    ContainerItem added(quint64 path, quint64 parent = 1)
    {
        ContainerItem item;
        item.setPathID(DbID(db(), path));
        item.setParentItemID(DbID(db(), parent));
        EXPECT_TRUE(m_containers.addItem(item, db()));
        return item;
    }
    QString row(DbID id) const
    {
        return cli(base(), QStringLiteral("SELECT pathID || '|' || open || '|' || topItemID || '|' || parentID || '|' || "
                                          "remove || '|' || description || '|' || reference FROM ContainerInfo "
                                          "WHERE id = %1;")
                               .arg(id.id()));
    }

    ContainerInfoTable &m_containers = *CatalogTables::instance().containerInfoTable();
};

} // namespace

// The top container of a new catalog stands for the "assets" node and sits in no container.
TEST_F(ContainerInfoTableTest, TopContainerOfANewCatalog)
{
    ContainerItem top;
    top.setID(DbID(db(), 1));
    ASSERT_TRUE(m_containers.getItem(top));
    EXPECT_EQ(top.pathID(), DbID(db(), cli(m_catalog.file("base"),
                                           QStringLiteral("SELECT id FROM Paths WHERE nodeName = 'assets';"))
                                           .toULongLong()));
    EXPECT_EQ(top.hid(), HID(db(), 0));
    EXPECT_EQ(top.parentItemID(), DbID(db(), 0));
    EXPECT_FALSE(top.getOpen());
    EXPECT_FALSE(top.reference());
}

// A new container gets a container id from the ID table and a viewed time with milliseconds; its
// description comes back exactly, quotes and text outside Latin-1 included; its placement in a
// parent is read with it (the first when several list it); a removed one reads as nothing and
// leaves the item alone.
TEST_F(ContainerInfoTableTest, AddedRowsReadBack)
{
    ContainerItem item;
    item.setPathID(DbID(db(), 1025));
    item.setOpen(true);
    item.setParentItemID(DbID(db(), 1));
    item.setDescription(QStringLiteral("O'Brien's \"Dog\" — 日本, ü %1"));
    item.setReferenceID(DbID(db(), 1));
    ASSERT_TRUE(m_containers.addItem(item, db()));
    const DbID id = item.getID();
    ASSERT_GE(id.id(), 1024u);
    EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(id), IDTable::ContainerType);
    const QString viewed =
        cli(m_catalog.file("base"), QStringLiteral("SELECT viewed FROM ContainerInfo WHERE id = %1;").arg(id.id()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(viewed).hasMatch())
        << viewed.toStdString();

    cli(m_catalog.file("base"), QStringLiteral("INSERT INTO Container (hid, id, childID, remove) VALUES (40, 1, %1, 0);"
                                               "INSERT INTO Container (hid, id, childID, remove) VALUES (30, 7, %1, 0);")
                                    .arg(id.id()));
    ContainerItem read;
    read.setID(id);
    ASSERT_TRUE(m_containers.getItem(read));
    EXPECT_EQ(read.getDescription(), item.getDescription());
    EXPECT_EQ(read.pathID(), DbID(db(), 1025));
    EXPECT_TRUE(read.getOpen());
    EXPECT_EQ(read.parentItemID(), DbID(db(), 1));
    EXPECT_EQ(read.referenceID(), DbID(db(), 1));
    EXPECT_EQ(read.hid(), HID(db(), 30));

    ASSERT_TRUE(m_containers.removeID(id));
    ContainerItem removed;
    removed.setID(id);
    removed.setDescription(QStringLiteral("kept"));
    EXPECT_FALSE(m_containers.getItem(removed));
    EXPECT_EQ(removed.getDescription(), "kept");
    ContainerItem none;
    EXPECT_FALSE(m_containers.getItem(none));

    // A second row under an id that has one fails, stores nothing and keeps the item as it was.
    ContainerItem twice;
    twice.setID(id);
    EXPECT_FALSE(m_containers.addItem(twice, db()));
    EXPECT_EQ(cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE id = %1;").arg(id.id())),
              "1");
}

// A folder's container is found by its path: the lowest id when two stand for it, none when it is
// removed; its own placement comes with it (a removed one too), row part 0 when it sits in none.
TEST_F(ContainerInfoTableTest, ContainerOfAFolder)
{
    const ContainerItem second = added(2000, 1);
    const ContainerItem first = added(2000, 7);
    ASSERT_LT(second.getID().id(), first.getID().id());
    const ContainerItem placed = added(2001, 1);
    cli(base(), QStringLiteral("INSERT INTO Container (hid, id, childID, remove) VALUES (600, 1, %1, 1);")
                    .arg(placed.getID().id()));

    struct Case {
        const char *what;
        quint64 path;
        bool found;
        DbID id;
        HID hid;
    };
    const Case cases[] = {
        {"shared path", 2000, true, second.getID(), HID(db(), 0)},
        {"placed", 2001, true, placed.getID(), HID(db(), 600)},
        {"no container", 2002, false, DbID(), HID()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContainerItem item;
        item.setPathID(DbID(db(), c.path));
        item.setDescription(QStringLiteral("untouched"));
        EXPECT_EQ(m_containers.getForLibPath(item, db()), c.found);
        EXPECT_EQ(item.getID(), c.id);
        EXPECT_EQ(item.hid(), c.hid);
        EXPECT_EQ(item.pathID(), DbID(db(), c.path));
        EXPECT_EQ(item.getDescription(), c.found ? "" : "untouched");
        if (c.found) {
            EXPECT_EQ(item.parentItemID(), DbID(db(), 1));
        }
    }

    ASSERT_TRUE(m_containers.removeID(placed.getID()));
    ContainerItem removed;
    removed.setPathID(DbID(db(), 2001));
    EXPECT_FALSE(m_containers.getForLibPath(removed, db()));
    EXPECT_FALSE(removed.getID().isValid());
    EXPECT_TRUE(m_containers.isIDValid(placed.getID())) << "removed rows count";
    ASSERT_TRUE(m_containers.deleteID(placed.getID()));
    EXPECT_FALSE(m_containers.isIDValid(placed.getID()));
    EXPECT_FALSE(m_containers.isIDValid(DbID()));
    EXPECT_FALSE(m_containers.deleteID(DbID()));
}

// A whole-row update stores every text as given (quotes, "%7", outside Latin-1), makes a removed
// row live again, leaves the last-viewed time, and makes no row that is not there; the reference
// mark, the open state and the viewed time are stored on their own.
TEST_F(ContainerInfoTableTest, RowsRewritten)
{
    ContainerItem item = added(2000);
    cli(base(), QStringLiteral("UPDATE ContainerInfo SET viewed = 'then', remove = 1 WHERE id = %1;").arg(item.getID().id()));
    for (const QString &description : {QStringLiteral("O'Brien's %7 \"x\""), QStringLiteral("日本 ü %1%2"), QString()}) {
        SCOPED_TRACE(description.toStdString());
        item.setDescription(description);
        item.setPathID(DbID(db(), 2001));
        item.setTopItemID(DbID(db(), 3000));
        item.setParentItemID(DbID(db(), 9));
        item.setOpen(true);
        item.setReferenceID(DbID(db(), 1025));
        ASSERT_TRUE(m_containers.updateItem(item));
        EXPECT_EQ(row(item.getID()), QStringLiteral("2001|1|3000|9|0|%1|1025").arg(description));
    }
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT viewed FROM ContainerInfo WHERE id = %1;").arg(item.getID().id())), "then");

    item.setReferenceID(DbID(db(), 42));
    item.setOpen(false);
    ASSERT_TRUE(m_containers.updateRefereceID(item));
    EXPECT_EQ(row(item.getID()).section(QLatin1Char('|'), -1), "42");
    EXPECT_EQ(row(item.getID()).section(QLatin1Char('|'), 1, 1), "1") << "only the reference";
    ASSERT_TRUE(item.updateOpen());
    EXPECT_EQ(row(item.getID()).section(QLatin1Char('|'), 1, 1), "0");
    ASSERT_TRUE(item.updateViewed());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(cli(base(), QStringLiteral("SELECT viewed FROM ContainerInfo WHERE id = %1;").arg(item.getID().id())))
                    .hasMatch());

    ContainerItem missing;
    missing.setID(DbID(db(), 999999));
    EXPECT_TRUE(m_containers.updateItem(missing));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE id = 999999;")), "0");
    EXPECT_FALSE(m_containers.updateRefereceID(ContainerItem()));
}

// Step 11 adds the last-viewed column (NULL in the rows there); a table that has it already fails
// the step. The other steps do nothing.
TEST_F(ContainerInfoTableTest, ViewedColumnStep)
{
    lumoratest::ScratchDatabase old;
    ASSERT_TRUE(old.isOpen());
    cli(old.file(), QStringLiteral("CREATE TABLE ContainerInfo (id INTEGER PRIMARY KEY, pathID INTEGER, open INTEGER, "
                                   "topItemID INTEGER, parentID INTEGER, remove INTEGER, description TEXT, "
                                   "reference INTEGER); INSERT INTO ContainerInfo (id) VALUES (1);"));
    MSqlQuery query(old.connection(), true);
    for (unsigned step : {1u, 6u, 10u, 12u, 20u})
        EXPECT_TRUE(m_containers.upgrade(step, 2, query));
    EXPECT_TRUE(m_containers.upgrade(11, 2, query));
    EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT quote(viewed) FROM ContainerInfo;")), "NULL");
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(m_containers.upgrade(11, 2, query));
    EXPECT_TRUE(capture.contains(QStringLiteral("duplicate column name")));
}
