#pragma once

#include <QString>
#include <QVariant>

class MSqlQuery;

// How the catalog stores the UUID of a version (Version.uuid) and of a master file
// (MasterFile.uuid): one a version and one a master, each 38 characters as text ("{8-4-4-4-12}"),
// were a tenth of the catalog's rows outside the thumbnails. A UUID in the form the program
// writes is stored as its 16 bytes (a BLOB), which give that text back exactly; any other text
// (an upper-case UUID, one with a path before it) is stored as it is, and a stored text reads as
// before. Every reader of the columns goes through fromStored (C++) or textSql (SQL).
namespace StoredUuid {

// The bound value for the text: its 16 bytes, or the text itself (the empty text for a null one).
QVariant toStored(const QString &text);
// The text of a stored value: 16 bytes as "{8-4-4-4-12}" in lower case; a text as it is; NULL as
// the null text.
QString fromStored(const QVariant &value);
// An SQL expression giving the text of the column (a stored UUID's 16 bytes as fromStored gives
// them, anything else as it is), for statements that compare the column in SQL.
QString textSql(const QString &column);

// Schema step 23 of the table (Version or MasterFile, keyed by id) on the driver's query: every
// row whose uuid is a text in the program's form, live or removed, gets its 16 bytes, a thousand
// rows a batch by id, each batch read out before it is written back; other values stay. False at
// the first statement that fails. rows counts the rows rewritten.
bool packColumn(MSqlQuery &query, const char *table, qint64 &rows);
// The instructions SQLite is expected to run over packColumn of the table, from its id span
// (read on the query), for the upgrade's progress.
qint64 packWork(MSqlQuery &query, const char *table);

} // namespace StoredUuid
