#include "JBuffer.h"
#include "JDenoiseThread.h"
#include "JIncrRaster.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Waits until the thread is blocked in the kernel (state S), i.e. waiting on a lock or condition.
void waitUntilBlocked(pid_t thread)
{
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    for (;;) {
        std::ifstream stat(path);
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
            return;
        std::this_thread::yield();
    }
}

pid_t currentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

// A raster whose row 0 computation holds until told, then fills the row or throws.
class GatedRaster : public JIncrRaster
{
public:
    GatedRaster() : JIncrRaster(8, 4) {}
    void refDependencies(int) override {}
    void computeScanline(int row, float *out) override
    {
        ++computed;
        started = true;
        started.notify_all();
        release.wait(false);
        if (fail)
            throw std::runtime_error("computation failed");
        for (int x = 0; x < width(); ++x)
            out[x] = float(row * 100 + x);
    }

    std::atomic<int> computed{0};
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    bool fail = false;
};

} // namespace

TEST(JIncrRaster, ReflectsRowsAtBothEdges)
{
    qxtest::TableRaster five(1, 5, std::vector<float>(5));
    const int cases[][2] = {{-1, 1}, {-2, 2}, {5, 3}, {6, 2}, {9, 0}, {-5, 4}, {0, 0}, {4, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(five.reflectIdx(c[0]), c[1]) << c[0];
    qxtest::TableRaster one(1, 1, std::vector<float>(1));
    for (int i : {-3, -1, 1, 7})
        EXPECT_EQ(one.reflectIdx(i), 0) << i;
}

TEST(JIncrRaster, FillsMirroredBordersAndZeroPadding)
{
    qxtest::TableRaster raster(6, 1, {10, 11, 12, 13, 14, 15});
    raster.requestReflection(2);
    const float *row = raster.getScanline(0);
    const std::vector<float> expected = {12, 11, 10, 11, 12, 13, 14, 15, 14, 13, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(row - 2, row + 12), expected);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(row) % 16, 0u);

    // A row narrower than its border mirrors within itself instead of reading past its end.
    qxtest::TableRaster narrow(2, 1, {1, 2});
    narrow.requestReflection(5);
    const float *narrowRow = narrow.getScanline(0);
    for (int x = -5; x < 7; ++x) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(narrowRow[x] == 1.0f || narrowRow[x] == 2.0f);
    }
    EXPECT_EQ(narrowRow[-1], 2.0f);
    EXPECT_EQ(narrowRow[2], 1.0f);
}

TEST(JIncrRaster, KeepsReferencedRowsAndReusesReleasedBuffers)
{
    qxtest::TableRaster raster(8, 3, std::vector<float>(24, 1.0f));
    raster.refScanline(1);
    raster.refScanline(1);
    const float *first = raster.getScanline(1);
    EXPECT_EQ(raster.getScanline(1), first);
    raster.unrefScanline(1);
    EXPECT_EQ(raster.getScanline(1), first);
    EXPECT_EQ(raster.computeCount(1), 1);
    raster.unrefScanline(1); // the last reference: the buffer goes back to the pool

    raster.refScanline(2);
    EXPECT_EQ(raster.getScanline(2), first) << "the released buffer is reused";
    raster.unrefScanline(2);
    raster.refScanline(1);
    raster.getScanline(1);
    EXPECT_EQ(raster.computeCount(1), 2) << "a released row is computed again";
    raster.unrefScanline(1);
}

TEST(JIncrRaster, ManyThreadsFetchingOneRowComputeItOnce)
{
    qxtest::runWithWatchdog([] {
        GatedRaster raster;
        raster.refScanline(0);
        const float *results[8] = {};
        std::atomic<pid_t> waiters[7];
        std::vector<std::thread> threads;
        threads.emplace_back([&] { results[0] = raster.getScanline(0); });
        raster.started.wait(false);
        for (int i = 1; i < 8; ++i) {
            waiters[i - 1] = 0;
            threads.emplace_back([&, i] {
                waiters[i - 1] = currentThreadId();
                results[i] = raster.getScanline(0);
            });
        }
        for (auto &waiter : waiters) {
            while (waiter == 0)
                std::this_thread::yield();
            waitUntilBlocked(waiter);
        }
        raster.release = true;
        raster.release.notify_all();
        for (auto &thread : threads)
            thread.join();
        EXPECT_EQ(raster.computed, 1);
        for (const float *result : results)
            EXPECT_EQ(result, results[0]);
        EXPECT_EQ(results[0][7], 7.0f);
    });
}

// A worker's row that throws wakes the thread waiting for that row with the same error, and the
// worker replies with it: nobody waits for ever.
TEST(JIncrRaster, AFailedRowReachesItsWaiterAtOnce)
{
    qxtest::runWithWatchdog([] {
        GatedRaster raster;
        raster.fail = true;
        raster.refScanline(0);
        JDenoiseThread worker(false);
        worker.postRequest(&raster, 0, 0);
        raster.started.wait(false);

        std::atomic<pid_t> waiter{0};
        std::string caught;
        std::thread caller([&] {
            waiter = currentThreadId();
            try {
                raster.getScanline(0);
            } catch (const std::runtime_error &e) {
                caught = e.what();
            }
        });
        while (waiter == 0)
            std::this_thread::yield();
        waitUntilBlocked(waiter);
        raster.release = true;
        raster.release.notify_all();
        caller.join();
        EXPECT_EQ(caught, "computation failed");
        EXPECT_EQ(raster.computed, 1) << "the waiter took the worker's error, it did not compute again";
        EXPECT_NE(worker.waitForReply(), nullptr);
    });
}

TEST(JBuffer, AlignsItsElements)
{
    JBuffer<float> buffer;
    buffer.resize(10);
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.block());
    const auto data = reinterpret_cast<std::uintptr_t>(buffer.data());
    EXPECT_EQ(data % 16, 0u);
    EXPECT_LE(data - start, 15u);
    EXPECT_EQ(buffer.count(), 10);
}
