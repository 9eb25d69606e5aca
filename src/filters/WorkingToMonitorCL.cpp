#include "WorkingToMonitorCL.h"

#include "CLKernelStep.h"
#include "CLManager.h"
#include "CameraToWsCL.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "MError.h"
#include "MatrixKernelCL.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"

namespace {

const QString kMonitorFailure = QStringLiteral("WorkingToMonitor kernel failure");

bool hostOnlyDisplay()
{
    return WorkingToMonitor::clipWarning() || (globals && globals->useSoftProofing());
}

QSharedPointer<ICCProfile> monitorProfile()
{
    MString name;
    return ICCManager::instance()->getMonitorProfile(name, 0);
}

bool deviceMonitor(ICCProfile *monitor)
{
    return monitor && monitor->isMatrixOnly() && monitor->rgbToXyzParam();
}

} // namespace

WorkingToMonitorCL::WorkingToMonitorCL()
    : m_step(std::make_unique<CLKernelStep>(QString::fromLatin1(matrixcl::kSource), matrixcl::kKernel,
                                            QStringLiteral("Failed to build WorkingToMonitor kernel.")))
{
}

WorkingToMonitorCL::~WorkingToMonitorCL() = default;

bool WorkingToMonitorCL::isOpenCL(const ProcessingSettings &, const PipeSettings &) const
{
    return m_step->ready() && !hostOnlyDisplay() && deviceMonitor(monitorProfile().data());
}

StackTile::PixelFormat WorkingToMonitorCL::pixelFormat(const ProcessingSettings &settings,
                                                       const PipeSettings &pipe) const
{
    return isOpenCL(settings, pipe) ? StackTile::OpenCLImage : StackTile::HostImage;
}

void WorkingToMonitorCL::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    const QSharedPointer<ICCProfile> monitor = monitorProfile();
    // The kernel's source must be linear: a stack working in an encoded space converts on the host.
    const QSharedPointer<ICCProfile> working =
        ICCManager::instance()->getProfile(ICCManager::workingSpace(tile.workingSpace()), nullptr, kDefaultColorManager);
    const bool device = m_step->ready() && tile.buffer() && tile.commandQueue() && !hostOnlyDisplay()
        && deviceMonitor(monitor.data()) && working && CameraToWsCL::takesDevicePath(*working);
    if (!device) {
        CLKernelStep::requireHostImage(tile, kMonitorFailure);
        WorkingToMonitor::run(settings, pipe, tile);
        return;
    }
    const STonnixParam *output = monitor->rgbToXyzParam();
    cl_mem tables = nullptr;
    if (output->nGammaLuts > 0) {
        tables = output->gammaLutCL();
        if (!tables) {
            CLManager::instance()->clFatal(CL_INVALID_MEM_OBJECT, kMonitorFailure);
            THROW_MERROR(kMonitorFailure + QStringLiteral(": the monitor's tone tables are not on the device"),
                         MError::eExternal);
        }
    }
    FMatrixType matrix;
    CTonnixConversion::CreateRgbToRgbMatrix(matrix, working->rgbToXyzParam(), monitor->rgbToXyzParam());
    matrixcl::runOnTile(*m_step, tile, matrix, output->nGammaLuts, tables, kMonitorFailure);
}
