#include "WaitForShutDownDialog.h"

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace {

class WaitForShutDownDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { WaitForShutDownDialog::setPollInterval(5); }
    void TearDown() override
    {
        WaitForShutDownDialog::setHaltFunction({});
        WaitForShutDownDialog::setPollInterval(WaitForShutDownDialog::kPollIntervalMs);
    }
};

TEST_F(WaitForShutDownDialogTest, ClosesAtTheFirstPollWhenTheResourcesHalt)
{
    int tries = 0;
    WaitForShutDownDialog::setHaltFunction([&] { return ++tries > 0; });
    WaitForShutDownDialog dialog;
    dialog.exec();
    EXPECT_TRUE(dialog.done());
    EXPECT_TRUE(dialog.halted());
    EXPECT_EQ(dialog.polls(), 1);
    EXPECT_TRUE(WaitForShutDownDialog::resourcesHalted());
}

TEST_F(WaitForShutDownDialogTest, GivesUpAfterFortyOnePolls)
{
    WaitForShutDownDialog::setHaltFunction([] { return false; });
    WaitForShutDownDialog dialog;
    dialog.exec();
    EXPECT_TRUE(dialog.done());
    EXPECT_FALSE(dialog.halted());
    EXPECT_EQ(dialog.polls(), WaitForShutDownDialog::kPolls + 1);
}

TEST_F(WaitForShutDownDialogTest, EscapeAndCloseDoNothingWhileWaiting)
{
    bool halt = false;
    WaitForShutDownDialog::setHaltFunction([&] { return halt; });
    WaitForShutDownDialog::setPollInterval(20);
    WaitForShutDownDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("quit-wait")).isEmpty());
    halt = true;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    EXPECT_TRUE(dialog.halted());
}

} // namespace
