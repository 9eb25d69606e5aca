#include "CatalogTestSupport.h"

#include "CatalogHooks.h"
#include "DbManager.h"
#include "Globals.h"
#include "MessageCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <cstddef>

using lumoratest::cli;
using lumoratest::lockFileIn;

namespace {

QString quoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The root database of the manager's start-up, read and written by sqlite3 beside it.
class CatalogOpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMORA_REQUIRE_SQLITE3();
        m_root = DbManager::rootDb().path();
        ASSERT_FALSE(m_root.isEmpty());
    }
    QString rootCli(const QString &sql) const { return cli(m_root, sql); }
    // Lists a catalog in the root database; answers its row id.
    quint64 listRow(const QString &localName, const QString &guid, const QString &url, const char *mounted) const
    {
        return rootCli(QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES (%1, %1, %2, %3, "
                                      "'%4'); SELECT last_insert_rowid();")
                           .arg(quoted(localName), quoted(guid), quoted(url), QLatin1String(mounted)))
            .toULongLong();
    }
    // The row's url and mounted mark, "url|mounted"; empty when there is no such row.
    QString row(quint64 id) const
    {
        return rootCli(QStringLiteral("SELECT url || '|' || mounted FROM DB WHERE id = %1;").arg(id));
    }
    QString rowsOfGuid(const QString &guid) const
    {
        return rootCli(QStringLiteral("SELECT url || '|' || mounted FROM DB WHERE guid = %1;").arg(quoted(guid)));
    }
    // A folder named after each case (commas as spaces), each holding a new catalog made
    // elsewhere; their guids in the same order.
    template <typename Case, std::size_t N>
    QStringList caseCatalogs(const Case (&cases)[N], QStringList *guids) const
    {
        QStringList folders;
        for (const Case &c : cases)
            folders << QDir(m_dir.path()).filePath(QString::fromLatin1(c.what).replace(QLatin1Char(','), QLatin1Char(' ')));
        *guids = lumoratest::makeCatalogsElsewhere(folders);
        return folders;
    }

    QString m_root;
    QTemporaryDir m_dir;
};

} // namespace

// Each way into the manager's table, from the state the catalog is in: the index answered, what
// the user is told, and the catalog's row in the root database afterwards. Failed opens leave
// the table as it was and no lock file of theirs behind.
TEST_F(CatalogOpenTest, OpenCases)
{
    enum class Setup {
        OpenById,           // listed and opened by its row
        OpenedAndMounted,   // opened by its row and mounted
        OpenedAndUnmounted, // mounted, then unmounted
        Listed,             // listed at its folder, not open in this run
        ListedElsewhere,    // listed at another folder (moved since)
        OtherGuid,          // listed with a guid the folder's catalog does not have
        OtherGuidCache,     // the same, for the cache catalog
        FolderMissing,      // listed at a folder that is not there
        ForeignLock,        // listed, its folder locked by another station
    };
    enum class Act { ById, ByPath, ByPathNotAdding };
    enum class Answer { Zero, SameIndex, NewIndex };
    const struct {
        const char *what;
        Setup setup;
        Act act;
        Answer answer;
        const char *warning; // the title of the one warning, or none
        const char *rowAfter; // "true", "false", "gone", or "moved" (a new row at the folder, 'true')
    } cases[] = {
        {"by id, open already", Setup::OpenById, Act::ById, Answer::SameIndex, nullptr, "true"},
        {"by path, open and unmounted", Setup::OpenedAndUnmounted, Act::ByPath, Answer::SameIndex, nullptr, "false"},
        {"by path, open and mounted", Setup::OpenedAndMounted, Act::ByPath, Answer::SameIndex, "Catalog in Use",
         "true"},
        {"by path, listed at that folder", Setup::Listed, Act::ByPath, Answer::NewIndex, nullptr, "false"},
        {"by path, moved", Setup::ListedElsewhere, Act::ByPath, Answer::NewIndex, nullptr, "moved"},
        {"by path, moved, not to be added", Setup::ListedElsewhere, Act::ByPathNotAdding, Answer::Zero, nullptr,
         "gone"},
        {"by id, another catalog in the folder", Setup::OtherGuid, Act::ById, Answer::Zero, "Catalog Not Found",
         "gone"},
        {"by id, the cache with another catalog in the folder", Setup::OtherGuidCache, Act::ById, Answer::Zero,
         nullptr, "gone"},
        {"by id, folder missing (a drive not attached)", Setup::FolderMissing, Act::ById, Answer::Zero, nullptr,
         "true"},
        {"by id, locked by another station", Setup::ForeignLock, Act::ById, Answer::Zero, "Catalog in Use", "false"},
    };
    QStringList guids;
    const QStringList folders = caseCatalogs(cases, &guids);
    ASSERT_EQ(guids.size(), folders.size());

    DbManager *manager = DbManager::instance();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString folder = folders[i];
        const QString name = QDir(folder).dirName();
        quint64 id = 0;
        DbIndex before = 0;
        switch (c.setup) {
        case Setup::OpenById:
        case Setup::OpenedAndMounted:
        case Setup::OpenedAndUnmounted:
            id = listRow(name, guids[i], folder, "true");
            before = manager->open(id);
            ASSERT_NE(before, DbIndex(0));
            if (c.setup != Setup::OpenById)
                manager->mount(before);
            if (c.setup == Setup::OpenedAndUnmounted)
                manager->unmount(before);
            break;
        case Setup::Listed:
            id = listRow(name, guids[i], folder, "false");
            break;
        case Setup::ListedElsewhere:
            id = listRow(name, guids[i], folder + QStringLiteral(" before"), "false");
            break;
        case Setup::OtherGuid:
        case Setup::OtherGuidCache:
            id = listRow(c.setup == Setup::OtherGuidCache ? QStringLiteral("cachedb") : name,
                         QUuid::createUuid().toString(), folder, "true");
            break;
        case Setup::FolderMissing:
            id = listRow(name, guids[i], folder + QStringLiteral("/gone"), "true");
            break;
        case Setup::ForeignLock:
            id = listRow(name, guids[i], folder, "true");
            lumoratest::writeBytes(lockFileIn(folder), QUuid::createUuid().toString().toLatin1());
            break;
        }
        const QByteArray lockBefore = lumoratest::readBytes(lockFileIn(folder));
        const qsizetype tableBefore = manager->openDbs().size();

        lumoratest::ScriptedPrompter prompter;
        lumoratest::MessageCapture log;
        DbIndex index = 0;
        switch (c.act) {
        case Act::ById:
            index = manager->open(id);
            break;
        case Act::ByPath:
        case Act::ByPathNotAdding:
            index = manager->open(MString(folder), c.act == Act::ByPath);
            break;
        }

        switch (c.answer) {
        case Answer::Zero:
            EXPECT_EQ(index, DbIndex(0));
            EXPECT_EQ(manager->openDbs().size(), tableBefore) << "a failed open leaves the table as it was";
            EXPECT_EQ(lumoratest::readBytes(lockFileIn(folder)), lockBefore) << "and no lock file of its own";
            break;
        case Answer::SameIndex:
            EXPECT_EQ(index, before);
            EXPECT_FALSE(log.contains(QStringLiteral("Locking catalog: "))) << "nothing is locked again";
            break;
        case Answer::NewIndex:
            EXPECT_EQ(index, DbIndex(tableBefore));
            EXPECT_EQ(manager->spec(index).url().qstring(), folder);
            EXPECT_EQ(manager->spec(index).guid().toString(), guids[i]);
            EXPECT_EQ(manager->open(MString(folder), true), index) << "the same index on a later open";
            break;
        }
        const QStringList warnings = prompter.warnings();
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings.first().startsWith(QString::fromLatin1(c.warning) + QStringLiteral(": ")))
                << warnings.first().toStdString();
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        }

        const QString rowAfter = QString::fromLatin1(c.rowAfter);
        if (rowAfter == QLatin1String("gone")) {
            EXPECT_EQ(row(id), QString());
        } else if (rowAfter == QLatin1String("moved")) {
            EXPECT_EQ(row(id), QString()) << "the row of the old folder went";
            EXPECT_EQ(rowsOfGuid(guids[i]), folder + QStringLiteral("|true"));
            EXPECT_NE(manager->spec(index).databaseId(), id);
        } else {
            EXPECT_EQ(row(id).section(QLatin1Char('|'), -1), rowAfter);
        }
    }
}

// The open with a description: an existing row is taken as it is; a name with a quote is stored
// intact; a row that cannot be inserted fails the open, leaving no lock file, no row and the index
// free for the next open.
TEST_F(CatalogOpenTest, OpenWithDescription)
{
    DbManager *manager = DbManager::instance();
    const QString listed = m_dir.filePath(QStringLiteral("Listed"));
    const QString quotedName = m_dir.filePath(QStringLiteral("Bob's"));
    const QString refused = m_dir.filePath(QStringLiteral("Refused"));
    const QStringList guids = lumoratest::makeCatalogsElsewhere({listed});
    ASSERT_EQ(guids.size(), 1);
    const quint64 id = listRow(QStringLiteral("Listed"), guids[0], listed, "false");
    const DbIndex index =
        manager->open(QStringLiteral("Listed"), QStringLiteral("Listed"), QUuid::fromString(guids[0]), listed, true, false, false);
    ASSERT_NE(index, DbIndex(0));
    EXPECT_EQ(manager->spec(index).databaseId(), id);
    EXPECT_EQ(row(id), listed + QStringLiteral("|false")) << "an existing row keeps its mark";

    QDir().mkpath(quotedName);
    const QUuid guid = QUuid::createUuid();
    const DbIndex bobs = manager->open(QStringLiteral("Bob's"), QStringLiteral("Bob's"), guid, quotedName, true, false, true);
    ASSERT_NE(bobs, DbIndex(0));
    EXPECT_EQ(rowsOfGuid(guid.toString()), quotedName + QStringLiteral("|true"));
    EXPECT_EQ(rootCli(QStringLiteral("SELECT localName || '/' || name FROM DB WHERE guid = %1;").arg(quoted(guid.toString()))),
              QStringLiteral("Bob's/Bob's"));
    EXPECT_EQ(cli(QDir(quotedName).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'dbname';")),
              QStringLiteral("Bob's"));

    QDir().mkpath(refused);
    rootCli(QStringLiteral("CREATE TRIGGER refuseRows BEFORE INSERT ON DB BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const qsizetype tableBefore = manager->openDbs().size();
    const QUuid refusedGuid = QUuid::createUuid();
    EXPECT_EQ(manager->open(QStringLiteral("Refused"), QStringLiteral("Refused"), refusedGuid, refused, true, false, true),
              DbIndex(0));
    rootCli(QStringLiteral("DROP TRIGGER refuseRows;"));
    EXPECT_EQ(manager->openDbs().size(), tableBefore);
    EXPECT_EQ(DbManager::indexOf(refusedGuid), DbIndex(0));
    EXPECT_EQ(rowsOfGuid(refusedGuid.toString()), QString());
    EXPECT_FALSE(QFileInfo::exists(lockFileIn(refused)));
    EXPECT_EQ(manager->open(QStringLiteral("Refused"), QStringLiteral("Refused"), refusedGuid, refused, true, false, false),
              DbIndex(tableBefore))
        << "the index stays free; the catalog made on the way opens later";
}

// Mounting and unmounting: each change of the mounted list is announced once (and the metadata
// path cache told of each mount); the root row follows; unmounting removes this station's lock
// file, and only unmounting a mounted catalog does.
TEST_F(CatalogOpenTest, MountAndUnmount)
{
    DbManager *manager = DbManager::instance();
    const QString folder = m_dir.filePath(QStringLiteral("Mounted"));
    QDir().mkpath(folder);
    const DbIndex index =
        manager->open(QStringLiteral("Mounted"), QStringLiteral("Mounted"), QUuid::createUuid(), folder, true, false, true);
    ASSERT_NE(index, DbIndex(0));
    const quint64 id = manager->spec(index).databaseId();
    QList<DbIndex> told;
    CatalogHooks::setMounted([&](DbIndex mounted) { told << mounted; });
    QSignalSpy mounted(manager, &DbManager::databaseMounted);
    QSignalSpy unmounted(manager, &DbManager::databaseUnmounted);

    manager->unmount(index);
    EXPECT_EQ(row(id), folder + QStringLiteral("|false"));
    EXPECT_TRUE(QFileInfo::exists(lockFileIn(folder))) << "not mounted: the lock stays";
    manager->mount(index);
    manager->mount(index);
    EXPECT_EQ(row(id), folder + QStringLiteral("|true"));
    EXPECT_EQ(manager->mountedDbs().last(), index);
    manager->unmount(index);
    EXPECT_EQ(row(id), folder + QStringLiteral("|false"));
    EXPECT_FALSE(QFileInfo::exists(lockFileIn(folder)));
    manager->mount(index);
    EXPECT_EQ(manager->mountedDbs().last(), index);
    const QList<DbIndex> mountedBefore = manager->mountedDbs();
    manager->mount(0);
    manager->unmount(0);
    EXPECT_EQ(manager->mountedDbs(), mountedBefore);
    CatalogHooks::setMounted({});

    EXPECT_EQ(mounted.count(), 2);
    EXPECT_EQ(unmounted.count(), 1);
    EXPECT_EQ(told, (QList<DbIndex>{index, index}));

    // Another station's lock file is left where it is.
    lumoratest::writeBytes(lockFileIn(folder), QUuid::createUuid().toString().toLatin1());
    manager->unmount(index);
    EXPECT_TRUE(QFileInfo::exists(lockFileIn(folder)));
}

// A catalog opened during a run whose masters are marked out of date (a run that ended before
// their sidecar writes were queued): the open queues them and then wakes the sidecar writer, once,
// with the rows already in the queue; a catalog without marks, or one the preference keeps without
// sidecars, queues nothing and wakes nothing.
TEST_F(CatalogOpenTest, AnOpenThatQueuesMarkedMastersWakesTheSidecarWriter)
{
    struct Case {
        const char *what;
        bool marked;
        bool sidecarsAllowed;
        const char *queued;
        int wakes;
    };
    const Case cases[] = {
            {"marked", true, true, "2", 1},
            {"not marked", false, true, "0", 0},
            {"marked, sidecars not allowed", true, false, "0", 0},
    };
    QStringList folders;
    for (const Case &c : cases)
        folders << QDir(m_dir.path()).filePath(QString::fromLatin1(c.what).replace(u',', u' '));
    const QStringList guids = lumoratest::makeCatalogsElsewhere(folders);
    ASSERT_EQ(guids.size(), folders.size());
    const bool preference = globals->preferences().allowCatalogXMPCreation;
    DbManager *manager = DbManager::instance();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString base = QDir(folders[i]).filePath(QStringLiteral("base"));
        cli(base, QStringLiteral("INSERT INTO Master (id, dirty, remove) VALUES (41, %1, 0), (42, %1, 0), (43, 0, 0);")
                          .arg(c.marked ? 1 : 0));
        globals->preferences().allowCatalogXMPCreation = c.sidecarsAllowed;
        const QString ownQueue = QStringLiteral("SELECT count(*) FROM MXmpExport WHERE db = %1;").arg(quoted(guids[i]));
        QList<DbIndex> woken;
        QStringList queuedWhenWoken;
        CatalogHooks::setSidecarsQueued([&](DbIndex index) {
            woken << index;
            queuedWhenWoken << rootCli(ownQueue);
        });
        const QString name = QDir(folders[i]).dirName();
        const DbIndex index = manager->open(name, name, QUuid::fromString(guids[i]), folders[i], true, false, false);
        CatalogHooks::setSidecarsQueued({});
        globals->preferences().allowCatalogXMPCreation = preference;
        ASSERT_NE(index, DbIndex(0));
        EXPECT_EQ(rootCli(ownQueue), QString::fromLatin1(c.queued));
        EXPECT_EQ(woken, QList<DbIndex>(c.wakes, index));
        EXPECT_EQ(queuedWhenWoken, QStringList(c.wakes, QString::fromLatin1(c.queued)));
        // The catalog stays open for the rest of the process: its queued rows would be counted by
        // the queue tests that run after this one.
        rootCli(QStringLiteral("DELETE FROM MXmpExport WHERE db = %1;").arg(quoted(guids[i])));
    }
}

namespace {

// Makes every write of a kind to the list's catalog rows fail, as a full disk or a file another
// program damaged would, until it goes.
class RefusedListWrites
{
public:
    RefusedListWrites(const QString &root, const char *kind) : m_root(root)
    {
        cli(m_root, QStringLiteral("CREATE TRIGGER refusedByTest BEFORE %1 ON DB BEGIN SELECT RAISE(ABORT, "
                                   "'refused by the test'); END;")
                        .arg(QLatin1String(kind)));
    }
    ~RefusedListWrites() { cli(m_root, QStringLiteral("DROP TRIGGER IF EXISTS refusedByTest;")); }
    RefusedListWrites(const RefusedListWrites &) = delete;
    RefusedListWrites &operator=(const RefusedListWrites &) = delete;

private:
    QString m_root;
};

} // namespace

// A catalog list that refuses a write of the catalogs' rows: each open, mount and unmount that
// needs one tells the user once, without waiting, naming the list's file and SQLite's reason, and
// leaves the list and the catalog consistent. A catalog moved since it was listed is not opened
// (the list keeps its old row, and none is added at the new folder, which the guarded listing
// would have left without a row); the Open Catalog command says nothing more of it. A catalog
// mounted or unmounted is so in this run, the user told what the next start does.
TEST_F(CatalogOpenTest, AListThatRefusesAWriteIsToldOfAndLeftConsistent)
{
    enum class Act { OpenMovedByCommand, OpenOtherGuidById, Mount, Unmount };
    const struct {
        const char *what;
        Act act;
        const char *refused; // the statement kind the list refuses
        const char *told;    // a phrase of the warning
    } cases[] = {
        {"a moved catalog opened by the command", Act::OpenMovedByCommand, "DELETE", "the list is as it was"},
        {"another catalog in the listed folder", Act::OpenOtherGuidById, "DELETE", "is looked for there again"},
        {"a mount", Act::Mount, "UPDATE", "may not open it at the next start"},
        {"an unmount", Act::Unmount, "UPDATE", "opens again at the next start"},
    };
    QStringList guids;
    const QStringList folders = caseCatalogs(cases, &guids);
    ASSERT_EQ(guids.size(), folders.size());
    DbManager *manager = DbManager::instance();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString folder = folders[i];
        const QString name = QDir(folder).dirName();
        quint64 id = 0;
        DbIndex index = 0;
        switch (c.act) {
        case Act::OpenMovedByCommand:
            id = listRow(name, guids[i], folder + QStringLiteral(" before"), "true");
            break;
        case Act::OpenOtherGuidById:
            id = listRow(name, QUuid::createUuid().toString(), folder, "true");
            break;
        case Act::Mount:
        case Act::Unmount:
            id = listRow(name, guids[i], folder, c.act == Act::Mount ? "false" : "true");
            index = manager->open(id);
            ASSERT_NE(index, DbIndex(0));
            if (c.act == Act::Unmount)
                manager->mount(index);
            break;
        }
        const QString rowBefore = row(id);
        const qsizetype tableBefore = manager->openDbs().size();

        lumoratest::ScriptedPrompter prompter;
        {
            RefusedListWrites refused(m_root, c.refused);
            switch (c.act) {
            case Act::OpenMovedByCommand:
                prompter.scriptFolder(folder);
                manager->openCatalog(false);
                EXPECT_EQ(DbManager::indexOf(QUuid::fromString(guids[i])), DbIndex(0)) << "not opened";
                EXPECT_EQ(manager->openDbs().size(), tableBefore);
                EXPECT_TRUE(prompter.criticals().isEmpty()) << qPrintable(prompter.criticals().join(u'\n'));
                break;
            case Act::OpenOtherGuidById:
                EXPECT_EQ(manager->open(id), DbIndex(0));
                EXPECT_EQ(prompter.warnings().size(), 1) << "the catalog is not the one listed";
                break;
            case Act::Mount:
                manager->mount(index);
                EXPECT_TRUE(manager->isMounted(index)) << "mounted in this run all the same";
                break;
            case Act::Unmount:
                manager->unmount(index);
                EXPECT_FALSE(manager->isMounted(index)) << "unmounted in this run all the same";
                break;
            }
        }
        const QStringList told = prompter.detailedWarnings();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().startsWith(QStringLiteral("Catalog List Not Written: ")));
        EXPECT_TRUE(told.first().contains(m_root)) << qPrintable(told.first());
        EXPECT_TRUE(told.first().contains(QLatin1String(c.told))) << qPrintable(told.first());
        EXPECT_TRUE(told.first().contains(QLatin1String("refused by the test"))) << qPrintable(told.first());
        EXPECT_EQ(row(id), rowBefore) << "the list as it was";
        EXPECT_EQ(rootCli(QStringLiteral("SELECT count(*) FROM DB WHERE url = %1;").arg(quoted(folder))),
                  QString::fromLatin1(c.act == Act::Mount || c.act == Act::Unmount || c.act == Act::OpenOtherGuidById
                                          ? "1"
                                          : "0"))
            << "no row added at the folder";
    }
}

// A catalog's thumbnails nobody names are swept only when the run that used it last did not end
// cleanly, which the lock file it left says (a clean end deletes it); after a clean end the open
// reads no thumbnail id, and a row nobody names stays. The quick thumbnail a master let go of is
// deleted at either open.
TEST_F(CatalogOpenTest, OnlyAnOpenAfterAnUncleanEndSweepsTheThumbnails)
{
    DbManager *manager = DbManager::instance();
    const QStringList folders{m_dir.filePath(QStringLiteral("Ended cleanly")),
                              m_dir.filePath(QStringLiteral("Ended uncleanly")),
                              m_dir.filePath(QStringLiteral("Station"))};
    const QStringList guids = lumoratest::makeCatalogsElsewhere(folders);
    ASSERT_EQ(guids.size(), 3);
    // This station's id, as its lock files hold it.
    ASSERT_NE(manager->open(folders[2], true), DbIndex(0));
    const QByteArray station = lumoratest::readBytes(lockFileIn(folders[2])).trimmed();
    ASSERT_FALSE(QUuid::fromString(QString::fromLatin1(station)).isNull());

    // Thumbnail 7 is named by nobody; 8 is a master's quick thumbnail its version's own (9)
    // replaced.
    for (const QString &folder : folders.mid(0, 2)) {
        cli(QDir(folder).filePath(QStringLiteral("thumbs")),
            QStringLiteral("INSERT INTO Thumb (id, remove, thumb) VALUES (7, 0, x'ffd8ff'), (8, 0, x'ffd8ff'), "
                           "(9, 0, x'ffd8ff');"));
        cli(QDir(folder).filePath(QStringLiteral("base")),
            QStringLiteral("INSERT INTO Master (id, exifID, thumbID, remove) VALUES (900001, 0, 8, 0);"
                           "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, remove) "
                           "VALUES (900002, 900001, 9, 0, 0, 0);"));
    }
    lumoratest::writeBytes(lockFileIn(folders[1]), station);

    ASSERT_NE(manager->open(folders[0], true), DbIndex(0));
    ASSERT_NE(manager->open(folders[1], true), DbIndex(0));
    const QString ids = QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Thumb WHERE id IN (7, 8, 9) ORDER BY id);");
    EXPECT_EQ(cli(QDir(folders[0]).filePath(QStringLiteral("thumbs")), ids), QStringLiteral("7,9"));
    EXPECT_EQ(cli(QDir(folders[1]).filePath(QStringLiteral("thumbs")), ids), QStringLiteral("9"));
}
