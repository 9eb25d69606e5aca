#pragma once

#include <QtGlobal>

#include <memory>

class Database;

// The Databases of the calling thread, one for each connection it has used, found by the
// connection's serial number. A Database is opened, used and closed by one thread, as Qt requires
// of its SQL connections, so each thread keeps its own here: they stay open for the thread's next
// query and close when the thread ends. A connection that goes away retires its serial: the
// retiring thread closes its own Database for it at once, every other thread on its next use of
// any connection or at its end.
class ThreadDatabases
{
public:
    // A serial number never given before.
    static quint64 newSerial();
    // The calling thread's Database for the serial, or null.
    static Database *find(quint64 serial);
    // Keeps the Database for the serial, replacing (closing) one kept before, and returns it.
    static Database *keep(quint64 serial, std::unique_ptr<Database> database);
    static void retire(quint64 serial);
    // Closes every Database of the calling thread now: for a thread that may end while the
    // process's statics go, where its thread-local end would come after Qt SQL's own were gone.
    static void closeAll();
};
