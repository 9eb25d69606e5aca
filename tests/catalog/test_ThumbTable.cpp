#include "CatalogTestSupport.h"

#include "AssetDB.h"
#include "CatalogTables.h"
#include "MSqlQuery.h"
#include "ThumbTable.h"
#include "VersionTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using lumoratest::cli;

// A thumbnail's bytes round-trip exactly (the sqlite3 program sees the same bytes); the first two
// of a new catalog are rows 1 and 2; a removed row reads as nothing until it is restored; nothing
// replaces a thumbnail by no bytes, and only live rows are replaced or deleted.
TEST(ThumbTable, BytesRoundTripAndRemovedRowsAreInvisible)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    ThumbTable &thumbs = *CatalogTables::instance().thumbTable();

    QByteArray bytes(2000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 37 + 11) & 0xff);
    const DbID first = thumbs.addThumb(ThumbTable::ThumbTableData(bytes), db);
    const DbID second = thumbs.addThumb(ThumbTable::ThumbTableData(QByteArray("\xff\xd8\xff", 3)), db);
    EXPECT_EQ(first, DbID(db, 1));
    EXPECT_EQ(second, DbID(db, 2));
    EXPECT_EQ(thumbs.addThumb(ThumbTable::ThumbTableData(), db), DbID());

    const ThumbTable::ThumbTableData read = thumbs.getThumb(first);
    EXPECT_EQ(read.length(), 2000);
    EXPECT_EQ(read.bytes(), bytes);
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT hex(thumb) FROM Thumb WHERE id = 1;")),
              QString::fromLatin1(bytes.toHex().toUpper()));

    ASSERT_TRUE(thumbs.removeID(first));
    EXPECT_TRUE(thumbs.getThumb(first).isEmpty());
    EXPECT_FALSE(thumbs.isThumbValid(first));
    EXPECT_FALSE(thumbs.updateThumb(first, ThumbTable::ThumbTableData(QByteArray("x"))));
    EXPECT_FALSE(thumbs.removeThumb(first));
    ASSERT_TRUE(thumbs.unRemoveID(first));
    EXPECT_EQ(thumbs.getThumb(first).bytes(), bytes);

    EXPECT_FALSE(thumbs.updateThumb(first, ThumbTable::ThumbTableData()));
    EXPECT_EQ(thumbs.getThumb(first).bytes(), bytes);
    EXPECT_TRUE(thumbs.updateThumb(first, ThumbTable::ThumbTableData(QByteArray("new"))));
    EXPECT_EQ(thumbs.getThumb(first).bytes(), QByteArray("new"));

    EXPECT_TRUE(thumbs.removeThumb(second));
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT count(*) FROM Thumb;")), "1");
    EXPECT_TRUE(thumbs.getThumb(DbID()).isEmpty());
}

// The open deletes the thumbnails nobody needs: a master's quick one once every live version of it
// has a live one of its own (its row names none afterwards), and rows no master or version names,
// such as a crash leaves between a thumbnail's insert and its owner's row, or between a master's
// letting go and the delete. Flagged rows wait for the purge; every named row stays. A second open
// changes nothing. (Thumb rows 1xx are masters', 1x1.. versions', 2xx named by nobody.)
TEST(ThumbTable, TheOpenDeletesThumbnailsNobodyNeeds)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    struct Master {
        int id, thumb, remove;
    };
    struct Version {
        int id, master, thumb, remove;
    };
    struct Thumb {
        int id, remove;
    };
    const Master masters[] = {
        {1, 101, 0}, // both versions have their own: 101 goes
        {2, 102, 0}, // a version without one: stays
        {3, 103, 0}, // a version whose own is flagged: stays
        {4, 104, 0}, // the version without one is flagged: 104 goes
        {5, 105, 0}, // no version yet (an import under way): stays
        {6, 106, 1}, // a flagged master: stays
        {8, 0, 0},   // let go, its row 108 not yet deleted: 108 goes
    };
    const Version versions[] = {{11, 1, 111, 0}, {12, 1, 112, 0}, {21, 2, 0, 0}, {31, 3, 131, 0},
                                {41, 4, 141, 0}, {42, 4, 0, 1},   {61, 6, 161, 1}, {81, 8, 181, 0}};
    const Thumb rows[] = {{101, 0}, {102, 0}, {103, 0}, {104, 0}, {105, 0}, {106, 0}, {108, 0}, {111, 0}, {112, 0},
                          {131, 1}, {141, 0}, {161, 1}, {181, 0}, {201, 0}, {202, 1}};
    QString base, thumbs;
    for (const Master &m : masters)
        base += QStringLiteral("INSERT INTO Master (id, exifID, thumbID, remove) VALUES (%1, 0, %2, %3);")
                    .arg(m.id)
                    .arg(m.thumb)
                    .arg(m.remove);
    for (const Version &v : versions)
        base += QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, remove) "
                               "VALUES (%1, %2, %3, 0, 0, %4);")
                    .arg(v.id)
                    .arg(v.master)
                    .arg(v.thumb)
                    .arg(v.remove);
    for (const Thumb &t : rows)
        thumbs += QStringLiteral("INSERT INTO Thumb (id, remove, thumb) VALUES (%1, %2, x'ffd8ff');").arg(t.id).arg(t.remove);
    cli(catalog.file("base"), base);
    cli(catalog.file("thumbs"), thumbs);

    const QString kept = QStringLiteral("102,103,105,106,111,112,131,141,161,181,202");
    const QString named = QStringLiteral("1:0,2:102,3:103,4:0,5:105,6:106,8:0");
    for (int open = 1; open <= 2; ++open) {
        ASSERT_TRUE(AssetDB::validateDb(catalog.index())) << "open " << open;
        EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Thumb ORDER BY id);")),
                  kept)
            << "open " << open;
        EXPECT_EQ(cli(catalog.file("base"),
                      QStringLiteral("SELECT group_concat(id || ':' || thumbID) FROM (SELECT id, thumbID FROM Master ORDER BY id);")),
                  named)
            << "open " << open;
    }
}

// A catalog whose masters have all let go of their quick thumbnails (thumbID 0) and whose
// thumbnails are mostly named: the open keeps every named row and deletes every unnamed live one,
// also when they are more than one delete statement takes (1,200 rows, every third one named by a
// version, so 800 go); the masters' rows are left as they were. (Ids start at 1: 0 names none.)
TEST(ThumbTable, TheOpenSweepsManyUnnamedRowsAndLeavesMastersThatLetGo)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    constexpr int kRows = 1200;
    QString base = QStringLiteral("BEGIN;");
    QString thumbs = QStringLiteral("BEGIN;");
    QStringList kept;
    for (int id = 1; id <= kRows; ++id) {
        thumbs += QStringLiteral("INSERT INTO Thumb (id, remove, thumb) VALUES (%1, 0, x'ffd8ff');").arg(id);
        if (id % 3 == 0) {
            base += QStringLiteral("INSERT INTO Master (id, exifID, thumbID, remove) VALUES (%1, 0, 0, 0);"
                                   "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, remove) "
                                   "VALUES (%2, %1, %3, 0, 0, 0);")
                        .arg(id)
                        .arg(100000 + id)
                        .arg(id);
            kept << QString::number(id);
        }
    }
    cli(catalog.file("base"), base + QStringLiteral("COMMIT;"));
    cli(catalog.file("thumbs"), thumbs + QStringLiteral("COMMIT;"));

    ASSERT_TRUE(AssetDB::validateDb(catalog.index()));
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT count(*), min(id), max(id) FROM Thumb;")),
              QStringLiteral("400|3|1200"));
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Thumb ORDER BY id);")),
              kept.join(u','));
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT count(*), sum(thumbID) FROM Master;")), QStringLiteral("400|0"));
}

// An open that leaves the sweep for later: the unnamed rows stay at the open, and the sweep, run
// once the catalog is in use, deletes them but not the rows added since whose owners name them
// in a later commit: written and named by another thread before, while and after the sweep (the
// first ones added before the sweep and named only after it, as a thumbnail's writer does between
// its two commits). Afterwards every version names a row that is there, and only the rows unnamed
// at the open went. Before the rows added were noted, those added before the sweep and named
// after it went, leaving versions that name no row.
TEST(ThumbTable, ASweepLeftForLaterKeepsTheRowsAddedSinceTheOpen)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    constexpr int kOld = 300;
    constexpr int kVersions = 120;
    constexpr int kAddedBeforeTheSweep = 40;
    QString thumbs = QStringLiteral("BEGIN;");
    for (int id = 1; id <= kOld; ++id)
        thumbs += QStringLiteral("INSERT INTO Thumb (id, remove, thumb) VALUES (%1, 0, x'ffd8ff');").arg(id);
    cli(catalog.file("thumbs"), thumbs + QStringLiteral("COMMIT;"));
    QString base = QStringLiteral("BEGIN;");
    for (int v = 1; v <= kVersions; ++v) {
        base += QStringLiteral("INSERT INTO Master (id, exifID, thumbID, remove) VALUES (%1, 0, 0, 0);"
                               "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, remove) "
                               "VALUES (%2, %1, 0, 0, 0, 0);")
                    .arg(v)
                    .arg(200000 + v);
    }
    cli(catalog.file("base"), base + QStringLiteral("COMMIT;"));

    ASSERT_TRUE(AssetDB::validateDb(catalog.index(), AssetDB::ThumbSweep::Later));
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT count(*) FROM Thumb;")), QString::number(kOld))
        << "the open swept";

    ThumbTable &table = *CatalogTables::instance().thumbTable();
    VersionTable &versions = *CatalogTables::instance().versionTable();
    const DbIndex db = catalog.index();
    const ThumbTable::ThumbTableData bytes(QByteArrayLiteral("\xff\xd8\xff\xe0 thumbnail"));
    std::atomic<int> failures{0};
    const auto name = [&](int v, DbID thumb) {
        if (!thumb.isValid() || !versions.setThumbID(DbID(db, quint64(200000 + v)), thumb))
            ++failures;
    };
    // Added, each in its own commit, and not yet named.
    std::vector<DbID> added;
    for (int v = 1; v <= kAddedBeforeTheSweep; ++v)
        added.push_back(table.addThumb(bytes, db));
    std::atomic<bool> swept{false};
    std::thread sweeper([&] { swept = table.deleteUnclaimed(db); });
    // Beside the sweep and after it, each added and named in two commits.
    std::thread writer([&] {
        for (int v = kAddedBeforeTheSweep + 1; v <= kVersions; ++v) {
            const DbID thumb = table.addThumb(bytes, db);
            std::this_thread::yield();
            name(v, thumb);
        }
    });
    sweeper.join();
    EXPECT_TRUE(swept.load());
    for (int v = 1; v <= kAddedBeforeTheSweep; ++v)
        name(v, added[size_t(v - 1)]);
    writer.join();
    EXPECT_EQ(failures.load(), 0);
    const QString orphans = QStringLiteral("ATTACH '%1' AS t; SELECT count(*) FROM Version WHERE id > 200000 AND "
                                           "thumbID NOT IN (SELECT id FROM t.Thumb);")
                                .arg(catalog.file("thumbs"));
    EXPECT_EQ(cli(catalog.file("base"), orphans), "0") << "versions name rows the sweep took";
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT count(*), min(id) > %1 FROM Thumb;").arg(kOld)),
              QStringLiteral("%1|1").arg(kVersions));
}

// A thumbnail added on one thread while another holds the catalog's writer in a transaction of its
// own and adds one there (a version's writer commits its thumbnail and its name so) both go in, a
// sweep pending or not: the first once the second commits. When the first held the notes' lock
// while it waited for the writer, the second stopped at that lock, and every later writer with it.
TEST(ThumbTable, ThumbnailsAddedBesideAWritersTransactionBothGoIn)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    ThumbTable &table = *CatalogTables::instance().thumbTable();
    const ThumbTable::ThumbTableData bytes(QByteArrayLiteral("\xff\xd8\xff\xe0 thumbnail"));
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "a sweep pending" : "no sweep pending");
        if (pending)
            table.sweepLater(db);
        std::promise<void> holding;
        std::atomic<bool> lone{false};
        std::atomic<bool> inside{false};
        std::thread writer([&] {
            MSqlQuery query(db, true);
            const bool began = query.transaction();
            holding.set_value();
            // Long enough for the other thread to reach the writer's wait first, on any machine
            // that runs it at all; a shorter wait only tests less.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            inside = began && table.addThumb(bytes, db).isValid() && query.commit();
        });
        holding.get_future().wait();
        auto other = std::async(std::launch::async, [&] { lone = table.addThumb(bytes, db).isValid(); });
        if (other.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Both threads are stuck for good: nothing after this could end.
            ADD_FAILURE() << "the two adds stopped each other";
            std::fflush(nullptr);
            std::_Exit(1);
        }
        writer.join();
        EXPECT_TRUE(inside.load());
        EXPECT_TRUE(lone.load());
    }
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT count(*) FROM Thumb;")), "4");
}
