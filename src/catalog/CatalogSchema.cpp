#include "CatalogSchema.h"

#include "MSqlQuery.h"

#include <QDebug>
#include <QDir>
#include <QSqlError>

namespace CatalogSchema {

namespace {

enum FileIndex { Base, Thumbs, Settings, Meta };

} // namespace

const QList<File> &files()
{
    static const QList<File> s_files = {
        {"base", "main"},
        {"thumbs", "thumbDb"},
        {"settings", "settingsDb"},
        {"meta", "metaDb"},
    };
    return s_files;
}

QString mainFile(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(files().first().fileName));
}

// Columns in table order: positional inserts of the table classes rely on it. "remove" is the
// soft-delete flag (1 removed, 0 present) of every table but Info and ImportMaster. The indexes
// on it hold only the flagged rows, which the purge looks for (remove <> 0): every live row in
// them took as much as a tenth of a catalog's pages outside its thumbnails. The thumbnails' one
// holds every row: the open's sweep of unclaimed thumbnails reads it (remove = 0) rather than the
// table's pages, which hold the thumbnails' first bytes.
const QList<Table> &tables()
{
    static const QList<Table> s_tables = {
        {"Info", Base, {"CREATE TABLE IF NOT EXISTS Info (key TEXT, value TEXT)"}},
        // Ids up to 1023 are placed by the program itself; the seed row makes the database's own
        // ids start at 1024.
        {"ID",
         Base,
         {"CREATE TABLE IF NOT EXISTS ID (id INTEGER PRIMARY KEY, type INTEGER, remove INTEGER, refcount INTEGER)",
          "INSERT OR IGNORE INTO ID VALUES (1023, 4, 0, 1)",
          "CREATE INDEX IF NOT EXISTS ID_Remove_Idx ON ID (remove) WHERE remove <> 0"}},
        {"Settings",
         Settings,
         {"CREATE TABLE IF NOT EXISTS settingsDb.Settings (id INTEGER PRIMARY KEY, currentHistory INTEGER, "
          "modifiedDate TEXT NOT NULL, remove INTEGER)"}},
        {"MasterFile",
         Base,
         {"CREATE TABLE IF NOT EXISTS MasterFile (id INTEGER PRIMARY KEY, filename TEXT NOT NULL, "
          "pathId INTEGER NOT NULL, fileDate TEXT NOT NULL, xmpDate TEXT NOT NULL, remove INTEGER, uuid TEXT)",
          "CREATE INDEX IF NOT EXISTS MASTER_Remove_Idx ON MasterFile (remove) WHERE remove <> 0",
          // Every imported file is looked up by its folder and name: without this index each
          // look-up reads the whole table.
          "CREATE INDEX IF NOT EXISTS MasterFile_PathId_Filename_Idx ON MasterFile (pathId, filename)"}},
        {"Master",
         Base,
         {"CREATE TABLE IF NOT EXISTS Master (id INTEGER PRIMARY KEY, exifID INTEGER, thumbID INTEGER, "
          "iptcID INTEGER, previewID INTEGER, fileWidth INTEGER, fileHeight INTEGER, camera TEXT, "
          "masterVersionHID INTEGER, reference INT, dirty INTEGER, date TEXT, remove INTEGER)",
          "CREATE INDEX IF NOT EXISTS MASTERTABLE_Remove_Idx ON Master (remove) WHERE remove <> 0"}},
        {"Thumb",
         Thumbs,
         {"CREATE TABLE IF NOT EXISTS thumbDb.Thumb (id INTEGER PRIMARY KEY, remove INTEGER, thumb BLOB NOT NULL)",
          "CREATE INDEX IF NOT EXISTS thumbDb.Thumbs_remove_Idx ON Thumb (remove)"}},
        {"Exif",
         Base,
         {"CREATE TABLE IF NOT EXISTS Exif (id INTEGER PRIMARY KEY AUTOINCREMENT, remove INTEGER, exif BLOB NOT NULL)",
          "CREATE INDEX IF NOT EXISTS EXIF_Remove_Idx ON Exif (remove) WHERE remove <> 0"}},
        {"Version",
         Base,
         {"CREATE TABLE IF NOT EXISTS Version (id INTEGER PRIMARY KEY, masterID INTEGER, thumbID INTEGER, "
          "settingID INTEGER, importSettingID INTEGER, previewID INTEGER, name TEXT, rating INTEGER, "
          "label INTEGER, tag INTEGER, sortdate TEXT, remove INTEGER, uuid TEXT)",
          "CREATE INDEX IF NOT EXISTS Version_Master_Idx ON Version (masterID)",
          "CREATE INDEX IF NOT EXISTS Version_settingID_Idx ON Version (settingID)"}},
        {"Paths",
         Base,
         {"CREATE TABLE IF NOT EXISTS Paths (id INTEGER PRIMARY KEY AUTOINCREMENT, nodeName TEXT NOT NULL, "
          "parentID INTEGER, remove INTEGER)",
          "CREATE INDEX IF NOT EXISTS Path_ParentID_NodeName_Idx ON Paths (parentID, nodeName)"}},
        {"Container",
         Base,
         {"CREATE TABLE IF NOT EXISTS Container (hid INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER, "
          "childID INTEGER, userOrder INTEGER, name TEXT, type INTEGER, master INTEGER, isStack INTEGER, "
          "remove INTEGER)",
          "CREATE INDEX IF NOT EXISTS Container_Id_Idx ON Container (id)",
          "CREATE INDEX IF NOT EXISTS Container_ChildId_Idx ON Container (childID)"}},
        {"ContainerInfo",
         Base,
         {"CREATE TABLE IF NOT EXISTS ContainerInfo (id INTEGER PRIMARY KEY, pathID INTEGER, open INTEGER, "
          "topItemID INTEGER, parentID INTEGER, remove INTEGER, description TEXT, reference INTEGER, "
          "viewed INTEGER)"}},
        {"Root", Base, {"CREATE TABLE IF NOT EXISTS Root (id INTEGER PRIMARY KEY, remove INTEGER)"}},
        {"Browse",
         Meta,
         {"CREATE TABLE IF NOT EXISTS metaDb.Browse (hid INTEGER PRIMARY KEY, id INTEGER, childID INTEGER, "
          "value TEXT, master INTEGER, private INTEGER, implied INTEGER, remove INTEGER)",
          // By node (and value). By version the table itself: a version's rows take the hids from
          // its id times 65536 on (BrowseTable), which the triggers keep for rows written without
          // such a hid, moved to another version or given a hid outside their version's (by any
          // name: SQLite's list of a trigger's columns never names the rowid's other names, rowid,
          // _rowid_ and oid, so the update trigger names none); a version's 65,537th row is refused.
          "CREATE INDEX IF NOT EXISTS metaDb.Browse_Big_Idx ON Browse (id, remove, value, childid)",
          "CREATE INDEX IF NOT EXISTS metaDb.Browse_remove_Idx ON Browse (remove) WHERE remove <> 0",
          "CREATE TRIGGER IF NOT EXISTS metaDb.Browse_Place_Insert AFTER INSERT ON Browse WHEN typeof(new.childID) = "
          "'integer' AND new.childID BETWEEN 0 AND 140737488355327 AND new.hid NOT BETWEEN new.childID * 65536 AND "
          "new.childID * 65536 + 65535 BEGIN SELECT RAISE(ABORT, 'a version holds at most 65536 metadata rows') WHERE "
          "EXISTS (SELECT 1 FROM Browse WHERE hid = new.childID * 65536 + 65535); UPDATE Browse SET hid = (SELECT "
          "coalesce(max(hid) + 1, new.childID * 65536) FROM Browse WHERE hid BETWEEN new.childID * 65536 AND "
          "new.childID * 65536 + 65535) WHERE hid = new.hid; END",
          "CREATE TRIGGER IF NOT EXISTS metaDb.Browse_Place_Update AFTER UPDATE ON Browse WHEN "
          "typeof(new.childID) = 'integer' AND new.childID BETWEEN 0 AND 140737488355327 AND new.hid NOT BETWEEN "
          "new.childID * 65536 AND new.childID * 65536 + 65535 BEGIN SELECT RAISE(ABORT, 'a version holds at most 65536 "
          "metadata rows') WHERE EXISTS (SELECT 1 FROM Browse WHERE hid = new.childID * 65536 + 65535); UPDATE Browse "
          "SET hid = (SELECT coalesce(max(hid) + 1, new.childID * 65536) FROM Browse WHERE hid BETWEEN new.childID * "
          "65536 AND new.childID * 65536 + 65535) WHERE hid = new.hid; END"}},
        // The versions filed in the metadata browser, by id: a rating of 0 is stored as this mark
        // alone, no Browse row (BrowseTable::fileVersions). Flagged with the version's rows.
        {"BrowseFiled",
         Meta,
         {"CREATE TABLE IF NOT EXISTS metaDb.BrowseFiled (id INTEGER PRIMARY KEY, remove INTEGER)",
          "CREATE INDEX IF NOT EXISTS metaDb.BrowseFiled_remove_Idx ON BrowseFiled (remove) WHERE remove <> 0"}},
        {"MetaData",
         Meta,
         {"CREATE TABLE IF NOT EXISTS metaDb.MetaData (id INTEGER PRIMARY KEY, parent INTEGER, path TEXT UNIQUE, "
          "value TEXT, type TEXT, private INTEGER, remove INTEGER)"}},
        {"ImportMaster",
         Base,
         // "placed" is the catalogue path a copied or moved file goes to, recorded before it goes.
         {"CREATE TABLE IF NOT EXISTS ImportMaster (id INTEGER, jobUid TEXT, path TEXT, state INTEGER, "
          "placed TEXT, UNIQUE (jobUid, path))",
          "CREATE INDEX IF NOT EXISTS ImportMaster_Path_Idx ON ImportMaster (path)",
          // The job's next rows in a state, and its counts by state, without reading its other rows.
          "CREATE INDEX IF NOT EXISTS ImportMaster_Job_State_Idx ON ImportMaster (jobUid, state, path)"}},
        {"NewSettings",
         Settings,
         // Keyed by set, name and layer, the rows in the key's order: a rowid table would hold the
         // key twice, in its rows and in the key's index (half the file). A set's rows read in
         // the key's order.
         {"CREATE TABLE IF NOT EXISTS settingsDb.NewSettings (settingsID INTEGER, layer INTEGER, name TEXT, "
          "value TEXT, remove INTEGER, PRIMARY KEY (settingsID, name, layer)) WITHOUT ROWID",
          "CREATE INDEX IF NOT EXISTS settingsDb.NewSettings_remove_Idx ON NewSettings (remove) WHERE remove <> 0"}},
        {"NewSettingsMulti",
         Settings,
         {"CREATE TABLE IF NOT EXISTS settingsDb.NewSettingsMulti (settingsID INTEGER, layer INTEGER, name TEXT, "
          "value TEXT, remove INTEGER, PRIMARY KEY (settingsID, name, layer, value))",
          "CREATE INDEX IF NOT EXISTS settingsDb.NewSettingsMulti_remove_Idx ON NewSettingsMulti (remove) WHERE remove <> 0"}},
        // The defaults sets are stored against (see NewSettingsTable): one row each, known by the
        // digest of its rows, whose rows never change; the view gives every set's single-valued
        // rows whole.
        {"SettingsBase",
         Settings,
         {"CREATE TABLE IF NOT EXISTS settingsDb.SettingsBase (id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "digest TEXT NOT NULL UNIQUE)"}},
        {"SettingsBaseRow",
         Settings,
         {"CREATE TABLE IF NOT EXISTS settingsDb.SettingsBaseRow (baseID INTEGER, layer INTEGER, name TEXT, "
          "value TEXT, PRIMARY KEY (baseID, layer, name))"}},
        {"SettingsValue",
         Settings,
         {"CREATE VIEW IF NOT EXISTS settingsDb.SettingsValue AS SELECT settingsID, layer, name, value, remove FROM "
          "NewSettings WHERE NOT (layer = -1 AND name = '-base') AND substr(name, 1, 7) != '-unset-' UNION ALL SELECT "
          "r.settingsID, b.layer, b.name, b.value, r.remove FROM NewSettings r JOIN SettingsBaseRow b ON b.baseID = "
          "CAST(r.value AS INTEGER) WHERE r.layer = -1 AND r.name = '-base' AND NOT EXISTS (SELECT 1 FROM NewSettings "
          "o WHERE o.settingsID = r.settingsID AND o.layer = b.layer AND o.name IN (b.name, '-unset-' || b.name))"}},
        {"History",
         Settings,
         {"CREATE TABLE IF NOT EXISTS settingsDb.History (settingsID INTEGER, revision INTEGER, name TEXT, "
          "newValue TEXT, oldValue TEXT, layer INTEGER, remove INTEGER)",
          "CREATE INDEX IF NOT EXISTS settingsDb.History_settings_revision_name_Idx "
          "ON History (settingsID, revision, name)",
          // The undo and redo of a change of many versions read one revision's rows of every
          // version: without this index each read goes through the whole history.
          "CREATE INDEX IF NOT EXISTS settingsDb.History_revision_Idx ON History (revision)"}},
        {"Revision",
         Settings,
         {"CREATE TABLE IF NOT EXISTS settingsDb.Revision (revision INTEGER PRIMARY KEY, newValue TEXT, "
          "remove INTEGER)"}},
    };
    return s_tables;
}

// The waiting rows in the order they are taken, with their catalog, so that a refill reads 20
// rows and a count reads the index alone, whatever the length of the queue.
const char *const kImportPreviewWaitingIndex =
    "CREATE INDEX IF NOT EXISTS ImportPreview_Waiting_Idx ON ImportPreview (inflight, tmp DESC, jobUid, id, db)";

const QList<Table> &rootTables()
{
    // "mounted" holds the text "true" or "false". The work queues: a version waits for its
    // preview once, a master for each kind of sidecar once.
    static const QList<Table> s_tables = {
        {"DB",
         Base,
         {"CREATE TABLE IF NOT EXISTS DB (id INTEGER PRIMARY KEY AUTOINCREMENT, localName TEXT, name TEXT, "
          "guid TEXT, url TEXT, mounted INTEGER)"}},
        {"ImportJob",
         Base,
         {"CREATE TABLE IF NOT EXISTS ImportJob (uid TEXT, db TEXT, state INTEGER, tmp INTEGER, data BLOB)"}},
        {"ImportPreview",
         Base,
         {"CREATE TABLE IF NOT EXISTS ImportPreview (db TEXT, id INTEGER, jobUid TEXT, tmp INTEGER, "
          "inflight INTEGER, UNIQUE (db, id))",
          kImportPreviewWaitingIndex}},
        {"XmpExport",
         Base,
         {"CREATE TABLE IF NOT EXISTS XmpExport (db TEXT, id INTEGER, tmp INTEGER, inflight INTEGER, "
          "UNIQUE (db, id))"}},
        {"MXmpExport",
         Base,
         {"CREATE TABLE IF NOT EXISTS MXmpExport (db TEXT, id INTEGER, tmp INTEGER, inflight INTEGER, "
          "UNIQUE (db, id))"}},
        // Groups of users' files on the move: the catalogue and the row that settles a group left
        // by a killed run, the process that moves it, and its moves as a JSON array.
        {"FileMove",
         Base,
         {"CREATE TABLE IF NOT EXISTS FileMove (id INTEGER PRIMARY KEY AUTOINCREMENT, db TEXT, settle INTEGER, "
          "subject INTEGER, subjectFile INTEGER, process INTEGER, moves TEXT)"}},
    };
    return s_tables;
}

namespace {

const Table *findTable(const QList<Table> &list, const char *name)
{
    const QLatin1StringView wanted(name);
    for (const Table &candidate : list) {
        if (wanted.compare(QLatin1StringView(candidate.name), Qt::CaseInsensitive) == 0)
            return &candidate;
    }
    return nullptr;
}

} // namespace

const Table *table(const char *name)
{
    return findTable(tables(), name);
}

QStringList statements(const char *name)
{
    QStringList texts;
    for (const char *statement : table(name)->statements)
        texts << QString::fromLatin1(statement);
    return texts;
}

const Table *rootTable(const char *name)
{
    return findTable(rootTables(), name);
}

bool create(MSqlQuery &query, const Table &table)
{
    for (const char *statement : table.statements) {
        if (!query.exec(QString::fromLatin1(statement))) {
            qDebug().noquote() << query.lastQuery();
            qDebug().noquote() << query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace CatalogSchema
