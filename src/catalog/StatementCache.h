#pragma once

#include <QHash>
#include <QString>

#include <list>
#include <memory>

class QSqlQuery;

// The prepared statements of one SQLite connection that no query is using, kept by their text,
// so that the next query with the same text runs it without compiling it again (compiling costs
// as much as running a simple statement). It belongs to the connection's thread, as the
// connection does. A query takes a statement out while it uses it, so a nested query with the same
// text prepares one of its own, and puts it back reset when it is done. Once more than kCapacity
// statements are kept, the one kept longest ago goes.
class StatementCache
{
public:
    static constexpr int kCapacity = 128;

    StatementCache();
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // The kept statement with that text, now the caller's; null when none is kept.
    std::unique_ptr<QSqlQuery> take(const QString &text);
    // Keeps a statement prepared with that text, which no query uses any more. When one with
    // that text is kept already, that one stays.
    void keep(const QString &text, std::unique_ptr<QSqlQuery> statement);
    // Lets every kept statement go (before the connection closes).
    void clear();
    int size() const { return int(m_index.size()); }

private:
    struct Entry
    {
        QString text;
        std::unique_ptr<QSqlQuery> statement;
    };
    std::list<Entry> m_entries; // the most recently kept first
    QHash<QString, std::list<Entry>::iterator> m_index;
};
