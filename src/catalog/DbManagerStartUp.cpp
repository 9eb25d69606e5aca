// The catalog manager's start-up: the root database, the cache catalog and its clean-up, the
// catalogs of the last run and, when no catalog is listed, the default catalog.

#include "DbManager.h"

#include "AssetDB.h"
#include "CacheReducer.h"
#include "CatalogLockFile.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "DamagedFiles.h"
#include "Database.h"
#include "FileUtils.h"
#include "Globals.h"
#include "IDTable.h"
#include "ImportJobTable.h"
#include "InfoTable.h"
#include "ListWriteBacklog.h"
#include "MSqlQuery.h"
#include "MUuid.h"
#include "Prompter.h"
#include "SimpleDbConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

const QString kCacheIdKey = QStringLiteral("cachedbId");

// How often a folder in the way is tried before the start gives up on it.
constexpr int kFolderRemovalTries = 3;
constexpr int kFolderRenameTries = 1000;

// Deletes a database file with the journal and write-ahead log beside it: a log left from the
// old file would be read into a new file of the same name.
void deleteDatabaseFile(const QString &file)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Removes the old cache folder, unless a running copy of the program holds its catalog.
void removeCacheFolder(const QString &folder)
{
    if (CatalogLockFile::heldElsewhere(folder)) {
        qDebug().noquote() << "The cache folder" << folder << "is in use by another copy of the program; it stays";
        return;
    }
    for (int attempt = 0; attempt < kFolderRemovalTries && QFileInfo::exists(folder); ++attempt)
        rmdirRecursive(folder);
    if (QFileInfo::exists(folder))
        qDebug().noquote() << "The cache folder" << folder << "could not be removed; given up after"
                           << kFolderRemovalTries << "tries";
}

// Renames the cache folder to the folder given and points the old cache's row at it, so that the
// catalog can be opened from there; false (logged) when the rename failed, and the folder stays.
bool setCacheAside(const QString &folder, const QString &aside, SimpleDbConnection &root)
{
    if (CatalogLockFile::heldElsewhere(folder)) {
        qDebug().noquote() << "The cache folder" << folder << "is in use by another copy of the program; it stays";
        return false;
    }
    if (!QFileInfo::exists(folder))
        return true;
    if (!QDir().rename(folder, aside)) {
        qDebug().noquote() << "The cache folder" << folder << "could not be set aside as" << aside;
        return false;
    }
    qDebug().noquote() << "The cache folder" << folder << "was set aside as" << aside;
    MSqlQuery query(root, true);
    query.run(QStringLiteral("UPDATE DB SET url = ? WHERE url = ? AND localName = 'cachedb'"), {aside, folder});
    return true;
}

// Moves what is at the path to the path followed by the first free number; false when that
// failed or no number was free.
bool moveAside(const QString &path)
{
    for (int number = 1; number <= kFolderRenameTries; ++number) {
        const QString target = path + QString::number(number);
        if (QFileInfo::exists(target))
            continue;
        if (QDir().rename(path, target)) {
            qDebug().noquote() << "Moved the old" << path << "to" << target;
            return true;
        }
        break;
    }
    qDebug().noquote() << "The old" << path << "could not be moved aside; given up";
    return false;
}

// Whether the catalog folder's main file records its schema version, which a new catalog writes
// last: without it the catalog was never finished and may be made again over its files.
bool hasSchemaVersion(const QString &folder)
{
    const QString file = CatalogSchema::mainFile(folder);
    if (!QFileInfo(file).isFile())
        return false;
    // Opened for writing, though only read (decision 675): a start killed inside its first
    // transaction leaves a hot journal, which SQLite rolls back on the first read of a writable
    // connection but refuses to read through on a read-only one; that refusal made the half-made
    // catalog look whole, so it was neither finished nor listed.
    SimpleDbConnection connection;
    if (!connection.open(file, Database::FileMode::AsIs))
        return true; // not readable: nothing is made over it
    MSqlQuery query(connection, false);
    if (!query.run(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Info' COLLATE NOCASE")) || !query.next())
        return true;
    if (query.value(0).toInt() == 0)
        return false;
    return !query.run(QStringLiteral("SELECT count(*) FROM Info WHERE key = 'SchemaVersion'")) || !query.next()
        || query.value(0).toInt() != 0;
}

// How to go on when something of the other kind is where the start keeps its own file (wantFolder
// false) or folder (true), which stopped every start: a sentence to add, or empty.
QString inTheWay(const QString &path, bool wantFolder)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir() == wantFolder)
        return {};
    return u' '
           + (info.isDir() ? QCoreApplication::translate("DbManager", "A folder of that name is in its way: move that folder "
                                                                      "out of %1 and start Lumora Pro again.")
                           : QCoreApplication::translate("DbManager", "A file of that name is in its way: move that file "
                                                                      "out of %1 and start Lumora Pro again."))
                     .arg(QDir::toNativeSeparators(info.absolutePath()));
}

// Renames a damaged database file, with the journal and write-ahead log beside it, to its name
// with the date and time (numbered when that name is taken); the set-aside name, or empty when
// the file could not be renamed.
QString setDatabaseAside(const QString &file)
{
    const QString aside = datedName(file + QStringLiteral(" damaged"));
    if (!QFile::rename(file, aside))
        return {};
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString beside = file + QLatin1String(suffix);
        if (QFileInfo::exists(beside) && !QFile::rename(beside, aside + QLatin1String(suffix)))
            QFile::remove(beside); // read into the new file of the old name otherwise
    }
    return aside;
}

} // namespace

void DbManager::init()
{
    if (!globals) {
        // Tools and tests of the tables alone have no user home: no root database, no catalogs.
        qDebug("No globals object: the catalog manager starts without a root database");
        return;
    }
    // A folder the user looks at in this run is on the screen or was just now: the cache
    // cleaning leaves it alone.
    CacheReducer::setKeptSince(QDateTime::currentDateTime());
    const QString rootPath = globals->getUserHome().qstring() + QStringLiteral("/rootdb");
    if (globals->nukeDB())
        deleteDatabaseFile(rootPath);
    bool firstStart = !QFileInfo::exists(rootPath);
    // A damaged catalog list stopped every start at its first write; it is kept aside, for the
    // file moves and catalogs it names, and the start goes on with a new one.
    if (!firstStart && damagedfiles::isDamaged(rootPath)) {
        const QString aside = setDatabaseAside(rootPath);
        if (aside.isEmpty())
            giveUp(QCoreApplication::translate("DbManager",
                                               "The catalog list %1 is damaged and could not be set aside. Move it out "
                                               "of its folder and start Lumora Pro again: a new list is made.")
                       .arg(QDir::toNativeSeparators(rootPath)));
        firstStart = true;
        openRootDatabase(rootPath, firstStart);
        const QString text =
            QCoreApplication::translate("DbManager",
                                        "The list of your catalogs, %1, could not be read: the file is damaged. It "
                                        "was set aside as \"%2\" and a new list was started. Your catalogs are as "
                                        "they were: this year's default catalog opens again at once, and any other "
                                        "catalog opens again with File > Open Catalog...")
                .arg(QDir::toNativeSeparators(rootPath), QDir::toNativeSeparators(aside));
        qDebug().noquote() << text;
        Prompter::current()->tellWarning(QCoreApplication::translate("DbManager", "Catalog List Damaged"), text);
    } else {
        openRootDatabase(rootPath, firstStart);
    }
    // Queue rows and catalog entries the last run could not write to the list (another program
    // held it to the end), before anything else of this run writes there, in their order.
    ListWriteBacklog::instance().replayKept();
    CatalogTables::instance().importJobTable()->installJobStateLookup(*globals);
    openCacheCatalog();
    if (s_tmpDb != 0)
        flattenCacheHistory();
    qDebug("  Finished cache cleanup");
    mountLastRun();
    // Not only on the first start: a first start killed before the default catalog was listed
    // would otherwise leave every later start without a catalog.
    if (!anyCatalogListed())
        createDefaultCatalog();
    m_idleTimer.start();
}

void DbManager::giveUp(const QString &text)
{
    qCritical().noquote() << text;
    Prompter::current()->tellCritical(QCoreApplication::translate("DbManager", "Lumora Pro cannot start"), text);
    std::exit(EXIT_FAILURE);
}

void DbManager::openRootDatabase(const QString &path, bool firstStart)
{
    if (!m_root.open(path)) {
        qDebug("Could not open rootdb");
        giveUp(QCoreApplication::translate("DbManager", "The catalog list %1 cannot be opened or created.").arg(path)
               + inTheWay(path, false));
    }
    const bool ready =
        (firstStart ? AssetDB::initializeRootdb(m_root) : AssetDB::validateRootdb()) || AssetDB::initializeRootdb(m_root);
    // A list SQLite may only read ends the start here, named, rather than at the first write the
    // browsing makes (which threw through the event loop).
    if (!ready || !m_root.writable())
        giveUp(QCoreApplication::translate("DbManager",
                                           "The catalog list %1 cannot be written: the file, its folder or its disk "
                                           "is read-only, or the disk is full. Make the file and its folder writable "
                                           "(or free space on the disk) and start Lumora Pro again.")
                       .arg(QDir::toNativeSeparators(path)));
}

void DbManager::openCacheCatalog()
{
    InfoTable &info = *CatalogTables::instance().infoTable();
    const quint64 cacheId = info.property(m_root, kCacheIdKey).toULongLong();
    const QString folder = globals->getUserHome().qstring() + QStringLiteral("/cache");
    QString damagedFile;
    bool unopened = false;
    if (cacheId != 0 && !globals->nukeCacheDB()) {
        {
            // Its failure is handled here (the folder is set aside and a new one made), so it is
            // no disk error that stops the program's writing; a new cache that cannot be made is.
            const Database::WriteTrial trial;
            s_tmpDb = open(cacheId);
        }
        if (s_tmpDb == 0) {
            globals->setNukeCacheDB(true);
            // A damaged file (the thumbnails', say) took the cache's edits of browsed folders,
            // which its other files hold, with it: it is set aside as a declined resume sets it.
            damagedFile = AssetDB::s_cacheAside.isEmpty() ? damagedfiles::firstUnreadableCatalogFile(folder) : QString();
            if (!damagedFile.isEmpty()) {
                AssetDB::s_cacheAside = datedName(folder + QStringLiteral(" damaged"));
            } else if (AssetDB::s_cacheAside.isEmpty() && QFileInfo(folder).isDir()) {
                // Whatever kept it from opening (a file made read-only, a lock, a refusal), its
                // files hold those edits just the same: it is set aside too, never deleted.
                AssetDB::s_cacheAside = datedName(folder + QStringLiteral(" not opened"));
                unopened = true;
            }
        }
    }
    if (s_tmpDb != 0)
        return;

    // Declining to resume after a crash keeps the old cache, set aside; a reset asked for at the
    // start removes it.
    if (!globals->nukeDB() && !AssetDB::s_cacheAside.isEmpty()) {
        // A cache that cannot be set aside goes on as it is rather than being made anew over its
        // files.
        if (!setCacheAside(folder, AssetDB::s_cacheAside, m_root) && cacheId != 0) {
            s_tmpDb = open(cacheId);
            if (s_tmpDb != 0)
                return;
        }
    } else if (globals->nukeDB() || globals->nukeCacheDB()) {
        removeCacheFolder(folder);
    }
    if (checkAndCreate(folder)) {
        s_tmpDb = open(QStringLiteral("cachedb"), QStringLiteral("cachedb"), MUuid::createUuid(), folder, true,
                       true, true);
    }
    if (s_tmpDb == 0)
        giveUp(QCoreApplication::translate("DbManager", "No cache catalog can be made in %1.").arg(folder)
               + inTheWay(folder, true));
    qDebug().noquote() << "Created new cache database at: " + folder;
    if (!damagedFile.isEmpty() && QFileInfo(AssetDB::s_cacheAside).isDir()) {
        const QString text =
            QCoreApplication::translate("DbManager",
                                        "The temporary catalog could not be opened: its file %1 is damaged. It was "
                                        "set aside as \"%2\", with the edits of browsed folders that its other "
                                        "files hold, and a new one was started.")
                .arg(QDir::toNativeSeparators(damagedFile), QDir::toNativeSeparators(AssetDB::s_cacheAside));
        qDebug().noquote() << text;
        Prompter::current()->tellWarning(QCoreApplication::translate("DbManager", "Temporary Catalog Damaged"), text);
    } else if (unopened && QFileInfo(AssetDB::s_cacheAside).isDir()) {
        const QString text =
            QCoreApplication::translate("DbManager",
                                        "The temporary catalog in %1 could not be opened. It was set aside as \"%2\", "
                                        "with the edits of browsed folders that it holds, and a new one was started.")
                .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(AssetDB::s_cacheAside));
        qDebug().noquote() << text;
        Prompter::current()->tellWarning(QCoreApplication::translate("DbManager", "Temporary Catalog Set Aside"), text);
    }
    // Listed, but never among the catalogs mounted at the next start.
    unmount(s_tmpDb);
    info.setProperty(m_root, kCacheIdKey, QString::number(spec(s_tmpDb).databaseId()));
}

void DbManager::flattenCacheHistory()
{
    // The cache keeps no history: a version's current settings become its import settings. In one
    // transaction, so that a crash leaves the history as it was rather than half flattened.
    qDebug("  Starting cache cleanup");
    MSqlQuery query(s_tmpDb, true);
    query.transaction();
    bool ok = query.run(QStringLiteral("select id from version where settingid IN "
                                       "(select id from settings where currentHistory != -1)"));
    QStringList versions;
    while (ok && query.next())
        versions << QString::number(query.value(0).toULongLong());
    if (ok && !versions.isEmpty()) {
        qDebug() << "  purging history for" << versions.size() << "versions";
        // Numbers the catalog gave, written back as numbers.
        const QString list = versions.join(QLatin1Char(','));
        ok = query.run(QStringLiteral("DELETE FROM newsettings WHERE settingsID in "
                                      "(select importsettingID from version where id in (%1))")
                           .arg(list))
            && query.run(QStringLiteral("DELETE FROM id where id in (select importsettingid FROM version WHERE id in (%1))")
                             .arg(list))
            && query.run(QStringLiteral("SELECT id,settingid FROM version WHERE id in (%1)").arg(list));
        QList<QPair<qint64, qint64>> settings;
        while (ok && query.next())
            settings.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
        IDTable &ids = *CatalogTables::instance().idTable();
        for (const auto &[version, current] : settings) {
            if (!ok)
                break;
            const DbID imported = ids.addID(IDTable::SettingsType, s_tmpDb);
            ok = imported.isValid()
                && query.run(QStringLiteral("UPDATE version SET importsettingid = ? Where id = ?"),
                             {qint64(imported.id()), version})
                && query.run(QStringLiteral("INSERT INTO newsettings (settingsid, layer, name, value, remove) "
                                            "SELECT ?, layer, name, value, remove FROM newsettings WHERE settingsid = ?"),
                             {qint64(imported.id()), current});
        }
        ok = ok && query.run(QStringLiteral("UPDATE SETTINGS set currentHistory = -1 where currentHistory != -1"));
    }
    ok = ok && query.run(QStringLiteral("DELETE FROM Revision")) && query.run(QStringLiteral("DELETE FROM History"));
    if (!ok) {
        query.rollback();
        qDebug("The cache's history was not flattened; it is tried again at the next start");
        return;
    }
    if (!query.commit())
        qDebug("The cache's history was not flattened; it is tried again at the next start");
}

void DbManager::mountLastRun()
{
    QList<quint64> rows;
    {
        MSqlQuery query(m_root, false);
        if (query.run(QStringLiteral("select id from DB where mounted = 'true'"))) {
            while (query.next())
                rows.append(query.value(0).toULongLong());
        }
    }
    for (quint64 row : rows)
        mount(open(row));
}

bool DbManager::anyCatalogListed()
{
    InfoTable &info = *CatalogTables::instance().infoTable();
    const qint64 cacheId = info.property(m_root, kCacheIdKey).toLongLong();
    MSqlQuery query(m_root, false);
    // A cache catalog's row that never became the listed cache (a start killed meanwhile) is no
    // catalog of the user's either.
    return !query.run(QStringLiteral("SELECT count(*) FROM DB WHERE id != ? AND localName != 'cachedb'"), {cacheId})
        || !query.next() || query.value(0).toLongLong() != 0;
}

void DbManager::createDefaultCatalog()
{
    const QString name = QStringLiteral("Lumora Pro Catalog ") + QDate::currentDate().toString(QStringLiteral("yyyy"));
    const QString path = globals->getDBHome().qstring() + QLatin1Char('/') + name;
    const QString failed = QStringLiteral("Unable to create or open a main database in: ") + path;
    // A reset start makes a new catalog; the one from before is kept beside it, never reused.
    if (globals->nukeDB() && QFileInfo::exists(path) && !moveAside(path)) {
        qDebug().noquote() << failed;
        return;
    }
    checkAndCreate(path);
    // A folder left by a start killed before its catalog was listed is used again: a whole
    // catalog there is opened and listed as it is, a half-made one is made whole (making a
    // catalog again over its files changes nothing but its identity).
    const DbIndex index = hasSchemaVersion(path) ? open(MString(path), true)
                                                 : open(name, name, MUuid::createUuid(), path, true, false, true);
    if (index == 0)
        qDebug().noquote() << failed;
    mount(index);
}
