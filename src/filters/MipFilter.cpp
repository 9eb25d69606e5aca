#include "MipFilter.h"

#include "ExtraPipeSettings.h"
#include "ImagePipeline.h"
#include "JpegSrcFilter.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "MImageKernels.h"
#include "MipSize.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "Pipes.h"
#include "StackPlan.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TileStack.h"

#include <QTransform>

#include <algorithm>
#include <memory>

namespace {

const struct MipRegistration {
    MipRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Mip"), [](bool) -> PipeFilter * { return new MipFilter; });
    }
} s_mipRegistration;

bool isJpegSource(const PipeSettings &pipe)
{
    return pipe.fileType() == PipeSettings::JpegFile
           || dynamic_cast<const SimpleJpegExtraPipeSettings *>(pipe.extraSettings()) != nullptr;
}

// The step number of the source step in the stack's pipeline.
int sourceStepIn(const TileStack &stack, const PipeSettings &pipe)
{
    const PipeFilter *filter = stack.pipe().filter(isJpegSource(pipe) ? QStringLiteral("JpegSrc") : QStringLiteral("TiffSrc"));
    M_ASSERT(filter != nullptr, "The mip step follows a rendered-file source");
    return filter->step();
}

// Gives the tile an image of the working format, reusing one that has it; answers it.
MImage *workingImage(StackTile &tile, const PipeSettings &pipe)
{
    const QSize size = pipe.tileSize();
    MImage *image = tile.image();
    if (image && image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()))
        return image;
    return nullptr;
}

// The step takes its input as it is: at mip 0, and at the levels a JPEG file's stack decodes at
// its own scale.
bool takesInput(const PipeSettings &pipe)
{
    return pipe.mip() <= 0 || JpegSrcFilter::decodesAtMip(pipe);
}

// The level whose source tiles a sampling step reads: a JPEG file's deepest decoded level, whose
// tiles cost a small part of the whole file's, else mip 0.
int sampledMip(const PipeSettings &pipe)
{
    return pipe.fileType() == PipeSettings::JpegFile && pipe.mip() > kDeepestJpegDctMip ? kDeepestJpegDctMip : 0;
}

MImage *newWorkingImage(const PipeSettings &pipe)
{
    const QSize size = pipe.tileSize();
    return new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
}

// Whether the tile's run goes from this step straight into the rendered files' working-space
// conversion: the next step that runs is that one, the tile's own step is not before it, and no
// step from this one up to it keeps its tiles (a kept tile gives every later reader the step's
// result, which is the working format).
bool conversionTakesEightBits(const StackTile &tile)
{
    const StackPlan *plan = tile.runPlan();
    const int step = tile.runStep();
    if (!plan || step < 0 || step >= plan->count())
        return false;
    const ImagePipeline &pipe = tile.stack()->pipe();
    for (int i = step; i < plan->count() && i <= tile.step(); ++i) {
        const StepPlan &planned = plan->steps[size_t(i)];
        if (i > step && planned.run) {
            const PipeFilter *filter = pipe.filter(i);
            return filter && filter->name() == QLatin1String("CameraRgbToWorkingspace_Rendered");
        }
        if (planned.buffered)
            return false;
    }
    return false;
}

} // namespace

void MipFilter::bringToWorkingFormat(StackTile &tile, const PipeSettings &pipe)
{
    if (workingImage(tile, pipe))
        return;
    MImage *previous = tile.image();
    std::unique_ptr<MImage> image(newWorkingImage(pipe));
    // An 8-bit sample c becomes 257 c. A tile without an image, or with one smaller than the
    // tile, is an error: its working image would go on with samples nobody wrote.
    if (!image->copy(previous))
        THROW_MERROR(QStringLiteral("MipFilter: the tile's image does not fit the working format"), MError::eNullImage);
    tile.setImage(image.release(), true);
    delete previous;
}

QString MipFilter::name() const
{
    return QStringLiteral("Mip");
}

bool MipFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return pipe.fileType() == PipeSettings::JpegFile || pipe.fileType() == PipeSettings::TiffFile || isJpegSource(pipe);
}

bool MipFilter::isSlow(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return !takesInput(pipe);
}

bool MipFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return !takesInput(pipe);
}

QSize MipFilter::size(const ProcessingSettings &, const PipeSettings &pipe, const QSize &input) const
{
    return takesInput(pipe) ? input : mipSize(input, pipe.mip());
}

QList<BaseAssetPtr> MipFilter::prerequisites(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    if (takesInput(pipe) || !pipe.pipeVersion())
        return {};
    const int sampled = sampledMip(pipe);
    const int scale = 1 << (pipe.mip() - sampled);
    const int pad = pipe.tilePad();
    const QSize size = pipe.tileSize();
    const QRect padded(tile.x() - pad, tile.y() - pad, size.width() + 2 * pad, size.height() + 2 * pad);
    const QRect source = QTransform::fromScale(1.0 / scale, 1.0 / scale).inverted().mapRect(padded);
    AssetPtr<TileStack> full = pipe.pipeVersion()->tileStack(sampled, true);
    if (!full)
        return {};
    QList<BaseAssetPtr> list;
    list << BaseAssetPtr(full.get());
    for (const AssetPtr<StackTile> &sourceTile : full->tilesIn(source, sourceStepIn(*full.get(), pipe)))
        list << BaseAssetPtr(sourceTile.get());
    return list;
}

void MipFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    MImage *image = workingImage(tile, pipe);
    if (takesInput(pipe)) {
        if (image)
            return; // a 16-bit source tile is in the working format already
        const MImage *previous = tile.image();
        if (previous && previous->bytesPerChannel() == 1 && conversionTakesEightBits(tile))
            return;
        bringToWorkingFormat(tile, pipe);
        return;
    }
    if (!image) {
        MImage *previous = tile.image();
        image = newWorkingImage(pipe);
        tile.setImage(image, true);
        delete previous;
    }

    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    AutoUser user;
    const QList<BaseAssetPtr> &prerequisites = tile.prerequisites();
    for (const BaseAssetPtr &asset : prerequisites) {
        user.use(asset);
        TMWaitList *list = asset->waitRedispatch();
        if (!asset->valid())
            throw TMReturnStatus(TmTask::Wait, list); // the scheduler parks the tile and unlocks
        list->lock()->unlock();
    }
    AssetPtr<TileStack> full(prerequisites.isEmpty() ? BaseAssetPtr() : prerequisites.first());
    M_ASSERT(full, "I thought I put a TileStack there");

    const int scale = 1 << (pipe.mip() - sampledMip(pipe));
    const int pad = pipe.tilePad();
    const int tileWidth = pipe.tileSize().width();
    const int tileHeight = pipe.tileSize().height();
    const int sourceStep = sourceStepIn(*full.get(), pipe);
    const QSize sourceSize = full->size(sourceStep);
    const int maxX = sourceSize.width() - 1;
    const int maxY = sourceSize.height() - 1;

    const std::ptrdiff_t planeWords = image->planeWords();
    const int left = tile.x() - pad;
    const int top = tile.y() - pad;
    const int width = tileWidth + 2 * pad;
    const int height = tileHeight + 2 * pad;
    for (int row = 0; row < height; ++row) {
        const int sy = std::clamp((top + row) * scale, 0, std::max(maxY, 0));
        const int sourceRow = sy / tileHeight;
        const int ty = sy - sourceRow * tileHeight + pad;
        quint16 *out = image->data16() + std::ptrdiff_t(row) * image->rowWords();
        int sourceColumn = -1;
        const MImage *source = nullptr;
        for (int column = 0; column < width; ++column) {
            const int sx = std::clamp((left + column) * scale, 0, std::max(maxX, 0));
            const int wanted = sx / tileWidth;
            if (wanted != sourceColumn) {
                sourceColumn = wanted;
                AssetPtr<StackTile> sourceTile = full->tileAt(sourceColumn, sourceRow, sourceStep);
                source = sourceTile ? sourceTile->image() : nullptr;
                M_ASSERT(source != nullptr, "Bad Image.  Should have been valid");
            }
            const int tx = sx - sourceColumn * tileWidth + pad;
            if (source->bytesPerChannel() == 2) {
                const quint16 *in = source->data16() + std::ptrdiff_t(ty) * source->rowWords() + tx;
                for (int k = 0; k < 3; ++k)
                    out[k * planeWords + column] = in[k * source->planeWords()];
            } else {
                const quint8 *in = source->data8() + std::ptrdiff_t(ty) * source->rowBytes() + tx;
                for (int k = 0; k < 3; ++k)
                    out[k * planeWords + column] = mimagekernels::widen8(in[k * source->planeBytes()]);
            }
        }
    }
}
