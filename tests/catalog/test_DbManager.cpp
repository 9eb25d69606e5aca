/*
 * Checks how DbSpec values compare, how DbManager finds a catalog by index or guid, how its
 * mounted list is ordered, and what its idle call does during an open. The DbManager tests share
 * the process-wide instance, so the mount test saves the mounted list and puts it back at its end.
 * TestCatalog supplies the catalogs, while DbManagerTestAccess gives the tests the mount, unmount
 * and open lock.
 */
#include "CatalogTestSupport.h"

#include "DbManager.h"
#include "DbSpec.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

TEST(DbSpec, EqualityComparesAllSixFields)
{
    // Shared by the rows because each createUuid() call gives a new value; the "guid" row relies
    // on that to differ.
    const QUuid guid = QUuid::createUuid();
    const DbSpec spec(3, 7, "local", "name", guid, "/catalogs/a");
    const struct {
        const char *what;
        DbSpec other;
        bool equal;
    } cases[] = {
        {"same", DbSpec(3, 7, "local", "name", guid, "/catalogs/a"), true},
        {"index", DbSpec(4, 7, "local", "name", guid, "/catalogs/a"), false},
        {"database id", DbSpec(3, 8, "local", "name", guid, "/catalogs/a"), false},
        {"local name", DbSpec(3, 7, "Local", "name", guid, "/catalogs/a"), false},
        {"name", DbSpec(3, 7, "local", "other", guid, "/catalogs/a"), false},
        {"guid", DbSpec(3, 7, "local", "name", QUuid::createUuid(), "/catalogs/a"), false},
        {"url only", DbSpec(3, 7, "local", "name", guid, "/catalogs/b"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spec == c.other, c.equal);
        EXPECT_EQ(spec != c.other, !c.equal);
    }
    EXPECT_FALSE(DbSpec() != DbSpec::Invalid);
}

TEST(DbManager, LookupsByIndexAndGuid)
{
    DbManager *manager = DbManager::instance();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbSpec spec = manager->spec(catalog.index());
    EXPECT_EQ(spec.connectionId(), catalog.index());
    EXPECT_EQ(spec.url().qstring(), catalog.folder());
    EXPECT_EQ(manager->spec(spec.guid()), spec);
    EXPECT_EQ(DbManager::indexOf(spec.guid()), catalog.index());
    EXPECT_EQ(DbManager::guidOf(catalog.index()), spec.guid());
    // An index is also the position in openDbs(), so the list's size, used below, is the first
    // index that names no catalog.
    EXPECT_EQ(manager->openDbs().at(qsizetype(catalog.index())), spec);

    // Index 0 stands for no catalog: it gives the invalid spec and a null connection, and indexOf
    // answers it for an unknown guid.
    EXPECT_FALSE(manager->spec(0) != DbSpec::Invalid);
    EXPECT_EQ(manager->spec(DbIndex(manager->openDbs().size())), DbSpec::Invalid);
    EXPECT_EQ(manager->spec(QUuid::createUuid()), DbSpec::Invalid);
    EXPECT_EQ(DbManager::indexOf(QUuid::createUuid()), DbIndex(0));
    EXPECT_TRUE(DbManager::guidOf(DbIndex(manager->openDbs().size())).isNull());
    EXPECT_EQ(manager->connection(0), nullptr);
    EXPECT_NE(manager->connection(catalog.index()), nullptr);
}

TEST(DbManager, FirstSpecFollowsTheMountOrder)
{
    DbManager *manager = DbManager::instance();
    lumoratest::TestCatalog first;
    lumoratest::TestCatalog second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // The start-up mounted the default catalog: it steps aside for the test.
    const QList<DbIndex> before = manager->mountedDbs();
    // Walks the saved copy, since each unmount shrinks the manager's own list.
    for (DbIndex index : before)
        DbManagerTestAccess::unmount(index);
    ASSERT_TRUE(manager->mountedDbs().isEmpty());
    EXPECT_EQ(manager->firstSpec(), DbSpec::Invalid);

    // Mounted in the reverse of their creation, so that firstSpec() must follow the mounts:
    // second, then first once second is gone.
    EXPECT_TRUE(DbManagerTestAccess::mount(second.index()));
    EXPECT_TRUE(DbManagerTestAccess::mount(first.index()));
    EXPECT_FALSE(DbManagerTestAccess::mount(first.index())) << "mounted once";
    EXPECT_EQ(manager->firstSpec().connectionId(), second.index());
    EXPECT_TRUE(manager->isMounted(first.index()));

    EXPECT_TRUE(DbManagerTestAccess::unmount(second.index()));
    EXPECT_EQ(manager->firstSpec().connectionId(), first.index());
    EXPECT_FALSE(manager->isMounted(second.index()));
    EXPECT_EQ(manager->mountedDbs(), QList<DbIndex>{first.index()});
    EXPECT_TRUE(DbManagerTestAccess::unmount(first.index()));
    EXPECT_EQ(manager->firstSpec(), DbSpec::Invalid);
    for (DbIndex index : before)
        DbManagerTestAccess::mount(index);
}

// The idle call is skipped, not waited for, while an open runs.
TEST(DbManager, IdleDuringAnOpenReturnsAtOnce)
{
    std::promise<void> holding;
    std::promise<void> letGo;
    std::thread opener([&] {
        DbManagerTestAccess::withOpenLock([&] {
            holding.set_value();
            letGo.get_future().wait();
        });
    });
    // Without this wait idle() could run before the opener holds the lock, and the test would show
    // nothing.
    holding.get_future().wait();
    // The lock is let go only after this returns, so an idle() that waited for it would hang here
    // instead of failing an expectation.
    DbManager::instance()->idle();
    letGo.set_value();
    opener.join();
    DbManager::instance()->idle();
}
