/*
 * Checks that key and value texts reach the Info table unaltered and that replacing a value
 * happens entirely or not at all. One set of cases runs twice through closures, once on a catalog
 * index and once on a plain connection, so both forms have to behave alike. Values are written
 * through the table object and then read back both through it and through cli straight from the
 * database file. The second test makes an insert fail with a trigger and looks at what is left.
 */
#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "InfoTable.h"
#include "MSqlQuery.h"
#include "SimpleDbConnection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using lumoratest::cli;

namespace {

InfoTable &info()
{
    return *CatalogTables::instance().infoTable();
}

// The same cases in a catalog and in a plain database (the root database's form).
struct InfoTarget {
    // Shown in failure messages, as the two targets fail on the same lines.
    const char *what;
    std::function<bool(const QString &, const QVariant &)> set;
    std::function<QVariant(const QString &)> get;
    std::function<QList<QPair<QString, QVariant>>(const QString &)> list;
    std::function<bool(const QString &)> remove;
    // Must be the file the closures write to, because cli reads it to confirm what they stored.
    QString file;
};

// Needs a target without remap keys, since the lists are compared by exact size. A failed ASSERT
// here leaves only this function, so the caller still goes on to its next target.
void checkInfoCases(const InfoTarget &target)
{
    SCOPED_TRACE(target.what);
    // Serves as key and as value: pasted unescaped into a statement, its single quote would end
    // the literal early.
    const QString quoted = QStringLiteral("it's \"mine\"; DROP TABLE Info; --");
    ASSERT_TRUE(target.set(quoted, quoted));
    ASSERT_TRUE(target.set(QStringLiteral("Grüße"), QStringLiteral("日本 and ü")));
    ASSERT_TRUE(target.set(QStringLiteral("remap_a"), 1));
    ASSERT_TRUE(target.set(QStringLiteral("remap_b"), QStringLiteral("first")));
    ASSERT_TRUE(target.set(QStringLiteral("remap_b"), QStringLiteral("second")));

    EXPECT_EQ(target.get(quoted).toString(), quoted);
    EXPECT_EQ(target.get(QStringLiteral("Grüße")).toString(), QStringLiteral("日本 and ü"));
    EXPECT_EQ(target.get(QStringLiteral("remap_a")).toString(), "1");
    EXPECT_FALSE(target.get(QStringLiteral("absent")).isValid()) << "absent is not an empty text";
    // The second set of remap_b must replace the row; get alone could not show a leftover one.
    EXPECT_EQ(cli(target.file, QStringLiteral("SELECT count(*) FROM Info WHERE key = 'remap_b';")), "1");
    EXPECT_EQ(cli(target.file, QStringLiteral("SELECT value FROM Info WHERE key = 'it''s \"mine\"; DROP TABLE Info; --';")),
              quoted);

    const auto listed = target.list(QStringLiteral("remap_%"));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].first, "remap_a");
    EXPECT_EQ(listed[1].first, "remap_b");
    EXPECT_EQ(listed[1].second.toString(), "second");

    EXPECT_TRUE(target.remove(QStringLiteral("remap_a")));
    EXPECT_FALSE(target.get(QStringLiteral("remap_a")).isValid());
    EXPECT_EQ(target.list(QStringLiteral("remap_%")).size(), 1);

    // Path remappings: folder paths in keys, quotes and "%2" included, listed by their prefix
    // apart from their notes.
    const QString folder = QStringLiteral("/Volumes/O'Neil/%2 pics");
    // QString::arg would replace a %1 or %2 inside the texts, so these come back whole only if
    // they are not treated as a format.
    ASSERT_TRUE(target.set(QStringLiteral("remap||") + folder, QStringLiteral("/Volumes/New/%2")));
    ASSERT_TRUE(target.set(QStringLiteral("remap-note||") + folder, QStringLiteral("moved %1")));
    ASSERT_TRUE(target.set(QStringLiteral("remap|{6f1c2ba0-5d5e-4c1a-9a4e-2f3b8c7d9e01}|") + folder, QString()));
    EXPECT_EQ(cli(target.file, QStringLiteral("SELECT value FROM Info WHERE key = 'remap||/Volumes/O''Neil/%2 pics';")),
              "/Volumes/New/%2");
    const auto remaps = target.list(QStringLiteral("remap||%"));
    ASSERT_EQ(remaps.size(), 1);
    // "remap||" is 7 characters long, so what follows is the folder.
    EXPECT_EQ(remaps[0].first.mid(7), folder);
    EXPECT_EQ(remaps[0].second.toString(), "/Volumes/New/%2");
    EXPECT_EQ(target.get(QStringLiteral("remap-note||") + folder).toString(), "moved %1");
    // Matches "remap||/Volumes..." and "remap|{6f1c...}|...", but not the note, whose sixth
    // character is a hyphen.
    EXPECT_EQ(target.list(QStringLiteral("remap|%")).size(), 2);
    EXPECT_TRUE(target.remove(QStringLiteral("remap||") + folder));
    EXPECT_TRUE(target.list(QStringLiteral("remap||%")).isEmpty());

    // A key that two rows hold (the table has no key constraint) keeps one row when set.
    cli(target.file, QStringLiteral("INSERT INTO Info VALUES ('twice', 'a'); INSERT INTO Info VALUES ('twice', 'b');"));
    ASSERT_TRUE(target.set(QStringLiteral("twice"), QStringLiteral("c")));
    // Updating both rows in place would give "c,c" here.
    EXPECT_EQ(cli(target.file, QStringLiteral("SELECT group_concat(value) FROM Info WHERE key = 'twice';")), "c");
}

} // namespace

TEST(InfoTable, PropertiesInACatalogAndInARootDatabase)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    checkInfoCases({"catalog", [&](const QString &k, const QVariant &v) { return info().setProperty(db, k, v); },
                    [&](const QString &k) { return info().property(db, k); },
                    [&](const QString &p) { return info().properties(db, p); },
                    [&](const QString &k) { return info().removeProperty(db, k); }, catalog.file("base")});

    // Declared before the connection, so the connection is destroyed first and the folder is
    // removed after it.
    QTemporaryDir dir;
    SimpleDbConnection root;
    const QString rootFile = QDir(dir.path()).filePath(QStringLiteral("rootdb"));
    ASSERT_TRUE(root.open(rootFile));
    // The file is new, so this has to come before the cases use Info.
    ASSERT_TRUE(info().initialize(root));
    checkInfoCases({"root database",
                    [&](const QString &k, const QVariant &v) { return info().setProperty(root, k, v); },
                    [&](const QString &k) { return info().property(root, k); },
                    [&](const QString &p) { return info().properties(root, p); },
                    [&](const QString &k) { return info().removeProperty(root, k); }, rootFile});
}

// Replacing a value is one transaction: when the insert fails after the delete ran, the old value
// is still there, and a caller's enclosing transaction does not commit either.
TEST(InfoTable, AFailedReplacementKeepsTheOldValue)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    ASSERT_TRUE(info().setProperty(db, QStringLiteral("k"), QStringLiteral("old")));
    // Only the value 'bad' is refused. ABORT undoes just the failing insert, so bringing back the
    // row deleted before it depends on the transaction around both.
    cli(catalog.file("base"), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Info WHEN NEW.value = 'bad' "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

    EXPECT_FALSE(info().setProperty(db, QStringLiteral("k"), QStringLiteral("bad")));
    EXPECT_EQ(info().property(db, QStringLiteral("k")).toString(), "old");

    {
        // The block ends the query before the checks below read the outcome.
        MSqlQuery query(db, true);
        query.transaction();
        // Passing the query makes this write part of its open transaction; it succeeds, yet is
        // lost with the failed one after it.
        ASSERT_TRUE(info().setProperty(query, QStringLiteral("other"), QStringLiteral("value")));
        EXPECT_FALSE(info().setProperty(query, QStringLiteral("k"), QStringLiteral("bad")));
        EXPECT_FALSE(query.commit()) << "the enclosing transaction rolls back";
    }
    EXPECT_FALSE(info().property(db, QStringLiteral("other")).isValid());
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT value FROM Info WHERE key = 'k';")), "old");
}
