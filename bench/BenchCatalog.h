#pragma once

// Catalogs for the catalog benchmarks: one made through the catalog layer, and one that a plain
// sqlite3 C-API peer opens with the same files, settings and schema (WAL, synchronous=NORMAL,
// foreign keys, the three attached files; the schema's own statements), so that both do the same
// work on the same kind of files.

#include "AssetDB.h"
#include "CatalogSchema.h"
#include "Database.h"
#include "DbManager.h"
#include "ThreadedDbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

// The catalog manager lets this class (its tests' access) add catalogs without the opening code.
class DbManagerTestAccess
{
public:
    static DbIndex openCatalog(const QString &folder)
    {
        DbManager *manager = DbManager::instance();
        std::lock_guard<std::mutex> lock(manager->m_openLock);
        const DbIndex index = manager->addEntry(DbSpec(0, 0, "bench", "bench", QUuid::createUuid(), folder));
        manager->setEntryConnection(index, std::make_unique<ThreadedDbConnection>(index, false));
        manager->confirmEntry(index);
        return index;
    }
    static bool mount(DbIndex index) { return DbManager::instance()->addMounted(index); }
};

namespace benchcatalog {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "lumora_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *const s_application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(s_application);
}

// Benchmarks keep their catalogs for the whole run and never destroy them (the catalog layer's
// threads outlive static destruction), so their folders would stay behind in /tmp, 23 MB a run of
// the filter's; the folders are removed when the process exits instead. Removing files still open
// is harmless here: nothing reads them after exit.
inline void removeAtExit(const QString &folder)
{
    static std::mutex s_lock;
    static std::vector<QString> s_folders;
    static const bool s_registered = [] {
        std::atexit([] {
            const std::lock_guard<std::mutex> hold(s_lock);
            for (const QString &each : s_folders)
                QDir(each).removeRecursively();
        });
        return true;
    }();
    Q_UNUSED(s_registered);
    const std::lock_guard<std::mutex> hold(s_lock);
    s_folders.push_back(folder);
}

// A new catalog with its schema and standard rows, in a folder that lives as long as the object
// (and no longer than the process).
struct BenchCatalog {
    QTemporaryDir dir;
    DbIndex index = 0;

    BenchCatalog()
    {
        ensureApplication();
        removeAtExit(dir.path());
        QString error;
        if (!Database::createCatalogFiles(dir.path(), &error))
            qFatal("%s", qPrintable(error));
        index = DbManagerTestAccess::openCatalog(dir.path());
        if (!AssetDB::initializeDb(index, DbManager::instance()->spec(index)))
            qFatal("no catalog");
    }
};

inline void run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

// The statements that open a catalog folder as the catalog layer does: the settings of the main
// file, then each other file attached with the same settings.
inline QByteArray openingStatements(const QString &folder)
{
    QByteArray sql = "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;\n";
    const QList<CatalogSchema::File> &files = CatalogSchema::files();
    for (qsizetype i = 1; i < files.size(); ++i) {
        const QByteArray schema = files[i].schemaName;
        sql += "ATTACH DATABASE '" + QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(files[i].fileName)))
            + "' AS " + schema + "; PRAGMA " + schema + ".journal_mode=WAL; PRAGMA " + schema
            + ".synchronous=NORMAL;\n";
    }
    return sql;
}

// Every table and index of a catalog, by the schema's own statements.
inline QByteArray schemaStatements()
{
    QByteArray sql;
    for (const CatalogSchema::Table &table : CatalogSchema::tables()) {
        for (const char *statement : table.statements)
            sql += QByteArray(statement) + ";\n";
    }
    return sql;
}

// The peer's catalog: the same files and schema, opened with sqlite3_open_v2.
struct PeerCatalog {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;

    PeerCatalog()
    {
        const QByteArray base = QFile::encodeName(CatalogSchema::mainFile(dir.path()));
        if (sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            qFatal("cannot open");
        run(db, openingStatements(dir.path()).constData());
        run(db, schemaStatements().constData());
    }
    ~PeerCatalog() { sqlite3_close(db); }
    PeerCatalog(const PeerCatalog &) = delete;
    PeerCatalog &operator=(const PeerCatalog &) = delete;
};

} // namespace benchcatalog
