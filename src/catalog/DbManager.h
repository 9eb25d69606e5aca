#pragma once

#include "DbSpec.h"
#include "SimpleDbConnection.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUuid>
#include <QVector>

#include <memory>
#include <mutex>
#include <shared_mutex>

class DbConnection;
class MSqlQueryBusyHandler;
class QSqlDatabase;

// The catalog manager: the root database, and the table of the catalogs opened in this run, in
// which each catalog has its index (DbIndex), its description, its connection and its path
// remappings. A catalog stays in the table until the process ends; unmounting only takes it off
// the mounted list. Catalogs are opened, mounted and unmounted on the GUI thread; lookups are
// made from any thread.
//
// Locks: the open lock is held for the whole of every open, so opens run one at a time; the table
// lock (a read-write lock) guards the tables, and is taken after the open lock. Lookups take it
// for reading and answer copies. No dialog may be shown while it is held.
class DbManager : public QObject
{
    Q_OBJECT

public:
    // The one manager, made on first use and never destroyed.
    static DbManager *instance();
    // The root database's connection.
    static SimpleDbConnection &rootDb();
    // The index of the cache catalog; 0 while it is not open.
    static DbIndex tmpDb();
    // The busy handler of every SQLite connection of the process.
    static MSqlQueryBusyHandler *busy();
    // SQLite's busy callback: sleeps in the busy handler and asks SQLite to try again, until the
    // handler gives up (then the statement fails with "database is locked").
    static int busyCallback(void *unused, int attempt);
    // Installs busyCallback on a connection that has just opened, before any statement.
    static void setupConnection(QSqlDatabase &database);

    // The description at the index (during an open also the catalog being opened); Invalid past
    // the table. Index 0 answers entry 0, which equals Invalid.
    DbSpec spec(DbIndex index) const;
    // The first description with that guid, or Invalid.
    DbSpec spec(const QUuid &guid) const;
    // The description of the first mounted catalog, or Invalid.
    DbSpec firstSpec() const;
    // The index of an open catalog's guid, 0 when none is open with it.
    static DbIndex indexOf(const QUuid &guid);
    // The guid of an open catalog, the null QUuid for other indexes.
    static QUuid guidOf(DbIndex index);
    bool isMounted(DbIndex index) const;
    // The mounted catalogs, in the order in which they were mounted.
    QList<DbIndex> mountedDbs() const;
    // Every description, by index.
    QVector<DbSpec> openDbs() const;
    // The connection of the catalog with this index (also of one being opened), or null.
    DbConnection *connection(DbIndex index) const;

signals:
    void databaseMounted(DbIndex index);
    void databaseUnmounted(DbIndex index);

public slots:
    // Gives each catalog connection its idle call, unless an open is running.
    void idle();

private:
    DbManager();

    // The steps of an open, for the opening code: all under the open lock.
    friend class DbManagerTestAccess;
    // Adds a tentative entry for the next index with the description (its connection id set to
    // that index) and no connection; answers the index.
    DbIndex addEntry(const DbSpec &spec);
    void setEntrySpec(DbIndex index, const DbSpec &spec);
    void setEntryConnection(DbIndex index, std::unique_ptr<DbConnection> connection);
    // The open succeeded: the guid is registered and the index taken for good.
    void confirmEntry(DbIndex index);
    // The open failed: the tentative entry goes, with its connection.
    void dropEntry(DbIndex index);
    // Puts the index on the mounted list or takes it off; false when it was there already (not).
    bool addMounted(DbIndex index);
    bool removeMounted(DbIndex index);

    mutable std::shared_mutex m_tableLock;
    std::mutex m_openLock;
    SimpleDbConnection m_root;
    // Fires idle() every 10 seconds once the start-up has started it.
    QTimer m_idleTimer;
    DbIndex m_nextId = 0;
    QVector<DbSpec> m_specs;
    QVector<DbConnection *> m_connections;
    QList<DbIndex> m_mounted;
    QMap<QUuid, DbIndex> m_indexes;
    QMap<DbIndex, QUuid> m_guids;
    QVector<QList<QPair<QString, QString>>> m_remappings;

    static DbIndex s_tmpDb;
};
