#pragma once

#include "DbSpec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
struct sqlite3;

// The thumbnail filter's table made on a worker thread, beside the first output the GUI thread
// reads and shows: on an in-memory database of the worker's own, the catalogs attached read-only
// to it, by the same statements a fill on the filter's connection runs. When it is done, the
// database's image goes to the filter's connection whole (ThumbFilterDbConnection::adoptMain),
// which costs the GUI thread no row. The GUI thread's connection (and Qt's driver over it) is never
// touched here: the worker has its own, and a catalog in WAL mode is read beside its writer, each
// statement on one snapshot.
//
// What the filter tells the worker is copied in: the statements, each catalog's files and ids.
// The worker answers by calling the owner's function on the owner's thread (a queued call); once
// the owner lets the fill go (abandon) nothing is called and the worker's statement is interrupted.
class WorkerFill
{
public:
    struct Catalog {
        DbIndex catalog = 0;
        // The read-only URIs of its "base" and "meta" files.
        QString baseUri;
        QString metaUri;
        // The insert-select of its rows, joining the id table by runs of ids, each entry's parent
        // named to the function kParentIsStack; for a catalog where a parent has two rows, "clear"
        // (its rows deleted) and the same insert joining the parents' rows (the table "P" of every
        // row of each parent, which the worker makes then), as the catalog's join gives them; what
        // follows either while the catalog is attached (the selected marks); and the stack keys
        // last, "stackKeys" after the function's insert (which also writes the stack members' own
        // keys, os1 and os2, that insert leaves out) or "joinedStackKeys" after the joined one.
        QString insert;
        QString clear;
        QString joinedInsert;
        QStringList after;
        QString stackKeys;
        QString joinedStackKeys;
        QList<quint64> ids;
    };
    enum class State { Running, Done, Failed };
    // The function of one argument, a parent's id, that gives the parent's own isStack (its row's
    // value as stored), or NULL when it has no row, on the worker's connection.
    static constexpr const char *kParentIsStack = "filter_parent_is_stack";

    WorkerFill(QStringList schema, QString idsTable, std::vector<Catalog> catalogs, QString failing);
    ~WorkerFill();
    WorkerFill(const WorkerFill &) = delete;
    WorkerFill &operator=(const WorkerFill &) = delete;

    // Starts it on the fills' worker; done is called on the owner's thread when it ends.
    static void start(const std::shared_ptr<WorkerFill> &fill, QObject *owner, std::function<void()> done);
    State state() const;
    void wait() const;
    // The database's image once Done (sqlite3_malloc'd, the caller's to free); null otherwise.
    unsigned char *takeImage(qint64 *size);
    // Nothing is called any more, and the work stops as soon as it can.
    void abandon();

    // For tests: called on the worker before any catalog is read.
    static void setGateForTests(std::function<void()> gate);
    // Until no fill runs or waits to run.
    static void waitForAll();

private:
    void run();
    bool fill(sqlite3 *db);

    const QStringList m_schema;
    const QString m_idsTable;
    const std::vector<Catalog> m_catalogs;
    const QString m_failing;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    State m_state = State::Running;
    bool m_abandoned = false;
    sqlite3 *m_db = nullptr;
    unsigned char *m_image = nullptr;
    qint64 m_size = 0;
    QObject *m_owner = nullptr;
    std::function<void()> m_done;
};

// A worker fill that is let go when its holder goes (a fill dropped or superseded).
struct WorkerFillHandle {
    std::shared_ptr<WorkerFill> fill;
    WorkerFillHandle() = default;
    WorkerFillHandle(WorkerFillHandle &&other) noexcept : fill(std::move(other.fill)) {}
    WorkerFillHandle &operator=(WorkerFillHandle &&other) noexcept
    {
        reset();
        fill = std::move(other.fill);
        return *this;
    }
    ~WorkerFillHandle() { reset(); }
    void reset()
    {
        if (fill)
            fill->abandon();
        fill.reset();
    }
    // The fill, no longer let go with this holder.
    std::shared_ptr<WorkerFill> take() { return std::move(fill); }
    explicit operator bool() const { return bool(fill); }
};
