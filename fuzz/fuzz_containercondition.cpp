// Stored conditions of query containers, which come with catalogs from anywhere: the grammar's
// parser. Every accepted text must compile to SQL that holds no quote, separator or comment of
// its own, binds one value per placeholder, and that SQLite prepares over the catalog's tables.
// The program's own text that stands for the Browse table (its stored rows with the implied rows
// and the zeros it does not store) holds quotes and separators of its own: the checks look at the
// SQL without it.
#include "FuzzSupport.h"
#include "BrowseTable.h"
#include "CatalogSchema.h"
#include "ContainerCondition.h"
#include "SqlCaseFold.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

sqlite3 *g_db = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    sqlite3_open(":memory:", &g_db);
    // The compiled text searches call the case fold every catalog connection has.
    sqlcasefold::registerOn(g_db);
    sqlite3_exec(g_db, "ATTACH DATABASE ':memory:' AS metaDb", nullptr, nullptr, nullptr);
    for (const CatalogSchema::Table &table : CatalogSchema::tables()) {
        for (const char *statement : table.statements)
            sqlite3_exec(g_db, statement, nullptr, nullptr, nullptr);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ContainerCondition condition = ContainerCondition::compile(text);
    if (!condition.isValid()) {
        if (!condition.sql.isEmpty() || !condition.values.isEmpty() || condition.errorPosition < 1
            || condition.errorPosition > text.size() + 1)
            __builtin_trap();
        return 0;
    }
    static const QString browseSource = BrowseTable::withDerivedRowsSql();
    const QString outside = QString(condition.sql).remove(browseSource);
    if (outside.contains(u'\'') || outside.contains(u';') || outside.contains(QLatin1String("--"))
        || outside.contains(QLatin1String("/*")) || outside.count(u'?') != condition.values.size())
        __builtin_trap();
    const QByteArray statement = "SELECT C.hid FROM Container C WHERE " + condition.sql.toUtf8();
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(g_db, statement.constData(), int(statement.size()), &prepared, nullptr) != SQLITE_OK)
        __builtin_trap();
    if (sqlite3_bind_parameter_count(prepared) != condition.values.size())
        __builtin_trap();
    sqlite3_finalize(prepared);
    return 0;
}
