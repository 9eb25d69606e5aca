#include "FactoryTables.h"
#include "OptionTable.h"
#include "TestSupport.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The constants of OptionIds.h as its text defines them, name to id. The compiler reads the same
// lines, so checking the text checks the constants the code uses.
QMap<QString, int> headerConstants(QStringList &repeated)
{
    QFile file(lumoratest::sourceFile(QStringLiteral("src/options/OptionIds.h")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression constant(QStringLiteral(R"(^inline constexpr int (\w+) = (\d+);$)"),
                                             QRegularExpression::MultilineOption);
    QMap<QString, int> constants;
    for (auto it = constant.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (constants.contains(m.captured(1)))
            repeated << m.captured(1);
        constants.insert(m.captured(1), m.captured(2).toInt());
    }
    return constants;
}

} // namespace

// Every constant names a built-in option by its table name and id, and every built-in option,
// the camera profiler's too, has its constant: adding a row without its constant, renaming an
// option or moving its id fails here.
TEST(OptionIds, EveryConstantIsItsFactoryOptionAndEveryOptionHasOne)
{
    QStringList repeated;
    const QMap<QString, int> constants = headerConstants(repeated);
    EXPECT_TRUE(repeated.isEmpty()) << repeated.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(constants.isEmpty()) << "no constant read from OptionIds.h";

    const FactoryTables tables(/*profilerMode=*/true);
    const OptionTable *table = tables.defaults();
    for (auto it = constants.cbegin(); it != constants.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const int index = table->lookUp(it.value(), 0);
        ASSERT_GE(index, 0) << "no factory option has id " << it.value();
        EXPECT_EQ(table->nameFromId(index), it.key());
    }

    int rows = 0;
    for (int index = 0; index < table->nextID(); ++index) {
        int id = -1;
        int group = -1;
        if (!table->getIdGroup(index, id, group))
            continue;
        ++rows;
        const QString name = table->nameFromId(index);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(group, 0);
        EXPECT_EQ(constants.value(name, -1), id) << "OptionIds.h lacks optionid::" << name.toStdString();
    }
    EXPECT_EQ(rows, constants.size());
}
