#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class MSqlQuery;

// The schema of a catalog: its four files and every table and index in them. Each table's
// statements are here, in the order they run; the table classes add the operations on the rows.
// Every statement uses IF NOT EXISTS (the seed row "insert or ignore"), so creating again
// changes nothing.
namespace CatalogSchema {

// The schema version this program writes and reads. 21: settings sets stored against the
// defaults they were made from (SettingsBase). 22: such a set holds the thumbnails' marks only
// where they differ from its defaults (a program of 21 would read the others as missing). 23: a
// version's and a master file's uuid stored as its 16 bytes (a program of 22 would read bytes).
// 24: a version's metadata browser rows kept together by their hids, without an index by version
// (a program of 23 would look them up by an index that is gone and write rows where they are missed).
// 25: a set's single-valued rows in a table keyed by set, name and layer, without row ids (a
// program of 24 would read and delete them by row ids the table does not have). 26: the colour
// label and the flag of 0 stored as no metadata browser row (a program of 25 would count and
// select those versions as holding no value). 27: no implied metadata browser row stored, each
// derived where it is read (a program of 26 would count a version under none of the nodes above
// its values' nodes). 28: a rating of 0 stored as a version's filed mark (BrowseFiled) and no
// metadata browser row (a program of 27 would count and select those versions as holding no
// rating and as not filed).
constexpr unsigned kVersion = 28;

// One file of a catalog folder: its file name and its schema name in SQL. The first is the main
// database; the others are attached to it.
struct File
{
    const char *fileName;
    const char *schemaName;
};
const QList<File> &files();
// The catalog's main file in its folder.
QString mainFile(const QString &folder);

// One table: its name as created, the file it lives in (an index into files()) and its
// statements: CREATE TABLE, then its seed rows and indexes, in order. Statements of tables in
// attached files name the schema.
struct Table
{
    const char *name;
    int file;
    QList<const char *> statements;
};
// Every table of a catalog, in the order a new catalog creates them: Info first, then the order
// of the table objects' creation (NewSettingsMulti right after NewSettings).
const QList<Table> &tables();
// The table of that name (compared as SQLite compares names, ignoring ASCII case); null when the
// schema has none.
const Table *table(const char *name);

// The statements of the catalog table of that name, as texts (for the schema steps that rebuild
// a table in its current form).
QStringList statements(const char *name);

// The root database's own tables (it has the Info table of a catalog besides), in the order they
// are made: the catalog list DB, then the work queues ImportJob, ImportPreview, XmpExport and
// MXmpExport, then the journal of file moves FileMove. All live in the one file (file index 0).
const QList<Table> &rootTables();
// The root table of that name, or null.
const Table *rootTable(const char *name);

// Runs the table's statements on the query. The first that fails is logged (its text and the
// database's error) and ends the creation: false.
bool create(MSqlQuery &query, const Table &table);

} // namespace CatalogSchema
