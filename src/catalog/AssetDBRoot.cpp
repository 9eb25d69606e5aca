// The root database's creation and its check at start-up, with the question whether to resume
// the work a crashed run left.

#include "AssetDB.h"

#include "CatalogObjects.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "DBUpdate.h"
#include "DatabaseCopy.h"
#include "DbManager.h"
#include "DurableFiles.h"
#include "FileUtils.h"
#include "Globals.h"
#include "FileMoveTable.h"
#include "ImportJobTable.h"
#include "ImportPreviewTable.h"
#include "InfoTable.h"
#include "MSqlQuery.h"
#include "MUuid.h"
#include "Prompter.h"
#include "XmpExportTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

const QString kStationId = QStringLiteral("StationID");

// Whether the work queue holds any row; a count that fails counts as none.
bool hasQueuedRows(SimpleDbConnection &root, const char *table)
{
    MSqlQuery query(root, false);
    return query.run(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))) && query.next()
        && query.value(0).toLongLong() > 0;
}

// Keeps the station's id: tables made again must not lock this station out of its catalogs.
void ensureStationId(DbConnection &root)
{
    InfoTable &info = *CatalogTables::instance().infoTable();
    if (!info.property(root, kStationId).isValid())
        info.setProperty(root, kStationId, MUuid::createUuid().toString());
}

// The root database is the program's own file, but one brought from elsewhere or changed by a tool
// may hold triggers or views the program did not make, which would run on its work queues'
// writes. It cannot be refused (the program does not start without it): a copy of it as it is is
// kept beside it (its name with the date and time), then they are dropped in one transaction and
// the user is told which, and where the copy is. Where no copy can be kept they stay, and the user
// is told so; the connection's defences (an untrusted schema) still hold them to SQLite's functions
// without effects.
void dropForeignObjects(SimpleDbConnection &root)
{
    std::optional<QList<catalogobjects::ForeignObject>> foreign;
    {
        MSqlQuery query(root, false);
        foreign = catalogobjects::foreignObjects(query, catalogobjects::rootDatabaseTables());
    }
    if (!foreign || foreign->isEmpty())
        return;
    const QString file = root.path();
    const QString copy = datedName(file);
    const QString named = catalogobjects::described(*foreign);
    QString reason;
    bool dropped = false;
    {
        MSqlQuery query(root, true);
        if (databasecopy::write(query, QStringLiteral("main"), copy, &reason)
            && marlet::syncFolder(QFileInfo(copy).absolutePath())) {
            query.transaction();
            dropped = true;
            for (const catalogobjects::ForeignObject &object : std::as_const(*foreign))
                dropped = dropped && query.run(object.dropStatement());
            if (!dropped) {
                reason = query.lastError().text();
                query.rollback();
            } else {
                dropped = query.commit();
            }
        } else if (reason.isEmpty()) {
            reason = QStringLiteral("%1: %2").arg(copy, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    const QString text =
        dropped ? QCoreApplication::translate("AssetDB",
                                              "The program's database %1 held objects this version of Lumora did not "
                                              "make, which would have run on its changes: %2. They were removed; a copy "
                                              "of the database as it was is kept in %3.")
                      .arg(file, named, copy)
                : QCoreApplication::translate("AssetDB",
                                              "The program's database %1 holds objects this version of Lumora did not "
                                              "make: %2. They could not be removed (%3).")
                      .arg(file, named, reason);
    qDebug().noquote() << text;
    Prompter::current()->tellWarning(dropped ? QCoreApplication::translate("AssetDB", "Program Database Cleaned")
                                             : QCoreApplication::translate("AssetDB", "Program Database Not Cleaned"),
                                     text);
}

// The folder the cache catalog would be set aside to now: the cache folder's name with the date
// and time, numbered when that name is taken.
QString cacheAsideFolder()
{
    return datedName(globals->getUserHome().qstring() + QStringLiteral("/cache"));
}

// Asks whether to resume the interrupted work. A question left without an answer resumes: it
// keeps the work, and the question comes again at the next start if that run fails too. The box
// says where declining puts the temporary catalog, whose edits it keeps.
void askToResume()
{
    const QString aside = cacheAsideFolder();
    const std::optional<bool> resume = Prompter::current()->askTwoButtons(
        QCoreApplication::translate("AssetDB",
                                    "A problem occurred the last time Lumora Pro was running. For example, a corrupt or "
                                    "unreadable file might have caused the application to shut down."),
        QCoreApplication::translate("AssetDB",
                                    "Do you want Lumora Pro to return to the last set of files you were working with "
                                    "(Resume) or do you want to clear the last action (Cancel)? Cancel keeps your edits "
                                    "of browsed folders: the temporary catalog is set aside as \"%1\" and a new one is "
                                    "started.")
            .arg(QDir::toNativeSeparators(aside)),
        QCoreApplication::translate("AssetDB", "Resume"), QCoreApplication::translate("AssetDB", "Cancel"));
    if (resume.value_or(true)) {
        if (!resume)
            qDebug("The question whether to resume the last work was not answered: resumed");
        AssetDB::s_removeImports = false;
        AssetDB::s_cacheAside.clear();
        globals->setCachePurged(false);
        globals->setNukeCacheDB(false);
        return;
    }
    globals->appSettings()->setValue(QStringLiteral("LastSelection/active"), QStringLiteral("Invalid"));
    AssetDB::s_removeImports = true;
    AssetDB::s_cacheAside = aside;
    // The start makes a new cache in place of the one set aside.
    globals->setNukeCacheDB(true);
}

} // namespace

bool AssetDB::initializeRootdb(DbConnection &connection)
{
    {
        MSqlQuery query(connection, true);
        if (!CatalogSchema::create(query, *CatalogSchema::rootTable("DB")))
            return false;
    }
    CatalogTables &tables = CatalogTables::instance();
    InfoTable &info = *tables.infoTable();
    info.initialize(connection);
    tables.importJobTable()->initialize(connection);
    tables.importPreviewTable()->initialize(connection);
    tables.xmpExportTable()->initialize(connection);
    tables.mxmpExportTable()->initialize(connection);
    tables.fileMoveTable()->initialize(connection);
    info.setProperty(connection, QStringLiteral("SchemaVersion"), QString::number(CatalogSchema::kVersion));
    ensureStationId(connection);
    return true;
}

bool AssetDB::validateRootdb()
{
    SimpleDbConnection &root = DbManager::rootDb();
    dropForeignObjects(root);
    s_removeImports = false;
    s_cacheAside.clear();
    const bool crashed = globals && globals->crashed();
    const bool purged = globals && globals->cachePurged();
    if (purged || (crashed && (hasQueuedRows(root, "ImportPreview") || hasQueuedRows(root, "ImportJob"))))
        askToResume();

    const bool keep = !s_removeImports;
    CatalogTables &tables = CatalogTables::instance();
    tables.importJobTable()->cleanUp(keep);
    tables.importPreviewTable()->cleanUp(keep);
    tables.xmpExportTable()->cleanUp();
    tables.mxmpExportTable()->cleanUp();
    // The journal of file moves is never work to drop: its rows say where users' files are. A
    // root database of this version that predates it gets it here (its schema step runs only
    // for older ones).
    tables.fileMoveTable()->initialize(root);
    ensureStationId(root);
    return DBUpdate::instance()->Update(root, true);
}
