#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "RevisionTable.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>

using lumoratest::cli;

// Revision numbers start at 0 in a catalog without revisions, follow the highest stored one, and
// two threads drawing numbers for one catalog never share one.
TEST(RevisionTable, NumbersFollowTheStoredOnesAndAreNeverShared)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog fresh;
    lumoratest::TestCatalog stored;
    ASSERT_TRUE(fresh.isValid() && stored.isValid());
    RevisionTable &revisions = *CatalogTables::instance().revisionTable();

    EXPECT_TRUE(revisions.initRevisions(fresh.index()));
    EXPECT_EQ(revisions.getRevision(fresh.index()), 0);
    EXPECT_EQ(revisions.getRevision(fresh.index()), 1);

    cli(stored.file("settings"), QStringLiteral("INSERT INTO Revision VALUES (41, 'Exposure', 0);"
                                                "INSERT INTO Revision VALUES (7, 'Crop', 0);"));
    EXPECT_TRUE(revisions.initRevisions(stored.index()));
    EXPECT_EQ(revisions.getRevision(stored.index()), 42);

    QList<qint64> drawn[2];
    std::thread first([&] { for (int i = 0; i < 500; ++i) drawn[0].append(revisions.getRevision(stored.index())); });
    std::thread second([&] { for (int i = 0; i < 500; ++i) drawn[1].append(revisions.getRevision(stored.index())); });
    first.join();
    second.join();
    QSet<qint64> all(drawn[0].begin(), drawn[0].end());
    all.unite(QSet<qint64>(drawn[1].begin(), drawn[1].end()));
    EXPECT_EQ(all.size(), 1000);
    EXPECT_EQ(revisions.getRevision(stored.index()), 1043);
}
