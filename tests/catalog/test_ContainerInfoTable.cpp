#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "IDTable.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using lumoratest::cli;

namespace {

class ContainerInfoTableTest : public lumoratest::CatalogTest
{
protected:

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
