#pragma once

// Test helpers of the background managers: statements on the root database's work queues and a
// catalog that is listed but not open.

#include "DbManager.h"
#include "MSqlQuery.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace librarytest {

inline void rootStatement(const QString &statement, const QVariantList &values = {})
{
    MSqlQuery query(DbManager::rootDb(), true);
    EXPECT_TRUE(query.run(statement, values));
}

// The first column of the first row; "?" when there is none.
inline QString rootValue(const QString &statement)
{
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(statement) || !query.next())
        return QStringLiteral("?");
    return query.value(0).toString();
}

// A catalog the root database lists but that is not open, for its lifetime.
class UnopenedCatalog
{
public:
    UnopenedCatalog()
    {
        rootStatement(QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES ('away', 'away', ?, '/x', 0)"),
                      {guid.toString()});
    }
    ~UnopenedCatalog() { rootStatement(QStringLiteral("DELETE FROM DB WHERE guid = ?"), {guid.toString()}); }
    UnopenedCatalog(const UnopenedCatalog &) = delete;
    UnopenedCatalog &operator=(const UnopenedCatalog &) = delete;

    const QUuid guid = QUuid::createUuid();
};

} // namespace librarytest
