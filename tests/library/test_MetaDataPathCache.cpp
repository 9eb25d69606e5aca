// The metadata path cache over two catalogs: ids as sqlite3 reads them, refreshed by added nodes
// and mounts, and queries only where the cache has no answer.

#include "MetaTreeTestSupport.h"

#include "CatalogHooks.h"
#include "MetaDataPathCache.h"

#include <gtest/gtest.h>

namespace {

class MetaDataPathCacheTest : public metatest::TwoCatalogs
{
protected:
    void TearDown() override
    {
        MetaDataTable::setNodeAddedHook({});
        CatalogHooks::setMounted({});
        TwoCatalogs::TearDown();
    }
    // Adds a node behind the cache's back, as another program would.
    void addBehind(DbIndex catalog, const QString &key)
    {
        sql(catalog, QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                    "((SELECT max(id) + 1000 FROM MetaData), 0, %1, 'x', 'KW', 0, 0);")
                         .arg(metatest::quoted(MetaDataPathCache::pathOf(key))));
    }
};

// Each key is looked up once per catalog and answers what sqlite3 reads, 0 where a catalog lacks
// the node; the same key has each catalog's own id.
TEST_F(MetaDataPathCacheTest, KeysAnswerEachCatalogsIdOnce)
{
    const QStringList keys = {QString(), QStringLiteral(";Rating"), QStringLiteral(";Keywords;O'Brien's"),
                              QStringLiteral(";Tag;first in the second catalog"), QStringLiteral(";Nowhere"),
                              QStringLiteral(";keywords")};
    EXPECT_NE(idOf(db(), QStringLiteral(";Keywords;Places")), idOf(second(), QStringLiteral(";Keywords;Places")));
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        for (const DbIndex catalog : catalogs()) {
            const quint64 before = MetaDataPathCache::lookups();
            EXPECT_EQ(MetaDataPathCache::metaId(catalog, key), idOf(catalog, key));
            EXPECT_EQ(MetaDataPathCache::metaId(catalog, key), idOf(catalog, key));
            EXPECT_EQ(MetaDataPathCache::lookups(), before + 1) << "the second ask is answered from the cache";
        }
    }
    EXPECT_EQ(MetaDataPathCache::metaId(db(), QString()), idOf(db(), QString())) << "the root's key is empty";
    EXPECT_NE(idOf(db(), QString()), 0u);
    EXPECT_EQ(MetaDataPathCache::metaId(db(), QStringLiteral(";Tag;first in the second catalog")), 0u);
}

// A node added after its key was asked for is found once the cache hears of it, by its full path
// or by its key; the table tells the installed cache itself. A key never asked for costs nothing.
TEST_F(MetaDataPathCacheTest, AddedNodesAreFoundWhenTold)
{
    const struct {
        const char *what;
        QString key;
        bool fullPath;
    } cases[] = {
        {"told by full path", QStringLiteral(";Keywords;Later"), true},
        {"told by key", QStringLiteral(";Keywords;Later;Still"), false},
        {"with an apostrophe", QStringLiteral(";Keywords;l'été"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MetaDataPathCache::metaId(db(), c.key), 0u);
        addBehind(db(), c.key);
        ASSERT_NE(idOf(db(), c.key), 0u);
        EXPECT_EQ(MetaDataPathCache::metaId(db(), c.key), 0u) << "kept until told";
        MetaDataPathCache::metaIdAdded(c.fullPath ? MetaDataPathCache::pathOf(c.key) : c.key, db());
        EXPECT_EQ(MetaDataPathCache::metaId(db(), c.key), idOf(db(), c.key));
        EXPECT_EQ(MetaDataPathCache::metaId(second(), c.key), 0u) << "the other catalog keeps its own answer";
    }

    const quint64 before = MetaDataPathCache::lookups();
    MetaDataPathCache::metaIdAdded(QStringLiteral(";Never asked"), db());
    EXPECT_EQ(MetaDataPathCache::lookups(), before);

    MetaDataPathCache::install();
    const QString key = QStringLiteral(";Keywords;Animals;Bird");
    EXPECT_EQ(MetaDataPathCache::metaId(second(), key), 0u);
    addNode(second(), key, QStringLiteral("KW"));
    EXPECT_EQ(MetaDataPathCache::metaId(second(), key), idOf(second(), key));
    EXPECT_NE(idOf(second(), key), 0u);
}

// A catalog mounted (again) is asked afresh: a new one has its ids, 0 where it lacks a node, and
// one that changed while it was away has its new ones.
TEST_F(MetaDataPathCacheTest, MountsAreAskedAfresh)
{
    const QString key = QStringLiteral(";Keywords;Away");
    EXPECT_EQ(MetaDataPathCache::metaId(second(), key), 0u);
    EXPECT_EQ(MetaDataPathCache::metaId(second(), QStringLiteral(";Keywords;Places")),
              idOf(second(), QStringLiteral(";Keywords;Places")));

    DbManagerTestAccess::unmount(second());
    addBehind(second(), key);
    lumoratest::TestCatalog third;
    ASSERT_TRUE(third.isValid());
    MetaDataPathCache::install();
    DbManager::instance()->mount(second());
    DbManager::instance()->mount(third.index());
    EXPECT_EQ(MetaDataPathCache::metaId(second(), key), idOf(second(), key));
    EXPECT_NE(MetaDataPathCache::metaId(second(), key), 0u);
    EXPECT_EQ(MetaDataPathCache::metaId(third.index(), key), 0u);
    EXPECT_EQ(MetaDataPathCache::metaId(third.index(), QStringLiteral(";Rating")),
              lumoratest::cli(third.file("meta"), QStringLiteral("SELECT id FROM MetaData WHERE path = "
                                                                 "'Root of All Meta;Rating';"))
                  .toULongLong());
    DbManager::instance()->unmount(third.index());
}

} // namespace
