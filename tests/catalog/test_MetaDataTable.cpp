/*
 * Runs the metadata tree's table against a real catalog and checks each result twice where it can:
 * through the table's own calls, and by reading the database file with separate SQL. The fixture
 * opens the catalog and finds the root node, and the tests then hang nodes below it by path, with
 * ";" between levels. Removal is a flag on the row, so many checks turn on whether a look-up sees
 * live nodes only. Nodes, ids and Browse rows must stay in step, and the later tests follow them
 * through undo, keyword search and schema steps.
 */
#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MetaChildItem.h"
#include "MSqlQuery.h"
#include "MetaDataTable.h"
#include "MetaNodeStore.h"
#include "MetaTableItem.h"

#include <gtest/gtest.h>

#include <QTextStream>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// The table reference is bound when the fixture is constructed, before SetUp runs, so the table
// object must already exist by then. The root is filled in only by SetUp.
class MetaDataTableTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's function. Without this
        // check the root would be looked up in a catalog that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_meta.getMetaRoot(m_root, db()));
    }
    // The hook belongs to the class, not to one test, and one test installs a lambda holding a
    // reference to a local list. Left in place, it would write to a dead list when a later test
    // adds a node.
    void TearDown() override { MetaDataTable::setNodeAddedHook({}); }
    QString metaFile() const { return m_catalog.file("meta"); }

    // The item has neither id nor path: addChildren builds the path from the parent's path, ";"
    // and this name.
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
    // The names come in pairs that a looser comparison would confuse: "Dog" and "dog" if case were
    // ignored, "a_b" and "axb" or "100%" and "1000" if the name were taken as a LIKE pattern.
    const QList<MetaChildItem> children = {child("Dog"), child("dog"), child("a_b"), child("axb"), child("100%"),
                                           child("1000")};
    ASSERT_TRUE(m_meta.addChildren(keywords, children));
    // New ids are not written back to the caller's items, which is why they are looked up by path
    // below.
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
    // Had one name found another's node, two look-ups would share an id and the set would hold
    // fewer than six.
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
    // Loading by id also skips removed nodes, although isIDValid accepts the same id. A valid id
    // therefore does not promise a loadable item.
    EXPECT_FALSE(m_meta.getItem(byId, db()));
}

// Many paths looked up at once give each the id its own look-up gives: exact matches only, a
// removed or missing node left out, a path asked twice answered once, whatever the number of
// paths (a statement takes at most 64, so 64, 65 and 150 paths cross its groups).
TEST_F(MetaDataTableTest, PathsLookedUpTogether)
{
    MetaTableItem keywords;
    keywords.setPath(QStringLiteral("Root of All Meta;Keywords"));
    ASSERT_TRUE(m_meta.getItem(keywords, db()));
    QList<MetaChildItem> children = {child("Dog"), child("dog"), child("a_b"), child("100%")};
    // Names are padded to three digits, K000 to K149, matching what the keyed lambda below builds.
    for (int i = 0; i < 150; ++i)
        children << child(QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')));
    ASSERT_TRUE(m_meta.addChildren(keywords, children));
    const QString prefix = QStringLiteral("Root of All Meta;Keywords;");
    // K007 lies within the first 64 names, so each of the large cases includes the removed node:
    // 64 paths must give 63 ids.
    const DbID gone = m_meta.getIDForPath(prefix + QStringLiteral("K007"), db());
    ASSERT_TRUE(m_meta.removeID(gone));
    // What the file holds, read by sqlite3: the live node of each path.
    QHash<QString, quint64> stored;
    for (const QString &line : cliLines(metaFile(), QStringLiteral("SELECT path || '|' || id FROM MetaData WHERE "
                                                                   "remove = 0 AND path LIKE 'Root of All Meta;Keywords;%';"))) {
        // The id is the last column and holds digits only, so cutting at the last bar is right
        // even if a path had one.
        const qsizetype bar = line.lastIndexOf(u'|');
        stored.insert(line.left(bar), line.mid(bar + 1).toULongLong());
    }
    // Four named children and 150 numbered ones, less the removed K007, make 153.
    ASSERT_EQ(stored.size(), 153);

    const auto keyed = [&](int count) {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << prefix + QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0'));
        return paths;
    };
    struct Case
    {
        const char *what;
        QStringList paths;
    };
    const QList<Case> cases = {
        {"none", {}},
        {"one", {prefix + QStringLiteral("dog")}},
        {"exact names, a pattern, a missing and a repeated one",
         {prefix + QStringLiteral("Dog"), prefix + QStringLiteral("D%"), prefix + QStringLiteral("a_b"),
          prefix + QStringLiteral("axb"), prefix + QStringLiteral("100%"), prefix + QStringLiteral("Dog"),
          QStringLiteral("Root of All Meta")}},
        {"64", keyed(64)},
        {"65", keyed(65)},
        {"150, one removed", keyed(150)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QHash<QString, DbID> ids;
        // A stale entry is put in first because the call must replace the hash's contents, not add
        // to them. Even the case with no paths has to end with an empty hash.
        ids.insert(QStringLiteral("left from before"), DbID(db(), 1));
        ASSERT_TRUE(m_meta.getIDsForPaths(c.paths, db(), ids));
        QHash<QString, DbID> expected;
        for (const QString &path : c.paths) {
            // The root is handled apart because the SQL above reads only nodes below Keywords.
            // Paths found in neither place are left out of the expected hash.
            if (stored.contains(path))
                expected.insert(path, DbID(db(), stored.value(path)));
            else if (path == QStringLiteral("Root of All Meta"))
                expected.insert(path, m_root.getID());
        }
        EXPECT_EQ(ids, expected);
        // For a path left out, value() gives a null id, which is also what the single look-up
        // returns, so both ways can be compared directly.
        for (const QString &path : c.paths)
            EXPECT_EQ(ids.value(path), m_meta.getIDForPath(path, db())) << path.toStdString();
    }
}

// Children are added under their parent with its private flag, in one transaction: an insert that
// fails leaves no node and no id of the batch. The path cache hears of every node added.
TEST_F(MetaDataTableTest, ChildrenAreAddedAllOrNone)
{
    QStringList told;
    // Each call is noted with its path and database, in order, so the list shows both what was
    // told and when nothing was.
    MetaDataTable::setNodeAddedHook(
        [&told](const QString &path, DbIndex db) { told << QStringLiteral("%1 in %2").arg(path).arg(db); });

    MetaTableItem secret;
    secret.setPath(QStringLiteral("Root of All Meta;Secret"));
    secret.setParent(m_root.getID());
    secret.setType(MString("TAG"));
    secret.setPrivate(true);
    ASSERT_TRUE(m_meta.addItem(secret, db()));
    // The value was never set: it is taken from the last level of the path.
    EXPECT_EQ(secret.getValue(), "Secret");
    // A node's id is also registered in the catalog's ID table with its type, so adding a node
    // touches two tables.
    EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(secret.getID()), IDTable::MetaDataType);
    ASSERT_TRUE(m_meta.addChildren(secret, {child("one", "STRING"), child("two", "STRING")}));
    // The last column tells whether the row's parent is Secret: 0 for Secret itself, 1 for its
    // children. The children show private 1 although child() never sets it, so the flag comes from
    // the parent.
    EXPECT_EQ(lumoratest::cliLines(metaFile(), QStringLiteral("SELECT path, value, type, private, parent = %1 FROM "
                                                              "MetaData WHERE path LIKE 'Root of All Meta;Secret%' "
                                                              "ORDER BY id;")
                                                   .arg(secret.getID().id())),
              QStringList({"Root of All Meta;Secret|Secret|TAG|1|0", "Root of All Meta;Secret;one|one|STRING|1|1",
                           "Root of All Meta;Secret;two|two|STRING|1|1"}));
    EXPECT_EQ(told, QStringList({QStringLiteral("Root of All Meta;Secret in %1").arg(db()),
                                 QStringLiteral("Root of All Meta;Secret;one in %1").arg(db()),
                                 QStringLiteral("Root of All Meta;Secret;two in %1").arg(db())}));

    // Nodes are counted in the "meta" file and ids in the "base" file, because a failed batch must
    // leave neither behind.
    const QString nodes = cli(metaFile(), QStringLiteral("SELECT count(*) FROM MetaData;"));
    const QString ids = cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM ID;"));
    EXPECT_TRUE(m_meta.addChildren(secret, {}));
    {
        lumoratest::MessageCapture capture;
        // The good child comes first on purpose: "three" could be inserted, then "one" breaks the
        // unique path, so "three" has to be rolled back too.
        EXPECT_FALSE(m_meta.addChildren(secret, {child("three"), child("one")})) << "the path is taken";
        EXPECT_TRUE(capture.contains(QStringLiteral("UNIQUE constraint failed: MetaData.path")));
    }
    EXPECT_EQ(cli(metaFile(), QStringLiteral("SELECT count(*) FROM MetaData;")), nodes);
    EXPECT_EQ(cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM ID;")), ids);
    EXPECT_EQ(told.size(), 3) << "neither an empty batch nor a failed one is told";
}

// The root is found again rather than made twice; an item without id or path finds nothing.
TEST_F(MetaDataTableTest, RootAndLookups)
{
    MetaTableItem again;
    // The made-up id must be ignored and overwritten: getMetaRoot finds the root by itself,
    // whatever the item held.
    again.setID(DbID(db(), 12345));
    ASSERT_TRUE(m_meta.getMetaRoot(again, db()));
    EXPECT_EQ(again.getID(), m_root.getID());
    EXPECT_EQ(again.getType(), "INTERNAL");
    // The root is the one row with parent 0; a second would mean it had been made again.
    EXPECT_EQ(cli(metaFile(), QStringLiteral("SELECT count(*) FROM MetaData WHERE parent = 0;")), "1");

    lumoratest::MessageCapture capture;
    MetaTableItem empty;
    EXPECT_FALSE(m_meta.getItem(empty, db()));
    EXPECT_TRUE(capture.contains(QStringLiteral("No id and no path")));
}


// A path's missing ancestors are made with the item's type and recorded; the record's undo flags
// them removed and its redo makes them live again. A path that exists records nothing.
TEST_F(MetaDataTableTest, AddPathMakesMissingAncestors)
{
    lumoratest::TableNodes nodes;
    MetaTableItem item;
    // Keywords exists already, so A and B are the two nodes to make.
    item.setPath(QStringLiteral("Root of All Meta;Keywords;A;B"));
    item.setType(MString("STRING"));
    QList<DbID> added;
    ASSERT_TRUE(m_meta.addPath(item, db(), nodes, &added));
    // The inner query works out the expected parent's path by trimming: "...;Keywords;A;B" loses
    // its trailing "B", then the ";", leaving "...;Keywords;A". This works only because the names
    // consist of the letters A and B.
    EXPECT_EQ(cliLines(metaFile(), QStringLiteral("SELECT path, type, parent = (SELECT id FROM MetaData p WHERE "
                                                  "p.path = rtrim(rtrim(MetaData.path, 'AB'), ';')) FROM MetaData "
                                                  "WHERE path LIKE 'Root of All Meta;Keywords;%' ORDER BY id;")),
              QStringList({"Root of All Meta;Keywords;A|STRING|1", "Root of All Meta;Keywords;A;B|STRING|1"}));
    // Ancestors come first in the list, so the parent's id is at 0 and the item's own at 1.
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added.at(0), m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;A"), db()));
    EXPECT_EQ(added.at(1), m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;A;B"), db()));

    const int made = nodes.created;
    // Adding the same path again succeeds without making a node, and it neither clears the
    // caller's list nor appends to it.
    ASSERT_TRUE(m_meta.addPath(item, db(), nodes, &added));
    EXPECT_EQ(added.size(), 2);
    EXPECT_EQ(nodes.created, made);

    for (const DbID &id : added)
        ASSERT_TRUE(m_meta.setRemoved(id, true));
    EXPECT_EQ(m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;A;B"), db()), DbID());
    for (const DbID &id : added)
        ASSERT_TRUE(m_meta.setRemoved(id, false));
    EXPECT_EQ(m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;A;B"), db()), added.at(1));

    MetaTableItem nowhere;
    // No ancestor of this path is in the tree, and a new root is not made for it, so the call
    // fails. The list of added ids is optional and may be null.
    nowhere.setPath(QStringLiteral("Elsewhere;X"));
    EXPECT_FALSE(m_meta.addPath(nowhere, db(), nodes, nullptr));
}

// Keyword lists: depth by tabs, a line two tabs deeper is one level down, blank lines change
// nothing, a ";" in a name makes two levels.
TEST(MetaDataKeywords, ImportPaths)
{
    const QString base = QStringLiteral("Root of All Meta;Keywords");
    // Depth is relative to the lines above, not a count of tabs. In the third case B has two tabs
    // but sits directly under A, C with three sits under B, and D with none returns to the base.
    // An indented first line has no parent and goes right under the base. Blanks at the ends are
    // trimmed and runs of them inside a name become one.
    const struct
    {
        const char *text;
        QStringList paths;
    } cases[] = {
        {"Animals\n\tDogs\n\tCats\nPlaces\n",
         {"Root of All Meta;Keywords;Animals", "Root of All Meta;Keywords;Animals;Dogs",
          "Root of All Meta;Keywords;Animals;Cats", "Root of All Meta;Keywords;Places"}},
        {"Animals\n\n  \n\tDogs\n\n\tCats\n\t\t\nPlaces",
         {"Root of All Meta;Keywords;Animals", "Root of All Meta;Keywords;Animals;Dogs",
          "Root of All Meta;Keywords;Animals;Cats", "Root of All Meta;Keywords;Places"}},
        {"A\n\t\tB\n\t\t\tC\nD\n",
         {"Root of All Meta;Keywords;A", "Root of All Meta;Keywords;A;B", "Root of All Meta;Keywords;A;B;C",
          "Root of All Meta;Keywords;D"}},
        {"  big   dog \r\nx;y\n", {"Root of All Meta;Keywords;big dog", "Root of All Meta;Keywords;x;y"}},
        {"\t\tdeep\nshallow\n", {"Root of All Meta;Keywords;deep", "Root of All Meta;Keywords;shallow"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The stream reads from this string through a pointer, so the string must outlive it.
        QString text = QString::fromLatin1(c.text);
        QTextStream stream(&text);
        EXPECT_EQ(MetaDataTable::keywordImportPaths(stream, base), c.paths);
    }
}

// Flagging a node takes its direct children and its Browse rows with it, not its grandchildren;
// keyword searches match letter case aside, in every script, and take "%" and "_" as themselves.
TEST_F(MetaDataTableTest, RemovalScopeAndKeywordSearch)
{
    lumoratest::TableNodes nodes;
    // The first path also creates Pets and Dog as its ancestors, giving a three-level chain for
    // the removal checks.
    for (const char *path : {"Root of All Meta;Keywords;Pets;Dog;Puppy", "Root of All Meta;Keywords;100%",
                             "Root of All Meta;Keywords;1000", "Root of All Meta;Keywords;a_b",
                             "Root of All Meta;Keywords;axb", "Root of All Meta;Keywords;O'Neil",
                             "Root of All Meta;Keywords;Αθήνα", "Root of All Meta;Keywords;Café"}) {
        MetaTableItem item;
        item.setPath(MString(QString::fromUtf8(path)));
        item.setType(MString("KW"));
        ASSERT_TRUE(m_meta.addPath(item, db(), nodes, nullptr));
    }
    const auto id = [&](const char *name) {
        return m_meta.getIDForPath(QStringLiteral("Root of All Meta;Keywords;") + QString::fromUtf8(name), db()).id();
    };
    // Version numbers follow the order of the names, from 1 for Pets to 9 for Café; the searches
    // below expect these numbers. Puppy gets no Browse row.
    int version = 1;
    for (const char *name : {"Pets", "Pets;Dog", "100%", "1000", "a_b", "axb", "O'Neil", "Αθήνα", "Café"})
        cli(metaFile(), QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (%1, %2, 'v', 0);")
                            .arg(id(name))
                            .arg(version++));

    const DbID pets(db(), id("Pets"));
    ASSERT_TRUE(m_meta.setRemoved(pets, true));
    EXPECT_EQ(cliLines(metaFile(), QStringLiteral("SELECT value, remove FROM MetaData WHERE path LIKE '%;Pets%' ORDER BY id;")),
              QStringList({"Pets|1", "Dog|1", "Puppy|0"}));
    MetaTableItem petsItem;
    petsItem.setID(pets);
    // The count is 0 because the Browse row of Pets was flagged along with the node.
    ASSERT_TRUE(m_meta.getPopulatedChildren(petsItem));
    EXPECT_EQ(petsItem.getVersionCount(), 0);
    ASSERT_TRUE(m_meta.getChildren(petsItem));
    EXPECT_EQ(petsItem.children().size(), 1) << "removed children are listed";
    ASSERT_TRUE(m_meta.setPathRemoved(MString("Root of All Meta;Keywords;100%"), true, db()));
    // A path finds live nodes only, so setPathRemoved can flag a node but cannot bring it back;
    // that takes the id and setRemoved.
    EXPECT_FALSE(m_meta.setPathRemoved(MString("Root of All Meta;Keywords;100%"), false, db())) << "found live only";
    ASSERT_TRUE(m_meta.setRemoved(pets, false));
    // Clears the flags still set, such as that of "100%", so that the searches see all nine rows.
    cli(metaFile(), QStringLiteral("UPDATE MetaData SET remove = 0; UPDATE Browse SET remove = 0;"));

    // Commas separate keywords, and blanks around them are dropped. With all set, "pets,dog" finds
    // only version 2, whose path holds both words; without it, version 1 matches too. Part of a
    // name is enough ("caf" finds Café), but accents count: "ΑΘΗΝΑ" without its accent finds
    // nothing.
    const struct
    {
        const char *keywords;
        bool all;
        QStringList versions;
    } searches[] = {
        {"100%", false, {"3"}},         {"a_b", false, {"5"}},      {"A_B", false, {"5"}},
        {"o'neil", false, {"7"}},       {"pets,dog", true, {"2"}},  {"pets,dog", false, {"1", "2"}},
        {"100%, a_b", false, {"3", "5"}}, {"100%,a_b", true, {}},
        {"αθήνα", false, {"8"}},        {"ΑΘΉΝΑ", false, {"8"}},    {"CAFÉ", false, {"9"}},
        {"caf", false, {"9"}},          {"ΑΘΗΝΑ", false, {}},      {"CAFÉ,αθήνα", false, {"8", "9"}},
    };
    for (const auto &s : searches) {
        SCOPED_TRACE(s.keywords);
        QString statement;
        QVariantList values;
        ASSERT_TRUE(MetaDataTable::buildQueryForKeywords(QString::fromUtf8(s.keywords), s.all, statement, values));
        EXPECT_FALSE(statement.contains(QString::fromUtf8(s.keywords).split(u',').first().trimmed()))
            << "the keywords are bound, not spliced";
        MSqlQuery query(db(), false);
        ASSERT_TRUE(query.run(statement, values));
        QStringList found;
        while (query.next())
            found << query.value(0).toString();
        // Rows are sorted because the test does not rely on their order; the versions are single
        // digits, so sorting as text is enough.
        found.sort();
        EXPECT_EQ(found, s.versions);
    }
    QString untouched = QStringLiteral("kept");
    QVariantList noValues;
    // With no keyword left after splitting, the call returns false and leaves both outputs as they
    // were.
    EXPECT_FALSE(MetaDataTable::buildQueryForKeywords(QStringLiteral(",,"), true, untouched, noValues));
    EXPECT_EQ(untouched, "kept");
    EXPECT_TRUE(noValues.isEmpty());
}

// Step 12 rebuilds the table with its rows; step 15 merges a keyword stored with a blank after
// its ";" into the same keyword without it, or takes the blank away when there is none.
TEST_F(MetaDataTableTest, SchemaSteps)
{
    // Rows are written directly to get the old form with a blank. 9001 has a twin without it
    // (9002) and a child (9003), 9004 has no twin, and 9005 lies outside Keywords. Ids above 9000
    // keep them apart from the catalog's own nodes.
    cli(metaFile(), QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                   "(9001, 1, 'Root of All Meta;Keywords; Dog', ' Dog', 'KW', 0, 0), "
                                   "(9002, 1, 'Root of All Meta;Keywords;Dog', 'Dog', 'KW', 0, 0), "
                                   "(9003, 9001, 'Root of All Meta;Keywords; Dog;Puppy', 'Puppy', 'KW', 0, 0), "
                                   "(9004, 1, 'Root of All Meta;Keywords; Cat', ' Cat', 'KW', 0, 0), "
                                   "(9005, 1, 'Root of All Meta;Tag; Red', ' Red', 'TAG', 0, 0);"
                                   "INSERT INTO Browse (id, childID, value, remove) VALUES (9001, 1, 'Dog', 0);"));
    MSqlQuery query(db(), true);
    // The steps run inside the caller's transaction and in rising order, so step 15 works on the
    // table that step 12 rebuilt, and nothing is final until the commit.
    query.transaction();
    EXPECT_TRUE(m_meta.upgrade(11, db(), query));
    EXPECT_TRUE(m_meta.upgrade(12, db(), query));
    EXPECT_TRUE(m_meta.upgrade(15, db(), query));
    ASSERT_TRUE(query.commit());
    // 9001 is merged away and its child 9003 now hangs under 9002, though the child's own path
    // keeps the blank. 9004 loses the blank in path and value, and 9005 is untouched.
    EXPECT_EQ(cliLines(metaFile(), QStringLiteral("SELECT id, parent, path, value FROM MetaData WHERE id > 9000 ORDER BY id;")),
              QStringList({"9002|1|Root of All Meta;Keywords;Dog|Dog",
                           "9003|9002|Root of All Meta;Keywords; Dog;Puppy|Puppy",
                           "9004|1|Root of All Meta;Keywords;Cat|Cat", "9005|1|Root of All Meta;Tag; Red| Red"}));
    // The Browse row moves to the surviving node, so version 1 keeps its keyword after the merge.
    EXPECT_EQ(cli(metaFile(), QStringLiteral("SELECT id FROM Browse WHERE childID = 1;")), "9002");
}
