#include "PostImageFilter.h"

#include "GeometryTiles.h"
#include "ICCManager.h"
#include "ICCTransform.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "PostImageExtraPipeSettings.h"
#include "T2DBuffer.h"
#include "TMMangler.h"
#include "TileStack.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

const struct PostImageRegistration {
    PostImageRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("PostImage"), [](bool) -> PipeFilter * { return new PostImageFilter; });
    }
} s_postImageRegistration;

const PostImageExtraPipeSettings &postSettingsOf(const PipeSettings &pipe)
{
    const auto *post = dynamic_cast<const PostImageExtraPipeSettings *>(pipe.extraSettings());
    M_ASSERT(post != nullptr, "The post image step runs only with post image settings");
    return *post;
}

QPoint cropOffsetOf(const PostImageExtraPipeSettings &post)
{
    return post.cropRect().isNull() ? QPoint(0, 0) : post.cropRect().topLeft();
}

// Whether a tile needs more than the previous step's pixels of its own place.
bool readsNeighbours(const PostImageExtraPipeSettings &post)
{
    return post.scale() != 1.0 || !cropOffsetOf(post).isNull() || post.sharpens();
}

// The pixels around a tile that the step computes: the tile pad, or the sharpening's reach when
// that is larger.
int marginOf(const PostImageExtraPipeSettings &post, int pad)
{
    return std::max(pad, PostImageFilter::sharpenReach(post));
}

inline quint16 clampSample(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return quint16(value);
}

// The previous step's tiles the run may read, found by grid position among the tile's
// prerequisites; one that is not among them becomes a late prerequisite.
class SourceTiles
{
public:
    SourceTiles(StackTile &tile, int step, const QSize &sourceSize)
        : m_images(tile, step), m_tileSize(tile.pipeSettings().tileSize()),
          m_lastColumn(std::max(0, (sourceSize.width() - 1) / m_tileSize.width())),
          m_lastRow(std::max(0, (sourceSize.height() - 1) / m_tileSize.height()))
    {
    }

    int columnOf(int x) const { return std::clamp(x < 0 ? 0 : x / m_tileSize.width(), 0, m_lastColumn); }
    int rowOf(int y) const { return std::clamp(y < 0 ? 0 : y / m_tileSize.height(), 0, m_lastRow); }

    const MImage &image(int column, int row) const
    {
        if (const MImage *found = m_images.find(column, row))
            return *found;
        m_images.requeueFor(column, row);
    }

    // Samples xFirst .. xLast of row y into three planes, each position first clamped to the
    // given bounds of the previous step's image (its pads included when the bounds reach them).
    void gather(int y, int xFirst, int xLast, const QRect &bounds, quint16 *const planes[3]) const
    {
        const int sy = std::clamp(y, bounds.top(), bounds.bottom());
        const int row = rowOf(sy);
        int column = -1;
        const quint16 *line[3] = {nullptr, nullptr, nullptr};
        int originX = 0;
        for (int x = xFirst; x <= xLast; ++x) {
            const int sx = std::clamp(x, bounds.left(), bounds.right());
            const int wanted = columnOf(sx);
            if (wanted != column) {
                column = wanted;
                const MImage &source = image(column, row);
                const int pad = source.pad();
                originX = column * m_tileSize.width() - pad;
                const std::ptrdiff_t offset = std::ptrdiff_t(sy - row * m_tileSize.height() + pad) * source.rowWords();
                for (int c = 0; c < 3; ++c)
                    line[c] = source.data16() + c * source.planeWords() + offset;
            }
            for (int c = 0; c < 3; ++c)
                planes[c][x - xFirst] = line[c][sx - originX];
        }
    }

private:
    const geometrytiles::SourceImages m_images;
    const QSize m_tileSize;
    const int m_lastColumn;
    const int m_lastRow;
};

// The taps of one axis: for each output position its source positions (already clamped into the
// image) and their weights, in a table of taps lines by positions columns.
struct AxisTaps {
    int count = 0;
    T2DBuffer<float, 0, 0, 0, 0, 16u> weights;
    T2DBuffer<int, 0, 0, 0, 0, 16u> positions;
    int first = 0; // the lowest source position any tap reads
    int last = 0;

    // start: the source position of output 0; step: the source distance between outputs; length:
    // the source image's extent on this axis.
    void build(int outputs, float start, float step, float scale, int length)
    {
        const bool enlarge = scale >= 1.0f;
        int n = 0;
        if (enlarge) {
            count = 4;
        } else {
            n = int((1.0f / scale) * 2 + 1.0);
            if (n & 1)
                ++n;
            count = 2 * n;
        }
        weights.setSize(outputs, count);
        positions.setSize(outputs, count);
        if (weights.isNull() || positions.isNull())
            throw std::bad_alloc();
        first = length - 1;
        last = 0;
        const float kernelStep = enlarge ? 1.0f : 2.0f / float(n);
        for (int j = 0; j < outputs; ++j) {
            const float unclamped = start + float(j) * step;
            float p = unclamped;
            if (p < 0)
                p = 0;
            else if (p >= float(length))
                p = float(length - 1);
            const float f = p - float(int(p));
            const int base = int(unclamped);
            for (int t = 0; t < count; ++t) {
                const int offset = enlarge ? t - 1 : t + 1 - n;
                const int position = std::clamp(base + offset, 0, length - 1);
                positions.line(t)[j] = position;
                first = std::min(first, position);
                last = std::max(last, position);
                float weight;
                if (enlarge) {
                    static constexpr float kIntegral[4] = {0, 1, 0, 0};
                    const double d = f;
                    const double arguments[4] = {1.0 + d, d, 1.0 - d, (1.0 - d) + 1.0};
                    weight = f == 0.0f ? kIntegral[t] : PostImageFilter::cubic(float(arguments[t]));
                } else {
                    const float u = float(int(float(count) * f + 0.5f)) / float(count);
                    weight = kernelStep * PostImageFilter::cubic(kernelStep * (float(offset) - u));
                }
                weights.line(t)[j] = weight;
            }
        }
    }
};

// Cubic resampling of the whole work image (its pads included): rows filtered across first, each
// source row once, then down.
void resample(MImage &work, const SourceTiles &sources, const QSize &sourceSize, float scale, float startX,
              float startY)
{
    const int width = work.paddedWidth();
    const int height = work.paddedHeight();
    const float inverse = 1.0f / scale;
    AxisTaps columns;
    columns.build(width, startX, inverse, scale, sourceSize.width());
    AxisTaps rows;
    rows.build(height, startY, inverse, scale, sourceSize.height());

    const QRect bounds(QPoint(0, 0), sourceSize);
    const int span = columns.last - columns.first + 1;
    std::vector<quint16> line(std::size_t(span) * 3);
    quint16 *const linePlanes[3] = {line.data(), line.data() + span, line.data() + 2 * span};
    const int filteredRows = rows.last - rows.first + 1;
    std::vector<quint16> filtered(std::size_t(filteredRows) * 3 * std::size_t(width));
    std::vector<float> sums(static_cast<std::size_t>(width));
    // Taps in the outer loop, outputs in the inner one: each output still adds its taps in order.
    for (int r = rows.first; r <= rows.last; ++r) {
        sources.gather(r, columns.first, columns.last, bounds, linePlanes);
        for (int c = 0; c < 3; ++c) {
            const quint16 *in = linePlanes[c] - columns.first;
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int t = 0; t < columns.count; ++t) {
                const int *position = columns.positions.line(t);
                const float *weight = columns.weights.line(t);
                for (int j = 0; j < width; ++j)
                    sums[std::size_t(j)] += float(in[position[j]]) * weight[j];
            }
            quint16 *out = filtered.data() + (std::size_t(r - rows.first) * 3 + c) * std::size_t(width);
            for (int j = 0; j < width; ++j)
                out[j] = clampSample(sums[std::size_t(j)]);
        }
    }
    for (int i = 0; i < height; ++i)
        for (int c = 0; c < 3; ++c) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int t = 0; t < rows.count; ++t) {
                const std::size_t row = std::size_t(rows.positions.line(t)[i] - rows.first);
                const quint16 *in = filtered.data() + (row * 3 + c) * std::size_t(width);
                const float weight = rows.weights.line(t)[i];
                for (int j = 0; j < width; ++j)
                    sums[std::size_t(j)] += float(in[j]) * weight;
            }
            quint16 *out = work.data16() + c * work.planeWords() + std::ptrdiff_t(i) * work.rowWords();
            for (int j = 0; j < width; ++j)
                out[j] = clampSample(sums[std::size_t(j)]);
        }
}

// Scale 1: the work image's samples straight from the source, offset by the crop; positions
// beyond the source's pads repeat its outermost padding samples.
void copySamples(MImage &work, const SourceTiles &sources, const QSize &sourceSize, int pad, int left, int top)
{
    const QRect bounds(-pad, -pad, sourceSize.width() + 2 * pad, sourceSize.height() + 2 * pad);
    for (int v = 0; v < work.paddedHeight(); ++v) {
        const std::ptrdiff_t offset = std::ptrdiff_t(v) * work.rowWords();
        quint16 *const planes[3] = {work.data16() + offset, work.data16() + work.planeWords() + offset,
                                    work.data16() + 2 * work.planeWords() + offset};
        sources.gather(top + v, left, left + work.paddedWidth() - 1, bounds, planes);
    }
}

// The working-to-output transform, null when the settings ask for no conversion or none can be
// made (the samples then stay as they are).
QSharedPointer<ICCTransform> outputTransform(const PostImageExtraPipeSettings &post)
{
    if (post.profile().isEmpty() || post.wProfile().isEmpty() || post.profile() == post.wProfile())
        return {};
    const MString names[2] = {post.wProfile(), post.profile()};
    try {
        return ICCManager::instance()->getTransform(2, names, true, iccflags::kPipeline, nullptr);
    } catch (const MError &) {
        return {};
    }
}

void convertColours(MImage &image, const QSharedPointer<ICCTransform> &transform)
{
    if (!transform)
        return;
    volatile bool cancel = false;
    transform->ApplyFast(&image, cancel, 0, 0, false, 0);
    transform->releaseTransform();
}

// The work image converted into a new 8-bit image of its format, each sample rounded once to
// its output code, the transform released; null, the transform still held for the 16-bit
// conversion (a transform that is not shared must not pass to another thread between them), when
// it has no 8-bit form. Only the tile's active part and the pads around it are converted: the
// writer takes the picture's own lines and columns alone.
std::unique_ptr<MImage> convertColoursTo8(const MImage &work, const QSharedPointer<ICCTransform> &transform,
                                          const QSize &active)
{
    auto narrow = std::make_unique<MImage>(1, work.width(), work.height(), 3, 1, true, work.pad());
    if (!transform->ApplyTo8(&work, narrow.get(), active))
        return nullptr;
    transform->releaseTransform();
    return narrow;
}

// Copies the centre of the work image (its tile area and the destination's pads) into the
// destination.
void copyCentre(const MImage &work, MImage &destination)
{
    const int inset = work.pad() - destination.pad();
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < destination.paddedHeight(); ++v) {
            const quint16 *in = work.data16() + c * work.planeWords() + std::ptrdiff_t(v + inset) * work.rowWords() + inset;
            quint16 *out = destination.data16() + c * destination.planeWords() + std::ptrdiff_t(v) * destination.rowWords();
            std::copy(in, in + destination.paddedWidth(), out);
        }
}

} // namespace

QString PostImageFilter::name() const
{
    return QStringLiteral("PostImage");
}

bool PostImageFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return dynamic_cast<const PostImageExtraPipeSettings *>(pipe.extraSettings()) != nullptr;
}

bool PostImageFilter::isLargeRadius(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return readsNeighbours(postSettingsOf(pipe));
}

bool PostImageFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

QSize PostImageFilter::size(const ProcessingSettings &, const PipeSettings &pipe, const QSize &input) const
{
    const PostImageExtraPipeSettings &post = postSettingsOf(pipe);
    const QSize base = post.cropRect().isNull() ? input : post.cropRect().size();
    const double scale = post.scale();
    // A scale that is not a positive number leaves nothing to render.
    if (!(scale > 0) || !std::isfinite(scale))
        return QSize(0, 0);
    // Nor does one whose image would pass the largest side a stack holds (and overflow an int).
    const double width = scale * base.width() + 0.5, height = scale * base.height() + 0.5;
    if (width >= 65536 || height >= 65536)
        return QSize(0, 0);
    return QSize(int(width), int(height));
}

QTransform PostImageFilter::transform(const ProcessingSettings &, const PipeSettings &pipe, const QSize &) const
{
    const PostImageExtraPipeSettings &post = postSettingsOf(pipe);
    QTransform transform;
    if (!post.cropRect().isNull())
        transform.translate(post.cropRect().left(), post.cropRect().top());
    transform.scale(post.scale(), post.scale());
    return transform;
}

QList<BaseAssetPtr> PostImageFilter::prerequisites(const ProcessingSettings &, const PipeSettings &pipe,
                                                   StackTile &tile) const
{
    const PostImageExtraPipeSettings &post = postSettingsOf(pipe);
    const double scale = post.scale();
    if (!readsNeighbours(post))
        return {};
    const QPoint offset = cropOffsetOf(post);
    const int margin = marginOf(post, pipe.tilePad());
    const QSize tileSize = pipe.tileSize();
    int reach = int(2.0 / scale + 1.0);
    if (reach & 1)
        ++reach;
    int x = offset.x() + int((tile.x() - margin) / scale - reach);
    int y = offset.y() + int((tile.y() - margin) / scale - reach);
    int w = int((tileSize.width() + 2 * margin) / scale + 2 * reach + 1.5);
    int h = int((tileSize.height() + 2 * margin) / scale + 2 * reach + 1.5);
    const AssetPtr<TileStack> stack = tile.stack();
    const QSize source = stack->size(step() - 1);
    if (source.isEmpty())
        return {};
    x = std::clamp(x, 0, source.width() - 1);
    y = std::clamp(y, 0, source.height() - 1);
    w = std::max(1, std::min(w, source.width() - x));
    h = std::max(1, std::min(h, source.height() - y));
    return geometrytiles::sourceTiles(tile, step() - 1, QRect(x - 1, y - 1, w + 2, h + 2));
}

void PostImageFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    const PostImageExtraPipeSettings &post = postSettingsOf(pipe);
    const QSize tileSize = pipe.tileSize();
    const int pad = pipe.tilePad();

    // A replaced image holds nothing of the input; every sample of it is written below.
    const MImage *before = tile.image();
    MImage *destination = geometrytiles::tileImage(tile, pipe);
    const bool holdsInput = destination == before;

    AutoUser user;
    geometrytiles::awaitPrerequisites(tile, user);

    const AssetPtr<TileStack> stack = tile.stack();
    const QSize sourceSize = stack->size(step() - 1);
    if (sourceSize.isEmpty()) {
        destination->clear(0, 0, 0);
        return;
    }
    const QPoint offset = cropOffsetOf(post);
    const double scale = post.scale();
    const int margin = marginOf(post, pad);

    // Without a wider margin the destination is the work image.
    std::unique_ptr<MImage> wide;
    if (margin > pad)
        wide = std::make_unique<MImage>(1, tileSize.width(), tileSize.height(), 3, 2, true, margin);
    MImage &work = wide ? *wide : *destination;

    const SourceTiles sources(tile, step() - 1, sourceSize);
    if (scale == 1.0) {
        // The tile already holds the previous step's pixels of its own place, unless its image
        // was replaced above (a late prerequisite then brings the source in).
        const bool inPlace = holdsInput && tile.prerequisites().isEmpty() && offset.isNull() && !wide
                             && !post.sharpens() && tile.x() < sourceSize.width() && tile.y() < sourceSize.height();
        if (!inPlace)
            copySamples(work, sources, sourceSize, pad, tile.x() - margin + offset.x(), tile.y() - margin + offset.y());
    } else {
        const float s = float(scale);
        const float startX = float(tile.x() - margin) / s + float(offset.x());
        const float startY = float(tile.y() - margin) / s + float(offset.y());
        resample(work, sources, sourceSize, s, startX, startY);
    }

    const QSharedPointer<ICCTransform> transform = outputTransform(post);
    // An 8-bit output's tile is converted straight into its 8-bit codes, which the writer then
    // takes as they are: one rounding, and no 16-bit output samples made only to be narrowed.
    if (transform && post.eightBitOutput() && !post.sharpens() && !wide) {
        const QSize active = stack->activeSize(tile.col(), tile.row(), step());
        if (std::unique_ptr<MImage> narrow = convertColoursTo8(work, transform, active)) {
            tile.setImage(narrow.release(), true);
            delete destination;
            return;
        }
    }
    convertColours(work, transform);

    if (post.sharpens()) {
        const QSize active = stack->activeSize(tile.col(), tile.row(), step());
        sharpen(work, active.width(), active.height(), post.radius(), post.threshold(), post.amount());
    }
    if (wide)
        copyCentre(work, *destination);
}

float PostImageFilter::cubic(float x)
{
    x = std::fabs(x);
    if (x >= 2.0f)
        return 0.0f;
    if (x >= 1.0f)
        return -x * x * x + 5.0f * x * x - 8.0f * x + 4.0f;
    return x * x * x - 2.0f * x * x + 1.0f;
}

int PostImageFilter::sharpenReach(const PostImageExtraPipeSettings &post)
{
    return post.sharpens() ? int(std::ceil(2.0f * float(post.radius()))) : 0;
}

void PostImageFilter::sharpen(MImage &image, int activeWidth, int activeHeight, double radius, int threshold,
                              int amount)
{
    if (!(radius > 0) || activeWidth <= 0 || activeHeight <= 0)
        return;
    const float r = float(radius);
    const float a = float(amount / 100.0);
    const std::int64_t limit = std::int64_t(threshold) * 128;
    const int reach = int(std::ceil(2.0f * r));
    const int taps = 2 * reach + 1;
    M_ASSERT(reach <= image.pad(), "The image's pad holds the sharpening's reach");

    std::vector<float> gauss(static_cast<std::size_t>(taps));
    float total = 0;
    for (int j = 0; j < taps; ++j) {
        const float d = float(j - reach);
        gauss[std::size_t(j)] = std::exp(-(d * d) / (r * r));
        total += gauss[std::size_t(j)];
    }
    for (float &g : gauss)
        g /= total;

    const int pad = image.pad();
    T2DBuffer<float, 0, 0, 0, 0, 16u> ring;
    ring.setSize(activeWidth, taps);
    if (ring.isNull())
        throw std::bad_alloc();
    std::vector<const float *> lines(static_cast<std::size_t>(taps));
    for (int c = 0; c < 3; ++c) {
        quint16 *plane = image.data16() + c * image.planeWords() + std::ptrdiff_t(pad) * image.rowWords() + pad;
        const auto blurRow = [&](int y) {
            const quint16 *in = plane + std::ptrdiff_t(y) * image.rowWords() - reach;
            float *out = ring.line(y + reach);
            for (int x = 0; x < activeWidth; ++x) {
                float sum = 0;
                for (int j = 0; j < taps; ++j)
                    sum += float(in[x + j]) * gauss[std::size_t(j)];
                out[x] = std::min(sum, 65535.0f);
            }
        };
        // The ring line of image row y is line (y + reach) mod taps, so rows -reach .. reach - 1
        // fill it first and row y + reach replaces row y - reach - 1.
        for (int y = -reach; y < reach; ++y)
            blurRow(y);
        for (int y = 0; y < activeHeight; ++y) {
            blurRow(y + reach);
            quint16 *row = plane + std::ptrdiff_t(y) * image.rowWords();
            for (int j = 0; j < taps; ++j)
                lines[std::size_t(j)] = ring.line(y + j);
            for (int x = 0; x < activeWidth; ++x) {
                float blur = 0;
                for (int j = 0; j < taps; ++j)
                    blur += lines[std::size_t(j)][x] * gauss[std::size_t(j)];
                blur = std::min(blur, 65535.0f);
                const int value = row[x];
                std::int64_t d = std::int64_t(blur - float(value));
                const std::int64_t magnitude = d < 0 ? -d : d;
                if (limit > 0 && magnitude < limit) {
                    const std::int64_t half = limit / 2;
                    if (magnitude < half)
                        d = 0;
                    else
                        d = (d < 0 ? -1 : 1) * (magnitude * (magnitude - half) / half);
                }
                const int sharpened = value - int(a * float(d));
                row[x] = quint16(std::clamp(sharpened, 0, 65535));
            }
        }
    }
}
