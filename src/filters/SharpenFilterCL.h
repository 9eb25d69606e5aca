#pragma once

#include "SharpenFilter.h"

#include <CL/cl.h>

#include <memory>

class CImage;
class CLKernelArgs;
class CLKernelStep;
struct CLRange;

// The OpenCL form of "Sharpen": with one settings layer the luminance unsharp mask runs as one
// kernel over the tile's float image. Devices with 2900 bytes of local memory and work groups of
// 256 take the local-memory kernel (16 x 16 groups, edges reflected); others the plain kernel,
// which passes the outer 2-pixel ring through. More layers, a kernel that did not build or a tile
// without a queue take the host's layer loop.
class SharpenFilterCL : public SharpenFilter
{
public:
    enum Variant { ByDevice, LocalMemory, Plain };
    // ByDevice reads the limits of the manager's first queue; tests force either kernel.
    explicit SharpenFilterCL(Variant variant = ByDevice);
    ~SharpenFilterCL() override;

    // Whether a device with these limits takes the local-memory kernel.
    static bool usesLocalMemory(cl_ulong localMemory, uint32_t maxWorkGroup);

    bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // MError 1001/1002 without main layer or options; -1 when the launch fails (OpenCL is then off).
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    bool localMemory() const { return m_localMemory; }
    // The chosen kernel's arguments and range for images of one format.
    CLKernelArgs arguments(const CImage &destination, const CImage &source, int mip, int amount, int sensitivity,
                           float white) const;
    CLRange range(const CImage &source) const;
    CLKernelStep &kernelStep() const { return *m_step; }

private:
    bool m_localMemory = false;
    std::unique_ptr<CLKernelStep> m_step;
};
