// The case fold function of the catalog connections: what it answers for texts of every script
// and for values that are not texts, and where it may be called.

#include "SqlCaseFold.h"

#include "CatalogTestSupport.h"
#include "MSqlQuery.h"

#include <gtest/gtest.h>

namespace {

class SqlCaseFoldTest : public lumoratest::CatalogTest
{
protected:
    // What the catalog connection answers for the statement with the values bound.
    QVariant answer(const QString &statement, const QVariantList &values)
    {
        MSqlQuery query(db(), false);
        if (!query.run(statement, values) || !query.next()) {
            ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
            return QVariant();
        }
        return query.value(0);
    }
};

// The fold of texts whose case forms the Unicode tables give (CaseFolding.txt): Greek with its
// accents and final sigma, accented Latin, Cyrillic; CJK and emoji have no case and stay.
TEST_F(SqlCaseFoldTest, EveryConnectionFoldsTextsOfEveryScript)
{
    const struct {
        const char *text;
        const char *folded;
    } cases[] = {
        {"ΑΘΉΝΑ", "αθήνα"},  {"Αθήνα", "αθήνα"},     {"ΣΟΦΌΣ σοφός", "σοφόσ σοφόσ"}, {"CAFÉ Crème", "café crème"},
        {"МОСКВА", "москва"}, {"東京 🌅", "東京 🌅"}, {"Plain ASCII", "plain ascii"},  {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(answer(QStringLiteral("SELECT casefold(?)"), {QString::fromUtf8(c.text)}).toString(),
                  QString::fromUtf8(c.folded));
    }
    EXPECT_EQ(answer(QStringLiteral("SELECT casefold('x') LIKE casefold('X')"), {}).toInt(), 1);
    EXPECT_EQ(answer(QStringLiteral("SELECT casefold(?) LIKE casefold(?)"), {QStringLiteral("Αθήνα"), QStringLiteral("%ΘΉΝ%")})
                  .toInt(),
              1);
    // Other values are answered as they are, so LIKE treats them as before.
    EXPECT_EQ(answer(QStringLiteral("SELECT casefold(NULL) IS NULL"), {}).toInt(), 1);
    EXPECT_EQ(answer(QStringLiteral("SELECT typeof(casefold(12))"), {}).toString(), QStringLiteral("integer"));
    EXPECT_EQ(answer(QStringLiteral("SELECT casefold(12) LIKE '1%'"), {}).toInt(), 1);
}

// A view that a catalog from elsewhere carries cannot call it: only the program's own statements.
TEST_F(SqlCaseFoldTest, AViewOfTheCatalogCannotCallIt)
{
    lumoratest::cli(m_catalog.file("base"), QStringLiteral("CREATE VIEW Folded AS SELECT casefold(name) AS n FROM Container;"));
    MSqlQuery query(db(), false);
    EXPECT_FALSE(query.run(QStringLiteral("SELECT n FROM Folded")));
    EXPECT_TRUE(query.lastError().text().contains(QLatin1String("unsafe use of casefold")))
        << query.lastError().text().toStdString();
}

} // namespace
