// Stored conditions of query containers: what the grammar takes, the SQL it writes with the
// values it binds, and what it refuses, where.

#include "ContainerCondition.h"
#include "BrowseTable.h"
#include "CatalogTestSupport.h"
#include "MSqlQuery.h"

#include <gtest/gtest.h>

namespace {

// One condition the grammar takes, with what compile() must give for it. The three fields are
// checked together, since the SQL is of no use without its values in the right order.
struct Accepted {
    const char *text;
    // Compared character for character, so it also pins the normal form: "==" comes out as "=",
    // "<>" as "!=", keywords in lower case, and names in the schema's own spelling whatever case
    // the condition used.
    const char *sql;
    // One entry for each "?" of the SQL, from left to right. An escape character is a value too,
    // so a LIKE with ESCAPE binds two: the pattern, then the escape.
    QVariantList values;
};

// Literals never show up in the expected SQL. In "C.name = ''' or 1=1 --'" the doubled quote
// stands for one quote, so the whole of "' or 1=1 --" is a single bound text and the SQL is just
// "(C.name = ?)".
TEST(ContainerCondition, AcceptedConditionsCompileToCodeWrittenSqlWithBoundValues)
{
    // A column of V has no joined table to read from: it becomes a sub-select on Version keyed by
    // C.childID, so the SQL needs nothing but Container under the alias C. LIKE passes both the
    // column and the pattern through casefold(), while "=" compares them as they are. An IN list
    // gets one "?" per element, so (12, 15,17) gives (?,?,?).
    const Accepted cases[] = {
        {"C.type = 2", "(C.type = ?)", {2}},
        {"c.TYPE == 2 AND NOT C.isStack", "(C.type = ? and not C.isStack)", {2}},
        {"(C.userOrder <> -3) or C.master >= 1.5", "((C.userOrder != ?) or C.master >= ?)", {-3, 1.5}},
        {"C.name like 'IMG\\_%' escape '\\'", "(casefold(C.name) like casefold(?) escape ?)", {"IMG\\_%", "\\"}},
        {"C.name not like '%x%'", "(casefold(C.name) not like casefold(?))", {"%x%"}},
        {"C.id in (12, 15,17)", "(C.id in (?,?,?))", {12, 15, 17}},
        {"C.id not in ('a')", "(C.id not in (?))", {"a"}},
        {"C.master is not null and C.name IS NULL", "(C.master is not null and C.name is null)", {}},
        {"C.name = ''' or 1=1 --'", "(C.name = ?)", {"' or 1=1 --"}},
        {"C.name = 'a;b' and C.type != 4", "(C.name = ? and C.type != ?)", {"a;b", 4}},
        {"V.rating >= 3", "((select rating from Version where id = C.childID) >= ?)", {3}},
        {"C.childID in (select childid from Browse where id = 7 and (value = 'x' or value = 'y'))",
         "(C.childID in (select childID from Browse where id = ? and (value = ? or value = ?)))",
         {7, "x", "y"}},
        {"C.childID in (select id from version where Version.name like '%a%') or C.childID in (select childID from "
         "Browse where value like '%a%')",
         "(C.childID in (select id from Version where casefold(name) like casefold(?)) or C.childID in (select "
         "childID from Browse where casefold(value) like casefold(?)))",
         {"%a%", "%a%"}},
        {"C.childID not in (select childID from Browse)", "(C.childID not in (select childID from Browse))", {}},
        {"(C.type=2) and ((v.Label = 1))", "((C.type = ?) and (((select label from Version where id = C.childID) = ?)))",
         {2, 1}},
        {"'%1' = C.name", "(? = C.name)", {"%1"}},
        {"C.childID in (select childID from Browse where value like '%a%' and id in (select id from MetaData where "
         "type in ('KW', 'IPTC')))",
         "(C.childID in (select childID from Browse where casefold(value) like casefold(?) and id in (select id "
         "from MetaData where type in (?,?))))",
         {"%a%", "KW", "IPTC"}},
        {"C.childID in (select childID from Browse where Browse.id not in (select id from metadata))",
         "(C.childID in (select childID from Browse where id not in (select id from MetaData)))", {}},
    };
    for (const Accepted &c : cases) {
        SCOPED_TRACE(c.text);
        const ContainerCondition condition = ContainerCondition::compile(QString::fromUtf8(c.text));
        // A fatal check: the first text that fails to compile ends the whole test, and the cases
        // after it are not run.
        ASSERT_TRUE(condition.isValid()) << condition.error.toStdString();
        // A selection of Browse reads the table with the rows it does not store (implied ones, and
        // those of 0), which catalogs of the older forms check by what they select (AssetDBValidate,
        // steps 26 and 27).
        EXPECT_EQ(QString(condition.sql).replace(BrowseTable::withDerivedRowsSql() + QStringLiteral(" Browse"),
                                                 QStringLiteral("Browse")),
                  QString::fromUtf8(c.sql));
        // The order counts as well as the content: values swapped between two placeholders would
        // give SQL that still runs but selects other rows.
        EXPECT_EQ(condition.values, c.values);
        // Positions of errors count from 1, which leaves 0 free to mean that there is none.
        EXPECT_EQ(condition.errorPosition, 0);
    }
}

// One condition the grammar refuses, with the place and the cause it must report.
struct Refused {
    const char *text;
    // Counted in characters from 1. In "C.type = 2; DROP TABLE Container" the "2" is character 10
    // and the semicolon 11. When the text ends too early the position is one past its end:
    // "(C.type = 2" has 11 characters and reports 12, and the empty text reports 1.
    int position;
    // A part of the message, not all of it; the rest, apart from the position at its end, may be
    // worded freely.
    const char *reason;
};

// A refusal must leave nothing that could be run by mistake, and must point at the piece that
// caused it, both as a number and in the message.
TEST(ContainerCondition, EverythingElseIsRefusedNamingThePosition)
{
    // The position is that of the offending word, not of the expression around it. For an unknown
    // column it is the column after the dot ("C.bogus" gives 3), for an unknown table the
    // qualifier itself ("X.id" gives 1). Inside "C.childID in (select id from MetaData)" it is the
    // table name, at 30. Text without a closing quote is reported where it opens.
    const Refused cases[] = {
        {"C.type = 2; DROP TABLE Container", 11, "statement separator"},
        {"C.type = 2 -- and the rest", 12, "comments"},
        {"C.type = 2 /* x */", 12, "comments"},
        {"C.bogus = 1", 3, "unknown column 'bogus' of Container"},
        {"hid = 1", 1, "unknown column 'hid'"},
        {"X.id = 1", 1, "unknown table 'X'"},
        {"V.secret = 1", 3, "unknown column 'secret' of Version"},
        {"C.id in (select id from Container)", 10, "sub-select"},
        {"C.childID in (select childID from Secrets where 1)", 35, "unknown table 'Secrets'"},
        {"C.childID in (select value from Browse)", 22, "takes its childID column"},
        {"C.childID in (select childID from Browse where C.id = 1)", 48, "unknown table 'C'"},
        {"C.childID in (select childID from Browse where childID in (select id from Version))", 60, "sub-select"},
        {"C.childID in (select childID from Browse where value in (select id from MetaData))", 58, "sub-select"},
        {"C.childID in (select childID from Browse where id in (select id from Version))", 70, "MetaData only"},
        {"C.childID in (select childID from Browse where id in (select path from MetaData))", 62, "takes its id column"},
        {"C.childID in (select childID from Browse where id in (select id from MetaData where id in (select id from "
         "MetaData)))", 92, "sub-select"},
        {"C.childID in (select childID from Browse where id in (select id from MetaData where C.id = 1))", 85,
         "unknown table 'C'"},
        {"C.childID in (select id from MetaData)", 30, "unknown table 'MetaData'"},
        {"(select id from ID) > 0", 2, "sub-select"},
        {"(select count(*) from ID) > 0", 15, "unexpected character '*'"},
        {"C.type = (select 1)", 11, "sub-select"},
        {"(C.type = 2", 12, "expected ')'"},
        {"C.type = 2)", 11, "unexpected ')'"},
        {"C.name = 'open", 10, "unterminated text"},
        {"C.type = 2 union select 1", 12, "unexpected 'union'"},
        {"upper(C.name) = 'A'", 1, "unknown column 'upper'"},
        {"C.type + 1 = 3", 8, "unexpected character '+'"},
        {"C.name like C.type", 13, "quoted pattern"},
        {"C.name like 'a' escape 'xy'", 24, "one quoted character"},
        {"C.id in ()", 10, "list of values"},
        {"C.id in (C.hid)", 10, "list of values"},
        {"C.type = \"2\"", 10, "unexpected character '\"'"},
        {"C.type not = 2", 12, "expected LIKE or IN"},
        {"C.type = 99999999999999999999", 10, "out of range"},
        {"C.type = 2 and", 15, "the condition ended"},
        {"", 1, "the condition ended"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.text);
        const ContainerCondition condition = ContainerCondition::compile(QString::fromUtf8(c.text));
        EXPECT_FALSE(condition.isValid());
        // Neither SQL nor values are left behind, even when the text before the error was well
        // formed, as "C.type = 2" is before the semicolon in the first case.
        EXPECT_TRUE(condition.sql.isEmpty());
        EXPECT_TRUE(condition.values.isEmpty());
        EXPECT_EQ(condition.errorPosition, c.position);
        EXPECT_TRUE(condition.error.contains(QString::fromUtf8(c.reason))) << condition.error.toStdString();
        // The message repeats the number held in errorPosition, so the two must be kept in step
        // when either changes.
        EXPECT_TRUE(condition.error.endsWith(QStringLiteral("at character %1").arg(c.position)))
            << condition.error.toStdString();
    }
}

// Depth is limited by count, so the outcome does not depend on how much stack the running thread
// has.
TEST(ContainerCondition, DeepNestingIsRefusedInsteadOfExhaustingTheStack)
{
    // The brackets balance and the inner condition is a valid one, which leaves the depth as the
    // sole ground for refusal.
    const ContainerCondition deep =
        ContainerCondition::compile(QString(100000, u'(') + QStringLiteral("C.type = 2") + QString(100000, u')'));
    EXPECT_FALSE(deep.isValid());
    EXPECT_TRUE(deep.error.contains(QLatin1String("nested too deeply")));
    // The first 100000 characters are all opening brackets, so position 65 is the 65th bracket:
    // compiling stops there and does not read on to the end.
    EXPECT_EQ(deep.errorPosition, 65);
    // NOT nests without any bracket, so a limit kept for brackets alone would let this text
    // through.
    const ContainerCondition nots = ContainerCondition::compile(QStringLiteral("not ").repeated(1000) + "C.isStack");
    EXPECT_FALSE(nots.isValid());
    // Twenty levels stay well within the limit, so conditions nested by hand are not turned away.
    const ContainerCondition fine =
        ContainerCondition::compile(QString(20, u'(') + QStringLiteral("C.type = 2") + QString(20, u')'));
    EXPECT_TRUE(fine.isValid());
}

// The compiled conditions run on a catalog and select what sqlite3 selects with the trusted text
// run as it is written.
class ContainerConditionCatalogTest : public lumoratest::CatalogTest
{
protected:
    // The hids of the containers the compiled condition selects, through the program's own query.
    QStringList selectedHids(const ContainerCondition &condition)
    {
        QStringList hids;
        MSqlQuery query(db(), false);
        // The compiled SQL names its columns through the alias C, so the query must use that
        // alias. The fixed order makes the result comparable with a plain list.
        if (!query.prepare(QStringLiteral("SELECT C.hid FROM Container C WHERE ") + condition.sql
                           + QStringLiteral(" ORDER BY C.hid"))) {
            // ADD_FAILURE records the failure and goes on, because the fatal ASSERT macros cannot
            // be used in a function that returns a value. The caller then gets an empty list.
            ADD_FAILURE() << "the condition does not prepare: " << condition.sql.toStdString();
            return hids;
        }
        // Bound by position, so the values must be added in the order in which compile() listed
        // them.
        for (const QVariant &value : condition.values)
            query.addBindValue(value);
        if (!query.exec()) {
            ADD_FAILURE() << "the condition does not run: " << condition.sql.toStdString();
            return hids;
        }
        while (query.next())
            hids.append(query.value(0).toString());
        return hids;
    }
};

// The same text takes two ways: compiled and bound through the program's connection, and pasted
// unchanged into a query for the sqlite3 program. Both must give the same hids.
TEST_F(ContainerConditionCatalogTest, CompiledConditionsSelectWhatTheTextSelectsInSqlite3)
{
    const QString base = m_catalog.file("base");
    const QString meta = m_catalog.file("meta");
    // The rows are chosen to tell near misses apart. 'IMG_1' and 'IMGX1' both match IMG_% unless
    // the underscore is escaped, so the escaped pattern must select hid 1 alone. Container 4 has
    // childID 20, which no Version row has, so "V.rating is null" has something to find.
    lumoratest::cli(base, QStringLiteral(
                              "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) VALUES "
                              "(1, 10, 100, 0, 'IMG_1', 2, 0, 0, 0), (2, 10, 101, 1, 'IMGX1', 2, 0, 0, 0), "
                              "(3, 10, 102, 2, 'it''s', 2, 0, 1, 0), (4, 10, 20, 3, 'sub', 4, 0, 0, 0);"
                              "INSERT INTO Version (id, masterID, name, rating, label, remove) VALUES "
                              "(100, 1, 'beach', 5, 1, 0), (101, 1, 'city', 2, 0, 0), (102, 2, 'beach two', 3, 1, 0);"));
    lumoratest::cli(meta, QStringLiteral("INSERT INTO Browse (hid, id, childID, value, remove) VALUES "
                                         "(1, 7, 100, 'x', 0), (2, 7, 101, 'y', 0), (3, 8, 102, 'x', 0);"
                                         "INSERT INTO MetaData (id, parent, path, value, type) VALUES "
                                         "(7, 1, 'Root of All Meta;Keywords;x', 'x', 'KW'), "
                                         "(8, 1, 'Root of All Meta;EXIF;Model', 'x', 'EXIF');"
                                         // The implied rows an older writer stored, which the
                                         // program derives (sqlite3 reads them from the table).
                                         "INSERT INTO Browse (id, childID, value, implied, remove) SELECT m.id, "
                                         "t.column2, t.column3, 1, 0 FROM (VALUES ('Root of All Meta;Keywords', 100, "
                                         "'x'), ('Root of All Meta;Keywords', 101, 'x'), ('Root of All Meta;EXIF', 102, "
                                         "'Model')) t JOIN MetaData m ON m.path = t.column1;"));
    // The implied rows are inserted through a join on MetaData.path, which would silently drop a
    // row whose path is not in the catalog. The count proves that all three went in before
    // anything is compared.
    ASSERT_EQ(lumoratest::cli(meta, QStringLiteral("SELECT count(*) FROM Browse WHERE implied = 1;")), "3");
    const char *texts[] = {
        "C.type = 2",
        "C.name like 'IMG\\_%' escape '\\'",
        "C.name = 'it''s'",
        "V.rating >= 3 and V.label = 1",
        "C.childID in (select childid from Browse where id = 7 and (value = 'x' or value = 'y'))",
        "C.childID in (select id from Version where name like '%beach%') or C.childID in (select childID from Browse "
        "where value = 'y')",
        "not C.isStack and C.id in (10, 11)",
        "V.rating is null",
        "C.childID in (select childID from Browse where value = 'x' and id in (select id from MetaData where type in "
        "('KW', 'IPTC')))",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const ContainerCondition condition = ContainerCondition::compile(QString::fromUtf8(text));
        ASSERT_TRUE(condition.isValid()) << condition.error.toStdString();
        const QStringList ours = selectedHids(condition);
        // The raw text needs V as a table, hence the LEFT JOIN, which keeps containers without a
        // version as the compiled sub-select does by giving NULL. Both arguments go to one arg()
        // call, so a "%" in the condition is not taken for a placeholder.
        const QStringList theirs = lumoratest::cliLines(
            base, QStringLiteral("ATTACH '%1' AS metaDb; SELECT C.hid FROM Container C LEFT JOIN Version V ON V.id = "
                                 "C.childID WHERE %2 ORDER BY C.hid;")
                      .arg(meta, QString::fromUtf8(text)));
        EXPECT_EQ(ours, theirs);
        // Two empty lists are equal, so without this check a condition that matches nothing would
        // pass without proving anything.
        EXPECT_FALSE(ours.isEmpty()) << "each case selects something";
    }
}

// A condition compares a version's UUID as its text, whether the catalog stores it as its 16 bytes
// (the program's form) or as a text (any other form).
TEST_F(ContainerConditionCatalogTest, AUuidIsComparedAsItsText)
{
    // Rows 1 and 2 carry the same UUID, once as 16 bytes and once as text behind a "lib/" prefix.
    // Row 3 holds a single byte, which is no whole UUID and must not match any of the patterns.
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO Container (hid, id, childID, type, remove) VALUES (1, 10, 100, 2, 0), "
                                   "(2, 10, 101, 2, 0), (3, 10, 102, 2, 0);"
                                   "INSERT INTO Version (id, remove, uuid) VALUES (100, 0, X'0A1B2C3D4E5F60718293A4B5C6D7E8F9'), "
                                   "(101, 0, 'lib/{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}'), (102, 0, X'00');"));
    // The bytes 0A1B2C3D 4E5F 6071 ... read as "{0a1b2c3d-4e5f-6071-...}", in lower case with
    // braces and dashes. Equality with that text therefore finds row 1, a pattern with a leading
    // "%" finds rows 1 and 2, and '{%}' leaves out row 2, whose text starts with "lib/".
    const struct {
        const char *text;
        QStringList hids;
    } cases[] = {
        {"V.uuid = '{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}'", {"1"}},
        {"V.uuid like '%{0a1b2c3d-4e5f-%'", {"1", "2"}},
        {"C.childID in (select id from Version where uuid = 'lib/{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}')", {"2"}},
        {"C.childID in (select id from Version where Version.uuid like '{%}')", {"1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ContainerCondition condition = ContainerCondition::compile(QString::fromUtf8(c.text));
        ASSERT_TRUE(condition.isValid()) << condition.error.toStdString();
        EXPECT_EQ(selectedHids(condition), c.hids);
    }
}

} // namespace

namespace {

// LIKE ignores the letter case of every script as it does of ASCII: Greek, accented Latin and
// Cyrillic names are found typed in either case, their accents still telling letters apart, and
// an escape character that is a letter stays the escape once the pattern is folded.
TEST_F(ContainerConditionCatalogTest, LikeIgnoresTheCaseOfEveryScript)
{
    // Rows 6 and 7 exist for the escape case: 'aqxb' is what the pattern 'AQ_B' would match if its
    // "Q" were read as a plain letter.
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO Container (hid, id, childID, name, type, remove) VALUES "
                                   "(1, 10, 100, 'Αθήνα', 2, 0), (2, 10, 101, 'Café de Flore', 2, 0), "
                                   "(3, 10, 102, 'МОСКВА', 2, 0), (4, 10, 103, 'athens', 2, 0), "
                                   "(5, 10, 104, 'ΣΟΦΌΣ', 2, 0), (6, 10, 105, 'a_b', 2, 0), (7, 10, 106, 'aqxb', 2, 0), "
                                   "(8, 10, 107, '東京 🌅', 2, 0);"));
    // The expected hids are written out because sqlite3's built-in LIKE folds ASCII letters only
    // and could not serve as the reference. 'σοφός' ends in a final sigma and must still find
    // 'ΣΟΦΌΣ'. In 'AQ_B' escape 'Q' the underscore is literal, so row 6 is found and row 7 is not.
    // The last case selects through its second half, as this test adds no Version rows.
    const struct {
        const char *text;
        QStringList hids;
    } cases[] = {
        {"C.name like 'αθήνα'", {"1"}},
        {"C.name like 'ΑΘΉΝΑ'", {"1"}},
        {"C.name like 'ΑΘΗΝΑ'", {}},
        {"C.name like '%CAFÉ%'", {"2"}},
        {"C.name like 'москва'", {"3"}},
        {"C.name like 'ATHENS'", {"4"}},
        {"C.name like 'σοφός'", {"5"}},
        {"C.name like '東京%'", {"8"}},
        {"C.name not like '%É%'", {"1", "3", "4", "5", "6", "7", "8"}},
        {"C.name like 'AQ_B' escape 'Q'", {"6"}},
        {"C.childID in (select id from Version where name like '%ΚΑΦΈ%') or C.name like '%flore'", {"2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ContainerCondition condition = ContainerCondition::compile(QString::fromUtf8(c.text));
        ASSERT_TRUE(condition.isValid()) << condition.error.toStdString();
        // An empty expected list is a real case here: 'ΑΘΗΝΑ' without its accent must not find
        // 'Αθήνα'.
        EXPECT_EQ(selectedHids(condition), c.hids);
    }
}

} // namespace
