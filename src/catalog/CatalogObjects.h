#pragma once

#include "CatalogSchema.h"

#include <QStringList>

#include <optional>

class MSqlQuery;

// The check of a database's own objects against the schema this program makes. A catalog from
// elsewhere keeps whatever its last writer added, and its triggers run on this program's writes
// (a trigger after an insert into Info could delete the catalog's name), its views answer this
// program's reads: a catalog is used only when every trigger and view in it is one the program's
// statements make, on the same table of the same file. The known objects are those the schema's
// own statements (CatalogSchema) make in a database in memory, so a table, index or trigger added
// there is known here at once.
//
// Tables and indexes are not compared: they run nothing on the program's statements (an index's
// expression may call only SQLite's functions without effects, the connection's schema being
// untrusted), and an older catalog keeps those of its schema version until its upgrade moves them.
// A trigger of the program's name and table in another text is an earlier program's, made again
// at the open (AssetDB's refreshTriggers). A virtual table is foreign: its module's code would
// run on every read of it.
namespace catalogobjects {

// An object of a database file that the program's statements do not make.
struct ForeignObject
{
    QString type;   // "trigger", "view" or "virtual table"
    QString name;
    QString table;  // the table a trigger is on; a view's or table's own name
    QString schema; // the file's schema name ("main", "metaDb", ...)

    // As the user is told of it: "trigger Evil on Info (main)".
    QString described() const;
    // The statement that drops it.
    QString dropStatement() const;
};

// The objects of the files (by schema name) that the tables' statements do not make; empty when
// every one is the program's. Nullopt, logged, when a file's list of objects cannot be read.
std::optional<QList<ForeignObject>> foreignObjects(MSqlQuery &query, const QList<CatalogSchema::Table> &tables);

// The objects as the user is told of them, joined by commas.
QString described(const QList<ForeignObject> &objects);

// The catalog's tables with the Info table of the root database's, for the root database.
QList<CatalogSchema::Table> rootDatabaseTables();

} // namespace catalogobjects
