#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "MSqlQuery.h"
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

// New revisions are written with their text as given; a revision written again keeps its first
// text; names are read for the listed revisions that have rows. Threads writing new revisions
// while others draw numbers never share one, and none waits on the other for ever.
TEST(RevisionTable, RowsAndTheirTexts)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    RevisionTable &revisions = *CatalogTables::instance().revisionTable();
    ASSERT_TRUE(revisions.initRevisions(db));

    EXPECT_EQ(revisions.newRevision(db, QStringLiteral("Paste 'Vivid'")), 0);
    EXPECT_EQ(revisions.getRevision(db), 1);
    EXPECT_EQ(revisions.writeRevision(db, QStringLiteral("Exposure"), 1), 1);
    EXPECT_EQ(revisions.writeRevision(db, QStringLiteral("Crop"), 1), 1);
    EXPECT_EQ(revisions.newRevision(db, QString()), 2);
    EXPECT_EQ(lumoratest::cliLines(catalog.file("settings"),
                                   QStringLiteral("SELECT revision, quote(newValue), remove FROM Revision ORDER BY revision;")),
              QStringList({"0|'Paste ''Vivid'''|0", "1|'Exposure'|0", "2|''|0"}));

    QMap<qint64, QString> names = {{9, QStringLiteral("old")}};
    ASSERT_TRUE(revisions.revisionNames(names, {1, 5, 0}, db));
    EXPECT_EQ(names, (QMap<qint64, QString>{{0, "Paste 'Vivid'"}, {1, "Exposure"}, {9, "old"}}));
    EXPECT_TRUE(revisions.revisionNames(names, {}, db));

    // A writer transaction held by one thread while it draws a number, and a new revision on
    // another thread.
    QList<qint64> written;
    QList<qint64> drawn;
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i)
            written << revisions.newRevision(db, QStringLiteral("step"));
    });
    std::thread holder([&] {
        for (int i = 0; i < 50; ++i) {
            MSqlQuery query(db, true);
            query.transaction(true);
            const qint64 revision = revisions.getRevision(db);
            drawn << revisions.writeRevision(db, QStringLiteral("held"), revision);
            query.commit();
        }
    });
    writer.join();
    holder.join();
    QSet<qint64> all(written.begin(), written.end());
    all.unite(QSet<qint64>(drawn.begin(), drawn.end()));
    EXPECT_FALSE(all.contains(-1));
    EXPECT_EQ(all.size(), 100);
    EXPECT_EQ(lumoratest::cli(catalog.file("settings"), QStringLiteral("SELECT count(*) FROM Revision;")), "103");
}
