#pragma once

#include "DbConnection.h"
#include "DbSpec.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class Database;
struct sqlite3_stmt;

// The thumbnail filter's private database: an SQLite database in memory, of this filter alone.
// Catalogs are attached to it while the filter reads their rows: catalog N's "base" file as db<N>
// and its "meta" file as db<N>_meta. The filter table lives in the main database, which may be
// replaced by the image of one made on a worker (adoptMain). When the connection ends on the GUI
// thread with no table left (main or temporary) and no transaction open, the next one made there
// takes its database over, catalogs attached and pages read (the next folder a view shows); the
// manager's unmount of a catalog lets go of it there, and the application's end of the whole.
//
// A catalog stays attached until the filter lets it go or it is no longer the same: the manager
// has another folder under its index, or one of its files is gone from its place. Each use checks.
//
// Catalog files are attached read-only, by a bound file URI: the filter cannot write a catalog,
// and a missing file is an error rather than a new empty file. No lock of the catalog is taken:
// under WAL the attached read sees the last committed state while a writer works, and waiting
// for the catalog's writer would stall the GUI thread for an import's transaction.
//
// Used on the GUI thread only; every statement runs on its own, outside any transaction.
class ThumbFilterDbConnection : public DbConnection
{
public:
    ThumbFilterDbConnection();
    ~ThumbFilterDbConnection() override;

    bool isOpen() const;
    // Attaches the catalog unless it is attached and still the same. False, logged, when a file
    // cannot be attached (the catalog is not open, its folder or a file is gone); nothing of that
    // catalog stays attached then.
    bool use(DbIndex catalog);
    // Detaches every attached catalog. False, logged, when a detach failed.
    bool unuse();
    const QSet<DbIndex> &attached() const { return m_attached; }

    bool aquire(bool) override { return true; }
    void release() override {}
    QSqlDatabase &database() override;
    StatementCache &statements() override;
    void idle() override {}
    bool transaction(bool exclusiveNow) override;
    bool commit() override;
    bool rollback() override;
    bool exec(MSqlQuery &query, const QString &statement) override;
    bool exec(MSqlQuery &query) override;
    int blockedReaderCount() override { return 0; }

    // Runs a select straight on SQLite, calling row for each result row: the whole output of a
    // large folder read through Qt's driver made a variant of every value, which cost more than
    // SQLite's own work. False, logged as a query's failure, when it cannot compile or step.
    bool readRows(const QString &statement, const std::function<void(sqlite3_stmt *)> &row);
    // Makes the temporary table (columns lo and hi) hold these ids as runs of consecutive ones,
    // each run once, for a statement to join as "R cross join Container C where C.hid between
    // R.lo and R.hi": a list of a hundred thousand numbers pasted into the statement cost SQLite
    // more to parse than the rows cost to read, and a folder's entries come mostly in runs.
    // False, logged, when a statement fails; the table may then hold a part of them.
    bool storeRanges(const QString &table, QList<quint64> ids);
    // The rows every insert, update and delete on this connection changed so far (SQLite's own
    // count): a read of the filter table in slices that sees it move knows the table moved under
    // it. -1 when the connection is not open.
    qint64 changeCount() const;

    // The read-only URIs of the catalog's "base" and "meta" files, as they are attached here, and
    // the folder; false when the manager has no such catalog.
    static bool catalogUris(DbIndex catalog, QString *baseUri, QString *metaUri, QString *folder);
    // Puts the database image (sqlite3_malloc'd, taken over and freed in every case) in place of
    // this connection's main database, where the filter table lives: a table made on another
    // connection is here at once, with no row copied. False, logged, when SQLite refused it.
    bool adoptMain(unsigned char *image, qint64 size);

    // A seam for tests: a statement whose text contains the fragment fails without running.
    // Empty turns it off.
    void setFailingStatement(const QString &fragment) { m_failing = fragment; }
    const QString &failingStatement() const { return m_failing; }

private:
    bool attach(const QString &file, const QString &schema);
    bool detach(const QString &schema);
    bool detachCatalog(DbIndex catalog);

    std::unique_ptr<Database> m_database;
    QSet<DbIndex> m_attached;
    QHash<DbIndex, QString> m_folders;
    QString m_failing;
};
