/*
 * Runs the sharpening of a tile as one OpenCL kernel, or hands the tile to the base class when the
 * device path is not open. The constructor settles which of two kernels is used, and arguments()
 * and range() must follow that same choice, because the kernels differ in their argument lists and
 * group sizes. run() tests the path, reads the layer's options, obtains the source and destination
 * images and launches the step.
 */
#include "SharpenFilterCL.h"

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLManager.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"

namespace {

const QString kSharpenFailure = QStringLiteral("SharpenFilterCL kernel failure");
// The local-memory kernel's tables: 20 x 20 and 20 x 16 floats, with room to spare.
constexpr cl_ulong kLocalMemoryNeeded = 2900;
// One 16 x 16 work group, the local size that range() asks for.
constexpr uint32_t kGroupItems = 256;

bool chooseLocalMemory(SharpenFilterCL::Variant variant)
{
    if (variant != SharpenFilterCL::ByDevice)
        return variant == SharpenFilterCL::LocalMemory;
    // Without a queue there are no limits to read, and the plain kernel is chosen.
    const CommandQueue *queue = CLKernelStep::firstQueue(*CLManager::instance());
    return queue && SharpenFilterCL::usesLocalMemory(queue->ldsSize(), queue->maxWorkItemCount());
}

} // namespace

// m_localMemory is declared before m_step in the class and is therefore initialised first; the
// kernel name depends on that order.
SharpenFilterCL::SharpenFilterCL(Variant variant)
    : m_localMemory(chooseLocalMemory(variant)),
      m_step(std::make_unique<CLKernelStep>(QStringLiteral(":/SharpenKernels.cl"),
                                            m_localMemory ? "rgbSharpen_PlanarLds" : "rgbSharpen_Planar",
                                            QStringLiteral("Could not load SharpenFilterCL filter")))
{
}

// Defined here because the header only forward declares CLKernelStep, and destroying the
// unique_ptr needs the complete type.
SharpenFilterCL::~SharpenFilterCL() = default;

bool SharpenFilterCL::usesLocalMemory(cl_ulong localMemory, uint32_t maxWorkGroup)
{
    return localMemory >= kLocalMemoryNeeded && maxWorkGroup >= kGroupItems;
}

bool SharpenFilterCL::isOpenCL(const ProcessingSettings &settings, const PipeSettings &) const
{
    return m_step->ready() && settings.numLayers() == 1;
}

StackTile::PixelFormat SharpenFilterCL::pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return isOpenCL(settings, pipe) ? StackTile::OpenCLImage : StackTile::HostImage;
}

CLKernelArgs SharpenFilterCL::arguments(const CImage &destination, const CImage &source, int mip, int amount,
                                        int sensitivity, float white) const
{
    // Arguments are positional, so their order is a contract with the kernel source; the
    // local-memory kernel takes the image's width and height as two extra ones.
    CLKernelArgs args;
    args.add(destination.buffer()).add(source.buffer());
    args.add(cl_uint(source.rowPixels())).add(cl_uint(source.planePixels()));
    if (m_localMemory)
        args.add(cl_uint(source.width())).add(cl_uint(source.height()));
    // The amount is a percentage: 50 reaches the kernel as 0.5.
    args.add(cl_int(mip)).add(float(amount) / 100.0f).add(cl_int(sensitivity));
    args.add(cl_uint(destination.bytesPerChannel() == 4 ? 0 : 1)).add(white);
    return args;
}

CLRange SharpenFilterCL::range(const CImage &source) const
{
    const auto width = size_t(source.width()), height = size_t(source.height());
    // The global size is rounded up to whole groups, so a width of 264 launches 272 items per row.
    if (m_localMemory)
        return CLRange((width + 15) / 16 * 16, (height + 15) / 16 * 16, 16, 16);
    return CLRange(width, height);
}

void SharpenFilterCL::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    if (!CLKernelStep::onDevice(isOpenCL(settings, pipe), tile, kSharpenFailure)) {
        SharpenFilter::run(settings, pipe, tile);
        return;
    }
    SettingsLayer *layer = CLKernelStep::mainLayerWithOptions(settings);
    int amount = 0, sensitivity = 0;
    // With sharpening off nothing is launched and no destination is requested.
    if (!layerSharpening(layer, amount, sensitivity))
        return;
    const CImage &source = CLKernelStep::floatPlanes(tile, kSharpenFailure);
    float white = 0;
    CImage *destination = CLKernelStep::nextStepImage(tile, source, white, kSharpenFailure);
    const CLKernelArgs args = arguments(*destination, source, pipe.mip(), amount, sensitivity, white);
    m_step->runOnTile(tile, destination, range(source), args, kSharpenFailure);
}
