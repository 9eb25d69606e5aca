/*
 * Fills the masked samples of one tile by repeated averaging and blends the outcome over the
 * source. run() is a small state machine: set-up first, then whatever setIteration() chose, ending
 * with the blend, after which takeResult() gives the image away. Tiles read each other's samples
 * through relaxedSample() without a lock, so an iteration may start only when the whole pass has
 * finished the previous one. Both waiting and completion hand a locked wait list to the caller of
 * run().
 */
#include "HealTileAsset.h"

#include "AlphaBlend.h"
#include "CloneLayerFilter.h"
#include "HealingRenderer.h"
#include "MAssert.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "SettingsRegion.h"
#include "StackTile.h"
#include "TMWaitList.h"
#include "TileStack.h"

#include <algorithm>

namespace {

// The 16 offsets on the border of a 5 x 5 window.
struct Ring {
    // Of the window's 25 places the inner 9 drop out, leaving 16: the size of these arrays and the
    // divisor behind the shift by 4 in relax().
    int dx[16], dy[16];
    Ring()
    {
        int n = 0;
        for (int y = -2; y <= 2; ++y)
            for (int x = -2; x <= 2; ++x)
                if (std::max(std::abs(x), std::abs(y)) == 2) {
                    dx[n] = x;
                    dy[n] = y;
                    ++n;
                }
    }
};
const Ring kRing;

} // namespace

HealTileAsset::HealTileAsset(HealingRenderer *renderer, const AssetPtr<StackTile> &source,
                             const AssetPtr<StackTile> &destination, bool context)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_renderer(renderer), m_source(source), m_destination(destination),
      m_context(context)
{
    M_ASSERT(source && destination, "a heal tile needs its source and destination tiles");
    const PipeSettings &pipe = destination->pipeSettings();
    m_x = destination->x();
    m_y = destination->y();
    m_pad = pipe.tilePad();
    const QSize image = destination->stack()->size(renderer->filterStep());
    m_imageWidth = image.width();
    m_imageHeight = image.height();
    // The part of the tile inside the image: a 1000-pixel-wide image with 256-pixel tiles leaves
    // 232 columns for the tile at 768. The buffers and mask indices are laid out by this clipped
    // size.
    m_width = std::clamp(image.width() - m_x, 0, pipe.tileSize().width());
    m_height = std::clamp(image.height() - m_y, 0, pipe.tileSize().height());
}

HealTileAsset::~HealTileAsset() = default;

void HealTileAsset::setIteration(int iteration)
{
    // Stored before the flag is cleared, so a thread that sees this clearing through valid() also
    // sees the new iteration.
    m_iteration = iteration;
    m_valid.store(false, std::memory_order_release);
}

std::unique_ptr<MImage> HealTileAsset::takeResult()
{
    // A context tile's result is its copy of the source, which its neighbours read until the pass
    // is over.
    if (m_context)
        return m_setUp ? std::move(m_original) : nullptr;
    // Still null if the pass was aborted before the blend, which alone fills it.
    return std::move(m_result);
}

TMReturnStatus HealTileAsset::complete()
{
    // The list goes out locked with the status; nothing here unlocks it, so that falls to the
    // receiver.
    TMWaitList *list = waitList();
    list->lock()->lock();
    return TMReturnStatus(TmTask::Complete, list);
}

TMReturnStatus HealTileAsset::run()
{
    // Leaves m_valid as it was: an aborted run completes without claiming a result.
    if (m_aborted.load(std::memory_order_acquire))
        return complete();
    if (!m_setUp) {
        // Keeps the source in use until setUp() has copied its image.
        AutoUser user;
        user.use(m_source);
        TMWaitList *list = m_source->waitRedispatch();
        // Checked while the list is locked. Otherwise the source could finish between the check
        // and the parking, and the wake-up would be missed.
        if (!m_source->valid())
            return TMReturnStatus(TmTask::Wait, list); // the scheduler parks the asset and unlocks
        list->lock()->unlock();
        setUp(); // may throw the status of a region whose alpha is not ready
    } else if (m_iteration >= 0 && m_iteration < kLastIteration) {
        relax(m_iteration);
    } else if (m_iteration == kLastIteration) {
        blend();
    }
    // Set before complete() locks the wait list, so a waiter that locks the list and then checks
    // valid(), as done above for the source, cannot miss the finish.
    m_valid.store(true, std::memory_order_release);
    return complete();
}

void HealTileAsset::setUp()
{
    const PipeSettings &pipe = m_destination->pipeSettings();
    const QSize size = pipe.tileSize();
    m_original = std::make_unique<MImage>(1, size.width(), size.height(), 3, 2, true, m_pad);
    const bool copied = m_source->image() && m_original->copy(m_source->image());
    M_ASSERT(copied, "a heal source tile without an image of the tile's size");
    // A context tile needs neither mask nor buffers, as its samples are read straight from the
    // copy.
    if (!m_context) {
        m_alpha = std::make_unique<MImage>(1, size.width(), size.height(), 1, 2, false, m_pad);
        m_alpha->clear(0, 0, 0);
        MImage regionAlpha(1, size.width(), size.height(), 1, 2, false, m_pad);
        const ProcessingSettings *settings = m_renderer->processingSettings();
        SettingsLayer *layer = settings ? settings->layerByID(Settings::kCloneLayerID) : nullptr;
        // Counts the padding too, because blend() also needs the alpha there.
        const std::ptrdiff_t samples = m_alpha->totalBytes() / 2;
        for (SettingsRegion *region : layer ? layer->regionsByID() : QMap<int, SettingsRegion *>()) {
            if (!CloneLayerFilter::enabledCloneOfMode(region, CloneLayerFilter::kHealMode))
                continue;
            // The image is reused from region to region, and without the clearing one region's
            // alpha would carry over into the next.
            regionAlpha.clear(0, 0, 0);
            const TMReturnStatus status = region->renderAlpha(*m_destination.get(), &regionAlpha, pipe, false, layer);
            if (status.action() != TmTask::Complete)
                throw status;
            // Overlapping regions do not add up: alphas of 20000 and 50000 give 50000.
            for (std::ptrdiff_t i = 0; i < samples; ++i)
                m_alpha->data16()[i] = std::max(m_alpha->data16()[i], regionAlpha.data16()[i]);
        }
        m_masked.clear();
        for (int y = 0; y < m_height; ++y) {
            const uint16_t *alpha = m_alpha->data16() + std::ptrdiff_t(y + m_pad) * m_alpha->rowWords() + m_pad;
            for (int x = 0; x < m_width; ++x)
                if (alpha[x] != 0)
                    m_masked.push_back(y * m_width + x);
        }
        // The buffers have no padding and rows of m_width samples, so an index from m_masked fits
        // each plane once c * plane is added. With m_width = 232, the sample at x = 5, y = 2 has
        // index 469.
        const std::size_t plane = std::size_t(m_width) * m_height;
        for (std::vector<uint16_t> &values : m_values) {
            values.resize(3 * plane);
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < m_height; ++y)
                    std::copy_n(m_original->data16() + c * m_original->planeWords() +
                                    std::ptrdiff_t(y + m_pad) * m_original->rowWords() + m_pad,
                                m_width, values.data() + c * plane + std::size_t(y) * m_width);
        }
    }
    // Set last, so that a run cut short by a region's status does the whole set-up again; the
    // images are then made anew and m_masked starts empty.
    m_setUp = true;
}

uint16_t HealTileAsset::relaxedSample(int x, int y, int channel, int iteration) const
{
    if (m_context)
        return m_original->data16()[channel * m_original->planeWords() + std::ptrdiff_t(y - m_y + m_pad) * m_original->rowWords() +
                                    (x - m_x + m_pad)];
    // Iteration 0 reads buffer 1 and writes buffer 0, and iteration 1 the reverse. Iteration 99
    // writes buffer 1, which is what the blend reads as iteration 100.
    const std::vector<uint16_t> &values = m_values[(iteration + 1) & 1];
    return values[std::size_t(channel) * m_width * m_height + std::size_t(y - m_y) * m_width + std::size_t(x - m_x)];
}

namespace {

// The heal tiles around one (the tile itself in the middle), for reads across its borders.
struct Neighbourhood {
    AssetPtr<HealTileAsset> tiles[3][3];
    int x, y, width, height;

    Neighbourhood(const HealingRenderer &renderer, int x, int y, int width, int height)
        : x(x), y(y), width(width), height(height)
    {
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int px = x + i * width, py = y + j * height;
                // Places left of or above the image stay null. owner() is asked for pixels inside
                // the image, so it does not land on them.
                tiles[j + 1][i + 1] = px >= 0 && py >= 0 ? renderer.tileAtXY(px, py) : AssetPtr<HealTileAsset>();
            }
    }
    // The owner of pixel (px, py) of the image, which lies within one tile of this one.
    HealTileAsset *owner(int px, int py) const
    {
        const int i = px < x ? 0 : px >= x + width ? 2 : 1;
        const int j = py < y ? 0 : py >= y + height ? 2 : 1;
        return tiles[j][i].get();
    }
};

} // namespace

void HealTileAsset::relax(int iteration)
{
    // The full tile size, not the clipped m_width and m_height, because the neighbours' places
    // follow the tile grid.
    const QSize tileSize = m_destination->pipeSettings().tileSize();
    const Neighbourhood around(*m_renderer, m_x, m_y, tileSize.width(), tileSize.height());
    const std::vector<uint16_t> &from = m_values[(iteration + 1) & 1];
    std::vector<uint16_t> &to = buffer(iteration);
    const std::size_t plane = std::size_t(m_width) * m_height;
    // Samples outside the mask never change, so both buffers keep the source there.
    for (const int at : m_masked) {
        const int x = at % m_width, y = at / m_width;
        // Starting at 8 rounds to nearest: fifteen samples of 100 and one of 108 sum to 1608, and
        // 1616 >> 4 is 101 instead of 100. Sixteen samples of 65535 still give 65535, so the
        // result fits 16 bits.
        unsigned sums[3] = {8, 8, 8};
        if (x >= 2 && y >= 2 && x < m_width - 2 && y < m_height - 2) {
            // The window lies inside the tile (and so inside the image).
            for (int k = 0; k < 16; ++k) {
                const std::ptrdiff_t own = at + kRing.dy[k] * m_width + kRing.dx[k];
                for (int c = 0; c < 3; ++c)
                    sums[c] += from[c * plane + std::size_t(own)];
            }
        } else {
            const int px = m_x + x, py = m_y + y;
            for (int k = 0; k < 16; ++k) {
                // At image column 0 the offsets -2 and -1 both read column 0, so edge samples
                // count more than once and the divisor stays 16.
                const int sx = std::clamp(px + kRing.dx[k], 0, m_imageWidth - 1);
                const int sy = std::clamp(py + kRing.dy[k], 0, m_imageHeight - 1);
                if (sx >= m_x && sx < m_x + m_width && sy >= m_y && sy < m_y + m_height) {
                    const std::size_t own = std::size_t(sy - m_y) * m_width + std::size_t(sx - m_x);
                    for (int c = 0; c < 3; ++c)
                        sums[c] += from[c * plane + own];
                } else {
                    const HealTileAsset *owner = around.owner(sx, sy);
                    M_ASSERT(owner, "a heal window reaches a tile the pass lacks");
                    for (int c = 0; c < 3; ++c)
                        sums[c] += owner->relaxedSample(sx, sy, c, iteration);
                }
            }
        }
        for (int c = 0; c < 3; ++c)
            to[c * plane + std::size_t(at)] = uint16_t(sums[c] >> 4);
    }
}

void HealTileAsset::blend()
{
    if (!m_original)
        return; // blended already
    const QSize tileSize = m_destination->pipeSettings().tileSize();
    const Neighbourhood around(*m_renderer, m_x, m_y, tileSize.width(), tileSize.height());
    // Only this tile reads its copy of the source (its neighbours read its relaxed values), so the
    // blend writes over it.
    m_result = std::move(m_original);
    const std::ptrdiff_t planeWords = m_result->planeWords();
    // Padding is blended as well, so it carries healed samples from the neighbours. With m_x = 256
    // and m_pad = 8, x = 0 is image column 248, which the tile to the left owns.
    for (int y = 0; y < m_result->paddedHeight(); ++y) {
        const int py = m_y - m_pad + y;
        if (py < 0 || py >= m_imageHeight)
            continue; // the padding past the image keeps the step before's edge handling
        const uint16_t *alpha = m_alpha->data16() + std::ptrdiff_t(y) * m_alpha->rowWords();
        uint16_t *out = m_result->data16() + std::ptrdiff_t(y) * m_result->rowWords();
        for (int x = 0; x < m_result->paddedWidth(); ++x) {
            const int px = m_x - m_pad + x;
            if (alpha[x] == 0 || px < 0 || px >= m_imageWidth)
                continue;
            const HealTileAsset *owner = around.owner(px, py);
            M_ASSERT(owner, "a heal tile's padding reaches a tile the pass lacks");
            for (int c = 0; c < 3; ++c)
                out[c * planeWords + x] = blendExact(out[c * planeWords + x], owner->relaxedSample(px, py, c, kLastIteration), alpha[x]);
        }
    }
}
