#pragma once

#include "HighlightFilter.h"

#include <memory>

class CImage;
class CLKernelArgs;
class CLKernelStep;

// The OpenCL form of "Highlights": with one settings layer the recovery runs as one kernel over
// the tile's float image (1.0 nominal white), in single precision and without the host's
// saturation at 65535. More layers, a kernel that did not build or a tile without a queue take the
// host's layer loop.
class HighlightFilterCL : public HighlightFilter
{
public:
    HighlightFilterCL();
    ~HighlightFilterCL() override;

    bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // MError 1001/1002 without main layer or options; -1 when the launch fails (OpenCL is then off).
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The kernel's arguments for images of one format; its work size is width x height.
    static CLKernelArgs arguments(const CImage &destination, const CImage &source, float strength);
    CLKernelStep &kernelStep() const { return *m_step; }

private:
    std::unique_ptr<CLKernelStep> m_step;
};
