#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"

#include <gtest/gtest.h>

#include <algorithm>

using lumoratest::cli;

// A settings set is flagged and restored as a whole, its Settings row and every row of it in the
// three row tables, and nothing of another set; a statement that fails flags nothing.
TEST(NewSettingsTable, RemovalCoversTheWholeSet)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    NewSettingsTable &rows = *CatalogTables::instance().newSettingsTable();
    const QString file = catalog.file("settings");
    for (int set : {2000, 2001}) {
        cli(file, QStringLiteral("INSERT INTO Settings VALUES (%1, -1, '', 0);"
                                 "INSERT INTO NewSettings VALUES (%1, 0, 'a', '1', 0);"
                                 "INSERT INTO NewSettings VALUES (%1, 2, 'a', '2', 0);"
                                 "INSERT INTO NewSettingsMulti VALUES (%1, 0, 'k', 'x', 0);"
                                 "INSERT INTO History VALUES (%1, 1, 'a', '1', '0', 0, 0);"
                                 // A step cut off before: it stays removed when the set comes back.
                                 "INSERT INTO History VALUES (%1, 2, 'a', '2', '1', 0, 1);")
                      .arg(set));
    }
    const QString flags = QStringLiteral(
        "SELECT (SELECT group_concat(remove, '') FROM Settings WHERE id = %1) || ' ' || "
        "(SELECT group_concat(remove, '') FROM NewSettings WHERE settingsID = %1) || ' ' || "
        "(SELECT group_concat(remove, '') FROM NewSettingsMulti WHERE settingsID = %1) || ' ' || "
        "(SELECT group_concat(remove, '') FROM History WHERE settingsID = %1);");

    ASSERT_TRUE(rows.removeID(DbID(db, 2000)));
    EXPECT_EQ(cli(file, flags.arg(2000)), "2 22 2 21");
    EXPECT_EQ(cli(file, flags.arg(2001)), "0 00 0 01");
    ASSERT_TRUE(rows.unRemoveID(DbID(db, 2000)));
    EXPECT_EQ(cli(file, flags.arg(2000)), "0 00 0 01");

    cli(file, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Settings BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(rows.removeID(DbID(db, 2001)));
    EXPECT_EQ(cli(file, flags.arg(2001)), "0 00 0 01");
    EXPECT_FALSE(rows.removeID(DbID()));
    EXPECT_FALSE(rows.unRemoveID(DbID()));
}

namespace {

NewSettingsItem settingsRow(quint64 set, int layer, const char *name, const char *value, bool multi = false)
{
    NewSettingsItem item;
    item.setSettingsID(set);
    item.setLayer(layer);
    item.setName(QLatin1String(name));
    item.setValue(QLatin1String(value));
    item.setMulti(multi);
    return item;
}

QMultiMap<int, NewSettingsItem> settingsRows(const QList<NewSettingsItem> &rows)
{
    QMultiMap<int, NewSettingsItem> map;
    for (const NewSettingsItem &row : rows)
        map.insert(row.layer(), row);
    return map;
}

// "layer name value" of the items, sorted.
QStringList describeRows(const QMultiMap<int, NewSettingsItem> &items)
{
    QStringList lines;
    for (auto it = items.begin(); it != items.end(); ++it) {
        EXPECT_EQ(it.key(), it->layer());
        lines << QStringLiteral("%1 %2 %3").arg(it->layer()).arg(it->name(), it->value());
    }
    lines.sort();
    return lines;
}

class NewSettingsRows : public lumoratest::CatalogTest
{
protected:
    QString settings() const { return m_catalog.file("settings"); }
    QStringList stored(quint64 set) const
    {
        return lumoratest::cliLines(settings(),
                                    QStringLiteral("SELECT 'S', layer, name, value, quote(remove) FROM NewSettings WHERE "
                                                   "settingsID = %1 UNION ALL SELECT 'M', layer, name, value, "
                                                   "quote(remove) FROM NewSettingsMulti WHERE settingsID = %1 ORDER BY "
                                                   "1, 2, 3, 4;")
                                        .arg(set));
    }
    NewSettingsTable &m_rows = *CatalogTables::instance().newSettingsTable();
};

} // namespace

// A store replaces the single-valued rows; list options among the items replace their values, or
// with keepMulti gain them without duplicates; list options not among the items keep theirs.
TEST_F(NewSettingsRows, StoresReplaceAndKeep)
{
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows({settingsRow(7, -1, "-curLayer", "0"), settingsRow(7, 0, "Exposure", "0.5"),
                                                 settingsRow(7, 0, "Tint", "3"), settingsRow(7, 2, "Exposure", "1"),
                                                 settingsRow(7, 0, "Keywords", "dog", true),
                                                 settingsRow(7, 0, "Keywords", "cat", true),
                                                 settingsRow(7, 0, "Keywords", "Animals;Bird", true),
                                                 settingsRow(7, 0, "People", "Ann", true)}),
                                   db(), false));
    EXPECT_EQ(stored(7), QStringList({"M|0|Keywords|Animals;Bird|NULL", "M|0|Keywords|cat|NULL", "M|0|Keywords|dog|NULL",
                                      "M|0|People|Ann|NULL", "S|-1|-curLayer|0|NULL", "S|0|Exposure|0.5|NULL",
                                      "S|0|Tint|3|NULL", "S|2|Exposure|1|NULL"}));

    // Tint is dropped; People is absent and stays; Keywords is replaced.
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows({settingsRow(7, 0, "Exposure", "0.7"),
                                                 settingsRow(7, 0, "Keywords", "fish", true)}),
                                   db(), false));
    EXPECT_EQ(stored(7), QStringList({"M|0|Keywords|fish|NULL", "M|0|People|Ann|NULL", "S|0|Exposure|0.7|NULL"}));
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows({settingsRow(7, 0, "Exposure", "0.7"),
                                                 settingsRow(7, 0, "Keywords", "fish", true),
                                                 settingsRow(7, 0, "Keywords", "owl", true)}),
                                   db(), true));
    EXPECT_EQ(stored(7), QStringList({"M|0|Keywords|fish|NULL", "M|0|Keywords|owl|NULL", "M|0|People|Ann|NULL",
                                      "S|0|Exposure|0.7|NULL"}));
    EXPECT_TRUE(m_rows.addOrUpdate({}, db(), false));

    QMultiMap<int, NewSettingsItem> read = settingsRows({settingsRow(7, 5, "kept", "")});
    ASSERT_TRUE(m_rows.getItems(read, DbID(db(), 7), -1));
    EXPECT_EQ(describeRows(read), QStringList({"0 Exposure 0.7", "0 Keywords fish", "0 Keywords owl", "0 People Ann",
                                               "5 kept "}));
    cli(settings(), QStringLiteral("INSERT INTO NewSettings VALUES (7, -1, '-settingsVersion', '2', 0);"
                                   "INSERT INTO NewSettingsMulti VALUES (7, 2, 'Keywords', 'two', 0);"));
    QMultiMap<int, NewSettingsItem> layerTwo;
    ASSERT_TRUE(m_rows.getItems(layerTwo, DbID(db(), 7), 2));
    EXPECT_EQ(describeRows(layerTwo), QStringList({"2 Keywords two"}));
    QMultiMap<int, NewSettingsItem> pseudo;
    ASSERT_TRUE(m_rows.getItems(pseudo, DbID(db(), 7), -1));
    EXPECT_TRUE(describeRows(pseudo).contains("-1 -settingsVersion 2"));
    QMultiMap<int, NewSettingsItem> none;
    ASSERT_TRUE(m_rows.getItems(none, DbID(db(), 8), -1));
    EXPECT_TRUE(none.isEmpty());

    // A store failing part-way leaves the set as it was.
    const QStringList before = stored(7);
    cli(settings(), QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON NewSettingsMulti WHEN NEW.value = 'boom' "
                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_rows.addOrUpdate(settingsRows({settingsRow(7, 0, "Exposure", "9"),
                                                      settingsRow(7, 0, "Keywords", "boom", true)}),
                                        db(), false));
    }
    EXPECT_EQ(stored(7), before);

    // Rows stored without a removed flag read 0 once removed and restored.
    ASSERT_TRUE(m_rows.removeID(DbID(db(), 7)));
    ASSERT_TRUE(m_rows.unRemoveID(DbID(db(), 7)));
    EXPECT_EQ(lumoratest::cli(settings(), QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID = 7 AND "
                                                         "remove IS NOT 0;")),
              "0");
}

// A set copied to a new id or a given one, removed flags and all; deleting a set takes its rows,
// its history and their revision texts, and nothing of another set.
TEST_F(NewSettingsRows, DuplicateAndDelete)
{
    cli(settings(), QStringLiteral("INSERT INTO NewSettings VALUES (7, 0, 'Exposure', '1', NULL), (7, 1, 'Tint', '2', 1);"
                                   "INSERT INTO NewSettingsMulti VALUES (7, 0, 'Keywords', 'dog', 0);"
                                   "INSERT INTO History VALUES (7, 3, 'Exposure', '1', '0', 0, 0);"
                                   "INSERT INTO History VALUES (8, 4, 'Exposure', '1', '0', 0, 0);"
                                   "INSERT INTO Revision VALUES (3, 'a', 0), (4, 'b', 0);"));
    const QStringList source = stored(7);
    const DbID fresh = m_rows.duplicateSettings(DbID(db(), 7), DbID());
    ASSERT_TRUE(fresh.isValid());
    EXPECT_EQ(fresh.database(), db());
    EXPECT_EQ(stored(fresh.id()), source);
    EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(fresh), IDTable::SettingsType);
    EXPECT_EQ(m_rows.duplicateSettings(DbID(db(), 7), DbID(db(), 8)), DbID(db(), 8));
    EXPECT_EQ(stored(8), source);
    {
        lumoratest::MessageCapture capture;
        EXPECT_EQ(m_rows.duplicateSettings(DbID(db(), 7), DbID(db(), 8)), DbID()) << "the rows are there";
    }
    EXPECT_EQ(stored(8), source);

    ASSERT_TRUE(m_rows.deleteSettings(DbID(db(), 7)));
    EXPECT_TRUE(stored(7).isEmpty());
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT settingsID FROM History;")), QStringList({"8"}));
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT revision FROM Revision;")), QStringList({"4"}));
    EXPECT_EQ(stored(8), source);
}

// The schema steps on old tables: the two remove indexes, the obsolete options dropped, and the
// list rows rebuilt without removed rows and without the blank after a level's ";".
TEST_F(NewSettingsRows, SchemaSteps)
{
    cli(settings(), QStringLiteral("DROP INDEX NewSettings_remove_Idx; DROP INDEX NewSettingsMulti_remove_Idx;"
                                   "INSERT INTO NewSettings (settingsID, layer, name, value) VALUES (1, 0, 'zoomX', '1'), "
                                   "(1, 0, 'kiterations', '1'), (1, 0, 'ZoomZoom', '1'), (1, 0, 'zoomx', '1'), "
                                   "(1, 0, 'Exposure', '1');"
                                   "INSERT INTO NewSettingsMulti VALUES (1, 0, 'Keywords', 'Animals; Dog', NULL), "
                                   "(1, 0, 'Keywords', 'gone', 1), (1, 0, 'Keywords', 'cat', 0);"));
    MSqlQuery query(db(), true);
    query.transaction();
    for (unsigned step : {1u, 7u, 10u, 16u})
        EXPECT_TRUE(m_rows.upgrade(step, db(), query));
    EXPECT_TRUE(m_rows.upgrade(8, db(), query));
    EXPECT_TRUE(m_rows.upgrade(9, db(), query));
    EXPECT_TRUE(m_rows.upgrade(15, db(), query));
    ASSERT_TRUE(query.commit());
    EXPECT_EQ(stored(1), QStringList({"M|0|Keywords|Animals;Dog|0", "M|0|Keywords|cat|0", "S|0|Exposure|1|NULL",
                                      "S|0|zoomx|1|NULL"}));
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE "
                                                              "'NewSettings%_Idx' ORDER BY name;")),
              QStringList({"NewSettingsMulti_remove_Idx", "NewSettings_remove_Idx"}));
}

// Rows come back filed as the map that stored them held them, and so do a copy's: a list
// option's elements keep their order (their values would sort otherwise), and deleting the list
// rows drops them all.
TEST_F(NewSettingsRows, RowsKeepTheirOrder)
{
    const QMultiMap<int, NewSettingsItem> items =
        settingsRows({settingsRow(8, 0, "Keywords", "zebra", true), settingsRow(8, 0, "Exposure", "1"),
                      settingsRow(8, 0, "Keywords", "ant", true), settingsRow(8, 0, "Keywords", "moth", true)});
    ASSERT_TRUE(m_rows.addOrUpdate(items, db(), false));
    ASSERT_EQ(m_rows.duplicateSettings(DbID(db(), 8), DbID(db(), 18)), DbID(db(), 18));
    for (quint64 set : {8, 18}) {
        SCOPED_TRACE(set);
        QMultiMap<int, NewSettingsItem> read;
        ASSERT_TRUE(m_rows.getItems(read, DbID(db(), set), -1));
        QStringList keywords;
        for (const NewSettingsItem &item : read.values(0))
            if (item.name() == "Keywords")
                keywords << item.value();
        EXPECT_EQ(keywords, QStringList({"moth", "ant", "zebra"})); // as items.values(0) gives them
    }

    ASSERT_TRUE(m_rows.deleteListRows(DbID(db(), 8)));
    EXPECT_EQ(stored(8), QStringList({"S|0|Exposure|1|NULL"}));
}

// A record of 169 options goes in many rows a statement; read back by row id with sqlite3, it is
// the rows in the order given, each key once, the later of two rows with one key in the place of
// the later, as one statement a row stored it.
TEST_F(NewSettingsRows, ALongRecordKeepsItsOrderAndItsLastValues)
{
    QList<NewSettingsItem> rows;
    for (int option = 0; option < 169; ++option)
        rows << settingsRow(9, option % 3, QStringLiteral("option%1").arg(option).toLatin1().constData(),
                            QByteArray::number(option).constData());
    rows << settingsRow(9, 1, "option1", "again") << settingsRow(9, 0, "Keywords", "a", true)
         << settingsRow(9, 0, "Keywords", "b", true);
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(rows), db(), false));

    // The model: the map's rows oldest first, a repeated single-valued key moved to its last place.
    QList<NewSettingsItem> oldestFirst = settingsRows(rows).values();
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QStringList single;
    QStringList multi;
    for (const NewSettingsItem &item : std::as_const(oldestFirst)) {
        const QString line = QStringLiteral("%1|%2|%3").arg(item.layer()).arg(item.name(), item.value());
        if (item.isMulti()) {
            multi << line;
            continue;
        }
        const QString key = QStringLiteral("%1|%2|").arg(item.layer()).arg(item.name());
        single.erase(std::remove_if(single.begin(), single.end(), [&](const QString &kept) { return kept.startsWith(key); }),
                     single.end());
        single << line;
    }
    EXPECT_EQ(single.size(), 169);
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT layer, name, value FROM NewSettings WHERE settingsID = 9 "
                                                              "ORDER BY rowid;")),
              single);
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT layer, name, value FROM NewSettingsMulti WHERE "
                                                              "settingsID = 9 ORDER BY rowid;")),
              multi);
}

// Names and values are stored byte for byte as SQLite stores the text bound as UTF-16 by a plain
// statement: valid text as its UTF-8, an empty or null text as '' (never NULL), a NUL kept inside,
// and a lone surrogate as SQLite's own translation makes it.
TEST_F(NewSettingsRows, TextsAreStoredByteForByteAsBoundTextIs)
{
    const QChar lone[] = {QChar(0xD800), QChar(u'x')};
    const QChar nul[] = {QChar(u'a'), QChar(0), QChar(u'b')};
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("plain"), QStringLiteral("1.25")},
        {QStringLiteral("empty"), QStringLiteral("")},
        {QStringLiteral("null"), QString()},
        {QStringLiteral("accent"), QStringLiteral("caf\u00e9")},
        {QStringLiteral("wide"), QStringLiteral("\u65e5\u672c \U0001F600")},
        {QStringLiteral("lone"), QString(lone, 2)},
        {QStringLiteral("nul"), QString(nul, 3)},
        {QStringLiteral("n\u00e4me"), QStringLiteral("ascii value")},
        {QStringLiteral("long"), QString(3000, QLatin1Char('z'))},
    };
    QList<NewSettingsItem> rows;
    for (const auto &[name, value] : cases) {
        NewSettingsItem item = settingsRow(31, 0, "", "");
        item.setName(name);
        item.setValue(value);
        rows << item;
    }
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(rows), db(), false));
    {
        // The same rows one plain statement each, bound through Qt's values.
        MSqlQuery query(db(), true);
        for (const auto &[name, value] : cases)
            ASSERT_TRUE(query.run(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value) VALUES (?, ?, ?, ?)"),
                                  {qint64(32), 0, name.isNull() ? QString(QLatin1String("")) : name,
                                   value.isNull() ? QString(QLatin1String("")) : value}));
    }
    const QString select = QStringLiteral("SELECT hex(name), typeof(value), hex(value) FROM NewSettings WHERE settingsID = %1 "
                                          "ORDER BY name;");
    const QStringList stored = lumoratest::cliLines(settings(), select.arg(31));
    EXPECT_EQ(stored, lumoratest::cliLines(settings(), select.arg(32)));
    ASSERT_EQ(stored.size(), cases.size());
    for (const auto &[name, value] : cases) {
        SCOPED_TRACE(name.toStdString());
        if (name == QLatin1String("lone"))
            continue;
        const QString expected = QStringLiteral("%1|text|%2")
                                     .arg(QString::fromLatin1(name.toUtf8().toHex().toUpper()),
                                          QString::fromLatin1(value.toUtf8().toHex().toUpper()));
        EXPECT_TRUE(stored.contains(expected)) << qPrintable(expected);
    }
}
