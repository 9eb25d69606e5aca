#pragma once

#include <QString>

class MSqlQuery;

namespace databasecopy {

// Writes a copy of one file of the query's connection (by schema name: "main", "metaDb", ...) to
// the path, at which nothing may exist: SQLite's VACUUM INTO writes the whole database as it
// stands at one moment, whatever its journal holds, and the copy is then synced to the disk. It
// does not sync the copy's folder. False with the reason (SQLite's, or the system's for the sync),
// naming the path; a copy left half made is removed.
bool write(MSqlQuery &query, const QString &schema, const QString &path, QString *reason);

} // namespace databasecopy
