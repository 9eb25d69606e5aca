#pragma once

// The OpenCL steps' tile tests: filter tiles with the process's OpenCL manager on the machine's
// device (skipped without one), and the gate of the steps that run on the device for one layer.

#include "CImage.h"
#include "CLApi.h"
#include "CLKernelStep.h"
#include "CLTestSupport.h"
#include "FilterTileTestSupport.h"
#include "PipeSettings.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace filtertest {

class OpenCLTileTest : public FilterTileTest
{
protected:
    void SetUp() override
    {
        CLManager *manager = cltest::processManager();
        if (!manager->useOpenCL_p() || manager->queueCount() == 0)
            GTEST_SKIP() << cltest::noDeviceReason();
        FilterTileTest::SetUp();
    }

    // A raw file's pipe settings without a version.
    static PipeSettings rawPipe() { return PipeSettings(0, false, QSize(256, 256), 4, BaseAssetPtr(), MString("Canon"), nullptr); }

    // One layer runs on the device; the fixture's two layers send every tile to the host loop.
    void expectOneLayerGate(const PipeFilter &filter) const
    {
        const PipeSettings pipe = rawPipe();
        ProcessingSettings single(nullptr);
        single.addLayer(layer(0, 0));
        EXPECT_TRUE(filter.isOpenCL(single, pipe));
        EXPECT_EQ(filter.pixelFormat(single, pipe), StackTile::OpenCLImage);
        EXPECT_FALSE(filter.isOpenCL(*m_settings, pipe));
        EXPECT_EQ(filter.pixelFormat(*m_settings, pipe), StackTile::HostImage);
    }
};

// Kernel launches on the process manager's device; skipped without one.
class KernelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_manager = cltest::processManager();
        if (!m_manager->useOpenCL_p() || m_manager->queueCount() == 0)
            GTEST_SKIP() << cltest::noDeviceReason();
    }

    CLManager *m_manager = nullptr;
};

// The system's OpenCL under the kernel steps a test gives it (CLKernelStep::setApi): it records the
// arguments of every launch and, while `failing` is set, refuses launches as a runtime can
// (CL_OUT_OF_RESOURCES) without running them.
class LaunchRecorder : public CLApi
{
public:
    struct Launch {
        cl_kernel kernel = nullptr;
        std::vector<std::vector<unsigned char>> args;
        // The kernels that write floats or 16-bit codes take the choice second to last.
        cl_uint destFormat() const
        {
            cl_uint format = 0;
            if (args.size() >= 2 && args[args.size() - 2].size() == sizeof format)
                std::memcpy(&format, args[args.size() - 2].data(), sizeof format);
            return format;
        }
    };

    std::atomic<bool> failing{false};

    std::vector<Launch> launches(cl_kernel kernel) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Launch> found;
        for (const Launch &launch : m_launches)
            if (launch.kernel == kernel)
                found.push_back(launch);
        return found;
    }

    cl_int setKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void *value) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto &args = m_pending[kernel];
            if (args.size() <= index)
                args.resize(size_t(index) + 1);
            const auto *bytes = static_cast<const unsigned char *>(value);
            args[index].assign(bytes, bytes + (value ? size : 0));
        }
        return system()->setKernelArg(kernel, index, size, value);
    }
    cl_int enqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions, const size_t *offset,
                                const size_t *globalSize, const size_t *localSize, cl_uint waitCount,
                                const cl_event *waitList, cl_event *event) override
    {
        if (failing.load())
            return CL_OUT_OF_RESOURCES;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_launches.push_back({kernel, m_pending[kernel]});
        }
        return system()->enqueueNDRangeKernel(queue, kernel, dimensions, offset, globalSize, localSize, waitCount,
                                              waitList, event);
    }

#define FORWARD(name, ...) system()->name(__VA_ARGS__)
    cl_int getPlatformIDs(cl_uint a, cl_platform_id *b, cl_uint *c) override { return FORWARD(getPlatformIDs, a, b, c); }
    cl_int getPlatformInfo(cl_platform_id a, cl_platform_info b, size_t c, void *d, size_t *e) override
    {
        return FORWARD(getPlatformInfo, a, b, c, d, e);
    }
    cl_int getDeviceIDs(cl_platform_id a, cl_device_type b, cl_uint c, cl_device_id *d, cl_uint *e) override
    {
        return FORWARD(getDeviceIDs, a, b, c, d, e);
    }
    cl_int getDeviceInfo(cl_device_id a, cl_device_info b, size_t c, void *d, size_t *e) override
    {
        return FORWARD(getDeviceInfo, a, b, c, d, e);
    }
    cl_context createContext(const cl_context_properties *a, cl_uint b, const cl_device_id *c, cl_int *d) override
    {
        return FORWARD(createContext, a, b, c, d);
    }
    cl_command_queue createCommandQueue(cl_context a, cl_device_id b, cl_command_queue_properties c, cl_int *d) override
    {
        return FORWARD(createCommandQueue, a, b, c, d);
    }
    cl_mem createBuffer(cl_context a, cl_mem_flags b, size_t c, cl_int *d) override { return FORWARD(createBuffer, a, b, c, d); }
    void *enqueueMapBuffer(cl_command_queue a, cl_mem b, cl_bool c, cl_map_flags d, size_t e, size_t f, cl_uint g,
                           const cl_event *h, cl_event *i, cl_int *j) override
    {
        return FORWARD(enqueueMapBuffer, a, b, c, d, e, f, g, h, i, j);
    }
    cl_int enqueueCopyBuffer(cl_command_queue a, cl_mem b, cl_mem c, size_t d, size_t e, size_t f, cl_uint g,
                             const cl_event *h, cl_event *i) override
    {
        return FORWARD(enqueueCopyBuffer, a, b, c, d, e, f, g, h, i);
    }
    cl_int enqueueReadBuffer(cl_command_queue a, cl_mem b, cl_bool c, size_t d, size_t e, void *f, cl_uint g,
                             const cl_event *h, cl_event *i) override
    {
        return FORWARD(enqueueReadBuffer, a, b, c, d, e, f, g, h, i);
    }
    cl_int enqueueWriteBuffer(cl_command_queue a, cl_mem b, cl_bool c, size_t d, size_t e, const void *f, cl_uint g,
                              const cl_event *h, cl_event *i) override
    {
        return FORWARD(enqueueWriteBuffer, a, b, c, d, e, f, g, h, i);
    }
    cl_int waitForEvents(cl_uint a, const cl_event *b) override { return FORWARD(waitForEvents, a, b); }
    cl_program createProgramWithSource(cl_context a, cl_uint b, const char **c, const size_t *d, cl_int *e) override
    {
        return FORWARD(createProgramWithSource, a, b, c, d, e);
    }
    cl_int buildProgram(cl_program a, cl_uint b, const cl_device_id *c, const char *d) override
    {
        return FORWARD(buildProgram, a, b, c, d);
    }
    cl_int getProgramBuildInfo(cl_program a, cl_device_id b, cl_program_build_info c, size_t d, void *e, size_t *f) override
    {
        return FORWARD(getProgramBuildInfo, a, b, c, d, e, f);
    }
    cl_int setEventCallback(cl_event a, cl_int b, void(CL_CALLBACK *c)(cl_event, cl_int, void *), void *d) override
    {
        return FORWARD(setEventCallback, a, b, c, d);
    }
    cl_int flush(cl_command_queue a) override { return FORWARD(flush, a); }
    cl_int releaseEvent(cl_event a) override { return FORWARD(releaseEvent, a); }
    cl_int releaseMemObject(cl_mem a) override { return FORWARD(releaseMemObject, a); }
    cl_int releaseCommandQueue(cl_command_queue a) override { return FORWARD(releaseCommandQueue, a); }
    cl_int releaseContext(cl_context a) override { return FORWARD(releaseContext, a); }
#undef FORWARD

private:
    mutable std::mutex m_mutex;
    std::map<cl_kernel, std::vector<std::vector<unsigned char>>> m_pending;
    std::vector<Launch> m_launches;
};

// Launches that fail as a runtime can: the other calls go to the system's OpenCL.
class FailingLaunch : public LaunchRecorder
{
public:
    explicit FailingLaunch(CLApi * = nullptr) { failing = true; }
};

// The definitions of a checking build: the kernels' AT(index, buffer, type) and LOCAL_AT(index,
// length) check each index against the buffer's bytes (or the local array's length), count the
// ones outside and read or write element 0 instead. The kernel takes two more arguments, the count
// and the byte sizes of its buffer arguments in order (BoundsCheck supplies both).
inline QString checkingDefinitions(const QString &variant = QString())
{
    return variant + QStringLiteral(
        "#define CHECK_ARGS , __global volatile int *outOfBounds, __global const uint *bufferBytes\n"
        "#define CHECK_PASS , outOfBounds, bufferBytes\n"
        "#define AT(i, k, T) checkedIndex((long)(i), (k), (uint)sizeof(T), outOfBounds, bufferBytes)\n"
        "#define LOCAL_AT(i, n) checkedLocal((long)(i), (n), outOfBounds)\n"
        "uint checkedIndex(long i, uint k, uint size, __global volatile int *flag, __global const uint *bytes)\n"
        "{ if (i < 0 || (ulong)i * size + size > (ulong)bytes[k]) { atomic_inc(flag); return 0u; } return (uint)i; }\n"
        "int checkedLocal(long i, long n, __global volatile int *flag)\n"
        "{ if (i < 0 || i >= n) { atomic_inc(flag); return 0; } return (int)i; }\n");
}

// The two trailing arguments of a checking build's launch, and the count read back after it.
class BoundsCheck
{
public:
    explicit BoundsCheck(const std::vector<uint32_t> &bufferBytes)
        : m_count(1, 1, 1, 4, true, Host), m_bytes(int(std::max<size_t>(bufferBytes.size(), 1)), 1, 1, 4, true, Host)
    {
        *m_count.data<int32_t>() = 0;
        std::copy(bufferBytes.begin(), bufferBytes.end(), m_bytes.data<uint32_t>());
    }
    CLKernelArgs with(CLKernelArgs args) const
    {
        args.add(m_count.buffer()).add(m_bytes.buffer());
        return args;
    }
    // Indices outside their buffers since construction; the launch must have finished.
    int outOfBounds() const { return *m_count.data<int32_t>(); }

private:
    CImage m_count;
    CImage m_bytes;
};

// Runs a launch on the process manager's first queue and waits for it; the status of the enqueue.
inline cl_int launchAndWait(CLKernelStep &step, const CLRange &range, const CLKernelArgs &args)
{
    cl_event event = nullptr;
    const cl_int status = step.enqueue(cltest::processManager()->queue(0)->queue(), range, args, 0, nullptr, &event);
    if (status == CL_SUCCESS) {
        EXPECT_EQ(clWaitForEvents(1, &event), CL_SUCCESS);
        clReleaseEvent(event);
    }
    return status;
}

// Runs a checking build's launch on the first queue and waits for it; the count of indices outside
// their buffers, or -1 when the launch failed.
inline int launchChecked(CLKernelStep &step, const CLRange &range, const CLKernelArgs &args,
                         const std::vector<uint32_t> &bufferBytes)
{
    const BoundsCheck check(bufferBytes);
    if (launchAndWait(step, range, check.with(args)) != CL_SUCCESS)
        return -1;
    return check.outOfBounds();
}

} // namespace filtertest
