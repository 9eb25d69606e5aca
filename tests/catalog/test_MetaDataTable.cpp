#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MetaChildItem.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"

#include <gtest/gtest.h>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

class MetaDataTableTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_meta.getMetaRoot(m_root, db()));
    }
    void TearDown() override { MetaDataTable::setNodeAddedHook({}); }
    QString metaFile() const { return m_catalog.file("meta"); }

    static MetaChildItem child(const QString &name, const char *type = "KW")
    {
        MetaChildItem item;
        item.setName(name);
        item.setType(MString(type));
        return item;
    }

    MetaDataTable &m_meta = *CatalogTables::instance().metaDataTable();
    MetaTableItem m_root;
};

} // namespace

// Paths match exactly, as the unique column compares them: letter case and the characters "%" and
// "_" count; a removed node is not found by path but its id stays valid.
TEST_F(MetaDataTableTest, PathsMatchExactly)
{
    MetaTableItem keywords;
    keywords.setPath(QStringLiteral("Root of All Meta;Keywords"));
    ASSERT_TRUE(m_meta.getItem(keywords, db()));
    const QList<MetaChildItem> children = {child("Dog"), child("dog"), child("a_b"), child("axb"), child("100%"),
                                           child("1000")};
    ASSERT_TRUE(m_meta.addChildren(keywords, children));
    ASSERT_TRUE(children.first().getID().isNull()) << "the list given is not changed";

    QSet<quint64> ids;
    for (const char *name : {"Dog", "dog", "a_b", "axb", "100%", "1000"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral("Root of All Meta;Keywords;") + QString::fromLatin1(name);
        const DbID id = m_meta.getIDForPath(path, db());
        ASSERT_TRUE(id.isValid());
        ids.insert(id.id());
        EXPECT_EQ(cli(metaFile(), QStringLiteral("SELECT path FROM MetaData WHERE id = %1;").arg(id.id())), path);
    }
    EXPECT_EQ(ids.size(), 6);
    EXPECT_EQ(m_meta.getIDForPath(QStringLiteral("root of all meta"), db()), DbID());
    EXPECT_EQ(m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;D%"), db()), DbID());
    EXPECT_EQ(m_meta.getIDForPath(QStringLiteral("Root of All Meta"), db()), m_root.getID());

    const DbID dog = m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;Dog"), db());
    ASSERT_TRUE(m_meta.removeID(dog));
    EXPECT_EQ(m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;Dog"), db()), DbID());
    EXPECT_TRUE(m_meta.isIDValid(dog)) << "a removed node's id is still valid";
    EXPECT_FALSE(m_meta.isIDValid(DbID()));
    EXPECT_FALSE(m_meta.isIDValid(DbID(db(), 99999)));
    MetaTableItem byId;
    byId.setID(dog);
    EXPECT_FALSE(m_meta.getItem(byId, db()));
}

// Children are added under their parent with its private flag, in one transaction: an insert that
// fails leaves no node and no id of the batch. The path cache hears of the last node added.
TEST_F(MetaDataTableTest, ChildrenAreAddedAllOrNone)
{
    QStringList told;
    MetaDataTable::setNodeAddedHook(
        [&told](const QString &path, DbIndex db) { told << QStringLiteral("%1 in %2").arg(path).arg(db); });

    MetaTableItem secret;
    secret.setPath(QStringLiteral("Root of All Meta;Secret"));
    secret.setParent(m_root.getID());
    secret.setType(MString("TAG"));
    secret.setPrivate(true);
    ASSERT_TRUE(m_meta.addItem(secret, db()));
    EXPECT_EQ(secret.getValue(), "Secret");
    EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(secret.getID()), IDTable::MetaDataType);
    ASSERT_TRUE(m_meta.addChildren(secret, {child("one", "STRING"), child("two", "STRING")}));
    EXPECT_EQ(lumoratest::cliLines(metaFile(), QStringLiteral("SELECT path, value, type, private, parent = %1 FROM "
                                                              "MetaData WHERE path LIKE 'Root of All Meta;Secret%' "
                                                              "ORDER BY id;")
                                                   .arg(secret.getID().id())),
              QStringList({"Root of All Meta;Secret|Secret|TAG|1|0", "Root of All Meta;Secret;one|one|STRING|1|1",
                           "Root of All Meta;Secret;two|two|STRING|1|1"}));
    EXPECT_EQ(told, QStringList({QStringLiteral("Root of All Meta;Secret in %1").arg(db()),
                                 QStringLiteral("Root of All Meta;Secret;two in %1").arg(db())}));

    const QString nodes = cli(metaFile(), QStringLiteral("SELECT count(*) FROM MetaData;"));
    const QString ids = cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM ID;"));
    EXPECT_TRUE(m_meta.addChildren(secret, {}));
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_meta.addChildren(secret, {child("three"), child("one")})) << "the path is taken";
        EXPECT_TRUE(capture.contains(QStringLiteral("UNIQUE constraint failed: MetaData.path")));
    }
    EXPECT_EQ(cli(metaFile(), QStringLiteral("SELECT count(*) FROM MetaData;")), nodes);
    EXPECT_EQ(cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM ID;")), ids);
    EXPECT_EQ(told.size(), 2) << "neither an empty batch nor a failed one is told";
}

// The root is found again rather than made twice; an item without id or path finds nothing.
TEST_F(MetaDataTableTest, RootAndLookups)
{
    MetaTableItem again;
    again.setID(DbID(db(), 12345));
    ASSERT_TRUE(m_meta.getMetaRoot(again, db()));
    EXPECT_EQ(again.getID(), m_root.getID());
    EXPECT_EQ(again.getType(), "INTERNAL");
    EXPECT_EQ(cli(metaFile(), QStringLiteral("SELECT count(*) FROM MetaData WHERE parent = 0;")), "1");

    lumoratest::MessageCapture capture;
    MetaTableItem empty;
    EXPECT_FALSE(m_meta.getItem(empty, db()));
    EXPECT_TRUE(capture.contains(QStringLiteral("No id and no path")));
}
