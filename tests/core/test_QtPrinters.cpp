// What a failed comparison of a Qt value with a C string prints: both sides as text, never the
// C string's address.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace {
// Named, so that the message's text of the value cannot come from the expression's text.
const char *const kWanted = "wanted";
const char16_t *const kWantedUtf16 = u"wanted";
} // namespace

TEST(QtPrinters, ACStringComparedWithAQtValuePrintsAsText)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("shown"), kWanted), "Which is: \"wanted\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(kWanted, QStringLiteral("shown")), "Which is: \"wanted\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("shown"), kWanted), "Which is: \"shown\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("shown"), kWantedUtf16), "Which is: u\"wanted\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QByteArray("shown"), kWanted), "Which is: \"wanted\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QByteArray("shown"), kWanted), "Which is: \"shown\" (5 bytes)");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QVariant(QStringLiteral("shown")), kWanted), "Which is: \"wanted\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QVariant(QStringLiteral("shown")), kWanted), "QVariant(QString, shown)");
}
