/*
 * Gives the neutral answers a step falls back on when its filter overrides nothing: it does not
 * run, takes its input unchanged in size and position, and keeps its tiles as host images. A
 * derived filter overrides just the questions where it differs. Two answers depend on the step
 * number, because step 0 has no step before it to inherit from.
 */
#include "PipeFilter.h"

#include "MAssert.h"
#include "TileStack.h"

PipeFilter::~PipeFilter() = default;

bool PipeFilter::needsToRun(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

bool PipeFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

bool PipeFilter::isLargeRadius(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

bool PipeFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    // The number is 0 until setStep is called, so a later step asked before numbering fails here
    // too.
    M_ASSERT(m_step != 0, "First pipe step must be a pixel source");
    return false;
}

bool PipeFilter::isOpenCL(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

StackTile::PixelFormat PipeFilter::pixelFormat(const ProcessingSettings &, const PipeSettings &) const
{
    return StackTile::HostImage;
}

quint16 PipeFilter::whitePoint(const ProcessingSettings &, const PipeSettings &) const
{
    return 0;
}

QSize PipeFilter::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    // Step 0 is handed 0 x 0, so passing the input on would give an empty image.
    M_ASSERT(m_step != 0, "First pipe step must have a size");
    return input;
}

QTransform PipeFilter::transform(const ProcessingSettings &, const PipeSettings &, const QSize &) const
{
    return QTransform();
}

QList<BaseAssetPtr> PipeFilter::prerequisites(const ProcessingSettings &, const PipeSettings &, StackTile &) const
{
    return {};
}

void PipeFilter::run(const ProcessingSettings &, const PipeSettings &, StackTile &) const {}

void PipeFilter::tileTouched(const ProcessingSettings &, const PipeSettings &, StackTile &) const {}

void PipeFilter::keptTileCopied(const PipeSettings &, StackTile &, const StackTile &) const {}

Allocator *PipeFilter::tileAllocator(const PipeSettings &) const
{
    return TileStack::tileAllocator();
}
