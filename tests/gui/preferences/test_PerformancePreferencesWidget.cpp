// The Performance page: the defaults and maxima for the processor's ideal thread count, what is
// stored for a count at its default, and the reset buttons.

#include "PreferencePagesTestSupport.h"
#include "PreferencesTestSupport.h"

#include "PerformancePreferencesWidget.h"

#include <QSettings>

namespace {

using PerformancePageTest = preferencestest::PreferencesTest;

// The thread count is passed to the page's constructor, so the limits can be tested for machines
// other than the one running the test.
TEST_F(PerformancePageTest, TheDefaultsAndMaximaFollowTheIdealThreadCount)
{
    struct Case
    {
        int ideal;
        // For 12 threads log2 is about 3.58, and adding 0.5 and rounding down gives 4; for 32 the
        // result 5 is cut to 4. One thread gives 0 but the default is 1. The batch maximum is 2
        // above its default. The CPU maximum is the thread count but at least 2, and the I/O
        // maximum is half of it but at least 4.
        int cpuDefault, cpuMax, ioMax, batchDefault, batchMax;
    };
    // floor(log2(threads) + 0.5), at most 4; maxima as the resource manager sizes its resources.
    const Case cases[] = {
            {1, 2, 2, 4, 1, 3},
            {8, 8, 8, 4, 3, 5},
            {12, 12, 12, 6, 4, 6},
            {32, 32, 32, 16, 4, 6},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.ideal);
        PerformancePreferencesWidget page(nullptr, test.ideal);
        EXPECT_EQ(page.cpuSpin()->minimum(), 1);
        EXPECT_EQ(page.cpuSpin()->maximum(), test.cpuMax);
        EXPECT_EQ(page.ioSpin()->maximum(), test.ioMax);
        EXPECT_EQ(page.batchSpin()->maximum(), test.batchMax);
        // These three values differ from the defaults in all four cases, so the reset has
        // something to change in each spin box.
        page.cpuSpin()->setValue(1);
        page.ioSpin()->setValue(3);
        page.batchSpin()->setValue(2);
        page.on_btnResetAll_clicked();
        EXPECT_EQ(page.cpuSpin()->value(), test.cpuDefault);
        EXPECT_EQ(page.ioSpin()->value(), 1);
        EXPECT_EQ(page.batchSpin()->value(), test.batchDefault);
    }
}

TEST_F(PerformancePageTest, ACountAtItsDefaultIsStoredAsZeroAndTheBatchCountAsShown)
{
    struct Case
    {
        int cpu, io, batch;
        // What the store must hold afterwards; 0 stands for the default, so such a count can
        // follow the machine.
        int storedCpu, storedIo;
    };
    // With 8 threads the defaults are 8, 1 and 3. The first case therefore stores 0 for CPU and
    // I/O, but the batch count as a plain 3 although it is at its default too.
    const Case cases[] = {
            {8, 1, 3, 0, 0},
            {4, 2, 3, 4, 2},
            {8, 4, 5, 0, 4},
    };
    QSettings &settings = *(*m_globals)->appSettings();
    for (const Case &test : cases) {
        // Packs the three inputs into one number for the failure message: 8, 1 and 3 give 813.
        SCOPED_TRACE(test.cpu * 100 + test.io * 10 + test.batch);
        PerformancePreferencesWidget page(nullptr, 8);
        page.loadSettings();
        page.cpuSpin()->setValue(test.cpu);
        page.ioSpin()->setValue(test.io);
        page.batchSpin()->setValue(test.batch);
        page.saveSettings();
        EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Devel/maxCPU")).toInt(), test.storedCpu);
        EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Devel/maxIO")).toInt(), test.storedIo);
        EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Devel/batchFlight")).toInt(), test.batch);
        EXPECT_EQ((*m_globals)->batchFlight(), test.batch);

        // Shown again as stored: 0 shows the default.
        PerformancePreferencesWidget again(nullptr, 8);
        again.loadSettings();
        EXPECT_EQ(again.cpuSpin()->value(), test.cpu);
        EXPECT_EQ(again.ioSpin()->value(), test.io);
    }
    // A count from a machine with more threads shows held to this one's maximum.
    (*m_globals)->setMaxCPU(32);
    PerformancePreferencesWidget page(nullptr, 8);
    page.loadSettings();
    // The stored 32 exceeds the maximum of 8 for this page, so the spin box holds it there.
    EXPECT_EQ(page.cpuSpin()->value(), 8);
}

TEST_F(PerformancePageTest, ResetAllThenCancelChangesNothing)
{
    (*m_globals)->setMaxCPU(1);
    (*m_globals)->setMaxIO(2);
    (*m_globals)->setBatchFlight(1);
    {
        // The block ends the dialog before the store is read, so a value written while it closes
        // would be noticed as well.
        PreferencesDialog dialog(nullptr, nullptr, false, {});
        auto *page = dynamic_cast<PerformancePreferencesWidget *>(dialog.page(PreferencesDialog::ePerformancePane));
        // The cast gives null if the pane holds another type, and the test stops here before using
        // it.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ioSpin()->value(), 2);
        // Reset moves the I/O count on the page from 2 to its default 1. An OK would now store 0
        // for it.
        QTest::mouseClick(page->resetAllButton(), Qt::LeftButton);
        EXPECT_EQ(page->ioSpin()->value(), 1);
        dialog.reject();
    }
    QSettings &settings = *(*m_globals)->appSettings();
    // The three values are still those set at the start, none of them replaced by the 0 that
    // stands for a default.
    EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Devel/maxCPU")).toInt(), 1);
    EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Devel/maxIO")).toInt(), 2);
    EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Devel/batchFlight")).toInt(), 1);
}

TEST_F(PerformancePageTest, TabVisitsTheInputsInOrder)
{
    // The reset buttons are part of the tab order, each right after its spin box, with the one for
    // all at the end.
    preferencestest::expectTabChainAndScreenshot(PreferencesDialog::ePerformancePane,
                                                 {"cpu_spinbox", "btnResetCPU", "io_spinbox", "btnResetIO",
                                                  "batch_spinbox", "btnResetBatch", "btnResetAll"},
                                                 QStringLiteral("PreferencesPerformance"));
}

} // namespace
