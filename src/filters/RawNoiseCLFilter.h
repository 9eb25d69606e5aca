#pragma once

#include "RawNoiseFilter.h"

#include <CL/cl.h>

#include <QString>

#include <memory>

class CImage;
class CLKernelArgs;
class CLKernelStep;
class CLManager;
struct CLRange;

// The OpenCL form of "RawNoise": the same options, thresholds and filter phase as the host step,
// run as "rawNoiseKernel" on the tile's one-plane device image (16-bit codes or floats on 16383),
// giving a float image. Every sample is clamped into its neighbours' range, including the tile's
// border (read mirrored); smoothing blends in float. The variant follows the device's limits:
// local memory and work groups for 16 x 16 groups of quads (Kernel16), 8 x 8 (Kernel8), else the
// plain kernel. A kernel that did not build or a tile without a queue takes the host step.
class RawNoiseCLFilter : public RawNoiseFilter
{
public:
    enum Variant { ByDevice = -1, Plain = 0, Kernel8 = 1, Kernel16 = 2 };
    // ByDevice reads the limits of the manager's first queue; tests force each variant.
    explicit RawNoiseCLFilter(Variant variant = ByDevice);
    ~RawNoiseCLFilter() override;

    // The variant of a device with these limits, and of the first queue of a manager (Plain
    // without one).
    static Variant variantFor(cl_ulong localMemory, uint32_t maxWorkGroup);
    static Variant deviceVariant(CLManager &manager);
    // The definitions that select a variant in the kernel source.
    static QString definitions(Variant variant);

    bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // Tiles of full-colour data pass unchanged. MError 1001/1002 without main layer or options,
    // -1 for a device image that is not one plane of 16-bit or float samples and when the launch
    // fails (OpenCL is then off).
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    Variant variant() const { return m_variant; }
    // The kernel's arguments: the thresholds in samples of 16383; smoothing runs only when on and
    // its threshold is above 0 (no range lies below 0).
    static CLKernelArgs arguments(const CImage &destination, const CImage &source, int grx, int gry,
                                  const Smoothing &smoothing);
    // The launch over a destination of this size: quads in groups for the local-memory variants
    // (their required group size), one item a sample for the plain one.
    static CLRange range(Variant variant, int width, int height);
    CLKernelStep &kernelStep() const { return *m_step; }

private:
    Variant m_variant;
    std::unique_ptr<CLKernelStep> m_step;
};
