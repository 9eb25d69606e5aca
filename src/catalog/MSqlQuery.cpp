#include "MSqlQuery.h"

#include <QStringList>

#include "AssetHub.h"
#include "Database.h"
#include "DbConnection.h"
#include "DbManager.h"
#include "HeldQueries.h"
#include "MAssert.h"
#include "MError.h"
#include "MSqlQueryBusyHandler.h"
#include "StatementCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlResult>
#include <QUuid>

#include <sqlite3.h>

namespace {

DbConnection *acquireCatalog(DbIndex index, bool forWrite)
{
    DbConnection *connection = DbManager::instance()->connection(index);
    if (!connection) {
        const QString message = QStringLiteral("No connection in MSqlQuery constructor");
        AssetHub::diskError(QStringLiteral("Cannot write to catalog %1: it is not open").arg(index));
        THROW_MERROR(message, MError::eDatabase);
    }
    connection->aquire(forWrite);
    return connection;
}

DbConnection *acquireConnection(DbConnection &connection, bool forWrite)
{
    connection.aquire(forWrite);
    return &connection;
}

sqlite3_stmt *statementOf(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// A value Qt's SQLite driver binds as NULL.
bool boundAsNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDateTime: return !static_cast<const QDateTime *>(value.constData())->isValid();
    case QMetaType::QDate: return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime: return !static_cast<const QTime *>(value.constData())->isValid();
    case QMetaType::QUuid: return static_cast<const QUuid *>(value.constData())->isNull();
    default: return false;
    }
}

int bindText(sqlite3_stmt *statement, int position, const QString &text)
{
    return sqlite3_bind_text16(statement, position, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

// Binds the value by position as Qt's SQLite driver does, so a row stored either way is the same.
int bindPositional(sqlite3_stmt *statement, int position, const QVariant &value)
{
    if (boundAsNull(value))
        return sqlite3_bind_null(statement, position);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, position, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int(statement, position, value.toInt());
    case QMetaType::Double: return sqlite3_bind_double(statement, position, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(statement, position, value.toLongLong());
    case QMetaType::QDateTime: return bindText(statement, position, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime: return bindText(statement, position, value.toTime().toString(u"hh:mm:ss.zzz"));
    case QMetaType::QString: {
        // The value outlives the step: the query keeps it until its next run.
        const auto *text = static_cast<const QString *>(value.constData());
        return sqlite3_bind_text16(statement, position, text->utf16(), int(text->size() * sizeof(QChar)), SQLITE_STATIC);
    }
    default: return bindText(statement, position, value.toString());
    }
}

QSqlError stepError(sqlite3 *db, int code)
{
    return QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                     QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::ConnectionError, QString::number(code));
}

} // namespace

MSqlQuery::MSqlQuery(DbIndex index, bool forWrite) : MSqlQuery(acquireCatalog(index, forWrite)) {}

MSqlQuery::MSqlQuery(DbConnection &connection, bool forWrite)
    : MSqlQuery(acquireConnection(connection, forWrite))
{
}

MSqlQuery::MSqlQuery(DbConnection *acquired) : QSqlQuery(acquired->database()), m_connection(acquired)
{
    HeldQueries::add();
}

MSqlQuery::~MSqlQuery()
{
    if (m_openLevels > 0)
        qDebug() << "A query was let go with" << m_openLevels << "transaction levels open: rolled back";
    for (; m_openLevels > 0; --m_openLevels)
        m_connection->rollback();
    // Ends the statement (a reader's read transaction) before the catalog is let go.
    putStatementBack();
    m_connection->release();
    DbManager::busy()->wakeAll();
    HeldQueries::remove();
}

bool MSqlQuery::exec(const QString &statement)
{
    return prepare(statement) && exec();
}

bool MSqlQuery::prepare(const QString &statement)
{
    putStatementBack();
    m_statementText = statement;
    m_bound = 0;
    m_values.clear();
    m_ranDirect = false;
    std::unique_ptr<QSqlQuery> kept = m_connection->statements().take(statement);
    if (!kept)
        return prepareNew(statement);
    m_ownResult = std::move(kept);
    swap(*m_ownResult);
    m_fromCache = true;
    m_keep = true;
    m_prepareFailed = false;
    sqlite3_stmt *prepared = statementOf(*this);
    m_direct = prepared && sqlite3_column_count(prepared) == 0;
    return true;
}

bool MSqlQuery::prepareNew(const QString &statement)
{
    auto fresh = std::make_unique<QSqlQuery>(m_connection->database());
    fresh->setForwardOnly(true);
    const bool ok = fresh->prepare(statement);
    swap(*fresh);
    // The query's own result is kept aside; a statement this replaces goes.
    if (!m_ownResult)
        m_ownResult = std::move(fresh);
    m_fromCache = false;
    m_keep = ok;
    m_prepareFailed = !ok;
    m_bound = 0;
    sqlite3_stmt *prepared = ok ? statementOf(*this) : nullptr;
    m_direct = prepared && sqlite3_column_count(prepared) == 0;
    return ok;
}

void MSqlQuery::addBindValue(const QVariant &value)
{
    ++m_bound;
    if (m_direct)
        m_values.append(value);
    else
        QSqlQuery::addBindValue(value);
}

bool MSqlQuery::exec()
{
    if (m_prepareFailed)
        return false;
    if (m_direct) {
        const bool ok = m_connection->exec(*this);
        m_keep = m_keep && ok;
        m_bound = 0;
        m_values.clear();
        return ok;
    }
    if (m_fromCache && m_bound != boundValues().size()) {
        // A kept statement still holds the values of its last run past those bound now: compiled
        // afresh, the statement reports the missing values as a new one does.
        const QVariantList values = boundValues().mid(0, m_bound);
        prepareNew(m_statementText);
        for (const QVariant &value : values)
            addBindValue(value);
    }
    const bool ok = m_connection->exec(*this);
    m_keep = m_keep && ok;
    m_bound = 0;
    return ok;
}

void MSqlQuery::putStatementBack()
{
    if (!m_ownResult)
        return;
    finish();
    swap(*m_ownResult);
    if (m_keep)
        m_connection->statements().keep(m_statementText, std::move(m_ownResult));
    m_ownResult.reset();
    m_statementText.clear();
    m_fromCache = false;
    m_keep = false;
}

bool MSqlQuery::countsAny(const QString &statement, bool &any)
{
    if (!run(statement) || !next())
        return false;
    any = value(0).toLongLong() > 0;
    finish();
    return true;
}

bool MSqlQuery::run(const QString &statement, const QVariantList &values)
{
    prepare(statement);
    for (const QVariant &value : values)
        addBindValue(value);
    if (exec())
        return true;
    logFailure();
    return false;
}

bool MSqlQuery::transaction(bool exclusiveNow)
{
    const bool ok = m_connection->transaction(exclusiveNow);
    ++m_openLevels;
    return ok;
}

bool MSqlQuery::commit()
{
    // The level is closed whatever the commit answers or throws.
    if (m_openLevels > 0)
        --m_openLevels;
    return m_connection->commit();
}

bool MSqlQuery::rollback()
{
    if (m_openLevels > 0)
        --m_openLevels;
    return m_connection->rollback();
}

void MSqlQuery::lockExclusive()
{
    m_connection->lockExclusive();
}

void MSqlQuery::unlockExclusive()
{
    m_connection->unlockExclusive();
}

bool MSqlQuery::superExec(const QString &statement)
{
    m_direct = false;
    m_ranDirect = false;
    return QSqlQuery::exec(statement);
}

bool MSqlQuery::writesTo(const char *schema) const
{
    sqlite3 *db = Database::sqliteHandle(driver());
    return db && sqlite3_txn_state(db, schema) == SQLITE_TXN_WRITE;
}

bool MSqlQuery::superExec()
{
    if (m_direct)
        return stepDirect();
    m_ranDirect = false;
    return QSqlQuery::exec();
}

bool MSqlQuery::stepDirect()
{
    m_ranDirect = true;
    m_directError = QSqlError();
    sqlite3_stmt *statement = statementOf(*this);
    sqlite3 *db = statement ? sqlite3_db_handle(statement) : nullptr;
    if (!db) {
        m_directError = QSqlError(QStringLiteral("The statement is not prepared"), QString(), QSqlError::StatementError);
        return false;
    }
    sqlite3_reset(statement);
    if (m_binder)
        return stepBound(statement, db);
    if (sqlite3_bind_parameter_count(statement) != m_values.size()) {
        m_directError = QSqlError(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"), QString(),
                                  QSqlError::StatementError);
        return false;
    }
    for (int i = 0; i < m_values.size(); ++i) {
        const int code = bindPositional(statement, i + 1, m_values.at(i));
        if (code != SQLITE_OK) {
            m_directError = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to bind parameters"),
                                      QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                      QString::number(code));
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            return false;
        }
    }
    const bool ok = stepToEnd(statement, db);
    // Unbound at once: a kept statement holds no text of a value that goes with this run.
    sqlite3_clear_bindings(statement);
    return ok;
}

bool MSqlQuery::stepToEnd(sqlite3_stmt *statement, sqlite3 *db)
{
    int code = sqlite3_step(statement);
    while (code == SQLITE_ROW)
        code = sqlite3_step(statement);
    const bool ok = code == SQLITE_DONE;
    if (ok) {
        m_directChanges = sqlite3_changes(db);
        m_directInsertId = sqlite3_last_insert_rowid(db);
    } else {
        m_directError = stepError(db, code);
    }
    // Reset at once: a kept statement holds no read lock.
    sqlite3_reset(statement);
    return ok;
}

bool MSqlQuery::stepBound(sqlite3_stmt *statement, sqlite3 *db)
{
    if (sqlite3_bind_parameter_count(statement) != m_binderCount) {
        m_directError = QSqlError(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"), QString(),
                                  QSqlError::StatementError);
        return false;
    }
    // Every position is bound afresh before each step (the count is checked above), so the values
    // of an earlier run are never stepped with: they are not cleared, which cost a hundredth of
    // a folder import's writer.
    const int code = (*m_binder)(statement);
    if (code != SQLITE_OK) {
        m_directError = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to bind parameters"),
                                  QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                  QString::number(code));
        sqlite3_reset(statement);
        return false;
    }
    return stepToEnd(statement, db);
}

bool MSqlQuery::runBound(const QString &statement, int valueCount, const std::function<int(sqlite3_stmt *)> &bind)
{
    prepare(statement);
    bool ok = false;
    if (m_direct) {
        m_binder = &bind;
        m_binderCount = valueCount;
        try {
            ok = exec();
        } catch (...) {
            m_binder = nullptr;
            throw;
        }
        m_binder = nullptr;
    } else if (!m_prepareFailed) {
        // A statement with result columns runs through Qt's driver, which this cannot bind for.
        m_ranDirect = true;
        m_directError = QSqlError(QStringLiteral("Only a statement without results takes values bound by its caller"),
                                  QString(), QSqlError::StatementError);
        m_keep = false;
    }
    if (!ok)
        logFailure();
    return ok;
}

QSqlError MSqlQuery::lastError() const
{
    return m_ranDirect ? m_directError : QSqlQuery::lastError();
}

int MSqlQuery::numRowsAffected() const
{
    return m_ranDirect ? m_directChanges : QSqlQuery::numRowsAffected();
}

QVariant MSqlQuery::lastInsertId() const
{
    if (!m_ranDirect)
        return QSqlQuery::lastInsertId();
    return m_directInsertId != 0 && m_directError.type() == QSqlError::NoError ? QVariant(m_directInsertId) : QVariant();
}

void MSqlQuery::logFailure() const
{
    qDebug().noquote() << lastQuery();
    qDebug().noquote() << lastError().text();
}

MSqlTransaction::MSqlTransaction(DbIndex index, bool forWrite) : m_index(index), m_forWrite(forWrite)
{
    M_ASSERT(index != 0, "A transaction needs a catalog");
}

MSqlTransaction::~MSqlTransaction()
{
    if (m_query)
        rollback();
}

bool MSqlTransaction::transaction()
{
    M_ASSERT(!m_query, "The transaction is open already");
    auto query = std::make_unique<MSqlQuery>(m_index, m_forWrite);
    const bool ok = query->transaction(false);
    m_query = std::move(query);
    return ok;
}

bool MSqlTransaction::commit()
{
    if (!m_query)
        return false;
    const std::unique_ptr<MSqlQuery> query = std::move(m_query);
    return query->commit();
}

bool MSqlTransaction::rollback()
{
    if (!m_query)
        return false;
    const std::unique_ptr<MSqlQuery> query = std::move(m_query);
    return query->rollback();
}

QString MSqlQuery::boundMarks(qsizetype count, bool asRows)
{
    return QStringList(count, asRows ? QStringLiteral("(?)") : QStringLiteral("?")).join(u',');
}
