/*
 * Demosaics a tile with an OpenCL kernel, or hands it to the base class's host demosaicer when the
 * device cannot take it. The constructor settles the kernel size from the device's limits and
 * prepares the kernel step; isOpenCL then steers both the pixel format the step reports and the
 * path run takes. On the device path run reads threshold and mosaic phase under their locks,
 * allocates the output and launches one work group per output block. On the host path a mosaic
 * held in a buffer is first copied into a host image.
 */
#include "DemosaicCLFilter.h"

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLManager.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "FilterAssetWait.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "StackPlan.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "Zezurude.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

const QString kDemosaicFailure = QStringLiteral("demosaic kernel failure");

// Four float planes of the loaded square: 36 x 36 for the 16 x 16 kernel, 20 x 20 for the 8 x 8.
constexpr cl_ulong kLocalMemory16 = 4 * 36 * 36 * sizeof(float);
constexpr cl_ulong kLocalMemory8 = 4 * 20 * 20 * sizeof(float);
// The output block of one work group.
constexpr int kBlock16 = 26;
// Both blocks are 10 pixels narrower than the square their kernel loads (36 - 26 and 20 - 10), so
// block sizes and local memory figures have to change together.
constexpr int kBlock8 = 10;
// 16-bit samples count 16383 as 1.0 on the device.
constexpr float kSampleWhite = 16383.0f;
// The one tile pad isOpenCL accepts. The source window then has a pad of 8, which is 4 samples
// more than the output on each side.
constexpr int kTilePad = 4;

DemosaicCLFilter::Variant deviceVariant()
{
    const CommandQueue *queue = CLKernelStep::firstQueue(*CLManager::instance());
    return queue ? DemosaicCLFilter::variantFor(queue->ldsSize(), queue->maxWorkItemCount())
                 : DemosaicCLFilter::NoKernel;
}

// A missing property counts as 0 and a positive value as 1, so the kernel gets 0 or 1 whatever
// number is stored.
int phase(const QMap<QString, QVariant> &properties, const char *key)
{
    return properties.value(QLatin1String(key), 0).toInt() > 0 ? 1 : 0;
}

// A tile that runs on the host must have its mosaic there. A host-mapped raw image that no
// command still uses is read into the host's raw image (the same window, pad twice the tile pad);
// a mosaic on the device or still in use cannot be reached without a queue and fails the tile.
void bringMosaicToHost(StackTile &tile, const PipeSettings &pipe)
{
    const CImage *buffer = tile.buffer();
    if (!buffer) {
        CLKernelStep::requireHostImage(tile, kDemosaicFailure);
        return;
    }
    const QSize size = pipe.tileSize();
    const int pad = 2 * pipe.tilePad();
    if (buffer->location() != Host || tile.lastEventCount() != 0)
        THROW_MERROR(kDemosaicFailure + QStringLiteral(": the tile's mosaic is on the device without a queue"),
                     MError::eExternal);
    if (buffer->channels() != 1 || !buffer->planar() || buffer->width() != size.width() + 2 * pad
        || buffer->height() != size.height() + 2 * pad)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    auto *image = new MImage(1, size.width(), size.height(), 1, 2, true, pad);
    // Copied row by row because the two strides are independent: rowWords for the image, rowPixels
    // for the buffer.
    for (int y = 0; y < buffer->height(); ++y) {
        uint16_t *row = image->data16() + std::ptrdiff_t(y) * image->rowWords();
        const size_t at = size_t(y) * buffer->rowPixels();
        if (buffer->bytesPerChannel() == 2)
            std::memcpy(row, buffer->data<uint16_t>() + at, size_t(buffer->width()) * sizeof(uint16_t));
        else
            Zezurude::convert_FTo16U(row, buffer->data<float>() + at, kSampleWhite, (unsigned long)buffer->width());
    }
    // The pixels live in one place.
    MImage *old = tile.image();
    tile.setImage(image, true);
    delete old;
    // Dropped last, since the loop above reads the pixels through this buffer.
    tile.setBuffer(nullptr);
}

} // namespace

// ByDevice is resolved here, so m_variant holds a real kernel size or NoKernel afterwards. A
// forced variant skips the device query.
DemosaicCLFilter::DemosaicCLFilter(Variant variant) : m_variant(variant == ByDevice ? deviceVariant() : variant)
{
    CLManager *manager = CLManager::instance();
    if (m_variant == NoKernel) {
        // Without a kernel the step would leave every tile to the host: tell the user once and
        // start without OpenCL next time.
        if (manager->useOpenCL_p())
            manager->clFatal(CL_INVALID_WORK_GROUP_SIZE, QStringLiteral("Demosaic: no suitable kernel for device"));
        // m_step stays null, which makes isOpenCL false and sends run down the host path.
        return;
    }
    // The define selects the kernel's size at build time and has to agree with the group size
    // workItems derives from the same variant.
    m_step = std::make_unique<CLKernelStep>(QStringLiteral(":/DemosaicKernels.cl"), "demosaicKernel",
                                            QStringLiteral("Failed to build demosaic kernel"),
                                            m_variant == Kernel16 ? QStringLiteral("#define Kernel16\n")
                                                                  : QStringLiteral("#define Kernel8\n"));
}

// Defined here because the header only forward-declares CLKernelStep, and unique_ptr needs the
// complete type to delete it.
DemosaicCLFilter::~DemosaicCLFilter() = default;

// Both limits must hold, and the larger kernel is tried first. For example, 32768 bytes with
// groups of 128 fail the first test on the group size and get Kernel8.
DemosaicCLFilter::Variant DemosaicCLFilter::variantFor(cl_ulong localMemory, uint32_t maxWorkGroup)
{
    if (localMemory >= kLocalMemory16 && maxWorkGroup >= 256)
        return Kernel16;
    if (localMemory >= kLocalMemory8 && maxWorkGroup >= 64)
        return Kernel8;
    return NoKernel;
}

// Rounds up so that a partial block at the right or bottom edge still gets a group. For a width of
// 520, Kernel16 needs (520 + 25) / 26 = 20 groups or 320 work items, Kernel8 52 groups or 416. An
// extent below 1 counts as 1.
CLRange DemosaicCLFilter::workItems(Variant variant, int width, int height)
{
    const bool large = variant == Kernel16;
    const int block = large ? kBlock16 : kBlock8;
    const size_t group = large ? 16 : 8;
    const auto groups = [block](int extent) { return size_t(std::max(extent, 1) + block - 1) / size_t(block); };
    return CLRange(groups(width) * group, groups(height) * group, group, group);
}

// The order of the add calls is the kernel's parameter order, so a change here needs the same
// change in the kernel source.
CLKernelArgs DemosaicCLFilter::arguments(const CImage &destination, const CImage &source, int grx, int gry,
                                         float threshold)
{
    CLKernelArgs args;
    args.add(destination.buffer()).add(source.buffer());
    args.add(cl_uint(grx)).add(cl_uint(gry)).add(threshold);
    args.add(cl_uint(source.rowPixels())).add(cl_uint(destination.rowPixels())).add(cl_uint(destination.planePixels()));
    // Format flags, source first: 0 for floats, 1 for 16-bit samples.
    args.add(cl_uint(source.bytesPerChannel() == 4 ? 0 : 1)).add(cl_uint(destination.bytesPerChannel() == 4 ? 0 : 1));
    args.add(cl_uint(source.width())).add(cl_uint(source.height()));
    args.add(cl_uint(destination.width())).add(cl_uint(destination.height()));
    return args;
}

bool DemosaicCLFilter::isOpenCL(const ProcessingSettings &, const PipeSettings &pipe) const
{
    // The kernel's blocks are laid out for the mosaic reaching 4 samples past the output.
    return m_step && m_step->ready() && pipe.tilePad() == kTilePad;
}

StackTile::PixelFormat DemosaicCLFilter::pixelFormat(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return isOpenCL(settings, pipe) ? StackTile::OpenCLImage : StackTile::HostImage;
}

void DemosaicCLFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    M_ASSERT(pipe.mip() == 0, "Can only demosaic mip 0");
    if (holdsFullColour(tile))
        return;
    if (!isOpenCL(settings, pipe) || !tile.commandQueue() || !tile.buffer()) {
        // A tile that has a host image and no buffer is ready for the base class as it stands.
        if (tile.buffer() || !tile.image())
            bringMosaicToHost(tile, pipe);
        DemosaicFilter::run(settings, pipe, tile);
        return;
    }
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    AutoUser user;
    CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);
    int threshold = 0;
    {
        // Held just long enough to copy the threshold, not during the launch.
        std::lock_guard<TMMutex> lock(asset->readerLock());
        threshold = asset->cameraReader()->demosaicThreshold();
    }
    int grx = 0, gry = 0;
    {
        // One lock covers both reads, so the two phases belong to the same state of the tile.
        std::lock_guard<TMMutex> lock(*tile.propertyLock());
        grx = phase(tile.properties(), "grx");
        gry = phase(tile.properties(), "gry");
    }

    const CImage *source = tile.buffer();
    const QSize size = pipe.tileSize();
    const int pad = pipe.tilePad();
    // With a tile width of 512 and a pad of 4 the source must be 528 wide, and the output below
    // becomes 520.
    if (source->channels() != 1 || !source->planar() || (source->bytesPerChannel() != 2 && source->bytesPerChannel() != 4)
        || source->width() != size.width() + 4 * pad || source->height() != size.height() + 4 * pad)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    // Floats for a next step on the device, 16-bit samples for the host.
    const StepPlan *plan = tile.runStepPlan();
    const bool floats = !plan || plan->nextPixelFormat == StackTile::OpenCLImage;
    auto *destination = new CImage(size.width() + 2 * pad, size.height() + 2 * pad, 3, floats ? 4 : 2, true,
                                   source->location());
    // The threshold is in raw sample units and is scaled like the samples: 85 becomes about
    // 0.0052. A negative one is passed as 0.
    const CLKernelArgs args =
        arguments(*destination, *source, grx, gry, float(std::max(threshold, 0)) / kSampleWhite);
    m_step->runOnTile(tile, destination, workItems(m_variant, destination->width(), destination->height()), args,
                      kDemosaicFailure);
}
