#pragma once

#include "DbSpec.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// Reaches the catalog manager's table for tests, which open catalogs without the opening code:
// the files are made (for a new catalog), the entry added with a fresh connection and confirmed.
class DbManagerTestAccess
{
public:
    // A new catalog in the folder (which must exist): files, entry, schema. 0 when one step failed.
    static DbIndex createCatalog(const QString &folder, const QString &name = QStringLiteral("Test"));
    // A catalog whose files exist (or not: its connection then fails to open them).
    static DbIndex openCatalog(const QString &folder, const QString &name = QStringLiteral("Test"));
    static bool mount(DbIndex index);
    static bool unmount(DbIndex index);
    // Runs the function while holding the manager's open lock.
    static void withOpenLock(const std::function<void()> &function);
};

namespace lumoratest {

// A temporary folder holding a new catalog.
class TestCatalog
{
public:
    TestCatalog();
    bool isValid() const { return m_index != 0; }
    DbIndex index() const { return m_index; }
    const QString &folder() const { return m_folder; }
    // One of the four files ("base", "thumbs", "settings", "meta").
    QString file(const char *name) const;

private:
    QTemporaryDir m_dir;
    QString m_folder;
    DbIndex m_index = 0;
};

// Whether the sqlite3 program is there; tests that use it skip without it.
bool haveSqlite3();
// Runs sqlite3 on the file with the SQL (or dot command) on its standard input and answers its
// standard output, trimmed. A failure to start or a non-zero exit fails the current test.
QString sqlite3(const QString &file, const QString &sql);
// The lines of sqlite3's answer.
QStringList sqlite3Lines(const QString &file, const QString &sql);

} // namespace lumoratest

#define LUMORA_REQUIRE_SQLITE3()                                                                   \
    do {                                                                                           \
        if (!lumoratest::haveSqlite3())                                                            \
            GTEST_SKIP() << "the sqlite3 program is not installed";                              \
    } while (0)
