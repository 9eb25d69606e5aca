// A catalog's creation, standard rows and the check before it is opened.

#include "AssetDB.h"
#include "BrowseTable.h"

#include "CatalogHooks.h"
#include "CatalogObjects.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "DBUpdate.h"
#include "DamagedFiles.h"
#include "DatabaseCopy.h"
#include "DbManager.h"
#include "DurableFiles.h"
#include "FileUtils.h"
#include "IDTable.h"
#include "ImportMasterTable.h"
#include "InfoTable.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "MasterTable.h"
#include "MetaChildItem.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "NewSettingsTable.h"
#include "PathTable.h"
#include "Prompter.h"
#include "RevisionTable.h"
#include "SimpleDbConnection.h"
#include "ThumbTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QDebug>
#include <QRegularExpression>
#include <QDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <cstdio>

namespace {

constexpr quint64 kTopContainer = 1;

// Tells that the user cancelled the catalog's upgrade, and answers false: it is not opened.
bool tellUpgradeCancelled(const DbSpec &spec)
{
    const QString text = QCoreApplication::translate("AssetDB",
                                                     "The catalog '%1' (%2) was not opened: its upgrade was cancelled, "
                                                     "and the catalog is as it was. It is upgraded when it is opened "
                                                     "again with Open Catalog...")
                             .arg(spec.localName().qstring(), spec.url().qstring());
    qDebug().noquote() << text;
    Prompter::current()->tellWarning(QCoreApplication::translate("AssetDB", "Catalog Not Opened"), text);
    return false;
}

// What the progress of a catalog's upgrade says it is.
// The cache catalog, which the program keeps for itself (the catalog manager's "cachedb").
bool namesTheCacheCatalog(const DbSpec &spec)
{
    return spec.localName().qstring() == QLatin1String("cachedb");
}

// A catalog that fails its check because one of its files reads as damaged or emptied was left out
// of the start without a word: the user is told which file it is. Other failures (a folder's
// rights, a file that is gone) are told elsewhere; the cache catalog, which the program makes
// anew, is not told of. False, for the open to fail.
bool tellIfUnreadable(const DbSpec &spec)
{
    if (namesTheCacheCatalog(spec))
        return false;
    damagedfiles::tellIfUnreadable(spec.localName().qstring(), spec.url().qstring());
    return false;
}

// Whether each of the catalog's files holds a table; a count that fails counts as none.
bool everyFileHoldsTables(DbIndex db)
{
    MSqlQuery query(db, false);
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        if (!query.run(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table'")
                               .arg(QLatin1String(file.schemaName)))
            || !query.next() || query.value(0).toLongLong() == 0)
            return false;
        query.finish();
    }
    return true;
}

// Makes the schema's triggers again where a catalog holds them in another text, made by an
// earlier program of the same schema version (the placing trigger of the metadata browser's rows
// came to take in any change of a row's hid): a trigger guards what other writers do and changes
// nothing a program reads, so it needs no schema step. A trigger missing beside its table's others
// (which the step that makes them made together) was dropped by another writer and is made again;
// one missing with all of its table's others is left missing: the step that makes them has not run
// on that file yet, and its catch-up tells by them that it has to (BrowseTable). Rows another
// writer left outside their version's range before the placing trigger guarded against it are
// then moved back by it. In one transaction; false, logged, with the triggers and rows as they were.
bool refreshTriggers(DbIndex db)
{
    static const QRegularExpression kTrigger(
        QStringLiteral("^CREATE TRIGGER IF NOT EXISTS (?:\\w+\\.)?(\\w+) (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    MSqlQuery query(db, true);
    QStringList statements;
    bool placing = false;
    for (const CatalogSchema::Table &table : CatalogSchema::tables()) {
        const QString schema = QString::fromLatin1(CatalogSchema::files()[table.file].schemaName);
        QStringList missing;
        bool anyThere = false;
        for (const char *text : table.statements) {
            const QString statement = QString::fromLatin1(text);
            const QRegularExpressionMatch match = kTrigger.match(statement);
            if (!match.hasMatch())
                continue;
            const QString name = match.captured(1);
            if (!query.run(QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'trigger' AND name = ?").arg(schema),
                           {name}))
                return false;
            const bool there = query.next();
            // SQLite keeps the text from the trigger's name on, after "CREATE TRIGGER".
            const bool stale = there
                && query.value(0).toString() != QStringLiteral("CREATE TRIGGER %1 %2").arg(name, match.captured(2));
            query.finish();
            anyThere = anyThere || there;
            if (!there)
                missing << statement;
            if (stale)
                statements << QStringLiteral("DROP TRIGGER %1.%2").arg(schema, name) << statement;
            if (name == QLatin1String("Browse_Place_Update"))
                placing = stale || !there;
        }
        if (anyThere) {
            statements << missing;
        } else if (qstrcmp(table.name, "Browse") == 0) {
            placing = false;
        }
    }
    if (statements.isEmpty())
        return true;
    qDebug() << "The triggers of catalog" << db << "are made again as this program writes them";
    // Begun here, not at the first drop, so that a catalog whose transaction cannot begin (another
    // program holding it) is left with every trigger it had, and says why.
    bool begun = false;
    try {
        begun = query.transaction(true);
    } catch (const MError &error) {
        qDebug().noquote() << "The catalog" << db << "keeps its triggers as they were: no transaction began:"
                           << error.errorMessage();
        return false;
    }
    if (!begun) {
        query.rollback();
        qDebug().noquote() << "The catalog" << db << "keeps its triggers as they were: no transaction began";
        return false;
    }
    for (const QString &statement : std::as_const(statements)) {
        if (!query.run(statement)) {
            query.rollback();
            qDebug().noquote() << "The catalog" << db << "keeps its triggers as they were:" << statement;
            return false;
        }
    }
    if (placing && !BrowseTable::placeStrayRows(query)) {
        query.rollback();
        qDebug().noquote() << "The catalog" << db << "keeps its triggers as they were: its metadata browser's rows "
                              "outside their versions' ranges could not be moved back";
        return false;
    }
    return query.commit();
}

// A catalog holding triggers or views this program did not make (a catalog from elsewhere) is not
// opened, before anything is written to it: its triggers would run on the program's writes. The
// user is told which they are. False when it is not to be opened.
bool holdsOnlyOwnObjects(DbIndex db, const DbSpec &spec)
{
    std::optional<QList<catalogobjects::ForeignObject>> foreign;
    {
        MSqlQuery query(db, false);
        foreign = catalogobjects::foreignObjects(query, CatalogSchema::tables());
    }
    if (!foreign)
        return tellIfUnreadable(spec);
    if (foreign->isEmpty())
        return true;
    const QString text = QCoreApplication::translate("AssetDB",
                                                     "The catalog '%1' (%2) was not opened: it holds objects this "
                                                     "version of Lumora did not make, which would run on its changes: "
                                                     "%3. The catalog is as it was.")
                             .arg(spec.localName().qstring(), spec.url().qstring(), catalogobjects::described(*foreign));
    qDebug().noquote() << text;
    Prompter::current()->tellWarning(QCoreApplication::translate("AssetDB", "Catalog Not Opened"), text);
    return false;
}

// Keeps a copy of a catalog as it is before its upgrade, for the earlier programs that refuse it
// once it is upgraded: a folder beside its files, in its own folder (so that it goes wherever the
// catalog goes), named after it with its schema version and the day ("Shoots (schema 25,
// 2027-01-01)", a number added when that is taken), holding each of its files as SQLite's VACUUM
// INTO writes it (a whole database at one moment, whatever the journal holds): a catalog folder an
// earlier program opens.
// The files go to a hidden folder first, each synced, which is renamed only when all are there,
// so that a copy under the name is always whole. The copy's folder, or empty with the reason.
QString keepCopyBeforeUpgrade(DbIndex db, const DbSpec &spec, unsigned from, QString *reason)
{
    const QFileInfo catalog(spec.url());
    const QString parent = catalog.absoluteFilePath();
    const QString name = QStringLiteral("%1 (schema %2, %3)")
                             .arg(catalog.fileName())
                             .arg(from)
                             .arg(QDate::currentDate().toString(Qt::ISODate));
    const QString copy = uniqueName(MString(QDir(parent).filePath(name))).qstring();
    const QString partial = QDir(parent).filePath(QStringLiteral(".%1.part").arg(QFileInfo(copy).fileName()));
    const auto fail = [&](const QString &why) {
        *reason = why;
        QDir(partial).removeRecursively();
        return QString();
    };
    QDir(partial).removeRecursively();
    if (!QDir().mkdir(partial))
        return fail(QCoreApplication::translate("AssetDB", "the folder %1 could not be made").arg(partial));
    MSqlQuery query(db, true);
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        const QString target = QDir(partial).filePath(QString::fromLatin1(file.fileName));
        QString why;
        if (!databasecopy::write(query, QLatin1String(file.schemaName), target, &why))
            return fail(why);
    }
    if (!marlet::syncFolder(partial) || ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(copy).constData()) != 0
        || !marlet::syncFolder(parent))
        return fail(QStringLiteral("%1: %2").arg(copy, QString::fromLocal8Bit(std::strerror(errno))));
    return copy;
}

QString upgradeText(const DbSpec &spec)
{
    // The cache catalog's own name means nothing to a photographer.
    if (namesTheCacheCatalog(spec))
        return QCoreApplication::translate("AssetDB",
                                           "Upgrading the program's cache catalog (%1) for this version of Lumora...\n"
                                           "This is done once and may take a few minutes.")
            .arg(spec.url().qstring());
    return QCoreApplication::translate("AssetDB",
                                       "Upgrading the catalog '%1' (%2) for this version of Lumora...\n"
                                       "This is done once and may take a few minutes.")
        .arg(spec.localName().qstring(), spec.url().qstring());
}

// The schema version an upgrade that left work owed after its commit started from
// (DBUpdate::kUnfinishedKey), nullopt when none did or that cannot be read; a value that is not a
// version reads as the oldest one this program upgrades.
std::optional<unsigned> unfinishedUpgradeFrom(DbIndex db)
{
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT value FROM Info WHERE key = ?"), {QString::fromLatin1(DBUpdate::kUnfinishedKey)})
        || !query.next())
        return std::nullopt;
    bool number = false;
    const unsigned from = query.value(0).toString().toUInt(&number);
    return number ? from : DBUpdate::kLowestUpdatable;
}

// The first step a catch-up runs again. The steps from here on change only what they have not
// done yet, so running one twice is harmless; step 21's settings part, the only earlier one a
// catch-up owes, is ensureBases. Every later step must keep that property.
constexpr unsigned kFirstRepeatableStep = 22;

// The upgrade's work after its commit: the settings sets of the older form took nine in ten of the
// settings file's pages; step 22 packs the base file's EXIF blocks in place and drops an index of
// the meta file, whose pages stay the files' until a rewrite, each leaf left part empty. Each file
// is rewritten (a failure is logged and leaves it as it was, and is not tried again), then the
// upgrade is said to be finished.
void compactUpgradedFiles(DbIndex db)
{
    for (const char *schema : {"settingsDb", "main", "metaDb"})
        AssetDB::compactCatalogFile(db, QLatin1String(schema));
    MSqlQuery query(db, true);
    if (!query.run(QStringLiteral("DELETE FROM Info WHERE key = ?"), {QString::fromLatin1(DBUpdate::kUnfinishedKey)}))
        qDebug() << "The catalog" << db << "will finish its upgrade again at its next open";
}

// Finishes an upgrade that a crash cut short. The base file, which holds the schema version, is
// committed first: the settings and meta files may lack the steps after `from` (an upgrade from 21
// to 23 owes them steps 22 and 23), which run again for every table in one transaction (a step
// changes only what it has not done yet), and then the files are compacted. The progress, when
// given, is told as the upgrade's; a stop flag set meanwhile ends it rolled back, false.
bool finishUpgrade(DbIndex db, unsigned from, const DBUpdate::Progress &progress, const std::atomic<bool> *stop)
{
    qDebug() << "The catalog" << db << "finishes the upgrade from" << from << "a crash cut short";
    const unsigned first = std::max(from + 1, kFirstRepeatableStep);
    {
        MSqlQuery query(db, true);
        if (!DBUpdate::runSteps(db, query, first, CatalogSchema::kVersion, CatalogTables::instance().tables(), false,
                                progress, stop))
            return false;
    }
    compactUpgradedFiles(db);
    return true;
}

// The top container: id 1, standing for the folder "assets" of the catalog folder, which holds
// the catalog's own working data.
bool setUpTopContainer(DbIndex db)
{
    CatalogTables &tables = CatalogTables::instance();
    ContainerItem top;
    top.setID(DbID(db, kTopContainer));
    if (tables.containerInfoTable()->getItem(top))
        return true;

    const QString assets = QDir(DbManager::instance()->spec(db).url()).filePath(QStringLiteral("assets"));
    if (!checkAndCreate(assets))
        qDebug().noquote() << "Cannot make the catalog's folder" << assets;

    MSqlQuery query(db, true);
    query.transaction();
    IDTable &ids = *tables.idTable();
    PathTableItem path;
    ContainerItem item;
    item.setID(DbID(db, kTopContainer));
    item.setParentItemID(DbID(db, 0));
    bool ok = (ids.isIDValid(item.getID()) || ids.addID(IDTable::ContainerType, db, kTopContainer).isValid())
        && tables.pathTable()->getItemOrAdd(path, db, MString("__CATALOG_ROOT__/assets"));
    if (ok) {
        item.setPathID(path.getID());
        ok = tables.containerInfoTable()->addItem(item, db);
    }
    if (!ok) {
        query.rollback();
        return false;
    }
    return query.commit();
}

// The root of the metadata tree and its six top-level nodes, in this order.
bool setUpMetadataTree(DbIndex db)
{
    MetaDataTable &meta = *CatalogTables::instance().metaDataTable();
    if (meta.isIDValid(meta.getIDForPath(MString(MetaDataTable::kRootPath), db)))
        return true;
    static const char *const kTopNodes[][2] = {
        {"Keywords", "KW"}, {"Rating", "RATING"}, {"Color Label", "LABEL"},
        {"Tag", "TAG"},     {"EXIF", "EXIF"},     {"IPTC", "IPTC"},
    };
    QList<MetaChildItem> children;
    for (const auto &node : kTopNodes) {
        MetaChildItem child;
        child.setName(MString(node[0]));
        child.setType(MString(node[1]));
        children.append(child);
    }
    MSqlQuery query(db, true);
    query.transaction();
    MetaTableItem root;
    if (!meta.getMetaRoot(root, db) || !meta.addChildren(root, children)) {
        query.rollback();
        return false;
    }
    return query.commit();
}

} // namespace

bool AssetDB::initializeDb(DbIndex db, const DbSpec &spec)
{
    InfoTable &info = *CatalogTables::instance().infoTable();
    {
        MSqlQuery query(db, true);
        query.transaction(false);
        bool ok = info.initialize(query) && info.setProperty(query, QStringLiteral("guid"), spec.guid().toString())
            && info.setProperty(query, QStringLiteral("dbname"), spec.name().qstring());
        for (const CatalogSchema::Table &table : CatalogSchema::tables()) {
            if (!ok)
                break;
            ok = CatalogSchema::create(query, table);
        }
        ok = ok && checkSetup(db);
        if (!ok) {
            query.rollback();
            qDebug().noquote() << "The catalog" << spec.url() << "could not be made";
            return false;
        }
        if (!query.commit())
            return false;
    }
    return info.setProperty(db, QStringLiteral("SchemaVersion"), QString::number(CatalogSchema::kVersion));
}

bool AssetDB::checkSetup(DbIndex db)
{
    const bool container = setUpTopContainer(db);
    return setUpMetadataTree(db) && container;
}

bool AssetDB::addLateIndexes(DbIndex db)
{
    // Indexes and columns that came after the files' format: they change nothing an older program
    // reads (its statements name their columns), so they are made on every open rather than by a
    // schema step.
    MSqlQuery query(db, true);
    QStringList statements;
    for (const char *table : {"MasterFile", "History", "ImportMaster"})
        statements << CatalogSchema::statements(table).last();
    if (!query.run(QStringLiteral("SELECT name FROM pragma_table_info('ImportMaster')")))
        return false;
    bool placed = false;
    while (query.next())
        placed = placed || query.value(0).toString() == QLatin1String("placed");
    if (!placed)
        statements.prepend(QStringLiteral("ALTER TABLE ImportMaster ADD COLUMN placed TEXT"));
    for (const QString &statement : std::as_const(statements)) {
        if (!query.run(statement)) {
            qDebug().noquote() << "The catalog" << db << "could not be indexed:" << statement;
            return false;
        }
    }
    return true;
}

bool AssetDB::narrowRemoveIndexes(DbIndex db)
{
    static const QRegularExpression kPartialIndex(
        QStringLiteral("^CREATE INDEX IF NOT EXISTS (?:(\\w+)\\.)?(\\w+) ON \\w+ \\(remove\\) WHERE remove <> 0$"));
    MSqlQuery query(db, true);
    QStringList statements;
    for (const CatalogSchema::Table &table : CatalogSchema::tables()) {
        for (const char *text : table.statements) {
            const QString statement = QString::fromLatin1(text);
            const QRegularExpressionMatch match = kPartialIndex.match(statement);
            if (!match.hasMatch())
                continue;
            const QString schema = QString::fromLatin1(CatalogSchema::files()[table.file].schemaName);
            const QString name = match.captured(2);
            if (!query.run(QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'index' AND name = ?").arg(schema),
                           {name}))
                return false;
            const bool narrow = query.next() && query.value(0).toString().contains(QLatin1String(" WHERE "));
            query.finish();
            if (!narrow)
                statements << QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(schema, name) << statement;
        }
    }
    if (statements.isEmpty())
        return true;
    qDebug() << "The soft-delete indexes of catalog" << db << "are made again with the flagged rows alone";
    query.transaction();
    for (const QString &statement : std::as_const(statements)) {
        if (!query.run(statement)) {
            query.rollback();
            qDebug().noquote() << "The catalog" << db << "keeps its soft-delete indexes whole:" << statement;
            return false;
        }
    }
    return query.commit();
}

bool AssetDB::validateDb(DbIndex db, ThumbSweep sweep)
{
    const DbSpec spec = DbManager::instance()->spec(db);
    int outcome = DBUpdate::Incompatible;
    unsigned from = 0;
    {
        SimpleDbConnection file;
        if (!file.open(CatalogSchema::mainFile(spec.url()), Database::FileMode::ReadOnly))
            return tellIfUnreadable(spec);
        MSqlQuery query(file, false);
        if (!query.run(QStringLiteral("SELECT count(*) FROM Info")))
            return tellIfUnreadable(spec);
        query.finish();
        outcome = DBUpdate::instance()->NeedsToUpdate(query, db);
        if (query.run(QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion'")) && query.next())
            from = query.value(0).toUInt();
        query.finish();
    }
    // An older catalog is brought up to date in one transaction: a failed or cut-off upgrade
    // leaves it as it was, and it is not opened.
    // It takes a minute or two at 100,000 versions: it runs as the long work of the open, which
    // the program shows with its progress, the GUI thread answering meanwhile. The user may cancel
    // it, which leaves the catalog as it was, not opened; but not the cache catalog's: the program
    // does not start without it, and a cache catalog that does not open is made anew.
    if (outcome == DBUpdate::UpToDate || outcome == DBUpdate::CanUpdate) {
        if (!holdsOnlyOwnObjects(db, spec))
            return false;
        // A trigger under the program's name in another text runs on the upgrade's writes: it is
        // made as this program writes it first.
        if (outcome == DBUpdate::CanUpdate)
            refreshTriggers(db);
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> *const stopFlag = namesTheCacheCatalog(spec) ? nullptr : &stop;
    if (outcome == DBUpdate::CanUpdate) {
        qDebug().noquote() << "Upgrading the catalog" << spec.url();
        // An upgraded catalog is refused by the programs before this one: a catalog shared with
        // one of them keeps a copy as it was (not the cache catalog, which the program keeps for
        // itself, and an earlier program makes anew).
        const bool keepCopy = !namesTheCacheCatalog(spec);
        QString copy;
        QString copyFailure;
        const bool updated = CatalogHooks::runLongOpenWork(
            upgradeText(spec), stopFlag,
            [db, &spec, stopFlag, keepCopy, from, &copy, &copyFailure](const CatalogHooks::OpenWorkProgress &progress) {
                try {
                    if (keepCopy) {
                        copy = keepCopyBeforeUpgrade(db, spec, from, &copyFailure);
                        if (copy.isEmpty())
                            return false;
                    }
                    if (!DBUpdate::instance()->Update(db, false, progress, stopFlag))
                        return false;
                    compactUpgradedFiles(db);
                    return true;
                } catch (...) {
                    return false;
                }
            });
        if (!updated && stop.load())
            return tellUpgradeCancelled(spec);
        if (!copyFailure.isEmpty()) {
            const QString text = QCoreApplication::translate("AssetDB",
                                                             "The catalog '%1' (%2) was not opened: it is to be upgraded "
                                                             "for this version of Lumora, and a copy of it as it is could "
                                                             "not be kept first (%3). The catalog is as it was.")
                                     .arg(spec.localName().qstring(), spec.url().qstring(), copyFailure);
            qDebug().noquote() << text;
            Prompter::current()->tellWarning(QCoreApplication::translate("AssetDB", "Catalog Not Opened"), text);
            return false;
        }
        if (updated && !copy.isEmpty()) {
            const QString text =
                QCoreApplication::translate("AssetDB",
                                            "The catalog '%1' (%2) was upgraded for this version of Lumora, which "
                                            "earlier versions cannot open. A copy of it as it was (schema %3) is kept in "
                                            "%4.")
                    .arg(spec.localName().qstring(), spec.url().qstring())
                    .arg(from)
                    .arg(copy);
            qDebug().noquote() << text;
            Prompter::current()->tellInformation(QCoreApplication::translate("AssetDB", "Catalog Upgraded"), text);
        }
        outcome = updated ? DBUpdate::UpToDate : DBUpdate::Incompatible;
    }
    if (outcome != DBUpdate::UpToDate) {
        const bool newer = outcome == DBUpdate::Newer;
        const QString title = newer ? QCoreApplication::translate("AssetDB", "Updated Catalog")
                                    : QCoreApplication::translate("AssetDB", "Incompatible Catalog");
        const QString text =
            (newer ? QCoreApplication::translate("AssetDB",
                                                 "The catalog '%1' (%2) was last used by a newer version of Lumora.  "
                                                 "The updated catalog cannot be opened with this version of Lumora.")
                   : QCoreApplication::translate(
                         "AssetDB", "The catalog '%1' (%2) is not compatible with this version and will not be opened."))
                .arg(spec.localName().qstring(), spec.url().qstring());
        qDebug().noquote() << text;
        Prompter::current()->tellWarning(title, text);
        return false;
    }
    // An emptied file opens as an empty database: every statement on its tables would fail for
    // the rest of the run.
    if (!everyFileHoldsTables(db))
        return tellIfUnreadable(spec);
    if (!addLateIndexes(db))
        return tellIfUnreadable(spec);
    // Whole indexes serve as well as narrow ones, only in more pages: a catalog that cannot be
    // given the narrow ones still opens.
    narrowRemoveIndexes(db);
    // An older trigger still guards as it did.
    refreshTriggers(db);
    CatalogTables &tables = CatalogTables::instance();
    // The upgrade's work after its commit, when a crash came between the commits of its files or
    // before its compaction ended. A settings file without bases missed the upgrade from 20 (a
    // program before this one left no key for it).
    const bool basesMissing = !NewSettingsTable::hasBases(db);
    const std::optional<unsigned> unfinishedFrom = unfinishedUpgradeFrom(db);
    if (basesMissing || unfinishedFrom) {
        NewSettingsTable *settings = tables.newSettingsTable();
        // A settings file without bases missed everything after 20.
        const unsigned from = basesMissing ? 20u : *unfinishedFrom;
        const bool stored = CatalogHooks::runLongOpenWork(
            upgradeText(spec), stopFlag,
            [db, settings, stopFlag, basesMissing, from](const CatalogHooks::OpenWorkProgress &progress) {
                try {
                    if (basesMissing && !settings->ensureBases(db, progress, stopFlag))
                        return false;
                    // The bar is full once the bases are stored: the rest goes as the compaction.
                    return finishUpgrade(db, from, basesMissing ? DBUpdate::Progress() : progress, stopFlag);
                } catch (...) {
                    return false;
                }
            });
        if (!stored && stop.load())
            return tellUpgradeCancelled(spec);
        if (!stored)
            return false;
    }
    tables.importMasterTable()->cleanUp(db);
    tables.newSettingsTable()->deleteUnclaimedSets(db);
    // Before any asset of the catalog runs, so that no thumbnail about to be named is taken (or,
    // later, leaving the rows added since the open). The masters let go of their superseded quick
    // thumbnails in their own file's commit first: a crash between the two leaves rows named by
    // nobody, for the next open, never a name without its row.
    std::vector<qint64> released;
    tables.masterTable()->releaseSupersededThumbs(db, &released);
    switch (sweep) {
    case ThumbSweep::AtOpen:
        tables.thumbTable()->deleteUnclaimed(db);
        break;
    case ThumbSweep::Later:
        ThumbTable::sweepLater(db);
        break;
    case ThumbSweep::None:
        // A clean end left no row unnamed: only those the masters let go of just now go, and the
        // start reads no other thumbnail id, however large the catalog.
        tables.thumbTable()->deleteRows(db, released);
        break;
    }
    tables.revisionTable()->initRevisions(db);
    return true;
}
