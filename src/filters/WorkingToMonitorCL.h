#pragma once

#include "WorkingToMonitor.h"

#include <memory>

class CLKernelStep;

// The OpenCL form of "WorkingToMonitor" in the main pipeline: a matrix monitor profile converts the
// tile's float image from the working space with one kernel launch, the monitor's tone tables as
// its output curves. The clipping warning, soft proofing, any other monitor profile, a kernel that
// did not build or a tile without a queue take the CPU path of the base class, so the warning
// colours and the proofing always appear.
class WorkingToMonitorCL : public WorkingToMonitor
{
public:
    WorkingToMonitorCL();
    ~WorkingToMonitorCL() override;

    bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // MError -1 when the launch fails (OpenCL is then off).
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The launches, for tests that make them fail.
    CLKernelStep &kernelStep() const { return *m_step; }

private:
    std::unique_ptr<CLKernelStep> m_step;
};
