/*
 * Holds idle statements in a list, newest first, and finds them by text through a hash of list
 * iterators. Each text has one entry in both, so every change touches both.
 */
#include "StatementCache.h"

#include <QSqlQuery>

StatementCache::StatementCache() = default;

StatementCache::~StatementCache() = default;

std::unique_ptr<QSqlQuery> StatementCache::take(const QString &text)
{
    const auto found = m_index.find(text);
    if (found == m_index.end())
        return nullptr;
    std::unique_ptr<QSqlQuery> statement = std::move(found.value()->statement);
    m_entries.erase(found.value());
    m_index.erase(found);
    return statement;
}

void StatementCache::keep(const QString &text, std::unique_ptr<QSqlQuery> statement)
{
    if (m_index.contains(text))
        return;
    m_entries.push_front(Entry{text, std::move(statement)});
    m_index.insert(text, m_entries.begin());
    if (int(m_entries.size()) > kCapacity) {
        // The index goes first: its key is read from the entry that pop_back destroys.
        m_index.remove(m_entries.back().text);
        m_entries.pop_back();
    }
}

void StatementCache::clear()
{
    m_index.clear();
    m_entries.clear();
}
