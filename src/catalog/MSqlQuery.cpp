#include "MSqlQuery.h"

#include "AssetHub.h"
#include "DbConnection.h"
#include "DbManager.h"
#include "HeldQueries.h"
#include "MAssert.h"
#include "MError.h"
#include "MSqlQueryBusyHandler.h"
#include "StatementCache.h"

#include <QDebug>
#include <QSqlError>

namespace {

DbConnection *acquireCatalog(DbIndex index, bool forWrite)
{
    DbConnection *connection = DbManager::instance()->connection(index);
    if (!connection) {
        AssetHub::diskError();
        THROW_MERROR(QStringLiteral("No connection in MSqlQuery constructor"), MError::eDatabase);
    }
    connection->aquire(forWrite);
    return connection;
}

DbConnection *acquireConnection(DbConnection &connection, bool forWrite)
{
    connection.aquire(forWrite);
    return &connection;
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
    std::unique_ptr<QSqlQuery> kept = m_connection->statements().take(statement);
    if (!kept)
        return prepareNew(statement);
    m_ownResult = std::move(kept);
    swap(*m_ownResult);
    m_fromCache = true;
    m_keep = true;
    m_prepareFailed = false;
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
    return ok;
}

void MSqlQuery::addBindValue(const QVariant &value)
{
    ++m_bound;
    QSqlQuery::addBindValue(value);
}

bool MSqlQuery::exec()
{
    if (m_prepareFailed)
        return false;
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
    return QSqlQuery::exec(statement);
}

bool MSqlQuery::superExec()
{
    return QSqlQuery::exec();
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
