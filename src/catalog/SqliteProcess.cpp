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

} // namespace sqliteprocess
