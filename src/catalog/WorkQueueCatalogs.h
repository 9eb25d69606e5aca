#pragma once

#include <QString>

// The root database's work queues (import jobs, previews, sidecar writes) keep the rows of a
// catalog that is merely not open, for when it is opened again; only a catalog gone from the
// catalog list, and not open either, loses them.
namespace workqueue {

// Deletes the rows of the root table whose db column names such a catalog; false on a failed
// statement (logged).
bool dropRowsOfGoneCatalogs(const QString &table);

} // namespace workqueue
