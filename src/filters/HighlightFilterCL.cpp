/*
 * Runs highlight recovery as one OpenCL kernel per tile, or hands the tile to the host filter.
 * isOpenCL decides this from the kernel's state and the number of layers, and pixelFormat and run
 * both rely on its answer, so the tile's format and the path taken agree.
 */
#include "HighlightFilterCL.h"

#include "CImage.h"
#include "CLKernelStep.h"
#include "OptionList.h"
#include "Settings.h"
#include "StackTile.h"

namespace {

const QString kHighlightFailure = QStringLiteral("HighlightFilterCL kernel failure");

} // namespace

HighlightFilterCL::HighlightFilterCL()
    : m_step(std::make_unique<CLKernelStep>(QStringLiteral(":/HighlightKernels.cl"), "highlights_Planar",
                                            QStringLiteral("Failed to build highlights_Planar kernel.")))
{
}

HighlightFilterCL::~HighlightFilterCL() = default;

bool HighlightFilterCL::isOpenCL(const ProcessingSettings &settings, const PipeSettings &) const
{
    return m_step->ready() && settings.numLayers() == 1;
}

StackTile::PixelFormat HighlightFilterCL::pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return isOpenCL(settings, pipe) ? StackTile::OpenCLImage : StackTile::HostImage;
}

// The kernel takes its arguments by position, so this order and the 32-bit types must match its
// signature: both buffers, row and plane strides in pixels, strength, then width and height.
CLKernelArgs HighlightFilterCL::arguments(const CImage &destination, const CImage &source, float strength)
{
    CLKernelArgs args;
    args.add(destination.buffer()).add(source.buffer());
    args.add(cl_uint(source.rowPixels())).add(cl_uint(source.planePixels())).add(strength);
    args.add(cl_uint(source.width())).add(cl_uint(source.height()));
    return args;
}

void HighlightFilterCL::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    if (!CLKernelStep::onDevice(isOpenCL(settings, pipe), tile, kHighlightFailure)) {
        HighlightFilter::run(settings, pipe, tile);
        return;
    }
    // Raises an error if the main layer or its options are missing, so the layer can be
    // dereferenced below.
    SettingsLayer *layer = CLKernelStep::mainLayerWithOptions(settings);
    // The step runs for the main layer of raw files only, as on the host.
    if (!needsToRunLayer(settings, pipe, layer))
        return;
    const CImage &source = CLKernelStep::floatPlanes(tile, kHighlightFailure);
    const auto strength = float(layerStrength(*layer));
    // A separate image of the source's format receives the output, so the kernel does not
    // overwrite pixels it has still to read.
    CImage *destination = CImage::create(&source, source.location());
    const CLKernelArgs args = arguments(*destination, source, strength);
    m_step->runOnTile(tile, destination, CLRange(size_t(source.width()), size_t(source.height())), args, kHighlightFailure);
}
