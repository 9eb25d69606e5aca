#include "ThumbFilterWorkerFill.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

namespace {

std::function<void()> s_gate;

// The fills' own threads: a fill superseded while its statement runs is interrupted, so two are
// enough for the one wanted and one going.
QThreadPool &fillPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

bool failsOnPurpose(const QString &failing, const QString &statement)
{
    return !failing.isEmpty() && statement.contains(failing);
}

void logFailure(sqlite3 *db, const QString &statement)
{
    // A fill let go is interrupted: nothing failed.
    if (db && sqlite3_errcode(db) == SQLITE_INTERRUPT)
        return;
    qWarning().noquote() << "Thumbnail filter: the worker's fill failed:" << statement;
    qWarning().noquote() << QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database");
}

bool runOne(sqlite3 *db, const QString &statement, const QString &failing,
            const std::function<bool(sqlite3_stmt *)> &bind = {})
{
    if (failsOnPurpose(failing, statement)) {
        logFailure(db, statement);
        return false;
    }
    sqlite3_stmt *prepared = nullptr;
    bool ok = sqlite3_prepare16_v2(db, statement.utf16(), int(statement.size() * sizeof(QChar)), &prepared, nullptr)
                  == SQLITE_OK
              && prepared;
    ok = ok && (!bind || bind(prepared));
    // A pragma answers with a row.
    int code = SQLITE_DONE;
    if (ok) {
        do
            code = sqlite3_step(prepared);
        while (code == SQLITE_ROW);
    }
    ok = ok && code == SQLITE_DONE;
    sqlite3_finalize(prepared);
    if (!ok)
        logFailure(db, statement);
    return ok;
}

bool attach(sqlite3 *db, const QString &uri, const QString &schema, const QString &failing)
{
    const QByteArray bytes = uri.toUtf8();
    return runOne(db, QStringLiteral("attach database ? as %1").arg(schema), failing, [&](sqlite3_stmt *statement) {
        return sqlite3_bind_text(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    });
}

// The ids as runs of consecutive ones, each once, in the id table (as the filter's own connection
// stores them for the same statements).
bool storeRuns(sqlite3 *db, const QString &table, const QList<quint64> &told, const QString &failing)
{
    // The filter hands its ids over sorted, each once: sorting them again cost the worker some 3 ms
    // at 100,000 entries, before it read a row.
    QList<quint64> sorted;
    const bool ascending =
        std::adjacent_find(told.cbegin(), told.cend(), std::greater_equal<quint64>()) == told.cend();
    if (!ascending) {
        sorted = told;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    }
    const QList<quint64> &ids = ascending ? told : sorted;
    if (!runOne(db, QStringLiteral("delete from temp.%1").arg(table), failing))
        return false;
    const QString insert = QStringLiteral("insert into temp.%1 (lo, hi) values (?, ?)").arg(table);
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare16_v2(db, insert.utf16(), int(insert.size() * sizeof(QChar)), &prepared, nullptr) != SQLITE_OK) {
        logFailure(db, insert);
        return false;
    }
    bool ok = true;
    for (qsizetype first = 0; ok && first < ids.size();) {
        qsizetype last = first;
        while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1)
            ++last;
        ok = sqlite3_bind_int64(prepared, 1, sqlite3_int64(ids[first])) == SQLITE_OK
             && sqlite3_bind_int64(prepared, 2, sqlite3_int64(ids[last])) == SQLITE_OK
             && sqlite3_step(prepared) == SQLITE_DONE;
        sqlite3_reset(prepared);
        first = last + 1;
    }
    sqlite3_finalize(prepared);
    if (!ok)
        logFailure(db, insert);
    return ok;
}

// The parents of one catalog's told entries, each with the isStack of its own row (a copy of the
// value as stored), looked up in the catalog the first time an entry names it: what kParentIsStack
// answers from. The look-up runs inside the insert's statement, on its connection, so it reads the
// insert's own snapshot of the catalog.
struct ParentRows {
    sqlite3_stmt *lookup = nullptr;
    // Null for a parent without a row.
    std::unordered_map<sqlite3_int64, sqlite3_value *> rows;
    // The last id asked for and its row: the entries come in hid order, and a folder's entries
    // mostly share their parent.
    bool asked = false;
    sqlite3_int64 lastId = 0;
    sqlite3_value *lastRow = nullptr;
    // A parent with two rows (whose entries the catalog's join gives two rows each) or an id that
    // is not an integer: the joined insert lists those.
    bool joined = false;

    ParentRows() = default;
    ParentRows(const ParentRows &) = delete;
    ParentRows &operator=(const ParentRows &) = delete;
    ~ParentRows()
    {
        for (const auto &row : rows)
            sqlite3_value_free(row.second);
        sqlite3_finalize(lookup);
    }

    // The parent's row, read once: SQLITE_OK, or the code of the read that failed.
    int find(sqlite3_int64 id, sqlite3_value **row)
    {
        const auto known = rows.find(id);
        if (known != rows.end()) {
            *row = known->second;
            return SQLITE_OK;
        }
        sqlite3_value *found = nullptr;
        int count = 0;
        int code = SQLITE_ERROR;
        if (sqlite3_bind_int64(lookup, 1, id) == SQLITE_OK) {
            for (code = sqlite3_step(lookup); code == SQLITE_ROW; code = sqlite3_step(lookup)) {
                if (++count == 1)
                    found = sqlite3_value_dup(sqlite3_column_value(lookup, 0));
            }
        }
        sqlite3_reset(lookup);
        if (code != SQLITE_DONE || (count >= 1 && !found)) {
            sqlite3_value_free(found);
            return code == SQLITE_DONE ? SQLITE_NOMEM : code;
        }
        joined = joined || count > 1;
        rows.emplace(id, found);
        *row = found;
        return SQLITE_OK;
    }
};

void parentIsStack(sqlite3_context *context, int, sqlite3_value **arguments)
{
    auto *parents = static_cast<ParentRows *>(sqlite3_user_data(context));
    sqlite3_value *id = arguments[0];
    switch (sqlite3_value_type(id)) {
    case SQLITE_NULL:
        // No parent, no row.
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
        break;
    default:
        // The join's comparison of such an id is the joined insert's to make.
        parents->joined = true;
        sqlite3_result_null(context);
        return;
    }
    const sqlite3_int64 wanted = sqlite3_value_int64(id);
    if (!parents->asked || parents->lastId != wanted) {
        sqlite3_value *row = nullptr;
        const int code = parents->find(wanted, &row);
        if (code != SQLITE_OK) {
            // An interrupted read (the fill let go) ends the insert as interrupted, which is not
            // logged as a failure.
            if (code == SQLITE_INTERRUPT)
                sqlite3_result_error_code(context, SQLITE_INTERRUPT);
            else
                sqlite3_result_error(context, "the parent's row could not be read", -1);
            return;
        }
        parents->asked = true;
        parents->lastId = wanted;
        parents->lastRow = row;
    }
    if (parents->lastRow)
        sqlite3_result_value(context, parents->lastRow);
    else
        sqlite3_result_null(context);
}

} // namespace

WorkerFill::WorkerFill(QStringList schema, QString idsTable, std::vector<Catalog> catalogs, QString failing)
    : m_schema(std::move(schema)), m_idsTable(std::move(idsTable)), m_catalogs(std::move(catalogs)),
      m_failing(std::move(failing))
{
}

WorkerFill::~WorkerFill()
{
    sqlite3_free(m_image);
}

void WorkerFill::start(const std::shared_ptr<WorkerFill> &fill, QObject *owner, std::function<void()> done)
{
    {
        std::lock_guard lock(fill->m_mutex);
        fill->m_owner = owner;
        fill->m_done = std::move(done);
    }
    // The runnable keeps the fill alive while it runs, whoever lets it go meanwhile.
    fillPool().start([fill] { fill->run(); });
}

WorkerFill::State WorkerFill::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void WorkerFill::wait() const
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_state != State::Running; });
}

unsigned char *WorkerFill::takeImage(qint64 *size)
{
    std::lock_guard lock(m_mutex);
    *size = m_size;
    return std::exchange(m_image, nullptr);
}

void WorkerFill::abandon()
{
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_owner = nullptr;
    m_done = nullptr;
    // Safe from another thread while the connection is open, which the lock makes sure of.
    if (m_db)
        sqlite3_interrupt(m_db);
}

void WorkerFill::setGateForTests(std::function<void()> gate)
{
    s_gate = std::move(gate);
}

void WorkerFill::waitForAll()
{
    fillPool().waitForDone();
}

void WorkerFill::run()
{
    if (s_gate)
        s_gate();
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr)
              == SQLITE_OK;
    {
        std::lock_guard lock(m_mutex);
        ok = ok && !m_abandoned;
        m_db = db;
    }
    ok = ok && fill(db);
    unsigned char *image = nullptr;
    sqlite3_int64 size = 0;
    if (ok) {
        image = sqlite3_serialize(db, "main", &size, 0);
        ok = image != nullptr;
        if (!ok)
            logFailure(db, QStringLiteral("the image of the table"));
    }
    QObject *owner = nullptr;
    std::function<void()> done;
    {
        std::lock_guard lock(m_mutex);
        m_db = nullptr;
        sqlite3_close(db);
        m_image = image;
        m_size = size;
        m_state = ok ? State::Done : State::Failed;
        owner = m_owner;
        done = m_done;
        // Under the lock: an owner that lets go (its destructor) waits for this post to be made,
        // and the queued call goes with the owner when it is deleted first.
        if (owner && done)
            QMetaObject::invokeMethod(owner, std::move(done), Qt::QueuedConnection);
    }
    m_ended.notify_all();
}

bool WorkerFill::fill(sqlite3 *db)
{
    // A scratch database of the worker's alone: nothing to roll back to (a failed fill is thrown
    // away whole) and nothing to keep. Its pages of 16 KB rather than 4: a table and indexes of
    // 100,000 rows split a quarter as often while the insert fills them, and the stack members'
    // rows, written again with their keys, move less.
    if (!runOne(db, QStringLiteral("pragma main.page_size = 16384"), QString())
        || !runOne(db, QStringLiteral("pragma journal_mode = off"), QString())
        || !runOne(db, QStringLiteral("pragma temp_store = memory"), QString()))
        return false;
    for (const QString &statement : m_schema) {
        if (!runOne(db, statement, m_failing))
            return false;
    }
    if (!runOne(db, QStringLiteral("create temporary table %1 (lo integer, hi integer)").arg(m_idsTable), m_failing)
        || !runOne(db, QStringLiteral("create temporary table P (childID integer, isStack integer)"), QString())
        || !runOne(db, QStringLiteral("create index temp.P_childID_idx on P (childID)"), QString()))
        return false;
    for (const Catalog &catalog : m_catalogs) {
        const QString base = QStringLiteral("db%1").arg(catalog.catalog);
        if (!attach(db, catalog.baseUri, base, m_failing)
            || !attach(db, catalog.metaUri, base + QStringLiteral("_meta"), m_failing))
            return false;
        // The catalog's pages stay cached for the whole read: SQLite's default cache of 2 MB made
        // the join read the pages the index look-ups share again and again, twice the time.
        runOne(db, QStringLiteral("pragma %1.cache_size = -262144").arg(base), QString());
        runOne(db, QStringLiteral("pragma %1_meta.cache_size = -262144").arg(base), QString());
        if (!storeRuns(db, m_idsTable, catalog.ids, m_failing))
            return false;
        ParentRows parents;
        const QString lookup = QStringLiteral("select D.isStack from %1.Container D where D.childID = ?").arg(base);
        if (failsOnPurpose(m_failing, lookup)
            || sqlite3_prepare16_v2(db, lookup.utf16(), int(lookup.size() * sizeof(QChar)), &parents.lookup, nullptr)
                   != SQLITE_OK
            || !parents.lookup) {
            logFailure(db, lookup);
            return false;
        }
        if (sqlite3_create_function_v2(db, kParentIsStack, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &parents, parentIsStack,
                                       nullptr, nullptr, nullptr)
            != SQLITE_OK) {
            logFailure(db, QString::fromLatin1(kParentIsStack));
            return false;
        }
        bool inserted = runOne(db, catalog.insert, m_failing);
        // The function's rows go with this catalog.
        sqlite3_create_function_v2(db, kParentIsStack, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!inserted)
            return false;
        if (parents.joined) {
            // This catalog's rows again, every row of each parent joined to its entries as the
            // catalog's table is.
            inserted = runOne(db, catalog.clear, QString())
                       && runOne(db, QStringLiteral("delete from temp.P"), QString())
                       && runOne(db,
                                 QStringLiteral("insert into temp.P select D.childID, D.isStack from %1.Container D "
                                                "where D.childID in (select C.id from temp.%2 R cross join %1.Container "
                                                "C where C.hid between R.lo and R.hi)")
                                     .arg(base, m_idsTable),
                                 m_failing)
                       && runOne(db, catalog.joinedInsert, m_failing);
        }
        if (!inserted)
            return false;
        for (const QString &statement : catalog.after) {
            if (!runOne(db, statement, m_failing))
                return false;
        }
        if (!runOne(db, parents.joined ? catalog.joinedStackKeys : catalog.stackKeys, m_failing))
            return false;
        // One catalog at a time, as the filter's connection attaches them (SQLite attaches ten).
        if (!runOne(db, QStringLiteral("detach database %1").arg(base), QString())
            || !runOne(db, QStringLiteral("detach database %1_meta").arg(base), QString()))
            return false;
    }
    return runOne(db, QStringLiteral("drop table temp.%1").arg(m_idsTable), QString());
}
