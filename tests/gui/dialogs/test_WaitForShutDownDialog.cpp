/*
 * Runs the shutdown wait dialog against a scripted halt function, so that a test decides at which
 * poll the resources stop. The halt function, the poll interval and the hurry state belong to the
 * dialog class rather than to one dialog, so they carry over between tests: the fixture puts the
 * first two back, and the test that hurries resets the third itself. A test installs its halt
 * function, builds a dialog, runs it and then reads done(), halted() and polls(). The queue test
 * also relies on construction alone, which already pauses and empties the queues.
 */
#include "WaitForShutDownDialog.h"

#include "BatchQueue.h"
#include "Globals.h"
#include "GlobalsTestSupport.h"
#include "PrintItem.h"
#include "PrintQueue.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class WaitForShutDownDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { WaitForShutDownDialog::setPollInterval(5); }
    void TearDown() override
    {
        // Some tests install lambdas that refer to their own locals, so the function must not
        // outlive the test body.
        WaitForShutDownDialog::setHaltFunction({});
        WaitForShutDownDialog::setPollInterval(WaitForShutDownDialog::kPollIntervalMs);
    }
};

TEST_F(WaitForShutDownDialogTest, ClosesAtTheFirstPollWhenTheResourcesHalt)
{
    int tries = 0;
    // True from the first call on, as tries is already 1 when compared; a poll count of 1 then
    // shows that the wait made no second try.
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
    // Never halting leaves the poll limit as the only way out: 41 polls at the fixture's 5 ms take
    // about 205 ms.
    WaitForShutDownDialog::setHaltFunction([] { return false; });
    WaitForShutDownDialog dialog;
    dialog.exec();
    EXPECT_TRUE(dialog.done());
    EXPECT_FALSE(dialog.halted());
    EXPECT_EQ(dialog.polls(), WaitForShutDownDialog::kPolls + 1);
}

// Hurried (the program ends on a signal), a wait gives up after four tries, also one that was
// under way when the hurry came and one that started after; the resources that halt at the
// first try still end it there.
TEST_F(WaitForShutDownDialogTest, AHurriedWaitGivesUpAfterFourPolls)
{
    struct Case {
        const char *what;
        int hurryAtPoll; // 0: before the wait starts
        int haltAtPoll;  // 0: never
        int polls;
        bool halted;
    };
    // The limit is compared with the polls already made. Hurried at try 2, the wait still runs on
    // to 4; hurried at try 10, it is past 4 already and ends at that same poll, so 10 is expected.
    const Case cases[] = {
        {"hurried before it starts", 0, 0, WaitForShutDownDialog::kHurriedPolls, false},
        {"hurried at its second try", 2, 0, WaitForShutDownDialog::kHurriedPolls, false},
        {"hurried after ten tries", 10, 0, 10, false},
        {"halting at the first try", 0, 1, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Runs at the end of each round, so that a hurried round can't shorten the next one or a
        // later test; TearDown doesn't reset this.
        const auto unhurried = qScopeGuard([] { WaitForShutDownDialog::hurry(false); });
        WaitForShutDownDialog::hurry(c.hurryAtPoll == 0);
        int tries = 0;
        WaitForShutDownDialog::setHaltFunction([&] {
            ++tries;
            // tries is at least 1 here, so a 0 in hurryAtPoll or haltAtPoll never matches, which
            // is what gives 0 its special meaning in the table.
            if (tries == c.hurryAtPoll)
                WaitForShutDownDialog::hurry();
            return tries == c.haltAtPoll;
        });
        WaitForShutDownDialog dialog;
        dialog.exec();
        EXPECT_TRUE(dialog.done());
        EXPECT_EQ(dialog.halted(), c.halted);
        EXPECT_EQ(dialog.polls(), c.polls);
        if (!c.halted) {
            EXPECT_TRUE(WaitForShutDownDialog::gaveUp());
        }
    }
}

TEST_F(WaitForShutDownDialogTest, EscapeAndCloseDoNothingWhileWaiting)
{
    bool halt = false;
    WaitForShutDownDialog::setHaltFunction([&] { return halt; });
    // At 20 ms the 41 polls last about 820 ms instead of 205, which leaves time for the key press,
    // the close and the screenshot before the dialog would give up by itself.
    WaitForShutDownDialog::setPollInterval(20);
    WaitForShutDownDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("quit-wait")).isEmpty());
    halt = true;
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    // Giving up would hide the dialog as well; only halted() tells that the changed answer ended
    // the wait.
    EXPECT_TRUE(dialog.halted());
}

// The form's objects with their texts and settings.
TEST_F(WaitForShutDownDialogTest, TheFormHasItsNamesAndTexts)
{
    WaitForShutDownDialog::setHaltFunction([] { return true; });
    WaitForShutDownDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("WaitForShutDownDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Lumora"));
    EXPECT_EQ(dialog.size(), QSize(284, 69));
    auto *outer = qobject_cast<QGridLayout *>(dialog.layout());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->objectName(), QStringLiteral("gridLayout"));
    EXPECT_EQ(outer->spacing(), 6);
    EXPECT_EQ(outer->contentsMargins(), QMargins(11, 11, 11, 11));
    auto *inner = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout1"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->spacing(), 6);
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("m_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->text(),
              QStringLiteral("Lumora Pro is busy shutting down properly. Please wait until the shutdown is complete."));
    dialog.exec();
}

// Quitting pauses a running batch queue and empties the print queues of their waiting items,
// while the page being printed stays to finish.
TEST_F(WaitForShutDownDialogTest, StopsTheQueuesThatCanBeStopped)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    BatchQueue batch(MString("Export"));
    batch.setPaused(false);
    scoped->addBatchQueue(&batch);
    PrintQueue print(MString("Page"));
    scoped->addPrintQueue(&print);
    QList<PrintItem *> items;
    for (int k = 1; k <= 6; ++k) {
        items << new PrintItem(MString(QStringLiteral("1.%1").arg(k)), DbID(), HID(), 1);
        print.queueItem(items.last());
    }
    // The first page of four is being printed.
    for (int k = 0; k < 4; ++k)
        print.makeActiveItem(items[k]);
    // Six items less the four made active: 1.5 and 1.6 still wait.
    ASSERT_EQ(print.waitCount(), 2);

    WaitForShutDownDialog::setHaltFunction([] { return true; });
    WaitForShutDownDialog dialog;
    // Checked before exec(), so it is the constructor that must have stopped the queues.
    EXPECT_TRUE(batch.isPaused());
    EXPECT_EQ(print.waitCount(), 0);
    EXPECT_EQ(print.activeCount(), 4);
    dialog.exec();
    // The globals were given the addresses of these locals, and both queues are destroyed before
    // scoped is, so they have to be taken out first.
    scoped->removeBatchQueue(&batch);
    scoped->removePrintQueue(&print);
}

} // namespace
