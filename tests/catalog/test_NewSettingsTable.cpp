#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "AssetDB.h"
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

// A record of 169 options goes in many rows a statement; read back with sqlite3, it is each
// single-valued key once with the later of two values (the table keeps them in the key's order),
// and the list rows in the order given, as one statement a row stored them.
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
    std::sort(single.begin(), single.end());
    QStringList stored = lumoratest::cliLines(settings(), QStringLiteral("SELECT layer, name, value FROM NewSettings WHERE "
                                                                         "settingsID = 9;"));
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, single);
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

namespace {

// The whole rows of a camera's defaults, as a settings set of them holds them.
QList<NewSettingsItem> defaultsRows(quint64 set, const char *contrast = "10")
{
    return {settingsRow(set, -1, "-settingsVersion", "67"), settingsRow(set, -1, "-curLayer", "0"),
            settingsRow(set, 0, "-layerID", "0"),           settingsRow(set, 0, "Exposure", "0"),
            settingsRow(set, 0, "Tint", "0"),               settingsRow(set, 0, "Contrast", contrast),
            settingsRow(set, 0, "rating", "0"),             settingsRow(set, 0, "kelvin", "5000")};
}

// The rows with the named single-valued ones given other values (an empty value drops the row),
// and the rows added after them.
QList<NewSettingsItem> edited(QList<NewSettingsItem> rows, const QMap<QString, QString> &values,
                              const QList<NewSettingsItem> &added = {})
{
    QList<NewSettingsItem> out;
    for (NewSettingsItem row : rows) {
        if (values.contains(row.name())) {
            if (values.value(row.name()).isNull())
                continue;
            row.setValue(values.value(row.name()));
        }
        out << row;
    }
    return out + added;
}

} // namespace

// A set stored against the defaults it was made from keeps only what differs from them (and the
// thumbnails' marks), names the defaults, and says which of their rows it lacks; every read gives
// the whole rows as they were given. The defaults are stored once, and other defaults (a camera's
// defaults changed since) are stored beside them, so a set reads the values of its own.
TEST_F(NewSettingsRows, ASetStoredAgainstItsDefaultsReadsWhole)
{
    const std::shared_ptr<const NewSettingsTable::Base> defaults = NewSettingsTable::makeBase(settingsRows(defaultsRows(0)));
    struct Case
    {
        const char *what;
        quint64 set;
        QList<NewSettingsItem> rows;
        QStringList stored; // as sqlite3 lists them
    };
    const Case cases[] = {
        {"the defaults themselves", 1, defaultsRows(1), {"S|-1|-base|1|NULL"}},
        {"an edit",
         2,
         edited(defaultsRows(2), {{"Exposure", "0.5"}, {"kelvin", "5600"}}),
         {"S|-1|-base|1|NULL", "S|0|Exposure|0.5|NULL", "S|0|kelvin|5600|NULL"}},
        {"a region layer, a keyword, an option the defaults lack and one of theirs missing",
         3,
         edited(defaultsRows(3), {{"Contrast", QString()}},
                {settingsRow(3, 0, "Vibrance", "3"), settingsRow(3, 1, "-layerID", "1"),
                 settingsRow(3, 1, "-region-0-Circular", "0.5,0.5,0.1"), settingsRow(3, 1, "Exposure", "-1"),
                 settingsRow(3, 0, "keywordlist", "dog", true), settingsRow(3, 0, "keywordlist", "cat", true)}),
         {"M|0|keywordlist|cat|NULL", "M|0|keywordlist|dog|NULL", "S|-1|-base|1|NULL", "S|0|-unset-Contrast||NULL",
          "S|0|Vibrance|3|NULL", "S|1|-layerID|1|NULL", "S|1|-region-0-Circular|0.5,0.5,0.1|NULL",
          "S|1|Exposure|-1|NULL"}},
        {"a value emptied and a mark set",
         4,
         edited(defaultsRows(4), {{"Tint", ""}, {"rating", "4"}}),
         {"S|-1|-base|1|NULL", "S|0|Tint||NULL", "S|0|rating|4|NULL"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(c.rows), db(), false, defaults.get()));
        EXPECT_EQ(stored(c.set), c.stored);
        QMultiMap<int, NewSettingsItem> read;
        ASSERT_TRUE(m_rows.getItems(read, DbID(db(), c.set), -1));
        EXPECT_EQ(describeRows(read), describeRows(settingsRows(c.rows)));
        // The view gives the single-valued rows whole to statements over many sets.
        QStringList single;
        for (const NewSettingsItem &row : c.rows)
            if (!row.isMulti())
                single << QStringLiteral("%1|%2|%3").arg(row.layer()).arg(row.name(), row.value());
        single.sort();
        EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT layer, name, value FROM SettingsValue WHERE "
                                                                  "settingsID = %1 ORDER BY layer || '|' || name;")
                                                       .arg(c.set)),
                  single);
    }
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT count(*) || ' ' || (SELECT count(*) FROM SettingsBaseRow) FROM "
                                             "SettingsBase;")),
              "1 8");

    // A later write of the whole set without defaults keeps the ones it names.
    const QList<NewSettingsItem> again = edited(defaultsRows(2), {{"Exposure", "0.7"}});
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(again), db(), false));
    EXPECT_EQ(stored(2), QStringList({"S|-1|-base|1|NULL", "S|0|Exposure|0.7|NULL"}));

    // The camera's defaults change: a new version is stored against the new ones, and the sets
    // made before read what they held.
    const auto changed = NewSettingsTable::makeBase(settingsRows(defaultsRows(0, "20")));
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(defaultsRows(5, "20")), db(), false, changed.get()));
    EXPECT_EQ(stored(5), QStringList({"S|-1|-base|2|NULL"}));
    for (quint64 set : {1, 5}) {
        QMultiMap<int, NewSettingsItem> read;
        ASSERT_TRUE(m_rows.getItems(read, DbID(db(), set), 0));
        EXPECT_TRUE(describeRows(read).contains(set == 1 ? "0 Contrast 10" : "0 Contrast 20")) << set;
    }

    // A copy names the same defaults; a set made whole again holds every row itself.
    ASSERT_EQ(m_rows.duplicateSettings(DbID(db(), 3), DbID(db(), 13)), DbID(db(), 13));
    EXPECT_EQ(stored(13), stored(3));
    {
        MSqlQuery query(db(), true);
        query.transaction();
        ASSERT_TRUE(NewSettingsTable::expandSets(query, QStringLiteral("SELECT 3")));
        ASSERT_TRUE(query.commit());
    }
    QStringList whole;
    for (const NewSettingsItem &row : cases[2].rows)
        whole << QStringLiteral("%1|%2|%3|%4|NULL").arg(row.isMulti() ? "M" : "S").arg(row.layer()).arg(row.name(), row.value());
    whole.sort();
    EXPECT_EQ(stored(3), whole);
    QMultiMap<int, NewSettingsItem> copy;
    ASSERT_TRUE(m_rows.getItems(copy, DbID(db(), 13), -1));
    EXPECT_EQ(describeRows(copy), describeRows(settingsRows(cases[2].rows)));

    // Defaults gone from the file: the sets stored against them do not read.
    cli(settings(), QStringLiteral("DELETE FROM SettingsBaseRow WHERE baseID = 1;"));
    lumoratest::MessageCapture capture;
    QMultiMap<int, NewSettingsItem> lost;
    EXPECT_FALSE(m_rows.getItems(lost, DbID(db(), 1), -1));
    // Nor are they made whole (as their differences alone) for statements over many sets.
    const QStringList orphaned = stored(1);
    {
        MSqlQuery query(db(), true);
        query.transaction();
        ASSERT_TRUE(NewSettingsTable::expandSets(query, QStringLiteral("SELECT 1")));
        ASSERT_TRUE(query.commit());
    }
    EXPECT_EQ(stored(1), orphaned);
    // Nor do those whose "-base" row names no base at all.
    for (const char *value : {"''", "'x'", "'0'", "NULL"}) {
        SCOPED_TRACE(value);
        cli(settings(), QStringLiteral("UPDATE NewSettings SET value = %1 WHERE settingsID = 5 AND name = '-base';").arg(value));
        QMultiMap<int, NewSettingsItem> unnamed;
        EXPECT_FALSE(m_rows.getItems(unnamed, DbID(db(), 5), -1));
    }

    // A set stored against the same defaults again gives them back every row, in their order,
    // whether they lost all or some: the sets stored against them read again.
    for (const char *loss : {"", "DELETE FROM SettingsBaseRow WHERE baseID = 1 AND name IN ('Exposure', 'kelvin');"}) {
        SCOPED_TRACE(loss);
        cli(settings(), QString::fromLatin1(loss) + "SELECT 1;");
        ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(defaultsRows(6)), db(), false, defaults.get()));
        EXPECT_EQ(stored(6), QStringList({"S|-1|-base|1|NULL"}));
        QStringList order; // the rows the defaults were first stored with
        for (const NewSettingsItem &row : defaults->rows)
            order << QStringLiteral("%1|%2|%3").arg(row.layer()).arg(row.name(), row.value());
        EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT layer, name, value FROM SettingsBaseRow WHERE "
                                                                  "baseID = 1 ORDER BY rowid;")),
                  order);
        QMultiMap<int, NewSettingsItem> back;
        ASSERT_TRUE(m_rows.getItems(back, DbID(db(), 1), -1));
        EXPECT_EQ(describeRows(back), describeRows(settingsRows(defaultsRows(1))));
    }
}

// Making sets whole takes away exactly their "-unset-" marks and their base row: rows whose names
// only come near the marks' (as another writer may store them) stay, as sqlite3's prefix test
// tells; a set whose defaults are gone keeps every row.
TEST_F(NewSettingsRows, MakingSetsWholeTakesAwayTheirMarksAlone)
{
    const std::shared_ptr<const NewSettingsTable::Base> defaults = NewSettingsTable::makeBase(settingsRows(defaultsRows(0)));
    ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(defaultsRows(20)), db(), false, defaults.get()));
    ASSERT_EQ(stored(20), QStringList({"S|-1|-base|1|NULL"}));
    const QString names = QStringLiteral("('-unset-'), ('-unset-Tint'), ('-unset'), ('-unsetX'), ('-unset.'), ('-unset,'), "
                                         "('-unset-\u00e9'), ('Z-unset-'), ('-UNSET-x'), ('-base')");
    cli(settings(), QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT s, 2, n.column1, "
                                   "'v', 0 FROM (VALUES %1) n, (SELECT 20 AS s UNION ALL SELECT 21); INSERT INTO NewSettings "
                                   "VALUES (21, -1, '-base', '99', 0);")
                        .arg(names));
    const QStringList orphan = stored(21);
    const QStringList kept = lumoratest::cliLines(settings(), QStringLiteral("SELECT column1 FROM (VALUES %1) WHERE "
                                                                             "substr(column1, 1, 7) != '-unset-' ORDER BY 1;")
                                                                  .arg(names));
    ASSERT_EQ(kept.size(), 7);
    {
        MSqlQuery query(db(), true);
        query.transaction();
        ASSERT_TRUE(NewSettingsTable::expandSets(query, QStringLiteral("SELECT 20 UNION ALL SELECT 21")));
        ASSERT_TRUE(query.commit());
    }
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT name FROM NewSettings WHERE settingsID = 20 AND layer = 2 "
                                                              "ORDER BY 1;")),
              kept);
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID = 20 AND layer = -1 AND name = '-base';")), "0");
    EXPECT_EQ(stored(21), orphan);
}

// The schema step that brings defaults in: the whole sets of an older catalog are stored against
// one base of the values most of them share (held by more than half), each keeping what differs
// and saying which of the base's rows it lacks, its removed flag kept; a set without a main layer
// stays as it was. Every set reads as before; a second run changes nothing, and a step that fails
// leaves the rows of the old form as they were.
TEST_F(NewSettingsRows, AnOldCatalogsSetsAreStoredAgainstTheirSharedValues)
{
    // Catalogs of the schemas these steps upgrade held the rows in a table with row ids.
    lumoratest::unkeySettingsRows(settings());
    // Four sets of one camera (one of them edited, one removed), one of another, one torn.
    const QString insert = QStringLiteral("INSERT INTO NewSettings VALUES (%1, %2, '%3', %4, %5);");
    QString sql;
    const auto add = [&](quint64 set, const QList<NewSettingsItem> &rows, const char *remove = "NULL") {
        for (const NewSettingsItem &row : rows)
            sql += insert.arg(set).arg(row.layer()).arg(row.name(), row.value() == "NULL" ? row.value() : "'" + row.value() + "'",
                                                        QLatin1String(remove));
    };
    add(21, defaultsRows(21));
    add(22, edited(defaultsRows(22), {{"Exposure", "1.5"}, {"rating", "5"}, {"Tint", "2"}},
                   {settingsRow(22, 1, "-layerID", "1")}));
    add(23, defaultsRows(23), "2");
    add(24, edited(defaultsRows(24), {{"Contrast", QString()}, {"Tint", "NULL"}}));
    add(25, edited(defaultsRows(25), {{"kelvin", "6500"}, {"Exposure", "0.3"}, {"Tint", "4"}}));
    add(26, {settingsRow(26, 2, "-layerID", "2"), settingsRow(26, 2, "Exposure", "1")});
    cli(settings(), sql + QStringLiteral("INSERT INTO NewSettingsMulti VALUES (22, 0, 'keywordlist', 'dog', 0);"));
    const QList<quint64> sets = {21, 22, 23, 24, 25, 26};
    QMap<quint64, QStringList> before;
    for (quint64 set : sets) {
        QMultiMap<int, NewSettingsItem> read;
        ASSERT_TRUE(m_rows.getItems(read, DbID(db(), set), -1));
        before.insert(set, describeRows(read));
    }
    const QStringList oldForm = lumoratest::cliLines(settings(), QStringLiteral("SELECT * FROM NewSettings ORDER BY 1, 2, 3;"));
    ASSERT_EQ(oldForm.size(), 42);

    const auto runStep = [this] {
        MSqlQuery query(db(), true);
        query.transaction();
        if (!m_rows.upgrade(21, db(), query)) {
            query.rollback();
            return false;
        }
        return query.commit();
    };
    cli(settings(), QStringLiteral("DROP VIEW SettingsValue; DROP TABLE SettingsBaseRow; DROP TABLE SettingsBase;"
                                   "CREATE TRIGGER refuseBase BEFORE INSERT ON NewSettings WHEN NEW.name = '-base' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(runStep());
    }
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT * FROM NewSettings ORDER BY 1, 2, 3;")), oldForm);
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'SettingsBase%';")), "0");

    cli(settings(), QStringLiteral("DROP TRIGGER refuseBase;"));
    ASSERT_TRUE(runStep());
    // The base: every row but Tint, which only two sets of five hold at 0.
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT layer, name, value FROM SettingsBaseRow ORDER BY 1, 2;")),
              QStringList({"-1|-curLayer|0", "-1|-settingsVersion|67", "0|-layerID|0", "0|Contrast|10", "0|Exposure|0",
                           "0|kelvin|5000", "0|rating|0"}));
    const QMap<quint64, QStringList> expected = {
        {21, {"S|-1|-base|1|NULL", "S|0|Tint|0|NULL", "S|0|rating|0|NULL"}},
        {22, {"M|0|keywordlist|dog|0", "S|-1|-base|1|NULL", "S|0|Exposure|1.5|NULL", "S|0|Tint|2|NULL",
              "S|0|rating|5|NULL", "S|1|-layerID|1|NULL"}},
        {23, {"S|-1|-base|1|2", "S|0|Tint|0|2", "S|0|rating|0|2"}},
        {24, {"S|-1|-base|1|NULL", "S|0|-unset-Contrast||NULL", "S|0|Tint||NULL", "S|0|rating|0|NULL"}},
        {25, {"S|-1|-base|1|NULL", "S|0|Exposure|0.3|NULL", "S|0|Tint|4|NULL", "S|0|kelvin|6500|NULL",
              "S|0|rating|0|NULL"}},
        {26, {"S|2|-layerID|2|NULL", "S|2|Exposure|1|NULL"}},
    };
    for (quint64 set : sets) {
        SCOPED_TRACE(set);
        EXPECT_EQ(stored(set), expected.value(set));
        QMultiMap<int, NewSettingsItem> read;
        ASSERT_TRUE(m_rows.getItems(read, DbID(db(), set), -1));
        EXPECT_EQ(describeRows(read), before.value(set));
    }
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT quote(value) FROM NewSettings WHERE settingsID = 24 AND name = 'Tint';")),
              "NULL");
    const QStringList converted = lumoratest::cliLines(settings(), QStringLiteral("SELECT * FROM NewSettings ORDER BY 1, 2, 3;"));
    ASSERT_TRUE(runStep());
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT * FROM NewSettings ORDER BY 1, 2, 3;")), converted);
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT count(*) FROM SettingsBase;")), "1");
}

// A row an older program flagged removed on its own, its set live, goes at the purge; the set of
// the older form then lacks it. After the upgrade the set reads the row while it is there and
// lacks it once the purge took it, whether its value was the one the sets share or another,
// rather than getting the shared value in its place.
TEST_F(NewSettingsRows, RowsFlaggedApartFromTheirSetStillGoAtThePurgeAfterTheUpgrade)
{
    // Catalogs of the schemas these steps upgrade held the rows in a table with row ids.
    lumoratest::unkeySettingsRows(settings());
    QString sql;
    for (quint64 set : {41, 42, 43}) {
        for (const NewSettingsItem &row : defaultsRows(set))
            sql += QStringLiteral("INSERT INTO NewSettings VALUES (%1, %2, '%3', '%4', 0);")
                       .arg(set)
                       .arg(row.layer())
                       .arg(row.name(), row.value());
    }
    cli(settings(), sql + QStringLiteral("UPDATE NewSettings SET remove = 1 WHERE settingsID = 41 AND name = 'Contrast';"
                                         "UPDATE NewSettings SET value = '6000', remove = 1 WHERE settingsID = 41 AND "
                                         "name = 'kelvin';"));
    const QList<NewSettingsItem> held = edited(defaultsRows(41), {{"kelvin", "6000"}});
    const QList<NewSettingsItem> purged = edited(defaultsRows(41), {{"kelvin", QString()}, {"Contrast", QString()}});
    {
        MSqlQuery query(db(), true);
        query.transaction();
        ASSERT_TRUE(m_rows.upgrade(21, db(), query));
        ASSERT_TRUE(query.commit());
    }
    const auto viewRows = [this] {
        return lumoratest::cliLines(settings(), QStringLiteral("SELECT layer || ' ' || name || ' ' || value FROM "
                                                               "SettingsValue WHERE settingsID = 41 ORDER BY 1;"));
    };
    QMultiMap<int, NewSettingsItem> read;
    ASSERT_TRUE(m_rows.getItems(read, DbID(db(), 41), -1));
    EXPECT_EQ(describeRows(read), describeRows(settingsRows(held)));
    EXPECT_EQ(viewRows(), describeRows(settingsRows(held)));

    // The purge's statement for the settings rows.
    cli(settings(), QStringLiteral("DELETE FROM NewSettings WHERE remove <> 0;"));
    read.clear();
    ASSERT_TRUE(m_rows.getItems(read, DbID(db(), 41), -1));
    EXPECT_EQ(describeRows(read), describeRows(settingsRows(purged)));
    EXPECT_EQ(viewRows(), describeRows(settingsRows(purged)));
    QMultiMap<int, NewSettingsItem> other;
    ASSERT_TRUE(m_rows.getItems(other, DbID(db(), 42), -1));
    EXPECT_EQ(describeRows(other), describeRows(settingsRows(defaultsRows(42))));
}

// A catalog of schema 21, made with sqlite3, whose sets stored against their defaults hold every
// mark whatever its defaults' value: step 22 lets go of the marks their defaults hold under the
// set's flag, and keeps a mark of another value, one flagged apart from its set (the purge takes it
// and the set must then lack it), one the set also says it lacks, the marks of a set whose defaults
// the file lacks and those of a whole set. Every set reads as before, through the table and the
// view, and the thumbnails' statement gives every version the marks the older one read from the
// rows themselves; a second run changes nothing.
TEST_F(NewSettingsRows, SetsOfSchema21LetGoOfTheMarksTheirDefaultsHold)
{
    // Catalogs of the schemas these steps upgrade held the rows in a table with row ids.
    lumoratest::unkeySettingsRows(settings());
    QString sql = QStringLiteral("INSERT INTO SettingsBase (id, digest) VALUES (1, 'd');");
    int at = 0;
    for (const NewSettingsItem &row : defaultsRows(0) + QList<NewSettingsItem>{settingsRow(0, 0, "label", "0"),
                                                                              settingsRow(0, 0, "autorotate", "1")})
        sql += QStringLiteral("INSERT INTO SettingsBaseRow (baseID, layer, name, value) VALUES (1, %1, '%2', '%3');")
                   .arg(row.layer())
                   .arg(row.name(), row.value());
    const auto add = [&sql, &at](quint64 set, int layer, const char *name, const char *value, const char *remove = "NULL",
                                 const char *table = "NewSettings") {
        ++at;
        sql += QStringLiteral("INSERT INTO %1 VALUES (%2, %3, '%4', '%5', %6);")
                   .arg(QLatin1String(table))
                   .arg(set)
                   .arg(layer)
                   .arg(QLatin1String(name), QLatin1String(value), QLatin1String(remove));
    };
    const auto marks = [&add](quint64 set, const char *rating, const char *label, const char *autorotate,
                              const char *remove = "NULL") {
        add(set, -1, "-base", "1", remove);
        add(set, 0, "rating", rating, remove);
        add(set, 0, "label", label, remove);
        add(set, 0, "autorotate", autorotate, remove);
    };
    // As imported.
    marks(51, "0", "0", "1");
    // Edited: its exposure, a rating, a region layer and keywords.
    marks(52, "4", "0", "1");
    add(52, 0, "Exposure", "0.5");
    add(52, 1, "-layerID", "1");
    add(52, 1, "-region-0-Circular", "0.5,0.5,0.1");
    add(52, 0, "keywordlist", "dog", "0", "NewSettingsMulti");
    add(52, 0, "keywordlist", "cat", "0", "NewSettingsMulti");
    // Removed with its set.
    marks(53, "0", "0", "1", "2");
    // Its rating flagged apart from its live set (said lacking, as step 21 says it), turned once.
    marks(54, "0", "0", "0");
    sql += QStringLiteral("UPDATE NewSettings SET remove = 1 WHERE settingsID = 54 AND name = 'rating';");
    add(54, 0, "-unset-rating", "");
    // A preset's tone, and a label the set lacks.
    add(57, -1, "-base", "1");
    add(57, 0, "rating", "0");
    add(57, 0, "autorotate", "1");
    add(57, 0, "-unset-label", "");
    add(57, 0, "highlightval", "-30");
    add(57, 0, "shadowval", "25");
    // Stored against defaults the file lacks, and whole.
    add(55, -1, "-base", "9");
    add(55, 0, "rating", "0");
    add(56, 0, "-layerID", "0");
    add(56, 0, "rating", "0");
    add(56, 0, "label", "3");
    cli(settings(), sql);
    QString versions;
    const QList<quint64> sets = {51, 52, 53, 54, 55, 56, 57};
    for (quint64 set : sets)
        versions += QStringLiteral("INSERT INTO Version (id, settingID) VALUES (%1, %2);"
                                   "INSERT INTO Container (hid, id, childID, type) VALUES (%3, 1, %1, 2);")
                        .arg(set + 1000)
                        .arg(set)
                        .arg(set + 2000);
    cli(m_catalog.file("base"), versions);

    const QString ownMarks = QStringLiteral("SELECT 2000 + settingsID, name, value FROM NewSettings WHERE layer = 0 AND "
                                            "name IN ('autorotate','rating','tag','label','hasSettings','cropon') ORDER "
                                            "BY 1, 2;");
    const auto thumbnailMarks = [this] {
        QStringList hids;
        for (int hid = 2051; hid <= 2057; ++hid)
            hids << QString::number(hid);
        QStringList lines = lumoratest::cliLines(
            m_catalog.file("base"),
            QStringLiteral("ATTACH '%1' AS settingsDb; ").arg(settings())
                + NewSettingsTable::marksStatement(QStringLiteral("WHERE C.hid IN (%1)").arg(hids.join(QLatin1Char(','))))
                + QLatin1Char(';'));
        lines.sort();
        return lines;
    };
    const auto view = [this] {
        return lumoratest::cliLines(settings(), QStringLiteral("SELECT settingsID, layer, name, value, quote(remove) FROM "
                                                               "SettingsValue ORDER BY 1, 2, 3;"));
    };
    const auto readAll = [this, &sets] {
        QMap<quint64, QStringList> read;
        for (quint64 set : sets) {
            QMultiMap<int, NewSettingsItem> items;
            lumoratest::MessageCapture capture;
            if (m_rows.getItems(items, DbID(db(), set), -1))
                read.insert(set, describeRows(items));
        }
        return read;
    };
    const QMap<quint64, QStringList> before = readAll();
    ASSERT_EQ(before.size(), 6); // 55's defaults are missing: it reads neither before nor after
    const QStringList viewBefore = view();
    QStringList marksBefore = lumoratest::cliLines(settings(), ownMarks);
    marksBefore.sort();
    ASSERT_EQ(marksBefore.size(), 17);
    ASSERT_EQ(thumbnailMarks(), marksBefore);
    ASSERT_EQ(cli(settings(), QStringLiteral("SELECT count(*) FROM NewSettings;")), QString::number(at - 2));

    const auto runStep = [this] {
        MSqlQuery query(db(), true);
        query.transaction();
        if (!m_rows.upgrade(22, db(), query)) {
            query.rollback();
            return false;
        }
        return query.commit();
    };
    ASSERT_TRUE(runStep());
    const QMap<quint64, QStringList> expected = {
        {51, {"S|-1|-base|1|NULL"}},
        {52, {"M|0|keywordlist|cat|0", "M|0|keywordlist|dog|0", "S|-1|-base|1|NULL", "S|0|Exposure|0.5|NULL",
              "S|0|rating|4|NULL", "S|1|-layerID|1|NULL", "S|1|-region-0-Circular|0.5,0.5,0.1|NULL"}},
        {53, {"S|-1|-base|1|2"}},
        {54, {"S|-1|-base|1|NULL", "S|0|-unset-rating||NULL", "S|0|autorotate|0|NULL", "S|0|rating|0|1"}},
        {55, {"S|-1|-base|9|NULL", "S|0|rating|0|NULL"}},
        {56, {"S|0|-layerID|0|NULL", "S|0|label|3|NULL", "S|0|rating|0|NULL"}},
        {57, {"S|-1|-base|1|NULL", "S|0|-unset-label||NULL", "S|0|highlightval|-30|NULL", "S|0|shadowval|25|NULL"}},
    };
    for (quint64 set : sets)
        EXPECT_EQ(stored(set), expected.value(set)) << set;
    EXPECT_EQ(readAll(), before);
    EXPECT_EQ(view(), viewBefore);
    EXPECT_EQ(thumbnailMarks(), marksBefore);
    // The table is made again with its key, its flag index and the view over it.
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                                             "tbl_name IN ('NewSettings', 'SettingsValue') ORDER BY name);")),
              "NewSettings NewSettings_remove_Idx SettingsValue sqlite_autoindex_NewSettings_1");
    const QStringList converted = lumoratest::cliLines(settings(), QStringLiteral("SELECT * FROM NewSettings ORDER BY 1, 2, 3;"));
    ASSERT_TRUE(runStep());
    EXPECT_EQ(lumoratest::cliLines(settings(), QStringLiteral("SELECT * FROM NewSettings ORDER BY 1, 2, 3;")), converted);

    // Once the purge took the flagged rating, the set lacks it, as it did before the step.
    cli(settings(), QStringLiteral("DELETE FROM NewSettings WHERE remove <> 0;"));
    QMultiMap<int, NewSettingsItem> purged;
    ASSERT_TRUE(m_rows.getItems(purged, DbID(db(), 54), -1));
    QStringList lacking = before.value(54);
    lacking.removeAll(QStringLiteral("0 rating 0"));
    EXPECT_EQ(describeRows(purged), lacking);
}

// A crash between the upgrade's commits of the base file and the settings file leaves a catalog
// at the current version whose settings file has no bases and only whole sets: the next open
// makes the tables and stores the sets against their shared values, less the marks those hold
// (the upgrade's last step), each reading as before.
TEST_F(NewSettingsRows, ASettingsFileThatMissedTheUpgradeGetsItAtTheNextOpen)
{
    // Catalogs of the schemas these steps upgrade held the rows in a table with row ids.
    lumoratest::unkeySettingsRows(settings());
    cli(settings(), QStringLiteral("DROP VIEW SettingsValue; DROP TABLE SettingsBaseRow; DROP TABLE SettingsBase;"));
    QMap<quint64, QStringList> before;
    for (quint64 set : {31, 32, 33}) {
        QList<NewSettingsItem> rows = edited(defaultsRows(set), {{"Exposure", QString::number(set - 31)}});
        ASSERT_TRUE(m_rows.addOrUpdate(settingsRows(rows), db(), false));
        before.insert(set, describeRows(settingsRows(rows)));
    }
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT count(*) FROM NewSettings;")), "24");
    lumoratest::ScriptedPrompter prompter;
    ASSERT_TRUE(AssetDB::validateDb(db()));
    // "-base" and the exposure, which no two sets share.
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT count(*) FROM NewSettings;")), "6");
    for (quint64 set : {31, 32, 33}) {
        QMultiMap<int, NewSettingsItem> read;
        ASSERT_TRUE(m_rows.getItems(read, DbID(db(), set), -1));
        EXPECT_EQ(describeRows(read), before.value(set)) << set;
    }
    // Once there, the tables are left alone.
    ASSERT_TRUE(AssetDB::validateDb(db()));
    EXPECT_EQ(cli(settings(), QStringLiteral("SELECT count(*) FROM SettingsBase;")), "1");
}
