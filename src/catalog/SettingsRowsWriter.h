#pragma once

#include "DbSpec.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"

#include <QList>
#include <QMultiMap>
#include <QString>

#include <memory>

class WalCheckpoints;

// Writes the settings sets of new versions on a connection and a thread of its own, to the
// catalog's settings file alone, while the catalog's writer goes on with the rest of its
// transaction: a browsing import spent about two fifths of its writer's time on these rows
// (hundreds a version), which this thread now spends beside it.
//
// Owned and used by one writer thread (an import pass), which must hold the catalog's writer
// role while sets are handed over and until they are committed, so that no other thread writes
// the settings file meanwhile; its own transactions must begin deferred (Database::
// setDeferredBegins) and leave the settings file alone, or the two connections would wait for
// each other. Readers of the catalog see a set before the version that uses it, never a version
// whose set is still missing: the owner commits its own rows only after sync() said the sets are
// in.
//
// A set goes in under each of its ids, with a fresh Settings row (history -1, empty date), after
// deleting whatever rows were left under those ids: ids come from the ID table of the base file,
// which a rolled-back or crashed writer gives out again. The owner says which sets it committed
// rows for (kept()); any others are deleted again when the owner says so (discard()) or when the
// writer goes.
//
// Only for a catalog whose files use WAL: with a rollback journal, the settings file's commits
// would lock the readers of the whole catalog out.
class SettingsRowsWriter
{
public:
    // One set: its rows, stored under each id (their own settings ids are ignored), against the
    // defaults it was made from when it has them.
    struct Set
    {
        QList<DbID> ids;
        QMultiMap<int, NewSettingsItem> rows;
        std::shared_ptr<const NewSettingsTable::Base> base;
    };

    // A writer for the catalog, its connection opening on the new thread; null when the catalog's
    // files do not use WAL or it has no folder.
    static std::unique_ptr<SettingsRowsWriter> forCatalog(DbIndex db);
    // Waits for the thread: sets committed but not kept are deleted again, sets not yet written
    // are dropped.
    ~SettingsRowsWriter();
    SettingsRowsWriter(const SettingsRowsWriter &) = delete;
    SettingsRowsWriter &operator=(const SettingsRowsWriter &) = delete;

    // Hands a set over; ignored once the writer has failed.
    void add(Set set);
    // Waits until every set handed over is committed; false when one could not be (the file
    // could not be opened or written), and from then on.
    bool sync();
    // The owner committed the rows that use the sets synced so far: they stay.
    void kept();
    // The owner's rows that use the sets synced and not kept were rolled back: the sets are
    // deleted again. False when that failed (the next start deletes them).
    bool discard();
    // Sets handed over so far.
    qint64 added() const;

private:
    struct Shared;
    SettingsRowsWriter(const QString &file, std::shared_ptr<WalCheckpoints> checkpoints);
    std::unique_ptr<Shared> m_shared;
};
