/*
 * Runs the raw noise step on an OpenCL device and falls back to the inherited host step when the
 * device cannot take the tile. The constructor settles on one kernel variant, and that choice
 * fixes both the definition the kernel is built with and the shape of each launch. A run checks
 * the tile, obtains smoothing values and filter phase through the inherited helpers, packs them
 * with both images into the argument list and launches into a new float image.
 */
#include "RawNoiseCLFilter.h"

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLManager.h"
#include "MError.h"
#include "StackTile.h"

namespace {

const QString kRawNoiseFailure = QStringLiteral("raw noise kernel failure");
// The sample unit of the kernel: 16-bit raw codes are read as value / 16383.
constexpr float kRawWhite = 16383.0f;

// The local arrays of the two group sizes: (32 + 4)^2 and (16 + 4)^2 floats.
constexpr cl_ulong kKernel16Memory = 36 * 36 * 4;
constexpr cl_ulong kKernel8Memory = 20 * 20 * 4;

RawNoiseCLFilter::Variant chosenVariant(RawNoiseCLFilter::Variant variant)
{
    // A forced variant is returned before the device limits are looked up; only ByDevice consults
    // the manager.
    if (variant != RawNoiseCLFilter::ByDevice)
        return variant;
    return RawNoiseCLFilter::deviceVariant(*CLManager::instance());
}

// Items of one group dimension of a variant (0: the plain kernel's one item a sample).
size_t groupSide(RawNoiseCLFilter::Variant variant)
{
    return variant == RawNoiseCLFilter::Kernel16 ? 16 : variant == RawNoiseCLFilter::Kernel8 ? 8 : 0;
}

} // namespace

// m_variant must stay declared before m_step, because members initialise in declaration order and
// definitions(m_variant) reads it. ByDevice is resolved here, so the stored variant is a concrete
// one.
RawNoiseCLFilter::RawNoiseCLFilter(Variant variant)
    : m_variant(chosenVariant(variant)),
      m_step(std::make_unique<CLKernelStep>(QStringLiteral(":/RawNoiseKernelsFloat.cl"), "rawNoiseKernel",
                                            QStringLiteral("Failed to build rawnoise kernel"), definitions(m_variant)))
{
}

// Defined here because the header only forward-declares CLKernelStep, and unique_ptr needs the
// complete type to delete it.
RawNoiseCLFilter::~RawNoiseCLFilter() = default;

RawNoiseCLFilter::Variant RawNoiseCLFilter::variantFor(cl_ulong localMemory, uint32_t maxWorkGroup)
{
    // Both limits must hold: 36 x 36 x 4 = 5184 bytes and 16 x 16 = 256 items. A device with 32768
    // bytes but at most 128 items per group drops to Kernel8.
    if (localMemory >= kKernel16Memory && maxWorkGroup >= 256)
        return Kernel16;
    if (localMemory >= kKernel8Memory && maxWorkGroup >= 64)
        return Kernel8;
    return Plain;
}

RawNoiseCLFilter::Variant RawNoiseCLFilter::deviceVariant(CLManager &manager)
{
    const CommandQueue *queue = CLKernelStep::firstQueue(manager);
    return queue ? variantFor(queue->ldsSize(), queue->maxWorkItemCount()) : Plain;
}

QString RawNoiseCLFilter::definitions(Variant variant)
{
    switch (variant) {
    case Kernel16:
        return QStringLiteral("#define Kernel16\n");
    case Kernel8:
        return QStringLiteral("#define Kernel8\n");
    default:
        return QStringLiteral("#define Kernel\n");
    }
}

bool RawNoiseCLFilter::isOpenCL(const ProcessingSettings &, const PipeSettings &) const
{
    return m_step->ready();
}

StackTile::PixelFormat RawNoiseCLFilter::pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return isOpenCL(settings, pipe) ? StackTile::OpenCLImage : StackTile::HostImage;
}

// Arguments are positional, so the order of the add calls must match the kernel's parameters, and
// each cast fixes the size of its argument.
CLKernelArgs RawNoiseCLFilter::arguments(const CImage &destination, const CImage &source, int grx, int gry,
                                         const Smoothing &smoothing)
{
    CLKernelArgs args;
    args.add(destination.buffer()).add(source.buffer());
    args.add(cl_ushort(grx & 1)).add(cl_ushort(gry & 1));
    args.add(float(smoothing.threshold) / kRawWhite).add(float(smoothing.lowerLimit) / kRawWhite);
    args.add(cl_uint(source.rowPixels())).add(cl_uint(smoothing.enabled && smoothing.threshold > 0 ? 1 : 0));
    args.add(cl_uint(source.bytesPerChannel() == 4 ? 0 : 1));
    args.add(cl_uint(source.width())).add(cl_uint(source.height()));
    args.add(cl_uint(destination.rowPixels())).add(cl_uint(destination.width())).add(cl_uint(destination.height()));
    return args;
}

CLRange RawNoiseCLFilter::range(Variant variant, int width, int height)
{
    const auto w = size_t(width), h = size_t(height);
    const size_t group = groupSide(variant);
    if (group == 0)
        return CLRange(w, h);
    // A group covers twice its items in samples.
    const size_t covered = 2 * group;
    // Rounds up to whole groups, since the global size must be a multiple of the group size. For
    // Kernel16 and width 100, (100 + 31) / 32 = 4 groups give 64 items covering 128 samples, so
    // items can lie beyond the image edge.
    return CLRange((w + covered - 1) / covered * group, (h + covered - 1) / covered * group, group, group);
}

void RawNoiseCLFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    // A tile without a "dataFormat" property counts as a mosaic, as does one with the value 0.
    if (!holdsMosaic(tile))
        return;
    if (!CLKernelStep::onDevice(m_step->ready(), tile, kRawNoiseFailure)) {
        // The qualified call matters: a plain run() would dispatch back to this override and
        // recurse.
        RawNoiseFilter::run(settings, pipe, tile);
        return;
    }
    const CImage *source = tile.buffer();
    // One channel: planar or chunky lay its samples out alike.
    if (source->channels() != 1 || (source->bytesPerChannel() != 2 && source->bytesPerChannel() != 4))
        THROW_MERROR(kRawNoiseFailure + QStringLiteral(": the tile holds no one-plane mosaic"), MError::eExternal);
    // Read before the destination exists: the metadata wait may suspend the task.
    const Smoothing smoothing = tileSmoothing(settings, pipe);
    int grx = 0, gry = 0;
    filterPhase(tile, grx, gry);
    // Planar, as the tile's moves to the host expect of every OpenCL image.
    auto *destination = new CImage(source->width(), source->height(), 1, 4, true, source->location());
    const CLKernelArgs args = arguments(*destination, *source, grx, gry, smoothing);
    // The range must come from the variant the kernel was built with, as the group size depends on
    // it.
    m_step->runOnTile(tile, destination, range(m_variant, destination->width(), destination->height()), args, kRawNoiseFailure);
}
