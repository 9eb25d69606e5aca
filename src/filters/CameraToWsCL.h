#pragma once

#include "CameraRgbToWsFilter.h"

#include <CL/cl.h>

#include <map>
#include <memory>
#include <mutex>

class CLKernelStep;

// The OpenCL form of the raw camera-to-working-space step: a camera profile that is a linear
// matrix profile (gamma 1.0, not ERIMM) converts the tile's float image with one kernel launch,
// matrix and tone table as on the host. Any other profile, a kernel that did not build or a tile
// without a queue takes the CPU path of the base class.
class CameraToWsCL : public CameraRgbToWsFilter
{
public:
    explicit CameraToWsCL(eType type);
    ~CameraToWsCL() override;

    bool isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    StackTile::PixelFormat pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // MError -1 when the launch fails (OpenCL is then off); the tile keeps no unconverted image.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // Whether the profile converts on the device: a matrix path profile of gamma 1.0.
    static bool takesDevicePath(ICCProfile &profile);
    // The launches, for tests that make them fail.
    CLKernelStep &kernelStep() const { return *m_step; }

private:
    // The device copy of a tone table, made once per table.
    cl_mem toneTableBuffer(const uint16_t *table) const;

    std::unique_ptr<CLKernelStep> m_step;
    mutable std::mutex m_tablesLock;
    mutable std::map<const uint16_t *, cl_mem> m_tables;
};
