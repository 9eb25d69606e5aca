/*
 * Runs the matrix conversion on the OpenCL device where profile and tile allow it, and otherwise
 * hands the tile to the base class on the host. isOpenCL and pixelFormat answer beforehand from
 * the kernel and the profile alone; run repeats that test and adds the tile's buffer and queue and
 * the matrix inputs. Tone tables are uploaded on first use and kept until the filter is destroyed.
 */
#include "CameraToWsCL.h"

#include "CLKernelStep.h"
#include "CLManager.h"
#include "CMRgbToLabFilter.h"
#include "ICCProfile.h"
#include "MError.h"
#include "MatrixKernelCL.h"
#include "TonnixParam.h"

#include <cmath>

namespace {

const QString kCameraToWsFailure = QStringLiteral("CameraToWs kernel failure");

} // namespace

CameraToWsCL::CameraToWsCL(eType type)
    : CameraRgbToWsFilter(type),
      m_step(std::make_unique<CLKernelStep>(QString::fromLatin1(matrixcl::kSource), matrixcl::kKernel,
                                            QStringLiteral("Failed to build CameraRgbToWs kernel.")))
{
}

CameraToWsCL::~CameraToWsCL()
{
    // The map owns these buffers; callers of toneTableBuffer only borrow them and must not release
    // them.
    for (const auto &[table, buffer] : m_tables)
        clReleaseMemObject(buffer);
}

bool CameraToWsCL::takesDevicePath(ICCProfile &profile)
{
    // Must come first: it also proves rgbToXyzParam() non-null for the dereference below.
    if (!takesMatrixPath(profile))
        return false;
    // A linear profile's gamma is estimated from its curve; anything visibly off 1.0 (1.02, say)
    // keeps the host's matrix path.
    constexpr float kLinear = 1e-3f;
    return std::fabs(profile.rgbToXyzParam()->fGamma - 1.0f) <= kLinear;
}

bool CameraToWsCL::isOpenCL(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    if (!m_step->ready())
        return false;
    const QSharedPointer<ICCProfile> source = CMRgbToLabFilter::getInputProfile(settings, pipe);
    return source && takesDevicePath(*source);
}

StackTile::PixelFormat CameraToWsCL::pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return isOpenCL(settings, pipe) ? StackTile::OpenCLImage : StackTile::HostImage;
}

void CameraToWsCL::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    if (!needsToRun(settings, pipe))
        return;
    const QSharedPointer<ICCProfile> source = CMRgbToLabFilter::getInputProfile(settings, pipe);
    FMatrixType matrix;
    const uint16_t *toneTable = nullptr;
    // matrixPathInputs stays last because it takes the camera reader's lock; matrix and toneTable
    // are filled only when it succeeds.
    const bool device = m_step->ready() && tile.buffer() && tile.commandQueue() && source && takesDevicePath(*source)
        && matrixPathInputs(pipe, *source, matrix, toneTable);
    if (!device) {
        CLKernelStep::requireHostImage(tile, kCameraToWsFailure);
        CameraRgbToWsFilter::run(settings, pipe, tile);
        return;
    }
    const cl_mem tables = toneTable ? toneTableBuffer(toneTable) : nullptr;
    matrixcl::runOnTile(*m_step, tile, matrix, tables ? 1 : 0, tables, kCameraToWsFailure);
}

cl_mem CameraToWsCL::toneTableBuffer(const uint16_t *table) const
{
    // Held through the creation, so tiles asking for the same table at once share one buffer. The
    // key is the table's address, so its contents must not change while the filter lives.
    std::lock_guard<std::mutex> lock(m_tablesLock);
    if (auto found = m_tables.find(table); found != m_tables.end())
        return found->second;
    // Reported as the failure when there is no context and clCreateBuffer never runs.
    cl_int status = CL_INVALID_CONTEXT;
    cl_mem buffer = nullptr;
    if (cl_context context = CLManager::context())
        buffer = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, 65536 * sizeof(uint16_t),
                                const_cast<uint16_t *>(table), &status);
    if (!buffer || status != CL_SUCCESS) {
        if (buffer)
            clReleaseMemObject(buffer);
        CLManager::instance()->clFatal(status, kCameraToWsFailure);
        THROW_MERROR(kCameraToWsFailure, MError::eExternal);
    }
    m_tables.emplace(table, buffer);
    return buffer;
}
