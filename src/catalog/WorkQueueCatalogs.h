#pragma once

#include "DbID.h"
#include "DbSpec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>


// The root database's work queues (import jobs, previews, sidecar writes) keep the rows of a
// catalog that is merely not open, for when it is opened again; only a catalog gone from the
// catalog list, and not open either, loses them.
namespace workqueue {

// Deletes the rows of the root table whose db column names such a catalog; false on a failed
// statement (logged).
bool dropRowsOfGoneCatalogs(const QString &table);

// Takes up to n waiting rows (inflight = 0) of open catalogs in the order given (an ORDER BY
// list), marks them in flight and answers their ids, in one transaction on the root database's
// writer: two threads grabbing never take one row. Rows of catalogs gone from the list go first;
// those of catalogs merely not open wait. A failed statement takes nothing (logged).
QList<DbID> grabRows(const QString &table, const QString &order, int n);

// How many rows wait (inflight = 0) for catalogs that are open now; 0 on a failed statement
// (logged). Rows of catalogs merely not open are not counted: no manager can do them this run.
int countWaitingOfOpenCatalogs(const QString &table);
// The count last read under the name, made now when given: what a count of the GUI thread
// answers while the list cannot be read without a wait. Any thread.
int lastKnown(const QString &what, std::optional<int> now);

// The text a queue row names its catalog by: the guid of the open catalog, with braces.
QString catalogText(DbIndex db);

// The statements that rebuild a root queue table in its current form, keeping its rows.
QStringList rebuildStatements(const QString &table, const QString &columns);

} // namespace workqueue
