#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "ScriptedPrompter.h"

#include "AssetDB.h"
#include "AssetHub.h"
#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "CatalogHooks.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "ContainerCondition.h"
#include "DBUpdate.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>

using lumoratest::cli;

namespace {

// The folder's file names with a hash of each file's bytes.
QStringList folderState(const QString &folder)
{
    QStringList state;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        state << name + QLatin1Char(' ')
                + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return state;
}

// The figures a catalog's open told of its long work, and on which threads.
struct ToldProgress
{
    QList<int> values;
    int maximum = -1;
    int calls = 0;
};

// Installs, for its lifetime, a hook for the long work of an open that runs it right away and
// keeps what it told; told a figure, it sets the stop flag at that figure (when it was given one).
class ProgressRecorder
{
public:
    explicit ProgressRecorder(int cancelAt = -1)
    {
        CatalogHooks::setLongOpenWork([this, cancelAt](const QString &text, std::atomic<bool> *stop,
                                                       const CatalogHooks::OpenWork &work) {
            m_texts << text;
            m_stoppable << (stop != nullptr);
            ++m_told.calls;
            return work([this, cancelAt, stop](int value, int maximum) {
                m_told.values << value;
                m_told.maximum = maximum;
                if (stop && cancelAt >= 0 && value >= cancelAt)
                    stop->store(true);
            });
        });
    }
    ~ProgressRecorder() { CatalogHooks::setLongOpenWork({}); }
    const ToldProgress &told() const { return m_told; }
    const QStringList &texts() const { return m_texts; }
    const QList<bool> &stoppable() const { return m_stoppable; }

private:
    ToldProgress m_told;
    QStringList m_texts;
    QList<bool> m_stoppable;
};

// Every set's rows as the catalog's reader gives them, "settingsID layer name value" sorted; and
// the same made from sqlite3's lines of settingsRowsOf.
QStringList readSets(DbIndex db, const QList<quint64> &sets)
{
    QStringList lines;
    NewSettingsTable &table = *CatalogTables::instance().newSettingsTable();
    for (quint64 set : sets) {
        QMultiMap<int, NewSettingsItem> items;
        EXPECT_TRUE(table.getItems(items, DbID(db, set), -1)) << set;
        for (const NewSettingsItem &item : std::as_const(items))
            lines << QStringLiteral("%1 %2 %3 %4").arg(set).arg(item.layer()).arg(item.name(), item.value());
    }
    lines.sort();
    return lines;
}

QStringList setsFromSql(const QStringList &rows, QList<quint64> *sets)
{
    QStringList lines;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        QString value = parts.value(4);
        value = value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        lines << QStringLiteral("%1 %2 %3 %4").arg(parts.value(1), parts.value(2), parts.value(3), value);
        if (sets && (sets->isEmpty() || sets->back() != parts.value(1).toULongLong()))
            sets->append(parts.value(1).toULongLong());
    }
    lines.sort();
    if (sets) {
        std::sort(sets->begin(), sets->end());
        sets->erase(std::unique(sets->begin(), sets->end()), sets->end());
    }
    return lines;
}

// Validates a catalog twice, as two opens do: no warning, the program's own schema version in
// its base file, `said` logged at the first alone (when given), then the caller's checks.
void validateTwice(DbIndex index, const QString &baseFile, const QString &said, const std::function<void()> &checks)
{
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        lumoratest::ScriptedPrompter prompter;
        lumoratest::MessageCapture log;
        ASSERT_TRUE(AssetDB::validateDb(index));
        EXPECT_TRUE(prompter.warnings().isEmpty());
        if (!said.isEmpty()) {
            EXPECT_EQ(log.contains(said), open == 0);
        }
        EXPECT_EQ(cli(baseFile, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
                  QString::number(CatalogSchema::kVersion));
        checks();
    }
}

// The metadata tree's root and marks as every catalog holds them, at the ids a new catalog gives
// them, in a meta file made from the schema alone.
void addMarkNodes(const QString &metaFile)
{
    cli(metaFile, QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                 "(1026, 0, 'Root of All Meta', 'Root of All Meta', 'INTERNAL', 0, 0), "
                                 "(1028, 1026, 'Root of All Meta;Rating', 'Rating', 'RATING', 0, 0), "
                                 "(1029, 1026, 'Root of All Meta;Color Label', 'Color Label', 'LABEL', 0, 0), "
                                 "(1030, 1026, 'Root of All Meta;Tag', 'Tag', 'TAG', 0, 0);"));
}

// Versions 5000 to `last` in container 1, each its rating given by SQL over its id, its colour
// label id % 4 and its flag id % 3 - 1, every 25th removed.
void addMarkedVersions(const QString &baseFile, int last, const char *rating)
{
    cli(baseFile, QStringLiteral("WITH RECURSIVE v(id) AS (SELECT 5000 UNION ALL SELECT id + 1 FROM v WHERE id < %1) "
                                 "INSERT INTO Version (id, masterID, name, rating, label, tag, remove) SELECT id, 0, "
                                 "'v' || id, %2, id % 4, id % 3 - 1, CASE WHEN id % 25 = 0 THEN 1 ELSE 0 END FROM v;"
                                 "INSERT INTO Container (id, childID, userOrder, type, master, isStack, remove) SELECT 1, "
                                 "id, id, 2, 0, 0, remove FROM Version WHERE id >= 5000;")
                      .arg(last)
                      .arg(QLatin1String(rating)));
}

// Brings a catalog of the older form to schema `last` by its own steps from 21 on, in one
// transaction, so that the steps after it alone are owed when it opens.
bool runOwnStepsTo(DbIndex db, unsigned last)
{
    MSqlQuery query(db, true);
    query.transaction();
    bool ok = true;
    for (unsigned step = 21; step <= last; ++step)
        for (AssetDB *table : CatalogTables::instance().tables())
            ok = ok && (table->isRootDbTable() || table->upgrade(step, db, query));
    ok = ok && query.run(QStringLiteral("UPDATE info SET value = ? WHERE key = 'SchemaVersion'"), {QString::number(last)});
    if (!ok) {
        query.rollback();
        return false;
    }
    return query.commit();
}

// A catalog of the older form with marked versions 5000 to `last` (their ratings given by SQL over
// the id), brought to schema `steps` by its own steps and given the marks' nodes: where the tests
// of the metadata rows' upgrade steps start.
struct MarkedCatalog {
    QTemporaryDir dir;
    DbIndex db = 0;

    QString file(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
    bool open(int last, const char *rating, unsigned steps)
    {
        lumoratest::makeOldFormCatalog(dir.path(), 10);
        addMarkedVersions(file("base"), last, rating);
        db = DbManagerTestAccess::openCatalog(dir.path());
        if (!runOwnStepsTo(db, steps))
            return false;
        addMarkNodes(file("meta"));
        return true;
    }
};

// The versions the compiled condition selects through the statement (its %1), as text; in their
// place a line saying why when it does not compile or run.
QStringList selectedBy(DbIndex db, const QString &selection, const QString &condition)
{
    const ContainerCondition compiled = ContainerCondition::compile(condition);
    if (!compiled.isValid())
        return {QStringLiteral("not compiled: ") + compiled.error};
    MSqlQuery query(db, false);
    if (!query.prepare(selection.arg(compiled.sql)))
        return {QStringLiteral("not prepared")};
    for (const QVariant &value : compiled.values)
        query.addBindValue(value);
    if (!query.exec())
        return {QStringLiteral("not run")};
    QStringList selected;
    while (query.next())
        selected << query.value(0).toString();
    return selected;
}

} // namespace

// Arguments: a catalog folder and a figure. Opens the catalog, telling the progress of its upgrade
// on standard output as it goes ("progress <value>"), then "opened <1 or 0>". Told a figure from
// the one given on, below the maximum, it waits there, inside the statement running, to be killed.
LUMORA_TEST_CHILD(oldCatalogUpgrade)
{
    static lumoratest::ScriptedPrompter *const s_prompter = new lumoratest::ScriptedPrompter;
    Q_UNUSED(s_prompter);
    AssetHub::setShutdown([](int) {});
    const int holdAt = arguments.value(1).toInt();
    CatalogHooks::setLongOpenWork([holdAt](const QString &, std::atomic<bool> *, const CatalogHooks::OpenWork &work) {
        return work([holdAt](int value, int maximum) {
            std::printf("progress %d\n", value);
            std::fflush(stdout);
            if (value >= holdAt && value < maximum)
                QThread::sleep(120);
        });
    });
    const DbIndex db = DbManagerTestAccess::openCatalog(arguments.value(0));
    const bool opened = AssetDB::validateDb(db);
    std::printf("opened %d\n", opened ? 1 : 0);
    return 0;
}

// A catalog is opened at the current schema version, and one of the version before (20) is
// brought up to it as it opens. Those of a newer program (22) and those too old (19, or no
// version at all) are refused with their warning, and their files stay byte for byte as they
// were (the version is read without turning on the catalog's journal mode), also when the update
// driver is asked where they stand. The catalogs are made with the sqlite3 program, with the
// schema of a catalog made here.
TEST(AssetDBValidate, OnlyTheCurrentSchemaVersionOpens)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog model;
    ASSERT_TRUE(model.isValid());
    struct Case {
        const char *what;
        const char *versionRow; // SQL for the Info row, or none
        int stands;             // what the update driver answers
        bool opens;
    };
    const Case cases[] = {
        {"version 19", "INSERT INTO Info VALUES ('SchemaVersion', '19');", DBUpdate::Incompatible, false},
        {"no version", "", DBUpdate::Incompatible, false},
        {"version 29", "INSERT INTO Info VALUES ('SchemaVersion', '29');", DBUpdate::Newer, false},
        {"version 28", "INSERT INTO Info VALUES ('SchemaVersion', '28');", DBUpdate::UpToDate, true},
        {"version 27", "INSERT INTO Info VALUES ('SchemaVersion', '27');", DBUpdate::CanUpdate, true},
        {"version 26", "INSERT INTO Info VALUES ('SchemaVersion', '26');", DBUpdate::CanUpdate, true},
        {"version 25", "INSERT INTO Info VALUES ('SchemaVersion', '25');", DBUpdate::CanUpdate, true},
        {"version 24", "INSERT INTO Info VALUES ('SchemaVersion', '24');", DBUpdate::CanUpdate, true},
        {"version 23", "INSERT INTO Info VALUES ('SchemaVersion', '23');", DBUpdate::CanUpdate, true},
        {"version 22", "INSERT INTO Info VALUES ('SchemaVersion', '22');", DBUpdate::CanUpdate, true},
        {"version 21", "INSERT INTO Info VALUES ('SchemaVersion', '21');", DBUpdate::CanUpdate, true},
        {"version 20", "INSERT INTO Info VALUES ('SchemaVersion', '20');", DBUpdate::CanUpdate, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path();
        for (const CatalogSchema::File &file : CatalogSchema::files()) {
            const char *name = file.fileName;
            const QString schema = cli(model.file(name), QStringLiteral(".schema --nosys"));
            cli(QDir(folder).filePath(QString::fromLatin1(name)), schema.isEmpty() ? QStringLiteral("VACUUM;") : schema);
        }
        cli(QDir(folder).filePath(QStringLiteral("base")),
            QStringLiteral("INSERT INTO Info VALUES ('guid', '{x}');") + QString::fromLatin1(c.versionRow));
        const QStringList before = folderState(folder);

        const DbIndex index = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Old's"));
        lumoratest::ScriptedPrompter prompter;
        EXPECT_EQ(DBUpdate::instance()->NeedsToUpdate(index), c.stands);
        EXPECT_EQ(AssetDB::validateDb(index), c.opens);
        if (c.opens) {
            EXPECT_TRUE(prompter.warnings().isEmpty());
            EXPECT_EQ(cli(QDir(folder).filePath(QStringLiteral("base")),
                          QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
                      "28");
            // The upgrade's compaction rewrites the settings, base and meta files with the map of
            // their pages that lets free pages go; the thumbnails keep their form, as do the files
            // of a catalog that needed no upgrade.
            for (const char *name : {"settings", "base", "meta"})
                EXPECT_EQ(cli(QDir(folder).filePath(QLatin1String(name)), QStringLiteral("PRAGMA auto_vacuum;")),
                          c.stands == DBUpdate::CanUpdate ? "2" : "0")
                    << name;
            EXPECT_EQ(cli(QDir(folder).filePath(QStringLiteral("thumbs")), QStringLiteral("PRAGMA auto_vacuum;")), "0");
            continue;
        }
        const QString incompatible =
            QStringLiteral("The catalog 'Old's' (%1) is not compatible with this version and will not be opened.")
                .arg(folder);
        const QString newerText = QStringLiteral("The catalog 'Old's' (%1) was last used by a newer version of Lumora.  "
                                             "The updated catalog cannot be opened with this version of Lumora.")
                                  .arg(folder);
        EXPECT_EQ(prompter.warnings(), QStringList{c.stands == DBUpdate::Newer ? QStringLiteral("Updated Catalog: ") + newerText
                                                                              : QStringLiteral("Incompatible Catalog: ") + incompatible});
        EXPECT_EQ(folderState(folder), before);
    }
}

// A catalog from elsewhere whose triggers would run on the program's writes (deleting the
// catalog's name as its properties are written, emptying the versions or the settings at an edit),
// or whose views would answer its reads, is refused before anything is written to it, up to date
// or due for an upgrade, naming each object; its rows, its schema version and the objects stay as
// they were. A trigger under one of the program's names on a table of its own is foreign too.
TEST(AssetDBValidate, ACatalogWithTriggersOrViewsOfAnotherIsRefusedBeforeAnyWrite)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog model;
    ASSERT_TRUE(model.isValid());
    const struct
    {
        const char *file;
        const char *object;
        const char *named;
        const char *version;
    } cases[] = {
        {"base", "CREATE TRIGGER KeepNoName AFTER INSERT ON Info BEGIN DELETE FROM Info WHERE key = 'dbname'; END;",
         "trigger KeepNoName on Info (main)", "28"},
        {"base", "CREATE TRIGGER EmptyVersions AFTER UPDATE ON Version BEGIN DELETE FROM Version; END;",
         "trigger EmptyVersions on Version (main)", "28"},
        {"settings", "CREATE TRIGGER EmptySettings AFTER INSERT ON NewSettings BEGIN DELETE FROM NewSettings; END;",
         "trigger EmptySettings on NewSettings (settingsDb)", "28"},
        {"settings", "CREATE TRIGGER EmptySettings AFTER INSERT ON NewSettings BEGIN DELETE FROM NewSettings; END;",
         "trigger EmptySettings on NewSettings (settingsDb)", "25"},
        {"base", "CREATE TRIGGER Browse_Place_Insert AFTER INSERT ON Info BEGIN DELETE FROM Info; END;",
         "trigger Browse_Place_Insert on Info (main)", "28"},
        {"meta", "CREATE VIEW EveryRow AS SELECT hid FROM Browse;", "view EveryRow on EveryRow (metaDb)", "28"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.object);
        SCOPED_TRACE(c.version);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const auto file = [&folder](const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
        for (const CatalogSchema::File &part : CatalogSchema::files())
            cli(file(part.fileName), cli(model.file(part.fileName), QStringLiteral(".schema --nosys")));
        cli(file("base"), QStringLiteral("INSERT INTO Info VALUES ('guid', '{x}'), ('dbname', 'Elsewhere'), "
                                         "('SchemaVersion', '%1'); INSERT INTO Version (id, masterID, name, remove) "
                                         "VALUES (5000, 0, 'v', 0);")
                              .arg(QLatin1String(c.version)));
        cli(file(c.file), QString::fromLatin1(c.object));
        const QString rows = QStringLiteral("SELECT key, value FROM Info ORDER BY key; SELECT id, name FROM Version;");
        const QString before = cli(file("base"), rows);
        const QString objects = QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name;");
        const QString objectsBefore = cli(file(c.file), objects);

        const DbIndex index = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Elsewhere"));
        lumoratest::ScriptedPrompter prompter;
        EXPECT_FALSE(AssetDB::validateDb(index));
        EXPECT_EQ(prompter.warnings(),
                  QStringList{QStringLiteral("Catalog Not Opened: The catalog 'Elsewhere' (%1) was not opened: it holds "
                                             "objects this version of Lumora did not make, which would run on its "
                                             "changes: %2. The catalog is as it was.")
                                  .arg(folder, QLatin1String(c.named))});
        EXPECT_EQ(cli(file("base"), rows), before);
        EXPECT_EQ(cli(file(c.file), objects), objectsBefore);
    }
}

// An older catalog's upgrade first keeps a copy of it as it was, for the earlier programs that
// refuse it once upgraded: a folder in the catalog's own, named with its schema version and the
// day, whose files sqlite3 reads whole (integrity_check) and dumps as it dumped the catalog's
// before the open (in another order). The user is told where it is; an open that needs no upgrade makes none. A copy
// that cannot be made (the catalog's folder read-only) leaves the catalog as it was, not opened,
// and says why.
TEST(AssetDBValidate, AnUpgradeKeepsACopyAsItWasThatSqlite3ReadsWhole)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog model;
    ASSERT_TRUE(model.isValid());
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto file = [&folder](const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
    for (const CatalogSchema::File &part : CatalogSchema::files())
        cli(file(part.fileName), cli(model.file(part.fileName), QStringLiteral(".schema --nosys")));
    cli(file("base"), QStringLiteral("INSERT INTO Info VALUES ('guid', '{x}'), ('dbname', 'Shared'), ('SchemaVersion', '25');"
                                     "INSERT INTO Version (id, masterID, name, label, tag, remove) VALUES (5000, 0, 'v', 0, 0, 0);"));
    // VACUUM writes the schema's objects in an order of its own: the same statements, sorted.
    const auto dumpLines = [](const QString &path) {
        QStringList lines = cli(path, QStringLiteral(".dump")).split(QLatin1Char('\n'));
        lines.sort();
        return lines;
    };
    QMap<QString, QStringList> dumps;
    for (const CatalogSchema::File &part : CatalogSchema::files())
        dumps[QLatin1String(part.fileName)] = dumpLines(file(part.fileName));
    const auto subfolders = [&folder] { return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden); };
    const QStringList before = subfolders();
    const QString copyName =
        QStringLiteral("%1 (schema 25, %2)").arg(QFileInfo(folder).fileName(), QDate::currentDate().toString(Qt::ISODate));
    const QString copy = QDir(folder).filePath(copyName);

    {
        SCOPED_TRACE("a read-only catalog folder");
        lumoratest::LockedFolder locked(folder);
        if (locked.locked()) {
            lumoratest::ScriptedPrompter prompter;
            lumoratest::MessageCapture quiet;
            EXPECT_FALSE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(folder, QStringLiteral("Shared"))));
            ASSERT_EQ(prompter.warnings().size(), 1);
            EXPECT_TRUE(prompter.warnings().first().startsWith(
                QStringLiteral("Catalog Not Opened: The catalog 'Shared' (%1) was not opened: it is to be upgraded for "
                               "this version of Lumora, and a copy of it as it is could not be kept first (")
                    .arg(folder)))
                << prompter.warnings().first().toStdString();
            EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "25");
        }
    }
    EXPECT_EQ(subfolders(), before);

    const DbIndex index = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Shared"));
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        lumoratest::ScriptedPrompter prompter;
        ASSERT_TRUE(AssetDB::validateDb(index));
        EXPECT_TRUE(prompter.warnings().isEmpty());
        EXPECT_EQ(prompter.informations(),
                  open == 0 ? QStringList{QStringLiteral("Catalog Upgraded: The catalog 'Shared' (%1) was upgraded for "
                                                         "this version of Lumora, which earlier versions cannot open. A "
                                                         "copy of it as it was (schema 25) is kept in %2.")
                                              .arg(folder, copy)}
                            : QStringList());
        EXPECT_EQ(subfolders(), QStringList(before) << copyName);
        EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
                  QString::number(CatalogSchema::kVersion));
    }
    for (const CatalogSchema::File &part : CatalogSchema::files()) {
        SCOPED_TRACE(part.fileName);
        const QString copied = QDir(copy).filePath(QLatin1String(part.fileName));
        EXPECT_EQ(cli(copied, QStringLiteral("PRAGMA integrity_check;")), "ok");
        EXPECT_EQ(dumpLines(copied), dumps[QLatin1String(part.fileName)]);
    }
    EXPECT_EQ(cli(QDir(copy).filePath(QStringLiteral("base")), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
              "25");
}

// A catalog whose Info cannot be read, or whose main file is missing, is refused without a
// warning of its own.
TEST(AssetDBValidate, UnreadableCatalogsAreRefusedQuietly)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    cli(QDir(dir.path()).filePath(QStringLiteral("base")), QStringLiteral("CREATE TABLE Other (a);"));
    QTemporaryDir empty;
    lumoratest::ScriptedPrompter prompter;
    EXPECT_FALSE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(dir.path())));
    EXPECT_FALSE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(empty.path())));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(QDir(empty.path()).entryList(QDir::Files), QStringList()) << "no file is made";
}

// A catalog whose metadata root exists is taken as complete, even when top-level nodes are gone.
TEST(AssetDBSetup, AnExistingMetadataRootIsLeftAlone)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    cli(catalog.file("meta"), QStringLiteral("DELETE FROM MetaData WHERE path = 'Root of All Meta;Tag';"));
    const QString before = cli(catalog.file("meta"), QStringLiteral("SELECT * FROM MetaData ORDER BY id;"));
    EXPECT_TRUE(AssetDB::checkSetup(catalog.index()));
    EXPECT_EQ(cli(catalog.file("meta"), QStringLiteral("SELECT * FROM MetaData ORDER BY id;")), before);
}

// A catalog made by a program of the same schema version whose placing trigger of the metadata
// browser's rows followed a change of a row's version alone, or whose update trigger another
// writer dropped, opens at that version with the trigger that follows any change of its hid: a
// row sqlite3 gave another version's hid meanwhile goes back among its version's rows, which read
// as before, and so does one given another hid through the rowid's other name afterwards. A
// second open makes nothing again.
TEST(AssetDBValidate, AnOlderPlacingTriggerIsMadeAgain)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog model;
    ASSERT_TRUE(model.isValid());
    const QString oldTrigger = QStringLiteral("AFTER UPDATE OF childID ON Browse");
    for (const bool withTrigger : {true, false}) {
        SCOPED_TRACE(withTrigger ? "the older trigger" : "no update trigger");
        QTemporaryDir dir;
        const QString folder = dir.path();
        const auto file = [&folder](const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
        for (const CatalogSchema::File &part : CatalogSchema::files()) {
            QString schema = cli(model.file(part.fileName), QStringLiteral(".schema --nosys"));
            if (part.fileName == QLatin1String("meta")) {
                ASSERT_EQ(schema.count(QStringLiteral("AFTER UPDATE ON Browse WHEN")), 1);
            }
            schema.replace(QStringLiteral("AFTER UPDATE ON Browse WHEN"), oldTrigger + QStringLiteral(" WHEN"));
            cli(file(part.fileName), schema);
        }
        const QString current = QString::number(CatalogSchema::kVersion);
        cli(file("base"), QStringLiteral("INSERT INTO Info VALUES ('guid', '{x}'), ('SchemaVersion', '%1');").arg(current));
        cli(file("meta"), QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (7, 3, 'a', 0), (7, 3, 'b', 0), "
                                         "(7, 4, 'c', 0);")
                              + (withTrigger ? QString() : QStringLiteral("DROP TRIGGER Browse_Place_Update;")));
        const QString rows = QStringLiteral("SELECT hid, id, childID, value FROM Browse ORDER BY hid;");
        const QString before = cli(file("meta"), rows);
        // A row another writer put into the next version's range while nothing guarded against it.
        cli(file("meta"), QStringLiteral("UPDATE Browse SET hid = 4 * 65536 + 20 WHERE value = 'b';"));
        ASSERT_NE(cli(file("meta"), rows), before);
        const QString trigger = QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Browse_Place_Update';");

        const DbIndex index = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Old"));
        validateTwice(index, file("base"), QStringLiteral("are made again as this program writes them"), [&] {
            EXPECT_EQ(cli(file("meta"), rows), before);
            EXPECT_TRUE(cli(file("meta"), trigger).startsWith(QStringLiteral("CREATE TRIGGER Browse_Place_Update AFTER UPDATE ON Browse WHEN")));
        });
        // The rowid by another of its names, which a trigger's list of columns cannot name.
        cli(file("meta"), QStringLiteral("UPDATE Browse SET rowid = 4 * 65536 + 9 WHERE value = 'a';"));
        EXPECT_EQ(cliLines(file("meta"), QStringLiteral("SELECT hid - 3 * 65536, value FROM Browse WHERE childID = 3 ORDER BY hid;")),
                  QStringList({"1|b", "2|a"}));
    }
}

// A catalog made before keeps every row in its soft-delete indexes; it opens at the same schema
// version, reads the same rows, and those indexes hold the flagged rows alone (sqlite3's dbstat
// counts their entries), which the purge's look-up still reads. The thumbnails' index, which the
// open's sweep reads, keeps every row; a second open makes nothing again.
TEST(AssetDBValidate, WholeSoftDeleteIndexesAreMadeNarrow)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog model;
    ASSERT_TRUE(model.isValid());
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto file = [&folder](const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
    for (const CatalogSchema::File &part : CatalogSchema::files()) {
        QString schema = cli(model.file(part.fileName), QStringLiteral(".schema --nosys"));
        schema.replace(QStringLiteral(" WHERE remove <> 0"), QString());
        cli(file(part.fileName), schema);
    }
    cli(file("base"), QStringLiteral("INSERT INTO Info VALUES ('guid', '{x}'), ('SchemaVersion', '25');"
                                     "INSERT INTO ID VALUES (1023, 4, 0, 1), (2001, 3, 0, 1), (2002, 3, 1, 1), (2003, 3, NULL, 1);"
                                     "INSERT INTO Exif VALUES (3001, 0, x'01'), (3002, 1, x'02');"
                                     // Named, so that the open's sweep of unclaimed thumbnails keeps it.
                                     "INSERT INTO Master (id, thumbID, remove) VALUES (2001, 1, 0);"));
    cli(file("settings"), QStringLiteral("INSERT INTO NewSettings VALUES (2001, 0, 'rating', '3', NULL), "
                                         "(2001, 0, 'tag', '1', 0), (2002, 0, 'rating', '1', 1), (2002, 0, 'tag', '0', 2);"));
    cli(file("meta"), QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (7, 2001, 'a', 0), (7, 2002, 'b', 1);"));
    cli(file("thumbs"), QStringLiteral("INSERT INTO Thumb VALUES (1, 0, x'00'), (2, 1, x'01');"));
    const QString rows = QStringLiteral("ATTACH '%1' AS s; ATTACH '%2' AS m; ATTACH '%3' AS t; SELECT * FROM ID; "
                                        "SELECT * FROM Exif; SELECT * FROM Master; SELECT * FROM s.NewSettings; SELECT * FROM m.Browse; "
                                        "SELECT * FROM t.Thumb;")
                             .arg(file("settings"), file("meta"), file("thumbs"));
    const QString before = cli(file("base"), rows);
    const auto entries = [&file](const char *name, const char *index) {
        return cli(file(name), QStringLiteral("SELECT sum(ncell) FROM dbstat WHERE name = '%1';").arg(QLatin1String(index)));
    };
    EXPECT_EQ(entries("settings", "NewSettings_remove_Idx"), "4");

    const DbIndex index = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Old"));
    validateTwice(index, file("base"), QStringLiteral("are made again with the flagged rows alone"), [&] {
        EXPECT_EQ(cli(file("base"), rows), before);
        const struct {
            const char *file;
            const char *index;
            const char *table;
            const char *entries;
        } narrow[] = {{"base", "ID_Remove_Idx", "ID", "1"},          {"base", "EXIF_Remove_Idx", "Exif", "1"},
                      {"base", "MASTER_Remove_Idx", "MasterFile", ""}, {"base", "MASTERTABLE_Remove_Idx", "Master", ""},
                      {"settings", "NewSettings_remove_Idx", "NewSettings", "2"},
                      {"settings", "NewSettingsMulti_remove_Idx", "NewSettingsMulti", ""},
                      {"meta", "Browse_remove_Idx", "Browse", "1"}};
        for (const auto &n : narrow) {
            SCOPED_TRACE(n.index);
            EXPECT_EQ(cli(file(n.file), QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1';").arg(QLatin1String(n.index))),
                      QStringLiteral("CREATE INDEX %1 ON %2 (remove) WHERE remove <> 0").arg(QLatin1String(n.index), QLatin1String(n.table)));
            if (*n.entries) {
                EXPECT_EQ(entries(n.file, n.index), QLatin1String(n.entries));
            }
            EXPECT_TRUE(cli(file(n.file), QStringLiteral("EXPLAIN QUERY PLAN SELECT remove FROM %1 WHERE remove <> 0;").arg(QLatin1String(n.table)))
                            .contains(QLatin1String(n.index)));
        }
        EXPECT_EQ(cli(file("thumbs"), QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Thumbs_remove_Idx';")),
                  "CREATE INDEX Thumbs_remove_Idx ON Thumb (remove)");
        EXPECT_EQ(entries("thumbs", "Thumbs_remove_Idx"), "2");
    });
}

// A catalog of schema 22 (made by sqlite3 with the schema of one made here), or of 20 through the
// whole chain, stored its versions' and master files' UUIDs as text. Step 23 stores each one of
// the program's form ("{8-4-4-4-12}", lower case), live or removed, as its 16 bytes, which sqlite3
// shows as the text's hex digits; any other text stays as it was. The program's readers give
// every version's and master file's row as the texts said, and every other row of the catalog is
// as it was; a second open changes nothing.
TEST(AssetDBValidate, StepTwentyThreeStoresTheUuidsAsTheirBytes)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog model;
    ASSERT_TRUE(model.isValid());
    struct Uuid {
        const char *text;
        const char *hex; // what sqlite3 reads once packed; none when the text stays
    };
    const Uuid uuids[] = {
        {"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", "0A1B2C3D4E5F60718293A4B5C6D7E8F9"},
        {"{ffffffff-0000-4000-8000-000000000001}", "FFFFFFFF000040008000000000000001"},
        {"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", nullptr}, // would read back in lower case
        {"lib/{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", nullptr},
        {"{zzzzzzzz-4e5f-6071-8293-a4b5c6d7e8f9}", nullptr},
        {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9ab", nullptr},
        {"", nullptr},
    };
    for (const int from : {22, 20}) {
        SCOPED_TRACE(from);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const auto file = [&folder](const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
        if (from == 20) {
            lumoratest::makeOldFormCatalog(folder, 10);
        } else {
            for (const CatalogSchema::File &part : CatalogSchema::files()) {
                const QString schema = cli(model.file(part.fileName), QStringLiteral(".schema --nosys"));
                cli(file(part.fileName), schema.isEmpty() ? QStringLiteral("VACUUM;") : schema);
            }
            cli(file("base"), QStringLiteral("INSERT INTO Info VALUES ('guid', '{x}'), ('SchemaVersion', '22');"));
            // Whole sets, as a store without defaults still makes them: imported, edited with a
            // preset's tone, with a region layer, with keywords, with marks.
            cli(file("settings"),
                QStringLiteral("INSERT INTO Settings VALUES (2000, -1, '', 0), (2001, 3, '2026-01-02 03:04:05', 0);"
                               "INSERT INTO NewSettings VALUES (2000, -1, '-settingsVersion', '67', NULL), "
                               "(2000, 0, '-layerID', '0', NULL), (2000, 0, 'rating', '4', NULL), "
                               "(2000, 0, 'exposureval', '0.8', NULL), (2000, 0, 'highlightval', '-30', NULL), "
                               "(2001, 0, '-layerID', '0', NULL), (2001, 1, '-layerID', '1', NULL), "
                               "(2001, 1, 'Exposure', '0.5', NULL), (2001, 0, 'label', '2', 1);"
                               "INSERT INTO NewSettingsMulti VALUES (2000, 0, 'keywordlist', 'dog', 0), "
                               "(2000, 0, 'keywordlist', 'Animals;Bird', 0);"));
        }
        // The ID table covers every row, so that none reads as unclaimed at the open.
        QString rows = QStringLiteral("INSERT INTO Paths VALUES (1500, 'photos', 0, 0);"
                                      "INSERT OR IGNORE INTO ID VALUES (1500, 7, 0, 0), (2000, 3, 0, 1), (2001, 3, 0, 1);");
        for (int i = 0; i < int(std::size(uuids)); ++i) {
            // Every third row is removed: the step packs those too.
            rows += QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, rating, "
                                   "label, tag, sortdate, remove, uuid) VALUES (%1, %2, 0, 2000, 2001, 'v%1', %3, 1, 0, "
                                   "'2026-05-06 07:08:09.010', %4, '%5');"
                                   "INSERT INTO MasterFile VALUES (%2, 'f%2.jpg', 1500, '2026-05-06 07:08:09.011', '', %4, "
                                   "'%5');")
                        .arg(1600 + i)
                        .arg(1700 + i)
                        .arg(i % 6)
                        .arg(i % 3 == 2 ? 1 : 0)
                        .arg(QLatin1String(uuids[i].text));
            rows += QStringLiteral("INSERT INTO ID VALUES (%1, 2, 0, 0), (%2, 1, 0, 0);").arg(1600 + i).arg(1700 + i);
        }
        cli(file("base"), rows);
        const QString otherRows = QStringLiteral("SELECT * FROM Info WHERE key <> 'SchemaVersion'; SELECT * FROM ID; SELECT * FROM Paths; "
                                                 "SELECT id, masterID, thumbID, settingID, importSettingID, name, rating, "
                                                 "label, tag, sortdate, remove FROM Version; "
                                                 "SELECT id, filename, pathId, fileDate, xmpDate, remove FROM MasterFile;");
        const QString baseBefore = cli(file("base"), otherRows);
        const QStringList settingsBefore = lumoratest::settingsRowsOf(folder, from == 22);
        const QString metaRows = QStringLiteral("SELECT quote(id), quote(childID), quote(value), quote(master), quote(private), "
                                                "quote(implied), quote(remove) FROM Browse ORDER BY childID, hid; SELECT * "
                                                "FROM MetaData;");
        const QString metaBefore = cli(file("meta"), metaRows);

        const DbIndex index = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Old"));
        validateTwice(index, file("base"), QString(), [&] {
            EXPECT_EQ(cli(file("base"), otherRows), baseBefore);
            EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), settingsBefore);
            EXPECT_EQ(cli(file("meta"), metaRows), metaBefore);
            for (int i = 0; i < int(std::size(uuids)); ++i) {
                SCOPED_TRACE(uuids[i].text);
                const QString stored = uuids[i].hex ? QStringLiteral("blob|%1").arg(QLatin1String(uuids[i].hex))
                                                    : QStringLiteral("text|%1").arg(QLatin1String(uuids[i].text));
                const QString read = QStringLiteral("SELECT typeof(uuid), CASE typeof(uuid) WHEN 'blob' THEN hex(uuid) "
                                                    "ELSE uuid END FROM %1 WHERE id = %2;");
                EXPECT_EQ(cli(file("base"), read.arg(QStringLiteral("Version")).arg(1600 + i)), stored);
                EXPECT_EQ(cli(file("base"), read.arg(QStringLiteral("MasterFile")).arg(1700 + i)), stored);
                if (i % 3 == 2)
                    continue; // a removed row reads as none
                VersionTableItem version;
                version.setID(DbID(index, quint64(1600 + i)));
                ASSERT_TRUE(CatalogTables::instance().versionTable()->getItem(version));
                EXPECT_EQ(version.getUUID().qstring(), QLatin1String(uuids[i].text));
                EXPECT_EQ(version.getName().qstring(), QStringLiteral("v%1").arg(1600 + i));
                EXPECT_EQ(version.rating(), i % 6);
                const MasterFileTableItem master = CatalogTables::instance().masterFileTable()->getItem(DbID(index, quint64(1700 + i)));
                EXPECT_EQ(master.UUID().qstring(), QLatin1String(uuids[i].text));
                EXPECT_EQ(master.filename().qstring(), QStringLiteral("f%1.jpg").arg(1700 + i));
                // Found by its name, as the import finds it.
                MasterFileTableItem byName;
                byName.setFilename(MString(QStringLiteral("f%1.jpg").arg(1700 + i)));
                byName.setPathID(DbID(index, 1500));
                ASSERT_TRUE(CatalogTables::instance().masterFileTable()->getItem(byName));
                EXPECT_EQ(byName.UUID().qstring(), QLatin1String(uuids[i].text));
            }
        });
        EXPECT_EQ(cli(file("base"), QStringLiteral("PRAGMA integrity_check;")), "ok");
    }
}

// An upgrade killed midway (SIGKILL of the process upgrading, held inside the settings step's
// statements at 15 % or 90 %, or as its figure is full and the settings file is compacted) loses
// nothing: the files read, by sqlite3, the older form at version 20 with every row as before, or
// (after the commit) the upgraded form; and the next open upgrades the catalog, telling a figure
// that only grows up to its maximum, or finishes the compaction the kill cut short, after which
// every set reads as before, through the view and through the catalog's reader, and the files are
// compacted.
TEST(AssetDBValidate, AnUpgradeKilledMidwayLosesNothingAndTheNextOpenUpgrades)
{
    LUMORA_REQUIRE_SQLITE3();
    const int cuts[] = {150, 900, 1000};
    for (int cut : cuts) {
        SCOPED_TRACE(cut);
        QTemporaryDir dir;
        const QString folder = dir.path();
        lumoratest::makeOldFormCatalog(folder, 1500);
        const QStringList before = lumoratest::settingsRowsOf(folder, false);
        QList<quint64> sets;
        const QStringList expected = setsFromSql(before, &sets);
        ASSERT_EQ(sets.size(), 3000);

        QProcess child;
        lumoratest::startChild(child, "oldCatalogUpgrade", {folder, QString::number(cut)});
        QByteArray output;
        int reached = -1;
        const QDeadlineTimer deadline(120000);
        while (reached < cut && !deadline.hasExpired() && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
            for (const QString &line : lumoratest::linesStartingWith(output, QStringLiteral("progress ")))
                reached = std::max(reached, line.toInt());
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        output += child.readAllStandardOutput();
        ASSERT_GE(reached, cut) << output.toStdString();
        // Held inside the step, the child cannot have ended; at the compaction it may have.
        if (cut < 1000) {
            EXPECT_FALSE(output.contains("opened")) << "the upgrade ended before it was cut: " << output.toStdString();
        }

        const QString base = QDir(folder).filePath(QStringLiteral("base"));
        const QString version = cli(base, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';"));
        if (cut < 1000) {
            EXPECT_EQ(version, "20");
            EXPECT_EQ(lumoratest::settingsRowsOf(folder, false), before);
        } else {
            EXPECT_EQ(version, QString::number(CatalogSchema::kVersion));
            EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), before);
        }

        // Killed in the compaction, the upgrade has left its work after the commit owed.
        const bool unfinished = cli(base, QStringLiteral("SELECT count(*) FROM Info WHERE key = '%1';")
                                              .arg(QLatin1String(DBUpdate::kUnfinishedKey)))
                                == "1";
        ProgressRecorder recorder;
        lumoratest::ScriptedPrompter prompter;
        const DbIndex db = DbManagerTestAccess::openCatalog(folder);
        ASSERT_TRUE(AssetDB::validateDb(db));
        EXPECT_TRUE(prompter.warnings().isEmpty());
        const ToldProgress &told = recorder.told();
        if (cut < 1000) {
            EXPECT_EQ(told.calls, 1);
            ASSERT_FALSE(told.values.isEmpty());
            EXPECT_TRUE(std::is_sorted(told.values.begin(), told.values.end()));
            EXPECT_EQ(std::adjacent_find(told.values.begin(), told.values.end()), told.values.end()) << "each figure once";
            EXPECT_EQ(told.values.back(), told.maximum);
            EXPECT_EQ(told.maximum, WorkMeter::kMaximum);
            // The figure moves within the settings step, not only at its end.
            EXPECT_GT(std::count_if(told.values.begin(), told.values.end(), [](int v) { return v > 0 && v < 900; }), 20);
        } else {
            EXPECT_EQ(told.calls, unfinished ? 1 : 0) << "only an unfinished compaction is long work";
        }
        // Upgraded and compacted, in the child or at this open.
        for (const char *file : {"settings", "base", "meta"})
            EXPECT_EQ(cli(QDir(folder).filePath(QLatin1String(file)), QStringLiteral("PRAGMA auto_vacuum;")), "2") << file;
        EXPECT_EQ(cli(base, QStringLiteral("SELECT count(*) FROM Info WHERE key = '%1';").arg(QLatin1String(DBUpdate::kUnfinishedKey))),
                  "0");
        EXPECT_EQ(cli(base, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), QString::number(CatalogSchema::kVersion));
        EXPECT_EQ(cli(QDir(folder).filePath(QStringLiteral("settings")), QStringLiteral("SELECT count(*) FROM SettingsBase;")), "1");
        for (const char *file : {"base", "settings"})
            EXPECT_EQ(cli(QDir(folder).filePath(QLatin1String(file)), QStringLiteral("PRAGMA integrity_check;")), "ok") << file;
        EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), before);
        EXPECT_EQ(readSets(db, sets), expected);
    }
}

// An upgrade the user cancels midway (its stop flag set at 30 %) ends rolled back: the catalog is
// not opened, a warning says so and how it is upgraded, and sqlite3 reads the older form at
// version 20 with every row as before; the next open upgrades it, every set reading as before. A
// cache catalog's upgrade is given no stop flag: the program does not start without it.
TEST(AssetDBValidate, ACancelledUpgradeLeavesTheCatalogAsItWasAndNotOpened)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    const QString folder = dir.path();
    lumoratest::makeOldFormCatalog(folder, 1000);
    const QStringList before = lumoratest::settingsRowsOf(folder, false);
    const QString base = QDir(folder).filePath(QStringLiteral("base"));
    {
        ProgressRecorder recorder(300);
        lumoratest::ScriptedPrompter prompter;
        EXPECT_FALSE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(folder, QStringLiteral("Shoots"))));
        EXPECT_EQ(recorder.stoppable(), QList<bool>{true});
        ASSERT_FALSE(recorder.told().values.isEmpty());
        EXPECT_LT(recorder.told().values.back(), WorkMeter::kMaximum);
        EXPECT_EQ(prompter.warnings(),
                  QStringList{QStringLiteral("Catalog Not Opened: The catalog 'Shoots' (%1) was not opened: its upgrade "
                                             "was cancelled, and the catalog is as it was. It is upgraded when it is "
                                             "opened again with Open Catalog...")
                                  .arg(folder)});
    }
    EXPECT_EQ(cli(base, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "20");
    EXPECT_EQ(cli(QDir(folder).filePath(QStringLiteral("settings")),
                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'SettingsBase%';")),
              "0");
    EXPECT_EQ(lumoratest::settingsRowsOf(folder, false), before);
    {
        ProgressRecorder recorder;
        lumoratest::ScriptedPrompter prompter;
        EXPECT_TRUE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(folder, QStringLiteral("Shoots"))));
        EXPECT_TRUE(prompter.warnings().isEmpty());
        EXPECT_EQ(recorder.told().values.value(recorder.told().values.size() - 1), WorkMeter::kMaximum);
    }
    EXPECT_EQ(cli(base, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), QString::number(CatalogSchema::kVersion));
    EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), before);

    QTemporaryDir cacheDir;
    lumoratest::makeOldFormCatalog(cacheDir.path(), 50, QStringLiteral("cachedb"));
    ProgressRecorder recorder(0);
    lumoratest::ScriptedPrompter prompter;
    EXPECT_TRUE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(cacheDir.path(), QStringLiteral("cachedb"))));
    EXPECT_EQ(recorder.stoppable(), QList<bool>{false});
}

namespace {

// The instructions an upgrade ran and those it expected, from its log line; {0, 0} without one.
std::pair<qint64, qint64> ranAndExpected(const QStringList &lines)
{
    static const QRegularExpression kLine(QStringLiteral("The work ran (\\d+) instructions against (\\d+) expected"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = kLine.match(line);
        if (match.hasMatch())
            return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
    }
    return {0, 0};
}

} // namespace

// The upgrade's figure follows the work SQLite measures: from 20, from 21, where the settings'
// marks and the EXIF blocks are most of the work, from 22, where the UUIDs are the whole of it,
// from 24, where the settings rows keyed without row ids are, and from 25, where the colour labels
// and flags of 0 the metadata browser lets go of are, and from 27, where the ratings' rows become
// marks, the instructions the upgrade ran are within
// a factor of two of those it expected (a step expected short holds the figure at its end while it
// runs on).
TEST(AssetDBValidate, TheUpgradesWorkIsExpectedFromEveryOlderSchema)
{
    LUMORA_REQUIRE_SQLITE3();
    for (const unsigned from : {20u, 21u, 22u, 24u, 25u, 27u}) {
        SCOPED_TRACE(from);
        QTemporaryDir dir;
        const QString folder = dir.path();
        lumoratest::makeOldFormCatalog(folder, 1500);
        const QString base = QDir(folder).filePath(QStringLiteral("base"));
        // Version and master file rows with UUIDs in the form the program writes, as text: enough
        // that their step's work outweighs what every table's step is expected to take at least.
        const QString uuid = QStringLiteral("printf('{%s-%s-%s-%s-%s}', lower(hex(randomblob(4))), lower(hex(randomblob(2))), "
                                            "lower(hex(randomblob(2))), lower(hex(randomblob(2))), lower(hex(randomblob(6))))");
        cli(base, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3000) INSERT INTO "
                                 "Exif (remove, exif) SELECT 0, '<x:xmpmeta>' || i || '</x:xmpmeta>' FROM s;"
                                 "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 20000) INSERT INTO "
                                 "MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) SELECT 100000 + i, "
                                 "'f' || i || '.jpg', 1, '', '', 0, %1 FROM s;"
                                 "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 20000) INSERT INTO "
                                 "Version (id, masterID, name, remove, uuid) SELECT 100000 + i, 0, 'v' || i, 0, %1 FROM s;")
                      .arg(uuid));
        // Their metadata browser rows as the import wrote them: a rating and a colour label and
        // flag of 0, which step 26 lets go of.
        const QString meta = QDir(folder).filePath(QStringLiteral("meta"));
        addMarkNodes(meta);
        cli(meta, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 20000) INSERT INTO "
                                 "Browse (id, childID, value, master, private, implied, remove) SELECT m.id, 100000 + i, "
                                 "CASE WHEN m.type = 'RATING' THEN CAST(i % 6 AS TEXT) ELSE '0' END, 0, 0, 0, 0 FROM s, "
                                 "MetaData m WHERE m.type IN ('RATING', 'LABEL', 'TAG') ORDER BY i;"));
        const DbIndex db = DbManagerTestAccess::openCatalog(folder);
        if (from > 20) {
            ASSERT_TRUE(runOwnStepsTo(db, from));
        }
        lumoratest::MessageCapture capture;
        ASSERT_TRUE(AssetDB::validateDb(db));
        const auto [ran, expected] = ranAndExpected(capture.lines());
        ASSERT_GT(ran, 0) << capture.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_LT(ran, 2 * expected) << expected;
        EXPECT_GT(2 * ran, expected) << ran;
        EXPECT_EQ(cli(base, QStringLiteral("SELECT count(*) FROM Exif WHERE typeof(exif) = 'text';")), "0");
        EXPECT_EQ(cli(base, QStringLiteral("SELECT count(*) FROM Version WHERE typeof(uuid) = 'text';")), "0");
        // Step 28 keeps the ratings other than 0 and files every version.
        EXPECT_EQ(cli(meta, QStringLiteral("SELECT m.type, count(*) FROM Browse b JOIN MetaData m ON m.id = b.id GROUP BY "
                                           "m.type ORDER BY m.type;")),
                  QStringLiteral("RATING|16667"));
        EXPECT_EQ(cli(meta, QStringLiteral("SELECT count(*), total(remove) FROM BrowseFiled;")), QStringLiteral("20000|0.0"));
        EXPECT_EQ(cli(base, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), QString::number(CatalogSchema::kVersion));
    }
}

// A catalog of schema 23 made by sqlite3 (its metadata browser's rows as imports wrote them, node
// by node: marks, EXIF values with their implied rows, keywords with theirs, removed versions'
// flagged rows, a row of no version; a container of the versions) opens with every row and mark as
// it was (the colour labels and flags of 0 aside, which step 26 lets go of), and reads, counts and selects as sqlite3 does on the file of the older form:
// the rows by node and value, a version's rows (by the program's look-ups by version), a stored
// condition over them and the versions' marks; a row added afterwards goes after its version's.
TEST(AssetDBValidate, StepTwentyFourKeepsWhatTheMetadataRowsReadCountAndSelect)
{
    LUMORA_REQUIRE_SQLITE3();
    MarkedCatalog catalog;
    // Brought to 23 by its own steps, so that step 24 alone is owed.
    ASSERT_TRUE(catalog.open(5299, "id % 6", 23));
    const DbIndex db = catalog.db;
    const auto file = [&catalog](const char *name) { return catalog.file(name); };
    // The nodes of the implied rows below, whose paths derive them once step 27 lets them go.
    cli(file("meta"), QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                     "(1027, 1026, 'Root of All Meta;Keywords', 'Keywords', 'KW', 0, 0), "
                                     "(1031, 1026, 'Root of All Meta;EXIF', 'EXIF', 'EXIF', 0, 0), "
                                     "(1040, 1027, 'Root of All Meta;Keywords;Animals', 'Animals', 'KW', 0, 0), "
                                     "(1090, 1031, 'Root of All Meta;EXIF;Camera Model', 'Camera Model', 'STRING', 0, 0), "
                                     "(1091, 1031, 'Root of All Meta;EXIF;ISO', 'ISO', 'INTEGER', 0, 0);"));
    cli(file("meta"), QStringLiteral(
                          "WITH RECURSIVE v(id, remove) AS (SELECT id, remove FROM (SELECT 5000 AS id, 1 AS remove) UNION ALL "
                          "SELECT id + 1, CASE WHEN (id + 1) % 25 = 0 THEN 1 ELSE 0 END FROM v WHERE id < 5299), "
                          "n(node, kind, implied) AS (VALUES (1028, 'rating', 0), (1029, 'label', 0), (1030, 'tag', 0), "
                          "(1031, 'Camera Model', 1), (1031, 'ISO', 1), (1090, 'model', 0), (1091, 'iso', 0)) "
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT n.node, v.id, "
                          "CASE n.kind WHEN 'rating' THEN CAST(v.id % 6 AS TEXT) WHEN 'label' THEN CAST(v.id % 4 AS TEXT) "
                          "WHEN 'tag' THEN CAST(v.id % 3 - 1 AS TEXT) WHEN 'model' THEN 'NIKON D' || (v.id % 3) WHEN 'iso' "
                          "THEN CAST(100 * (1 + v.id % 4) AS TEXT) ELSE n.kind END, 0, 0, n.implied, v.remove FROM n, v "
                          "ORDER BY n.node, v.id;"
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT 1040, id, "
                          "'Dog', 0, 0, 0, 0 FROM (SELECT 5000 + 7 * k AS id FROM (WITH RECURSIVE k(k) AS (SELECT 0 UNION "
                          "ALL SELECT k + 1 FROM k WHERE k < 42) SELECT k FROM k)) UNION ALL SELECT 1027, 5000 + 7 * k, "
                          "'Animals', 0, 0, 1, 0 FROM (WITH RECURSIVE k(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM k WHERE "
                          "k < 42) SELECT k FROM k);"
                          "UPDATE Browse SET remove = 1 WHERE id = 1028 AND childID = 5003;"
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                          "(1028, 5003, '5', 0, 0, 0, 0), (1040, NULL, 'nobody', 0, 0, 0, 0);"));
    ASSERT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'ChildId_Id_Idx';")), "1");

    // What sqlite3 reads from the older form, the colour labels and flags of 0 aside (step 26 lets
    // them go; its own test reads them). Step 27 lets the implied rows go and step 28 the ratings'
    // rows of 0: the rows kept are the others, and the counts are read after them with the implied
    // rows and the ratings of 0 derived.
    const QString attachMeta = QStringLiteral("ATTACH '%1' AS metaDb; ").arg(file("meta"));
    const QString notZero = QStringLiteral("NOT (id IN (1029, 1030) AND value = '0' AND implied = 0)");
    const QString stored = QStringLiteral("NOT (id IN (1028, 1029, 1030) AND value = '0') AND implied = 0");
    const QString rows = QStringLiteral("SELECT quote(id), quote(childID), quote(value), quote(master), quote(private), "
                                        "quote(implied), quote(remove) FROM Browse WHERE %1 ORDER BY childID, hid;")
                             .arg(stored);
    const QString countsOf = QStringLiteral("SELECT id, value, count(DISTINCT childID) FROM %2 WHERE remove = 0 AND %1 "
                                            "GROUP BY id, value ORDER BY id, value;")
                                 .arg(notZero);
    const QString counts = countsOf.arg(QStringLiteral("Browse"));
    const QString marks = QStringLiteral("SELECT id, rating, label, tag, remove FROM Version ORDER BY id;");
    const QString condition = QStringLiteral(
        "C.childID in (select childID from Browse where id = 1028 and remove = 0 and (value = '5' or value = '3')) and "
        "C.childID not in (select childID from Browse where id = 1040 and value = 'Dog') or C.childID in (select id "
        "from Version where tag = -1 and rating = 0)");
    const QStringList rowsBefore = lumoratest::cliLines(file("meta"), rows);
    const QStringList countsBefore = lumoratest::cliLines(file("meta"), counts);
    const QStringList marksBefore = lumoratest::cliLines(file("base"), marks);
    const QStringList selectedBefore = lumoratest::cliLines(
        file("base"), attachMeta + QStringLiteral("SELECT C.childID FROM Container C WHERE (%1) AND C.remove = 0 ORDER BY "
                                                  "C.childID;")
                                       .arg(condition));
    ASSERT_EQ(rowsBefore.size(), 300 * 5 - 75 - 100 - 50 + 43 + 2);
    ASSERT_FALSE(selectedBefore.isEmpty());
    QMap<quint64, QStringList> versionRows;
    for (const QString &line : lumoratest::cliLines(file("meta"), QStringLiteral("SELECT childID, id, value FROM Browse "
                                                                                  "WHERE remove = 0 AND childID IS NOT NULL "
                                                                                  "AND ") + stored))
        versionRows[line.section(u'|', 0, 0).toULongLong()] << line.section(u'|', 1);

    lumoratest::ScriptedPrompter prompter;
    ASSERT_TRUE(AssetDB::validateDb(db));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), QString::number(CatalogSchema::kVersion));
    EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'ChildId_Id_Idx';")), "0");
    EXPECT_EQ(lumoratest::cliLines(file("meta"), rows), rowsBefore);
    EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM Browse WHERE implied <> 0;")), "0");
    EXPECT_EQ(lumoratest::cliLines(file("meta"), countsOf.arg(BrowseTable::withDerivedRowsSql())), countsBefore);
    EXPECT_EQ(lumoratest::cliLines(file("base"), marks), marksBefore);

    // The stored condition, compiled and run on the program's connection.
    EXPECT_EQ(selectedBy(db, QStringLiteral("SELECT C.childID FROM Container C WHERE %1 AND C.remove = 0 ORDER BY C.childID"), condition),
              selectedBefore);

    // Each version's live rows through the look-ups by version.
    BrowseTable &browse = *CatalogTables::instance().browseTable();
    for (auto it = versionRows.cbegin(); it != versionRows.cend(); ++it) {
        SCOPED_TRACE(it.key());
        QList<HID> hids;
        ASSERT_TRUE(browse.getVersionData(DbID(db, it.key()), hids));
        QStringList read;
        for (const HID &hid : std::as_const(hids)) {
            BrowseTableItem item;
            item.setHid(hid);
            ASSERT_TRUE(browse.getChildItem(item));
            EXPECT_EQ(item.id(), DbID(db, it.key()));
            read << QStringLiteral("%1|%2").arg(item.parentID().id()).arg(item.value().qstring());
        }
        QStringList wanted = it.value();
        read.sort();
        wanted.sort();
        EXPECT_EQ(read, wanted);
    }

    // A row added now goes after its version's rows.
    QList<BrowseTableItem> added = {BrowseTableItem(DbID(db, 5003), DbID(), MString("Cat"), false, false, false)};
    ASSERT_TRUE(browse.addVersions(DbID(db, 1040), added));
    EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT value FROM Browse WHERE hid = (SELECT max(hid) FROM Browse WHERE "
                                               "childID = 5003) AND hid < 5004 * 65536;")),
              "Cat");
    EXPECT_EQ(cli(file("meta"), QStringLiteral("PRAGMA integrity_check;")), "ok");
}

// A catalog of schema 24 made by sqlite3, its sets' single-valued rows in the table with row ids
// (sets stored against their defaults with edits of their own, a default the set says it lacks, a
// second layer as a region makes it, list rows, flagged sets, a set stored whole, a row of no set),
// opens at 25 with the rows in a table keyed by set, name and layer: every set reads, by sqlite3's
// view and by the program's reader, as sqlite3's view reads it on the older file; the row of no
// set, which nothing read, goes.
TEST(AssetDBValidate, StepTwentyFiveKeysTheSettingsRowsAndEverySetReadsAsBefore)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto file = [&folder](const char *name) { return QDir(folder).filePath(QLatin1String(name)); };
    lumoratest::makeOldFormCatalog(folder, 60);
    cli(file("base"), QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (2200, 3, 0, 1);"));
    const DbIndex db = DbManagerTestAccess::openCatalog(folder);
    ASSERT_TRUE(runOwnStepsTo(db, 24));
    const QString keyed = QStringLiteral("SELECT count(*) FROM pragma_table_list WHERE name = 'NewSettings' AND wr = 1;");
    ASSERT_EQ(cli(file("settings"), keyed), "0");
    cli(file("settings"), QStringLiteral(
                              "INSERT OR REPLACE INTO NewSettings (settingsID, layer, name, value, remove) VALUES "
                              "(2004, 0, 'opt007', '3.25', 0), (2004, 0, 'rating', '4', 0), "
                              "(2005, 0, '-unset-opt009', '', 0), "
                              "(2006, 2, '-layerID', '2', 0), (2006, 2, 'Exposure', '-0.3', 0), "
                              "(2006, 2, 'regionShape', 'ellipse 0.2 0.3 0.4 0.5', 0), (2006, 0, 'opt050', 'it''s', 0), "
                              "(2200, -1, '-settingsVersion', '67', 0), (2200, 0, '-layerID', '0', 0), "
                              "(2200, 0, 'opt001', 'whole', 0), (NULL, 0, 'stray', 'x', 0);"
                              "INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) VALUES "
                              "(2008, 0, 'keywordlist', 'zebra', 0), (2008, 0, 'keywordlist', 'ant', 0);"));
    // What sqlite3 reads from the older form, the row of no set aside.
    QStringList before;
    for (const QString &line : lumoratest::settingsRowsOf(folder, true))
        if (!line.startsWith(QStringLiteral("S||")))
            before << line;
    QList<quint64> sets;
    const QStringList expected = setsFromSql(before, &sets);
    ASSERT_TRUE(sets.contains(2200) && sets.contains(2006) && sets.contains(2050));
    ASSERT_EQ(cli(file("settings"), QStringLiteral("SELECT count(*) FROM NewSettings WHERE remove <> 0;")).toInt() > 0, true);

    lumoratest::ScriptedPrompter prompter;
    lumoratest::MessageCapture capture;
    ASSERT_TRUE(AssetDB::validateDb(db));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), QString::number(CatalogSchema::kVersion));
    EXPECT_EQ(cli(file("settings"), keyed), "1");
    EXPECT_EQ(cli(file("settings"), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                                   "('NewSettings_remove_Idx', 'SettingsValue');")),
              "2");
    EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), before);
    EXPECT_EQ(readSets(db, sets), expected);
    EXPECT_EQ(cli(file("settings"), QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID IS NULL;")), "0");
    EXPECT_TRUE(capture.hasLine(QStringLiteral("Schema step 25 let go of 1 settings rows of no set")));
    EXPECT_EQ(cli(file("settings"), QStringLiteral("PRAGMA integrity_check;")), "ok");
}

// A catalog of schema 25 made by sqlite3 (ratings -1 to 5, colour labels 0 to 3 and flags -1 to 1
// with their rows of 0, EXIF rows, keywords, removed versions' flagged rows, a colour label changed
// to 0 and one changed from 0, a version never filed) opens without the colour labels' and flags'
// rows of 0, every other row as it was, and stored conditions over the marks (= 0, ranges through
// 0, negations, the metadata browser's selections, a selection by the node's type) select, compiled
// by the program, what sqlite3 selects on the older file. The step run again changes nothing.
TEST(AssetDBValidate, StepTwentySixLetsTheMarksOfZeroGoAndConditionsSelectAsBefore)
{
    LUMORA_REQUIRE_SQLITE3();
    MarkedCatalog catalog;
    ASSERT_TRUE(catalog.open(5240, "id % 7 - 1", 25));
    const DbIndex db = catalog.db;
    const auto file = [&catalog](const char *name) { return catalog.file(name); };
    // Version 5240 is never filed; 5001's label went from 1 to 0 and 5004's from 0 to 2, each
    // keeping its older row flagged.
    cli(file("meta"), QStringLiteral(
                          "WITH RECURSIVE v(id, remove) AS (SELECT 5000, 1 UNION ALL SELECT id + 1, CASE WHEN (id + 1) % 25 "
                          "= 0 THEN 1 ELSE 0 END FROM v WHERE id < 5239), "
                          "n(node, kind, implied) AS (VALUES (1028, 'rating', 0), (1029, 'label', 0), (1030, 'tag', 0), "
                          "(1031, 'ISO', 1), (1091, 'iso', 0)) "
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT n.node, v.id, "
                          "CASE n.kind WHEN 'rating' THEN CAST(v.id % 7 - 1 AS TEXT) WHEN 'label' THEN CAST(v.id % 4 AS TEXT) "
                          "WHEN 'tag' THEN CAST(v.id % 3 - 1 AS TEXT) WHEN 'iso' THEN CAST(100 * (v.id % 3) AS TEXT) "
                          "ELSE n.kind END, 0, 0, n.implied, v.remove FROM v, n ORDER BY v.id, n.node;"
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT 1040, 5000 + 7 * "
                          "k, 'Dog', 0, 0, 0, 0 FROM (WITH RECURSIVE k(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM k WHERE "
                          "k < 30) SELECT k FROM k);"
                          "UPDATE Browse SET remove = 1 WHERE id = 1029 AND childID IN (5001, 5004);"
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                          "(1029, 5001, '0', 0, 0, 0, 0), (1029, 5004, '2', 0, 0, 0, 0);"));
    const QString attachMeta = QStringLiteral("ATTACH '%1' AS metaDb; ").arg(file("meta"));
    const QStringList conditions = {
        QStringLiteral("C.childID in (select childID from Browse where id = 1029 and remove = 0 and value = '0')"),
        QStringLiteral("C.childID in (select childid from Browse where id = 1030 and remove = 0 and (value = '0' or value "
                       "= '1'))"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1029 and remove = 0 and value < 2)"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1030 and remove = 0 and value <= '0')"),
        QStringLiteral("C.childID not in (select childID from Browse where id = 1029 and remove = 0 and value = '0')"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1030 and remove = 0 and not value = '0') and "
                       "C.childID in (select id from Version where rating <= 0)"),
        QStringLiteral("C.childID in (select childID from Browse where id in (select id from MetaData where type = 'TAG') "
                       "and value = '0' and remove = 0)"),
        QStringLiteral("C.childID in (select childID from Browse where remove = 0 and value = '0')"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1029 and remove = 0 and value in ('0', '3')) or "
                       "C.childID in (select id from Version where tag = -1)"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1029 and remove = 0 and value = '0') and "
                       "C.childID in (select childID from Browse where id = 1030 and remove = 0 and value = '0') and "
                       "C.childID not in (select childID from Browse where id = 1040)"),
    };
    const auto sqlite3Selects = [&](const QString &condition) {
        return lumoratest::cliLines(file("base"), attachMeta + QStringLiteral("SELECT C.childID FROM Container C WHERE (%1) "
                                                                              "AND C.remove = 0 ORDER BY C.childID;")
                                                                   .arg(condition));
    };
    QList<QStringList> selectedBefore;
    for (const QString &condition : conditions) {
        selectedBefore << sqlite3Selects(condition);
        EXPECT_FALSE(selectedBefore.last().isEmpty()) << condition.toStdString();
    }
    const QString unstored = QStringLiteral("id IN (1029, 1030) AND value = '0' AND implied = 0");
    const QString rows = QStringLiteral("SELECT quote(id), quote(childID), quote(value), quote(master), quote(private), "
                                        "quote(implied), quote(remove) FROM Browse WHERE NOT (id IN (1028, 1029, 1030) AND "
                                        "value = '0') AND implied = 0 ORDER BY hid;");
    // Step 27 lets the implied rows go and step 28 the ratings' rows of 0 (their own tests read
    // what those counted and selected).
    const QStringList rowsKept = lumoratest::cliLines(file("meta"), rows);
    ASSERT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM Browse WHERE %1;").arg(unstored)),
              QString::number(60 + 80 + 1));

    lumoratest::ScriptedPrompter prompter;
    ASSERT_TRUE(AssetDB::validateDb(db));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), QString::number(CatalogSchema::kVersion));
    EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM Browse WHERE %1;").arg(unstored)), "0");
    EXPECT_EQ(lumoratest::cliLines(file("meta"), rows), rowsKept);
    {
        MSqlQuery query(db, true);
        ASSERT_TRUE(CatalogTables::instance().browseTable()->upgrade(26, db, query));
    }
    EXPECT_EQ(lumoratest::cliLines(file("meta"), rows), rowsKept);

    for (qsizetype i = 0; i < conditions.size(); ++i) {
        SCOPED_TRACE(conditions.at(i).toStdString());
        EXPECT_EQ(selectedBy(db, QStringLiteral("SELECT C.childID FROM Container C WHERE %1 AND C.remove = 0 ORDER BY C.childID"),
                             conditions.at(i)),
                  selectedBefore.at(i));
        // sqlite3 running the text as written on the file without the rows selects otherwise.
        if (conditions.at(i).contains(QLatin1String("value = '0'")) && !conditions.at(i).contains(QLatin1String("not "))) {
            EXPECT_NE(sqlite3Selects(conditions.at(i)), selectedBefore.at(i));
        }
    }
    EXPECT_EQ(cli(file("meta"), QStringLiteral("PRAGMA integrity_check;")), "ok");
}

// A catalog of schema 26 made by sqlite3 with its implied rows as imports wrote them (a keyword
// tree with two leaves under one parent on one version, so two implied rows of it; a leaf three
// levels down; a camera make and model on every version; a flagged leaf with its flagged implied
// row) opens at 27 holding no implied row, live or flagged, the others as they were. Its values
// count (over the rows with the implied ones derived) and its conditions select, compiled by the
// program, as the construction says, which is what sqlite3 counts and selects on the older file;
// the flagged leaf made live again, as an undo does, counts at its parent again.
TEST(AssetDBValidate, StepTwentySevenLetsTheImpliedRowsGoAndTheyCountAndSelectAsBefore)
{
    LUMORA_REQUIRE_SQLITE3();
    MarkedCatalog catalog;
    ASSERT_TRUE(catalog.open(5010, "id % 6", 26));
    const DbIndex db = catalog.db;
    const auto file = [&catalog](const char *name) { return catalog.file(name); };
    // 5001: Animals;Dog and Animals;Cat. 5002: Animals;Dog;Puppy. 5003: Animals;Cat, flagged with
    // its implied row. 5001 to 5010: a Canon EOS R, 5004's flagged.
    cli(file("meta"), QStringLiteral(
                          "INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                          "(1027, 1026, 'Root of All Meta;Keywords', 'Keywords', 'KW', 0, 0), "
                          "(1040, 1027, 'Root of All Meta;Keywords;Animals', 'Animals', 'KW', 0, 0), "
                          "(1041, 1040, 'Root of All Meta;Keywords;Animals;Dog', 'Dog', 'KW', 0, 0), "
                          "(1031, 1026, 'Root of All Meta;EXIF', 'EXIF', 'EXIF', 0, 0), "
                          "(1091, 1031, 'Root of All Meta;EXIF;Camera Make', 'Camera Make', 'STRING', 0, 0), "
                          "(1092, 1091, 'Root of All Meta;EXIF;Camera Make;Canon', 'Canon', 'STRING', 0, 0);"
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                          "(1040, 5001, 'Dog', 0, 0, 0, 0), (1027, 5001, 'Animals', 0, 0, 1, 0), "
                          "(1040, 5001, 'Cat', 0, 0, 0, 0), (1027, 5001, 'Animals', 0, 0, 1, 0), "
                          "(1041, 5002, 'Puppy', 0, 0, 0, 0), (1040, 5002, 'Dog', 0, 0, 1, 0), "
                          "(1027, 5002, 'Animals', 0, 0, 1, 0), "
                          "(1040, 5003, 'Cat', 0, 0, 0, 1), (1027, 5003, 'Animals', 0, 0, 1, 1);"
                          "WITH RECURSIVE v(id) AS (SELECT 5001 UNION ALL SELECT id + 1 FROM v WHERE id < 5010) "
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT n.column1, "
                          "v.id, n.column2, 0, 0, n.column3, v.id = 5004 FROM v, (VALUES (1092, 'EOS R', 0), (1091, "
                          "'Canon', 1), (1031, 'Camera Make', 1)) n ORDER BY v.id;"));
    const QString counted = QStringLiteral("SELECT id, value, count(DISTINCT childID) FROM %1 WHERE remove = 0 AND id "
                                           "IN (1027, 1031, 1040, 1041, 1091, 1092) GROUP BY id, value ORDER BY id, value;");
    const QStringList counts = {"1027|Animals|2", "1031|Camera Make|9", "1040|Cat|1", "1040|Dog|2",
                                "1041|Puppy|1",   "1091|Canon|9",       "1092|EOS R|9"};
    ASSERT_EQ(lumoratest::cliLines(file("meta"), counted.arg(QStringLiteral("Browse"))), counts);
    const struct
    {
        const char *condition;
        QStringList selected;
    } cases[] = {
        {"C.childID in (select childID from Browse where id = 1027 and value = 'Animals' and remove = 0)",
         {"5001", "5002"}},
        {"C.childID in (select childID from Browse where id = 1040 and value = 'Dog' and remove = 0)", {"5001", "5002"}},
        {"C.childID in (select childID from Browse where id = 1091 and value = 'Canon' and remove = 0) and C.childID not "
         "in (select childID from Browse where id in (select id from MetaData where type = 'KW') and remove = 0)",
         {"5003", "5005", "5006", "5007", "5008", "5009", "5010"}},
        {"C.childID in (select childID from Browse where value like 'camera%' and remove = 0)",
         {"5001", "5002", "5003", "5005", "5006", "5007", "5008", "5009", "5010"}},
    };
    const QString attachMeta = QStringLiteral("ATTACH '%1' AS metaDb; ").arg(file("meta"));
    const QString selection = QStringLiteral("SELECT C.childID FROM Container C WHERE (%1) AND C.remove = 0 ORDER BY C.childID");
    for (const auto &c : cases)
        ASSERT_EQ(lumoratest::cliLines(file("base"), attachMeta + selection.arg(QLatin1String(c.condition)) + u';'),
                  c.selected)
            << c.condition;
    const QString others = QStringLiteral("SELECT id, childID, value, remove FROM Browse WHERE implied = 0 ORDER BY hid;");
    const QStringList othersBefore = lumoratest::cliLines(file("meta"), others);

    lumoratest::ScriptedPrompter prompter;
    ASSERT_TRUE(AssetDB::validateDb(db));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "28");
    EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM Browse WHERE implied <> 0;")), "0");
    EXPECT_EQ(lumoratest::cliLines(file("meta"), others), othersBefore);
    EXPECT_EQ(lumoratest::cliLines(file("meta"), counted.arg(BrowseTable::withDerivedRowsSql())), counts);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(selectedBy(db, selection, QLatin1String(c.condition)), c.selected);
    }

    // 5003's Cat back, as an undo brings it: Animals counts it again, by derivation.
    const QString cat = cli(file("meta"), QStringLiteral("SELECT hid FROM Browse WHERE childID = 5003 AND value = 'Cat';"));
    ASSERT_TRUE(CatalogTables::instance().browseTable()->setRemoved(HID(db, cat.toULongLong()), false));
    EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT value, count(DISTINCT childID) FROM %1 WHERE id = 1027 AND remove = 0 "
                                               "GROUP BY value;")
                                    .arg(BrowseTable::withDerivedRowsSql())),
              "Animals|3");
    EXPECT_EQ(cli(file("meta"), QStringLiteral("PRAGMA integrity_check;")), "ok");
}

// A catalog of schema 27 made by sqlite3 (ratings -1 to 5 with their rows of 0, colour labels and
// flags without theirs, keywords, removed versions' flagged rows, a rating changed from 0 to 3
// keeping its row of 0 flagged, a version never filed) opens at 28: the ratings' rows of 0 are gone,
// every other row is as it was, each version with a rating row has its mark (flagged when its rows
// all are), and the counts, the rating node's count and stored conditions over the marks, compiled
// by the program, are what sqlite3 reads from the older file. The step run again changes nothing.
TEST(AssetDBValidate, StepTwentyEightMakesTheRatingsOfZeroMarksAndTheyCountAndSelectAsBefore)
{
    LUMORA_REQUIRE_SQLITE3();
    MarkedCatalog catalog;
    ASSERT_TRUE(catalog.open(5030, "id % 7 - 1", 27));
    const DbIndex db = catalog.db;
    const auto file = [&catalog](const char *name) { return catalog.file(name); };
    // A file of 27 has no marks' table (the open of the older form made it with every table).
    cli(file("meta"), QStringLiteral("DROP TABLE IF EXISTS BrowseFiled;"));
    // Versions 5000 to 5029 are filed, 5000 and 5025 removed with their rows; 5030 never is. 5013's
    // rating went from 0 to 3; every fifth version has a keyword.
    cli(file("meta"), QStringLiteral(
                          "INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                          "(1027, 1026, 'Root of All Meta;Keywords', 'Keywords', 'KW', 0, 0);"
                          "WITH RECURSIVE v(id) AS (SELECT 5000 UNION ALL SELECT id + 1 FROM v WHERE id < 5029) "
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT n.node, v.id, "
                          "CASE n.node WHEN 1028 THEN CAST(v.id % 7 - 1 AS TEXT) WHEN 1029 THEN CAST(v.id % 4 AS TEXT) "
                          "WHEN 1030 THEN CAST(v.id % 3 - 1 AS TEXT) ELSE 'Alps' END, 0, 0, 0, v.id % 25 = 0 FROM v, "
                          "(SELECT 1028 AS node UNION ALL SELECT 1029 UNION ALL SELECT 1030 UNION ALL SELECT 1027) n WHERE "
                          "n.node = 1028 OR (n.node = 1029 AND v.id % 4 <> 0) OR (n.node = 1030 AND v.id % 3 <> 1) OR "
                          "(n.node = 1027 AND v.id % 5 = 0) ORDER BY v.id, n.node;"
                          "UPDATE Browse SET remove = 1 WHERE id = 1028 AND childID = 5013;"
                          "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                          "(1028, 5013, '3', 0, 0, 0, 0);"));
    ASSERT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM Browse WHERE id = 1028 AND value = '0';")), "4");
    const QString attachMeta = QStringLiteral("ATTACH '%1' AS metaDb; ").arg(file("meta"));
    const QString selection = QStringLiteral("SELECT C.childID FROM Container C WHERE (%1) AND C.remove = 0 ORDER BY C.childID");
    const QStringList conditions = {
        QStringLiteral("C.childID in (select childID from Browse where id = 1028 and remove = 0 and value = '0')"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1028 and remove = 0 and value < 2)"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1028 and remove = 0 and value in ('0', '3'))"),
        QStringLiteral("C.childID not in (select childID from Browse where id = 1028 and remove = 0 and value = '0')"),
        QStringLiteral("C.childID in (select childID from Browse where id = 1028 and remove = 0 and value = '0') and "
                       "C.childID in (select childID from Browse where id = 1030 and remove = 0 and value = '1')"),
        QStringLiteral("C.childID in (select childID from Browse where remove = 0 and value = '0' and id in (1027, 1028)) "
                       "and C.childID not in (select childID from Browse where id = 1027)"),
        QStringLiteral("C.childID in (select childID from Browse where id in (select id from MetaData where type = "
                       "'RATING') and remove = 0 and value <= '0')"),
    };
    // sqlite3 selects on the older file, whose ratings of 0 are rows (its colour labels' and flags'
    // are derived, which the counts below take in).
    QList<QStringList> selectedBefore;
    for (const QString &condition : conditions) {
        selectedBefore << lumoratest::cliLines(file("base"), attachMeta + selection.arg(condition) + u';');
        EXPECT_FALSE(selectedBefore.last().isEmpty()) << condition.toStdString();
    }
    // sqlite3's counts on the older form: the rows as stored, and the colour label's and flag's 0
    // for each version with a live rating row and none under their node.
    const QString countedBefore = QStringLiteral(
        "SELECT id, value, count(DISTINCT childID) FROM (SELECT id, childID, value FROM Browse WHERE remove = 0 UNION ALL "
        "SELECT n.node, r.childID, '0' FROM Browse r, (SELECT 1029 AS node UNION ALL SELECT 1030) n WHERE r.id = 1028 AND "
        "r.remove = 0 AND NOT EXISTS (SELECT 1 FROM Browse s WHERE s.id = n.node AND s.childID = r.childID AND s.remove = "
        "0)) GROUP BY id, value ORDER BY id, value;");
    const QString countedAfter = QStringLiteral("SELECT id, value, count(DISTINCT childID) FROM %1 WHERE remove = 0 GROUP BY "
                                                "id, value ORDER BY id, value;")
                                     .arg(BrowseTable::withDerivedRowsSql());
    const QStringList countsBefore = lumoratest::cliLines(file("meta"), countedBefore);
    ASSERT_TRUE(countsBefore.contains(QStringLiteral("1028|0|3"))) << countsBefore.join(u' ').toStdString();
    const QString ratingRows = cli(file("meta"), QStringLiteral("SELECT count(*) FROM Browse WHERE id = 1028 AND remove = 0;"));
    const QStringList marksBefore = lumoratest::cliLines(
        file("meta"), QStringLiteral("SELECT childID, min(remove) FROM Browse WHERE id = 1028 GROUP BY childID ORDER BY childID;"));
    const QString others = QStringLiteral("SELECT hid, id, childID, value, remove FROM Browse WHERE NOT (id = 1028 AND "
                                          "value = '0') ORDER BY hid;");
    const QStringList othersBefore = lumoratest::cliLines(file("meta"), others);

    lumoratest::ScriptedPrompter prompter;
    ASSERT_TRUE(AssetDB::validateDb(db));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "28");
    const QString marks = QStringLiteral("SELECT id, remove FROM BrowseFiled ORDER BY id;");
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "the step run again" : "the upgrade");
        if (again) {
            MSqlQuery query(db, true);
            ASSERT_TRUE(CatalogTables::instance().browseTable()->upgrade(28, db, query));
        }
        EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM Browse WHERE id = 1028 AND value = '0';")), "0");
        EXPECT_EQ(lumoratest::cliLines(file("meta"), others), othersBefore);
        EXPECT_EQ(lumoratest::cliLines(file("meta"), marks), marksBefore);
        EXPECT_EQ(lumoratest::cliLines(file("meta"), countedAfter), countsBefore);
    }
    MetaTableItem rating;
    rating.setID(DbID(db, 1028));
    ASSERT_TRUE(CatalogTables::instance().metaDataTable()->getPopulatedChildren(rating));
    EXPECT_EQ(QString::number(rating.getVersionCount()), ratingRows);
    for (qsizetype i = 0; i < conditions.size(); ++i) {
        SCOPED_TRACE(conditions.at(i).toStdString());
        EXPECT_EQ(selectedBy(db, selection, conditions.at(i)), selectedBefore.at(i));
    }
    EXPECT_EQ(cli(file("meta"), QStringLiteral("PRAGMA integrity_check;")), "ok");
}

// A crash after the upgrade's commit of the base file (which holds the schema version) and before
// those of the settings and meta files, or before the compaction after them ended, leaves a
// catalog at the current version whose later files miss the steps after the one the upgrade
// started from (from 21: step 22, which later steps do not redo) and whose files keep the room the
// upgrade freed. The next open finishes it: the marks the sets' defaults hold go, the meta file's
// dropped index goes, and the settings, base and meta files are rewritten (by sqlite3: with the
// map of their pages, no free page left, fewer pages), every set reading as before; a catalog
// whose upgrade ended is left alone. The states are made with sqlite3 on a catalog of the older
// form, the settings brought to schema 21 or 22 by those steps alone where the file committed them.
TEST(AssetDBValidate, AnUpgradeACrashCutShortIsFinishedAtTheNextOpen)
{
    LUMORA_REQUIRE_SQLITE3();
    struct Case {
        const char *what;
        unsigned settingsAt;  // the settings file's schema: 20 (no bases), 21, 22 or 25 (keyed rows)
        bool metaCommitted;   // whether the meta file dropped its index
        bool unfinishedKey;   // what the base file's commit left in Info
        bool finished;        // the compaction ended: nothing left to do
        unsigned from;        // the version the upgrade started from, as the key gives it
    };
    const Case cases[] = {
        {"from 21, cut after the base file", 21, false, true, false, 21},
        {"from 21, cut after the settings file", 22, false, true, false, 21},
        {"from 21, cut after the settings file keyed its rows", 25, false, true, false, 21},
        {"from 22, cut after the base file", 22, true, true, false, 22},
        {"cut in the compaction", 22, true, true, false, 21},
        {"from 20, cut after the base file by a program that left no key", 20, false, false, false, 20},
        {"an upgrade that ended", 22, true, false, true, 21},
    };
    const QString marks = QStringLiteral("('autorotate','rating','tag','label','hasSettings','cropon')");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const auto file = [&folder](const char *name) { return QDir(folder).filePath(QLatin1String(name)); };
        lumoratest::makeOldFormCatalog(folder, 100);
        const QStringList before = lumoratest::settingsRowsOf(folder, false);
        ASSERT_FALSE(before.isEmpty());
        // The base file committed step 22: its EXIF blocks packed in place, their pages freed.
        cli(file("base"),
            QStringLiteral("UPDATE Info SET value = '%1' WHERE key = 'SchemaVersion';%2"
                           "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 300) INSERT INTO "
                           "Exif (remove, exif) SELECT 0, randomblob(6000) FROM s; UPDATE Exif SET exif = randomblob(30);")
                .arg(CatalogSchema::kVersion)
                .arg(c.unfinishedKey ? QStringLiteral("INSERT INTO Info VALUES ('%1', '%2');")
                                           .arg(QLatin1String(DBUpdate::kUnfinishedKey))
                                           .arg(c.from)
                                     : QString()));
        cli(file("meta"), QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 4000) "
                                         "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                         "SELECT 10 + i % 7, 2000 + i, 'value ' || i, 0, 0, 0, 0 FROM s; "
                                         "CREATE INDEX Browse_Big2_Idx ON Browse (id, remove, childid);%1")
                              .arg(c.metaCommitted ? QStringLiteral("DROP INDEX Browse_Big2_Idx;") : QString()));
        const DbIndex db = DbManagerTestAccess::openCatalog(folder);
        if (c.settingsAt > 20) {
            MSqlQuery query(db, true);
            query.transaction();
            NewSettingsTable &settings = *CatalogTables::instance().newSettingsTable();
            bool ok = true;
            for (unsigned step = 21; ok && step <= c.settingsAt; ++step)
                ok = settings.upgrade(step, db, query);
            ASSERT_TRUE(ok);
            ASSERT_TRUE(query.commit());
            ASSERT_EQ(lumoratest::settingsRowsOf(folder, true), before);
        }
        QMap<QString, int> pagesBefore;
        for (const char *name : {"settings", "base", "meta"})
            pagesBefore.insert(QLatin1String(name), cli(file(name), QStringLiteral("PRAGMA page_count;")).toInt());

        ProgressRecorder recorder;
        lumoratest::ScriptedPrompter prompter;
        ASSERT_TRUE(AssetDB::validateDb(db));
        EXPECT_TRUE(prompter.warnings().isEmpty());
        EXPECT_EQ(recorder.told().calls, c.finished ? 0 : 1);
        EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), before);
        // Of the marks, only the ratings stay: the others are '0' in every set, as in the defaults.
        EXPECT_EQ(cli(file("settings"), QStringLiteral("SELECT group_concat(DISTINCT name) || ' ' || count(*) FROM "
                                                       "NewSettings WHERE layer = 0 AND name IN %1;")
                                            .arg(marks)),
                  "rating 200");
        EXPECT_EQ(cli(file("meta"), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Browse_Big2_Idx';")), "0");
        EXPECT_EQ(cli(file("base"), QStringLiteral("SELECT count(*) FROM Info WHERE key = '%1';")
                                        .arg(QLatin1String(DBUpdate::kUnfinishedKey))),
                  "0");
        for (const char *name : {"settings", "base", "meta"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(cli(file(name), QStringLiteral("PRAGMA integrity_check;")), "ok");
            if (c.finished) {
                EXPECT_EQ(cli(file(name), QStringLiteral("PRAGMA auto_vacuum;")), "0") << "rewritten again";
                continue;
            }
            EXPECT_EQ(cli(file(name), QStringLiteral("PRAGMA auto_vacuum;")), "2");
            EXPECT_EQ(cli(file(name), QStringLiteral("PRAGMA freelist_count;")), "0");
            EXPECT_LT(cli(file(name), QStringLiteral("PRAGMA page_count;")).toInt(), pagesBefore.value(QLatin1String(name)));
        }
        // Once finished, the next open has nothing to do.
        ProgressRecorder again;
        ASSERT_TRUE(AssetDB::validateDb(db));
        EXPECT_EQ(again.told().calls, 0);
    }
}
