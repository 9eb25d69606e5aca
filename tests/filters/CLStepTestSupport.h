#pragma once

// The OpenCL steps' tile tests: filter tiles with the process's OpenCL manager on the machine's
// device (skipped without one), and the gate of the steps that run on the device for one layer.

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLTestSupport.h"
#include "FilterTileTestSupport.h"
#include "PipeSettings.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace filtertest {

class OpenCLTileTest : public FilterTileTest
{
protected:
    void SetUp() override
    {
        CLManager *manager = cltest::processManager();
        if (!manager->useOpenCL_p() || manager->queueCount() == 0)
            GTEST_SKIP() << "no OpenCL device";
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

// Runs a checking build's launch on the first queue and waits for it; the count of indices outside
// their buffers, or -1 when the launch failed.
inline int launchChecked(CLKernelStep &step, const CLRange &range, const CLKernelArgs &args,
                         const std::vector<uint32_t> &bufferBytes)
{
    const BoundsCheck check(bufferBytes);
    cl_event event = nullptr;
    CLManager *manager = cltest::processManager();
    if (step.enqueue(manager->queue(0)->queue(), range, check.with(args), 0, nullptr, &event) != CL_SUCCESS)
        return -1;
    clWaitForEvents(1, &event);
    clReleaseEvent(event);
    return check.outOfBounds();
}

} // namespace filtertest
