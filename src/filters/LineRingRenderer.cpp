#include "LineRingRenderer.h"

#include "MAssert.h"
#include "MImage.h"
#include "StackTile.h"
#include "TMResource.h"
#include "TileStack.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <tmmintrin.h>

namespace {

// Splits n pixels of three interleaved samples into three planes; the SSSE3 forms take 16 (8-bit)
// or 8 (16-bit) pixels a step with byte shuffles and leave the rest to the plain loop.
template <typename T>
void splitPixels(const T *in, T *r, T *g, T *b, int n)
{
    for (int i = 0; i < n; ++i, in += 3) {
        r[i] = in[0];
        g[i] = in[1];
        b[i] = in[2];
    }
}

// The bytes that the three masks pick from the three registers, side by side.
__attribute__((target("ssse3"))) inline __m128i pick3(__m128i a, __m128i m, __m128i c, __m128i x, __m128i y, __m128i z)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, x), _mm_shuffle_epi8(m, y)), _mm_shuffle_epi8(c, z));
}

// Splits 16 bytes of three registers at a time (16 pixels of 8-bit samples, 8 of 16-bit ones)
// with the nine masks: red, green and blue from the first, second and third register.
template <typename T>
__attribute__((target("ssse3"))) void splitShuffled(const T *in, T *r, T *g, T *b, int n, const __m128i (&masks)[9])
{
    constexpr int step = int(16 / sizeof(T));
    int i = 0;
    for (; i + step <= n; i += step, in += 3 * step) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + step));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * step));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r + i), pick3(a, m, c, masks[0], masks[1], masks[2]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + i), pick3(a, m, c, masks[3], masks[4], masks[5]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i), pick3(a, m, c, masks[6], masks[7], masks[8]));
    }
    splitPixels(in, r + i, g + i, b + i, n - i);
}

__attribute__((target("ssse3"))) void splitPixels8Ssse3(const uint8_t *in, uint8_t *r, uint8_t *g, uint8_t *b, int n)
{
    static const __m128i masks[9] = {
        _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13),
        _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14),
        _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15),
    };
    splitShuffled(in, r, g, b, n, masks);
}

__attribute__((target("ssse3"))) void splitPixels16Ssse3(const uint16_t *in, uint16_t *r, uint16_t *g, uint16_t *b,
                                                          int n)
{
    static const __m128i masks[9] = {
        _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 10, 11),
        _mm_setr_epi8(2, 3, 8, 9, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 4, 5, 10, 11, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 6, 7, 12, 13),
        _mm_setr_epi8(4, 5, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15),
    };
    splitShuffled(in, r, g, b, n, masks);
}

// Asked while the library loads, which may be before libgcc has looked at the processor.
const bool s_hasSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();

void splitRun(const uint8_t *in, uint8_t *r, uint8_t *g, uint8_t *b, int n)
{
    if (s_hasSsse3)
        splitPixels8Ssse3(in, r, g, b, n);
    else
        splitPixels(in, r, g, b, n);
}

void splitRun(const uint16_t *in, uint16_t *r, uint16_t *g, uint16_t *b, int n)
{
    if (s_hasSsse3)
        splitPixels16Ssse3(in, r, g, b, n);
    else
        splitPixels(in, r, g, b, n);
}

// The index a mirrored pad line or column reads: reflected at the edges (-k reads k - 1, n - 1 + k
// reads n - k) and reflected again while an image smaller than the pad leaves it outside.
int reflectIndex(int index, int count)
{
    while (index < 0 || index >= count)
        index = index < 0 ? -index - 1 : 2 * count - 1 - index;
    return index;
}

} // namespace

LineRingRenderer::LineRingRenderer(const AssetPtr<TileStack> &stack, int step, Allocator *allocator)
    : Renderer(stack, step, allocator)
{
}

LineRingRenderer::~LineRingRenderer() = default;

TMReturnStatus LineRingRenderer::run()
{
    if (m_state == Finish)
        m_state = Start;
    if (m_paused)
        resumePass();
    if (const int error = wokenError()) {
        m_error = error;
        if (m_state == Start) {
            // No pass holds the stack or a row yet: the one that ended asked for a fresh pass
            // (tiles came meanwhile) and the wake it ended on still says what failed. Every
            // queued row is owed, and settled against the stack as it is now.
            m_stack = stack();
            m_tileRow = 0;
        }
        m_state = Failed;
    }
    for (;;) {
        switch (m_state) {
        case Start:
            startPass();
            break;
        case Open:
            openPass();
            break;
        case DecodeRow: {
            decodeRow();
            ++m_tileRow;
            if (m_tileRow >= m_rows) {
                if (m_state == DecodeRow)
                    m_state = Finish;
                break;
            }
            m_idleRows = m_rowServedRequest ? 0 : m_idleRows + 1;
            std::unique_lock<TMMutex> lock(*waitList()->lock());
            if (!m_queuedTiles.empty() && priority() >= kContinuePriority) {
                lock.unlock();
                if (givesWay())
                    return TMReturnStatus(TmTask::Requeue, nullptr);
                break;
            }
            // A consumer that works down the image (an output) asks for the next rows only once
            // its workers are free again, often well after the pass reached them; ending the pass
            // there would read the file from the top again for every row. So with nothing queued
            // the pass reads on a few rows, then pauses where it is, its source open, and the
            // next request for a row at or below it goes on from there.
            if (m_queuedTiles.empty()) {
                if (m_idleRows < kReadAheadRows)
                    break;
                // References go outside the lock: a last one may take other locks as it goes.
                lock.unlock();
                pausePass();
                lock.lock();
                if (m_queuedTiles.empty()) {
                    waitList()->setError(0);
                    lock.release(); // completing returns with the renderer's wait-list lock held
                    return TMReturnStatus(TmTask::Complete, waitList());
                }
                // Asked for meanwhile.
                lock.unlock();
                resumePass();
                break;
            }
            // Nobody urgent waits: stop instead of decoding rows nobody asked for.
            m_error = abortCode();
            m_state = Deliver;
            abortRowsFrom(0);
            break;
        }
        case Deliver:
            deliverOwed();
            m_state = Finish;
            break;
        case Finish: {
            closeSource(m_error);
            freeRing();
            m_state = Start;
            m_stack = AssetPtr<TileStack>();
            TMWaitList *list = waitList();
            list->lock()->lock();
            if (!m_queuedTiles.empty()) {
                // Asked for rows this pass had left: a fresh pass from the top serves them.
                list->lock()->unlock();
                return TMReturnStatus(TmTask::Requeue, nullptr);
            }
            list->setError(m_error);
            return TMReturnStatus(TmTask::Complete, list);
        }
        case Failed: {
            failSource();
            {
                std::lock_guard<TMMutex> lock(*waitList()->lock());
                abortRowsFrom(m_tileRow);
            }
            m_state = Deliver;
            break;
        }
        }
    }
}

bool LineRingRenderer::givesWay()
{
    TMResource *lane = resource();
    return lane && lane->hasQueuedAbove(priority());
}

void LineRingRenderer::pausePass()
{
    m_paused = true;
    pauseSource();
    // A paused pass may wait for ever: it holds no reference to its stack, whose child it is.
    m_stack = AssetPtr<TileStack>();
}

void LineRingRenderer::resumePass()
{
    m_paused = false;
    m_stack = stack();
    bool goesOn = !m_stack.isNull();
    if (goesOn) {
        const PipeSettings &settings = m_stack->pipeSettings();
        goesOn = m_stack->size(m_step) == QSize(m_format.width, m_format.height) && settings.tileSize() == m_tileSize
                 && settings.tilePad() == m_pad;
    }
    if (goesOn) {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        for (const auto &entry : m_queuedTiles)
            goesOn = goesOn && entry.first.second >= m_tileRow;
    }
    if (goesOn) {
        m_idleRows = 0;
        return;
    }
    // Asked for a row above the pause (or the step changed): a fresh pass from the top.
    closeSource(0);
    freeRing();
    m_stack = AssetPtr<TileStack>();
    m_state = Start;
}

void LineRingRenderer::startPass()
{
    m_error = 0;
    m_stack = stack();
    prepareSource();
    m_tileRow = 0;
    m_idleRows = 0;
    m_rows = 0;
    m_columns = 0;
    m_state = Open;
}

void LineRingRenderer::openPass()
{
    m_format = SourceFormat();
    int error = m_stack ? openSource(m_format) : 1;
    if (error == 0) {
        const QSize decoded(m_format.width, m_format.height);
        const QSize wanted = m_stack->size(m_step);
        if (decoded != wanted || decoded.isEmpty() || (m_format.bytesPerSample != 1 && m_format.bytesPerSample != 2)) {
            qWarning().noquote() << QStringLiteral("%1: the image is %2 x %3, its step %4 x %5")
                                        .arg(QLatin1String(sourceName()))
                                        .arg(decoded.width())
                                        .arg(decoded.height())
                                        .arg(wanted.width())
                                        .arg(wanted.height());
            error = sizeErrorCode();
        }
    }
    if (error != 0) {
        m_error = error;
        m_state = Failed;
        return;
    }
    const PipeSettings &settings = m_stack->pipeSettings();
    m_tileSize = settings.tileSize();
    m_pad = settings.tilePad();
    // A tile row needs the lines from P above it to P below it; the ring still holds the lines
    // of the row before that its top pad mirrors or repeats.
    M_ASSERT(2 * m_pad < kRingSize, "The line ring holds the pads of two tile rows");
    m_columns = (m_format.width + m_tileSize.width() - 1) / m_tileSize.width();
    m_rows = (m_format.height + m_tileSize.height() - 1) / m_tileSize.height();
    if (m_columns != m_boundColumns || m_rows != m_boundRows || m_tileSize != m_boundTileSize) {
        m_copiedTiles.clear();
        m_boundColumns = m_columns;
        m_boundRows = m_rows;
        m_boundTileSize = m_tileSize;
    }
    m_lineBytes = m_format.width * 3 * m_format.bytesPerSample;
    m_ring.clear();
    for (int i = 0; i < kRingSize; ++i)
        m_ring.emplace_back(new unsigned char[std::size_t(m_lineBytes)]);
    m_bufferRow = -1;
    m_state = DecodeRow;
}

bool LineRingRenderer::bringLinesIn(int line)
{
    M_ASSERT(line > m_bufferRow - kRingSize, "Oops, lost buffers");
    while (m_bufferRow < line) {
        const int next = m_bufferRow + 1;
        if (const int error = readLine(next, m_ring[std::size_t(next % kRingSize)].get())) {
            m_error = error;
            m_state = Failed;
            return false;
        }
        m_bufferRow = next;
    }
    return true;
}

template <typename T>
void LineRingRenderer::cutLine(const unsigned char *line, int y, const std::vector<MImage *> &images) const
{
    const T *source = reinterpret_cast<const T *>(line);
    const int width = m_format.width;
    const int tileWidth = m_tileSize.width();
    const int pad = m_pad;
    for (int column = 0; column < m_columns; ++column) {
        MImage *image = images[std::size_t(column)];
        if (!image)
            continue;
        uint8_t *row = image->data8() + std::ptrdiff_t(pad + y) * image->rowBytes();
        // Tile column -pad sits at the buffer's first column.
        T *planes[3];
        for (int k = 0; k < 3; ++k)
            planes[k] = reinterpret_cast<T *>(row + k * image->planeBytes()) + pad;
        const int origin = column * tileWidth;
        // The last column writes up to its right mirror; the others their whole padded width.
        const int end = column == m_columns - 1 ? width - origin + pad : tileWidth + pad;
        const int insideFrom = std::max(-pad, -origin);
        const int insideTo = std::min(end, width - origin);
        auto put = [&](int tx, int px) {
            const T *pixel = source + 3 * std::ptrdiff_t(px);
            planes[0][tx] = pixel[0];
            planes[1][tx] = pixel[1];
            planes[2][tx] = pixel[2];
        };
        for (int tx = -pad; tx < insideFrom; ++tx)
            put(tx, reflectIndex(origin + tx, width));
        if (insideTo > insideFrom)
            splitRun(source + 3 * std::ptrdiff_t(origin + insideFrom), planes[0] + insideFrom, planes[1] + insideFrom,
                     planes[2] + insideFrom, insideTo - insideFrom);
        for (int tx = std::max(insideTo, insideFrom); tx < end; ++tx)
            put(tx, reflectIndex(origin + tx, width));
    }
}

void LineRingRenderer::decodeRow()
{
    const int tileWidth = m_tileSize.width();
    const int tileHeight = m_tileSize.height();
    const int bytes = m_format.bytesPerSample;
    std::vector<AssetPtr<StackTile>> tiles;
    tiles.resize(std::size_t(m_columns));
    std::vector<MImage *> images(std::size_t(m_columns), nullptr);
    m_rowServedRequest = false;
    AutoUser users;
    for (int column = 0; column < m_columns; ++column) {
        AssetPtr<StackTile> tile = m_stack->tileAt(column, m_tileRow, m_step);
        if (!tile)
            continue;
        bool queued;
        {
            std::lock_guard<TMMutex> lock(*waitList()->lock());
            queued = m_queuedTiles.count(TileKey(column, m_tileRow)) != 0;
        }
        std::unique_ptr<MImage> offer = takeOffer(column, m_tileRow);
        if (!queued && tile->valid())
            continue;
        // In flight again: the bound may not purge it before its consumer copied it.
        m_copiedTiles.delivering(column, m_tileRow);
        m_rowServedRequest = m_rowServedRequest || queued;
        users.use(tile);
        MImage *image = tile->image();
        if (!image || !image->isFormat(1, tileWidth, tileHeight, 3, bytes, true, m_pad)) {
            MImage *previous = image;
            image = offer && offer->isFormat(1, tileWidth, tileHeight, 3, bytes, true, m_pad)
                        ? offer.release()
                        : new MImage(1, tileWidth, tileHeight, 3, bytes, true, m_pad);
            tile->setImage(image, true);
            delete previous;
        }
        images[std::size_t(column)] = image;
        tiles[std::size_t(column)] = std::move(tile);
    }

    const int rowBase = m_tileRow * tileHeight;
    const int lastLine = std::min(tileHeight, m_format.height - rowBase) + m_pad - 1;
    for (int y = -m_pad; y <= lastLine; ++y) {
        const int line = reflectIndex(rowBase + y, m_format.height);
        if (!bringLinesIn(line))
            break;
        const unsigned char *buffer = m_ring[std::size_t(line % kRingSize)].get();
        if (bytes == 2)
            cutLine<quint16>(buffer, y, images);
        else
            cutLine<quint8>(buffer, y, images);
    }

    const int revision = m_stack->currentSettingsRevision();
    for (int column = 0; column < m_columns; ++column) {
        StackTile *tile = tiles[std::size_t(column)].get();
        if (!tile)
            continue;
        tile->waitList()->lock()->lock();
        removeTile(column, m_tileRow);
        tile->setRenderedRevision(revision, m_error); // releases the tile's wait-list lock
    }
}

void LineRingRenderer::deliverOwed()
{
    TileMap aborted;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        aborted.swap(m_abortedTiles);
    }
    // A stack gone meanwhile leaves its tiles stale to whoever still waits on them.
    const int revision = m_stack.isNull() ? -1 : m_stack->currentSettingsRevision();
    for (auto &entry : aborted) {
        StackTile *tile = entry.second.get();
        tile->waitList()->lock()->lock();
        bool queuedAgain;
        {
            std::lock_guard<TMMutex> lock(*waitList()->lock());
            queuedAgain = m_queuedTiles.count(entry.first) != 0;
        }
        if (queuedAgain) {
            // Asked for again meanwhile: the next pass serves it.
            tile->waitList()->lock()->unlock();
            continue;
        }
        tile->setRenderedRevision(revision, m_error); // releases the tile's wait-list lock
    }
}

void LineRingRenderer::tileCopied(TileStack &stack, int column, int row, bool lasting)
{
    const std::shared_ptr<const StackPlan> plan = stack.plan();
    if (!plan || m_step < 0 || m_step >= plan->count())
        return;
    const int columns = plan->steps[std::size_t(m_step)].columns;
    m_copiedTiles.copied(column, row, lasting, columns, [&stack, this](int oldColumn, int oldRow) {
        // A tile someone still uses keeps its pixels; it is copied again or purged by its
        // allocator later.
        if (AssetPtr<StackTile> tile = stack.tileAt(oldColumn, oldRow, m_step))
            tile->doPurge();
    });
}

void LineRingRenderer::freeRing()
{
    m_ring.clear();
    m_bufferRow = -1;
    // The pass is over: what it did not take goes, outside the lock (the pool takes its own).
    std::map<std::pair<int, int>, std::unique_ptr<MImage>> offers;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        offers.swap(m_offers);
    }
}

void LineRingRenderer::offerImage(int column, int row, std::unique_ptr<MImage> image)
{
    std::unique_ptr<MImage> replaced;
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    std::unique_ptr<MImage> &slot = m_offers[TileKey(column, row)];
    replaced = std::move(slot);
    slot = std::move(image);
}

std::unique_ptr<MImage> LineRingRenderer::takeOffer(int column, int row)
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    const auto it = m_offers.find(TileKey(column, row));
    if (it == m_offers.end())
        return nullptr;
    std::unique_ptr<MImage> image = std::move(it->second);
    m_offers.erase(it);
    return image;
}

int LineRingRenderer::offeredImages()
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    return int(m_offers.size());
}
