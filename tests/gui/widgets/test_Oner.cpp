// The only-one marker: who is the one of a name as objects claim the role and go.

#include "Oner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(Oner, TheLastToClaimIsTheOneOfItsNameUntilItGoes)
{
    auto first = std::make_unique<Oner>(QStringLiteral("DBView"));
    auto second = std::make_unique<Oner>(QStringLiteral("DBView"));
    Oner other(QStringLiteral("Other"));
    const struct
    {
        const char *step;
        std::function<void()> act;
        bool firstIsOne;
        bool secondIsOne;
        bool anyOne;
    } steps[] = {
        {"made", [] {}, false, false, false},
        {"the first claims", [&] { first->beOne(); }, true, false, true},
        {"the second claims", [&] { second->beOne(); }, false, true, true},
        {"another name claims", [&] { other.beOne(); }, false, true, true},
        {"the first claims again", [&] { first->beOne(); }, true, false, true},
        {"the other one goes", [&] { second.reset(); }, true, false, true},
    };
    for (const auto &row : steps) {
        SCOPED_TRACE(row.step);
        row.act();
        EXPECT_EQ(first->theOne(), row.firstIsOne);
        if (second) {
            EXPECT_EQ(second->theOne(), row.secondIsOne);
        }
        EXPECT_EQ(first->anyOne(), row.anyOne);
    }
    EXPECT_TRUE(other.theOne());
    // The one goes: nobody of its name is the one, not even a later object, until one claims.
    second = std::make_unique<Oner>(QStringLiteral("DBView"));
    first.reset();
    EXPECT_FALSE(second->theOne());
    EXPECT_FALSE(second->anyOne());
    EXPECT_TRUE(other.theOne());
    second->beOne();
    EXPECT_TRUE(second->theOne());
}

} // namespace
