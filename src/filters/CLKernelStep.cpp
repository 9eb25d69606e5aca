/*
 * Builds one OpenCL kernel and launches it on a tile, replacing the tile's device image with the
 * result. A step made while OpenCL is off holds no kernel, and its launches fail with a status.
 * The static helpers are checks a caller can make before a launch: where the pixels are, whether
 * they are float planes, which layer and plan apply, and what the next image looks like.
 */
#include "CLKernelStep.h"

#include "CImage.h"
#include "CLApi.h"
#include "CLManager.h"
#include "MError.h"
#include "Settings.h"
#include "StackPlan.h"
#include "StackTile.h"

#include <QDebug>

#include <memory>

namespace {

// The kernels' indexing macros, unless the definitions (a checking build's) made them already: the
// index itself, and no further arguments.
const QString kPlainIndexing = QStringLiteral("#ifndef CHECK_ARGS\n#define CHECK_ARGS\n#define CHECK_PASS\n"
                                              "#define AT(i, k, T) (i)\n#define LOCAL_AT(i, n) (i)\n#endif\n");

} // namespace

CLKernelStep::CLKernelStep(const QString &source, const char *kernelName, const QString &buildFailure,
                           const QString &definitions)
{
    CLManager *manager = CLManager::instance();
    m_api = manager->api();
    // With OpenCL off nothing is built and nothing reported; the destructor and enqueue allow for
    // the null handles.
    if (!manager->useOpenCL_p() || !manager->context_p())
        return;
    cl_int status = CL_SUCCESS;
    try {
        m_program = manager->createProgram(source, definitions + kPlainIndexing);
    } catch (const MError &e) {
        // The error does not leave the constructor: it goes on as a status and reaches clFatal
        // below.
        qWarning().noquote() << e.errorMessage();
        status = CL_INVALID_PROGRAM;
    }
    if (m_program)
        m_kernel = m_api->createKernel(m_program, kernelName, &status);
    else if (status == CL_SUCCESS)
        status = CL_INVALID_PROGRAM;
    // A null kernel may come with a status of success, so a real error code is put in its place.
    if (!m_kernel)
        manager->clFatal(status != CL_SUCCESS ? status : CL_INVALID_KERNEL, buildFailure);
}

CLKernelStep::~CLKernelStep()
{
    if (m_kernel)
        m_api->releaseKernel(m_kernel);
    if (m_program)
        m_api->releaseProgram(m_program);
}

cl_int CLKernelStep::enqueue(cl_command_queue queue, const CLRange &range, const CLKernelArgs &args, cl_uint waitCount,
                             const cl_event *waitList, cl_event *event)
{
    if (!m_kernel)
        return CL_INVALID_KERNEL;
    // Arguments are state of the kernel object, so the lock spans setting them and the launch;
    // otherwise two threads could mix their arguments.
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < args.m_args.size(); ++i) {
        const CLKernelArgs::Arg &arg = args.m_args[i];
        const cl_int status = m_api->setKernelArg(m_kernel, cl_uint(i), arg.size, arg.bytes);
        if (status != CL_SUCCESS)
            return status;
    }
    // A null offset starts at zero, and a group whose first size is 0 leaves the work-group size
    // to the OpenCL implementation.
    return m_api->enqueueNDRangeKernel(queue, m_kernel, range.dimensions, nullptr, range.sizes,
                                       range.group[0] ? range.group : nullptr, waitCount, waitList, event);
}

void CLKernelStep::runOnTile(StackTile &tile, CImage *destination, const CLRange &range, const CLKernelArgs &args,
                             const QString &failure)
{
    // Takes ownership at once, so the destination is freed when the launch fails and this throws.
    std::unique_ptr<CImage> owned(destination);
    CommandQueue *queue = tile.commandQueue();
    // Stands for a tile without a queue, which then takes the same failure path as a refused
    // launch.
    cl_int status = CL_INVALID_COMMAND_QUEUE;
    cl_event event = nullptr;
    if (queue)
        status = enqueue(queue->queue(), range, args, tile.lastEventCount(), tile.lastEvent(), &event);
    if (status != CL_SUCCESS) {
        // The tile keeps its unconverted image and fails; the destination was never written.
        CLManager::instance()->clFatal(status, failure);
        THROW_MERROR(failure, MError::eExternal);
    }
    // The event first: the source image goes only once the launch that reads it is done.
    tile.pushEvent(event);
    tile.setBuffer(owned.release());
}

void CLKernelStep::requireHostImage(const StackTile &tile, const QString &failure)
{
    if (!tile.image())
        THROW_MERROR(failure + QStringLiteral(": the tile's pixels are on the device without a queue"),
                     MError::eExternal);
}

// False promises a host image: a tile that has neither that nor a usable device path throws.
bool CLKernelStep::onDevice(bool openCL, const StackTile &tile, const QString &failure)
{
    if (openCL && tile.buffer() && tile.commandQueue())
        return true;
    requireHostImage(tile, failure);
    return false;
}

SettingsLayer *CLKernelStep::mainLayerWithOptions(const ProcessingSettings &settings)
{
    SettingsLayer *layer = settings.mainLayer();
    if (!layer)
        THROW_MERROR(QStringLiteral("Main layer is NULL."), MError::eNullLayer);
    if (!layer->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    return layer;
}

const CImage &CLKernelStep::floatPlanes(const StackTile &tile, const QString &failure)
{
    const CImage *source = tile.buffer();
    if (!source || source->bytesPerChannel() != 4 || source->channels() < 3 || !source->planar())
        THROW_MERROR(failure + QStringLiteral(": the tile holds no float image"), MError::eExternal);
    return *source;
}

CImage *CLKernelStep::nextStepImage(const StackTile &tile, const CImage &source, float &white, const QString &failure)
{
    const StepPlan *plan = tile.runStepPlan();
    if (!plan)
        THROW_MERROR(failure + QStringLiteral(": the tile holds no float image"), MError::eExternal);
    const bool floats = plan->nextPixelFormat == StackTile::OpenCLImage;
    // A white point of 0 in the plan counts as unset and becomes 65535.
    white = plan->whitePoint != 0 ? float(plan->whitePoint) : 65535.0f;
    // Four bytes a channel for a float image, else two; the caller owns the result and may hand it
    // to runOnTile.
    return CImage::create(&source, source.location(), floats ? 4 : 2);
}

const CommandQueue *CLKernelStep::firstQueue(CLManager &manager)
{
    if (!manager.useOpenCL_p() || manager.queueCount() == 0)
        return nullptr;
    return manager.queue(0);
}
