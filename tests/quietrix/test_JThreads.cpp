/*
 * Checks the semaphore and the worker thread that computes raster rows on request. A test posts a
 * range of rows, waits for the reply and then reads the raster's per-row counts to see what was
 * computed. Each post is paired with one wait before the next post. The reply is a null
 * exception_ptr on success and otherwise carries the error of the failed row.
 */
#include "JDenoiseThread.h"
#include "JEx.h"
#include "QtlessThread.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

// Rows of one value; row `failing` throws instead.
class FailingRaster : public qxtest::TableRaster
{
public:
    // A failing row of -1 matches no row, which gives a raster that always succeeds.
    FailingRaster(int height, int failing) : TableRaster(4, height, std::vector<float>(4 * std::size_t(height), 1.0f)), m_failing(failing) {}
    void computeScanline(int row, float *out) override
    {
        if (row == m_failing)
            throw std::runtime_error("row failed");
        TableRaster::computeScanline(row, out);
    }

private:
    int m_failing;
};

double processCpuSeconds()
{
    // User and system time are summed over the whole process, so the workers' threads are
    // included.
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

} // namespace

TEST(QtlessSemaphore, CountsTakenUnits)
{
    qtless::QSemaphore semaphore(2);
    EXPECT_EQ(semaphore--, 0) << "releasing an untaken unit changes nothing";
    // Both operators return the count after the change, unlike the built-in postfix forms.
    EXPECT_EQ(semaphore++, 1);
    EXPECT_EQ(semaphore++, 2);
    EXPECT_EQ(semaphore--, 1);
    EXPECT_EQ(semaphore--, 0);
    EXPECT_EQ(semaphore--, 0);
}

TEST(JDenoiseThread, ComputesPostedRowsAndReplies)
{
    // A lost reply would leave waitForReply blocked, hence the watchdog.
    qxtest::runWithWatchdog([] {
        FailingRaster raster(12, -1);
        JDenoiseThread worker(false);
        worker.postRequest(&raster, 10, 9);
        EXPECT_EQ(worker.waitForReply(), nullptr);
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(raster.computeCount(y), 0) << "an empty range computes nothing";

        for (int round = 0; round < 3; ++round) {
            // Both ends are inclusive: the rounds cover rows 0 to 3, 4 to 7 and 8 to 11, so each
            // row is computed once.
            worker.postRequest(&raster, 4 * round, 4 * round + 3);
            EXPECT_EQ(worker.waitForReply(), nullptr);
        }
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(raster.computeCount(y), 1) << y;
        worker.stop();
        EXPECT_FALSE(worker.isStarted());
    });
}

TEST(JDenoiseThread, RepliesWithTheErrorOfAFailedRowAndStaysUsable)
{
    qxtest::runWithWatchdog([] {
        FailingRaster raster(8, 2);
        JDenoiseThread worker(false);
        worker.postRequest(&raster, 0, 5);
        const std::exception_ptr error = worker.waitForReply();
        ASSERT_NE(error, nullptr);
        try {
            // The std::runtime_error thrown on the worker has to arrive here as a JEx with the
            // same text.
            rethrowAsJEx(error);
            ADD_FAILURE() << "nothing thrown";
        } catch (const JEx &e) {
            EXPECT_STREQ(e.what(), "row failed");
        }
        EXPECT_EQ(raster.computeCount(3), 0) << "rows after the failed one are not computed";

        worker.postRequest(&raster, 6, 7);
        EXPECT_EQ(worker.waitForReply(), nullptr);
        EXPECT_EQ(raster.computeCount(7), 1);
    });
}

// Idle workers block rather than poll: eight of them over a second cost next to no CPU.
TEST(JDenoiseThread, IdleWorkersBurnNoCpu)
{
    std::vector<std::unique_ptr<JDenoiseThread>> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(std::make_unique<JDenoiseThread>(false));
    const double before = processCpuSeconds();
    timespec second{1, 0};
    nanosleep(&second, nullptr);
    const double used = processCpuSeconds() - before;
    // One worker spinning for the whole second would use close to 1 s on its own.
    EXPECT_LT(used, 0.05) << "CPU seconds used by 8 idle workers in 1 s";
    workers.clear();
}
