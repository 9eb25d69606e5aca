#include "OptionBot.h"

#include <gtest/gtest.h>

// The tone styles in the order the combo box lists them, by their stored values: "Product
// Reduced" (4), "Product" (1), "Product Grayscale" (5), "Portrait Reduced" (6), "Portrait" (0),
// "Portrait Grayscale" (7), "High Contrast" (8), "Wedding" (2), "Event" (3).
TEST(OptionBotTest, TheToneStyleIsShownInItsComboBoxOrder)
{
    OptionBot &bot = OptionBot::instance();
    EXPECT_EQ(&bot, &OptionBot::instance());
    EXPECT_TRUE(bot.contains(QStringLiteral("newTone")));
    EXPECT_FALSE(bot.contains(QStringLiteral("newtone")));
    EXPECT_FALSE(bot.contains(QStringLiteral("newTone_combo")));
    const OptionTransformer *tone = bot.transformer(QStringLiteral("newTone"));
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->optionName(), QStringLiteral("newTone"));
    const int listed[] = {4, 1, 5, 6, 0, 7, 8, 2, 3};
    for (int position = 0; position < 9; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(tone->xformFromDisplay(position), listed[position]);
        EXPECT_EQ(tone->xformFromOption(listed[position]), position);
    }
    for (int outside : {9, -1, 100}) {
        EXPECT_EQ(tone->xformFromOption(outside), 0);
        EXPECT_EQ(tone->xformFromDisplay(outside), 0);
    }
    // Other options pass through unchanged.
    EXPECT_EQ(bot.toDisplay(QStringLiteral("kelvin"), 5600), 5600);
    EXPECT_EQ(bot.fromDisplay(QStringLiteral("kelvin"), 5600), 5600);
    EXPECT_EQ(bot.toDisplay(QStringLiteral("newTone"), 8), 6);
    EXPECT_EQ(bot.fromDisplay(QStringLiteral("newTone"), 6), 8);
}

TEST(OptionBotDeathTest, AskingForAnUnregisteredTransformerIsAProgrammingError)
{
    EXPECT_DEATH(OptionBot::instance().transformer(QStringLiteral("kelvin")), "does not hold");
}
