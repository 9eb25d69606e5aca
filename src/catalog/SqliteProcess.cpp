#include "SqliteProcess.h"

#include <QDebug>

#include <sqlite3.h>

#include <mutex>

namespace sqliteprocess {

bool configure()
{
    static bool off = false;
    static std::once_flag once;
    std::call_once(once, [] {
        const int code = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        if (code == SQLITE_OK) {
            off = true;
            return;
        }
        // SQLITE_MISUSE: a connection opened before (a library of the process's own); SQLite then
        // keeps counting, which costs speed, not correctness.
        qDebug("SQLite's memory count stays on (sqlite3_config: %d)", code);
    });
    return off;
}

bool defend(sqlite3 *connection)
{
    int defensive = 0;
    int trusted = 1;
    const bool set = connection && sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) == SQLITE_OK
        && sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) == SQLITE_OK;
    if (set && defensive == 1 && trusted == 0)
        return true;
    qDebug("SQLite refused a connection's defences (defensive %d, trusted schema %d)", defensive, trusted);
    return false;
}

} // namespace sqliteprocess
