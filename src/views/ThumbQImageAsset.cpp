#include "ThumbQImageAsset.h"

#include "CameraReaderAsset.h"
#include "ImageMasterAsset.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "StackTile.h"
#include "ThumbAssetWait.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "VersionThumbAsset.h"
#include "VersionWriterAsset.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

ThumbQImageListener::~ThumbQImageListener() = default;

ThumbQImageAsset::ThumbQImageAsset(const AssetPtr<VersionAsset> &version)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_version(version),
      m_thumb(version.isNull() ? BaseAssetPtr() : version->thumb())
{
}

ThumbQImageAsset::~ThumbQImageAsset()
{
    releaseTiles();
}

bool ThumbQImageAsset::valid()
{
    return m_done.load(std::memory_order_acquire);
}

void ThumbQImageAsset::setThumbThumbAsset(const BaseAssetPtr &bulk)
{
    m_thumbThumb = bulk;
}

int ThumbQImageAsset::liveMip(const QSize &size)
{
    // The level the written thumbnail is rendered at, so the live one matches it.
    return VersionWriterAsset::thumbnailMip(std::max(size.width(), size.height()));
}

void ThumbQImageAsset::notifyBulkLocked()
{
    if (m_thumbThumb.isNull())
        return;
    if (auto *listener = dynamic_cast<ThumbQImageListener *>(m_thumbThumb.asset()))
        listener->thumbComplete(this);
    m_thumbThumb.clear();
}

void ThumbQImageAsset::dequeued()
{
    BaseAssetPtr told;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        told = m_thumbThumb;
        notifyBulkLocked();
    }
    told.clear();
    Asset::dequeued();
}

void ThumbQImageAsset::releaseTiles()
{
    for (const AssetPtr<StackTile> &tile : std::as_const(m_tiles))
        tile->removeDependent(this);
    m_tiles.clear();
    m_tileStack.clear();
}

TMReturnStatus ThumbQImageAsset::passError(int error, AutoUser *user)
{
    if (user)
        user->clear();
    TMWaitList *list = waitList();
    list->lock()->lock();
    notifyBulkLocked();
    releaseTiles();
    m_image = QImage();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

bool ThumbQImageAsset::mustEndChoosing(AutoUser &user, TMReturnStatus &status)
{
    if (m_thumb.isNull()) {
        status = passError(1, &user);
        return true;
    }
    // The thumbnail asset is asked, not used: it is the version's child and lives with it.
    TMWaitList *list = m_thumb->waitRedispatch();
    if (!m_thumb->valid()) {
        status = TMReturnStatus(TmTask::Wait, list);
        return true;
    }
    const int mode = m_thumb->mode();
    if (mode == VersionThumbAsset::Embedded || mode == VersionThumbAsset::Cached)
        m_tileStack = m_thumb->tileStack();
    list->lock()->unlock();
    int error = 0;
    if (mode == VersionThumbAsset::Hot) {
        const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
        if (master.isNull()) {
            status = passError(1, &user);
            return true;
        }
        if (thumbwait::mustWait(*this, BaseAssetPtr(master.get()), &user, status, error))
            return true;
        if (error == 0
            && thumbwait::mustWait(*this, BaseAssetPtr(master->cameraReaderAsset().get()), &user, status, error))
            return true;
        if (error != 0) {
            status = passError(error, &user);
            return true;
        }
        QSize size;
        {
            // One snapshot of the settings while the size is read; given back however the
            // stack's look-up ends.
            ProcessingSettings *settings = m_version->processingSettingsAcquire();
            const std::unique_ptr<ProcessingSettings, std::function<void(ProcessingSettings *)>> snapshot(
                settings, [this](ProcessingSettings *held) { m_version->processingSettingsRelease(held); });
            const AssetPtr<TileStack> full = m_version->tileStack(0);
            size = full.isNull() ? QSize() : full->size();
        }
        const int mip = liveMip(size);
        m_tileStack = m_version->tileStack(mip);
        m_rect = QRect(0, 0, size.width() >> mip, size.height() >> mip);
    } else if (!m_tileStack.isNull()) {
        m_rect = QRect(QPoint(0, 0), m_tileStack->size());
    }
    if (m_tileStack.isNull() || m_rect.isEmpty()) {
        // No thumbnail can be made: valid with the image it had; dequeued tells the bulk asset.
        m_tileStack.clear();
        m_done.store(true, std::memory_order_release);
        touch();
        user.clear();
        status = thumbwait::complete(*this, 0);
        return true;
    }
    return false;
}

TMReturnStatus ThumbQImageAsset::run()
{
    if (wokeOn() && wokeError() != 0)
        return passError(wokeError());
    AutoUser user;
    TMReturnStatus status(TmTask::Complete, nullptr);
    if (m_tileStack.isNull() && mustEndChoosing(user, status))
        return status;
    if (m_image.size() != m_rect.size())
        m_image = QImage(m_rect.size(), QImage::Format_RGB32);
    if (m_tiles.isEmpty()) {
        m_tiles = m_tileStack->tilesIn(m_rect, -1);
        // Every tile is queued before the run waits for any.
        for (auto it = m_tiles.crbegin(); it != m_tiles.crend(); ++it) {
            (*it)->addDependent(this, -1);
            thumbwait::assertWorker();
            (*it)->waitRedispatch()->lock()->unlock();
        }
    }
    for (const AssetPtr<StackTile> &tile : std::as_const(m_tiles)) {
        int error = 0;
        if (thumbwait::mustWait(*this, BaseAssetPtr(tile.get()), &user, status, error))
            return status;
        if (error != 0)
            return passError(error, &user);
    }
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        notifyBulkLocked();
    }
    copyPixels();
    // The pixels are copied: the uses end before the completion holds the own wait-list lock.
    user.clear();
    releaseTiles();
    m_done.store(true, std::memory_order_release);
    touch();
    return thumbwait::complete(*this, 0);
}

namespace {

// Packs count pixels of one tile row from (x, y) of the tile on: the high byte of each
// 16-bit sample (an 8-bit sample is that byte already), planes 0, 1, 2 as red, green, blue.
template <typename Sample>
void packRun(const MImage &image, int x, int y, int count, quint32 *out)
{
    constexpr int shift = sizeof(Sample) == 2 ? 8 : 0;
    const int step = image.nextPixel();
    const std::ptrdiff_t plane = image.planeBytes() / std::ptrdiff_t(sizeof(Sample));
    const std::ptrdiff_t rowLength = image.rowBytes() / std::ptrdiff_t(sizeof(Sample));
    // The origin is the tile's first sample inside its pad.
    const auto *origin = reinterpret_cast<const Sample *>(image.data8() + image.originOffset());
    const Sample *p = origin + std::ptrdiff_t(y) * rowLength + std::ptrdiff_t(x) * step;
    for (int i = 0; i < count; ++i, p += step)
        out[i] = 0xff000000u | quint32(p[0] >> shift) << 16 | quint32(p[plane] >> shift) << 8
                 | quint32(p[2 * plane] >> shift);
}

} // namespace

void ThumbQImageAsset::copyPixels()
{
    packTiles(m_image, m_rect, m_tiles, m_tileStack->pipeSettings().tileSize());
}

void ThumbQImageAsset::packTiles(QImage &image, const QRect &rect, const QList<AssetPtr<StackTile>> &tiles,
                                 const QSize &tileSize)
{
    const int tileWidth = tileSize.width();
    const int tileHeight = tileSize.height();
    // tiles covers rect row by row, from its top-left tile: one look-up per row and column.
    const int firstColumn = rect.left() / tileWidth;
    const int firstRow = rect.top() / tileHeight;
    const int columns = rect.right() / tileWidth - firstColumn + 1;
    const int end = rect.left() + image.width();
    for (int r = 0; r < image.height(); ++r) {
        const int y = r + rect.top();
        auto *out = reinterpret_cast<quint32 *>(image.scanLine(r));
        const int rowIndex = (y / tileHeight - firstRow) * columns;
        for (int x = rect.left(); x < end;) {
            const int index = rowIndex + x / tileWidth - firstColumn;
            const MImage *tile = index < tiles.size() ? tiles[index]->image() : nullptr;
            const int count = std::min(end, (x / tileWidth + 1) * tileWidth) - x;
            if (!tile)
                std::fill(out, out + count, 0xff000000u);
            else if (tile->bytesPerChannel() == 2)
                packRun<quint16>(*tile, x % tileWidth, y % tileHeight, count, out);
            else
                packRun<quint8>(*tile, x % tileWidth, y % tileHeight, count, out);
            out += count;
            x += count;
        }
    }
}
