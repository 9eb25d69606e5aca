#pragma once

#include "DemosaicFilter.h"

#include <CL/cl.h>

#include <memory>

class CImage;
class CLKernelArgs;
class CLKernelStep;
struct CLRange;

// The OpenCL form of "Demosaic": the tile's one-plane mosaic (16-bit samples or floats, the tile
// plus twice the tile pad on every side) becomes three planes of camera RGB with the tile pad,
// floats with 16383 as 1.0 when the next step runs on the device, else 16-bit samples. The kernel
// follows the host's gradient demosaicer in single precision, with its own choices: gradients not
// divided by 16, the second difference added where the slopes reach the cut-off, a four-diagonal
// average with a chosen green correction at red and blue sites, values limited below by 0 only.
//
// Devices with 20736 bytes of local memory and work groups of 256 take the 16 x 16 kernel, those
// with 6400 bytes and 64 the 8 x 8 one; with less, or a kernel that did not build, OpenCL is
// switched off (clFatal) and every tile takes the host's path, as does a tile without a queue.
class DemosaicCLFilter : public DemosaicFilter
{
public:
    enum Variant { NoKernel = -1, Kernel8 = 0, Kernel16 = 1, ByDevice = 2 };
    // ByDevice reads the limits of the manager's first queue; tests force a variant.
    explicit DemosaicCLFilter(Variant variant = ByDevice);
    ~DemosaicCLFilter() override;

    // The kernel a device with these limits takes.
    static Variant variantFor(cl_ulong localMemory, uint32_t maxWorkGroup);
    // A variant's work items over an output image of width x height: one work group per block of
    // 26 (16 x 16 kernel) or 10 (8 x 8) output pixels in each direction.
    static CLRange workItems(Variant variant, int width, int height);
    // The kernel's arguments for a destination and source of either sample format.
    static CLKernelArgs arguments(const CImage &destination, const CImage &source, int grx, int gry, float threshold);

    bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // Waits for the camera reader. MError "Bad tile format" (StackTile::kFailed) for a tile
    // buffer that is not a raw window; -1 when the launch fails (OpenCL is then off) or when the
    // tile's mosaic is on the device without a queue.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    Variant variant() const { return m_variant; }
    // Null without a variant.
    CLKernelStep *kernelStep() const { return m_step.get(); }

private:
    Variant m_variant;
    std::unique_ptr<CLKernelStep> m_step;
};
