#include "MImageTile.h"

#include "MemoryManager.h"
#include "MAssert.h"
#include "MImage.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

Allocator *BaseTiledImageAsset::s_allocator = nullptr;
Allocator *BaseTiledImageAsset::s_tileAllocator = nullptr;

namespace {

constexpr int kMaxSide = 65535;

// The memory manager fills the allocator slots while it makes its allocators; asking for it
// first makes sure they are filled, and that the allocators are completely built, before one
// is read.
Allocator *registeredImageAllocator()
{
    MemoryManager::instance();
    return BaseTiledImageAsset::s_allocator;
}

Allocator *registeredTileAllocator()
{
    MemoryManager::instance();
    return BaseTiledImageAsset::s_tileAllocator;
}

} // namespace

// --- BaseTileAsset ----------------------------------------------------------------------------

BaseTileAsset::BaseTileAsset(BaseTiledImageAsset *image, Allocator *allocator, int x, int y, int width, int height,
                             int channels, int bytesPerChannel, bool planar, int pad)
    : Asset(BaseAssetPtr(image), allocator), m_x(quint16(x)), m_y(quint16(y)), m_width(width), m_height(height),
      m_channels(channels), m_bytesPerChannel(bytesPerChannel), m_planar(planar),
      m_paddedSize(width + 2 * pad, height + 2 * pad), m_pad(pad), m_parentImage(image)
{
    M_ASSERT(image != nullptr, "A tile needs its image");
}

TMReturnStatus BaseTileAsset::run()
{
    M_ASSERT(m_parentImage != nullptr && m_parentImage->isGood(), "Tile running for bad image");
    return m_parentImage->runTile(this);
}

bool BaseTileAsset::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

void BaseTileAsset::setValid(bool valid)
{
    m_valid.store(valid, std::memory_order_release);
}

QString BaseTileAsset::caption()
{
    return QStringLiteral("%1 (tile @ %2, %3)").arg(m_parentImage->caption()).arg(m_x).arg(m_y);
}

bool BaseTileAsset::scale(MImage *, const QRect &, int)
{
    return true;
}

bool BaseTileAsset::scale(const QRect &, int, bool)
{
    return true;
}

// --- MImageTileAsset --------------------------------------------------------------------------

MImageTileAsset::~MImageTileAsset()
{
    QMutexLocker<AssetMutex> lock(assetMutex());
    delete std::exchange(m_image, nullptr);
}

bool MImageTileAsset::hasImage()
{
    QMutexLocker<AssetMutex> lock(assetMutex());
    return m_image != nullptr;
}

MImage *MImageTileAsset::allocImage()
{
    {
        QMutexLocker<AssetMutex> lock(assetMutex());
        if (m_image)
            return m_image;
    }

    // The use keeps the allocator from purging the tile while its buffer is being made. It is
    // taken before the data lock: a purge holds the use lock and then takes the data lock.
    AutoUser user;
    user.use(this);
    bool made = false;
    MImage *image;
    {
        QMutexLocker<AssetMutex> lock(assetMutex());
        if (!m_image) {
            // Every buffer of the image has the image's tile size, the edge tiles' too.
            const QSize minimum = m_parentImage->tileSize();
            auto buffer = std::make_unique<MImage>(1, std::max(m_width, minimum.width()),
                                                   std::max(m_height, minimum.height()), m_channels,
                                                   m_bytesPerChannel, m_planar, m_pad);
            if (buffer->isNull()) {
                qDebug("MImageTileAsset: no buffer for the tile at %d, %d", int(m_x), int(m_y));
                return nullptr;
            }
            m_parentRef = BaseAssetPtr(m_parentImage);
            m_image = buffer.release();
            made = true;
        }
        image = m_image;
    }
    // Told outside the data lock, so that no allocator lock is ever taken under it.
    if (made)
        allocator()->purgedChanged(this, false);
    return image;
}

void MImageTileAsset::purge()
{
    MImage *image;
    BaseAssetPtr parentRef;
    {
        QMutexLocker<AssetMutex> lock(assetMutex());
        image = std::exchange(m_image, nullptr);
        parentRef = std::move(m_parentRef);
        m_valid.store(false, std::memory_order_release);
    }
    // A tile without a buffer had no pixels to lose, so the image has nothing to learn.
    if (!image)
        return;
    delete image;
    if (auto *tiled = dynamic_cast<MTiledImageAsset *>(m_parentImage))
        tiled->tilePurged();
    // parentRef goes last: it may be the image's last reference from outside its family, and
    // the image then lets the tiles go that nobody else holds (not this one, which whoever
    // purges it holds).
}

// --- BaseTiledImageAsset ----------------------------------------------------------------------

BaseTiledImageAsset::BaseTiledImageAsset(const BaseAssetPtr &parent, Allocator *allocator)
    : Asset(parent, allocator ? allocator : registeredImageAllocator()), m_tileAllocator(registeredTileAllocator())
{
    QMutexLocker<AssetMutex> lock(assetMutex());
    publish(std::make_unique<Grid>());
}

BaseTiledImageAsset::~BaseTiledImageAsset()
{
    for (const auto &ref : m_tileRefs)
        M_ASSERT(ref.isNull(), "Deleteing image with tile assets");
}

void BaseTiledImageAsset::publish(std::unique_ptr<Grid> grid)
{
    const Grid *current = grid.get();
    m_grids.push_back(std::move(grid));
    m_grid.store(current, std::memory_order_release);
}

int BaseTiledImageAsset::log2Exact(int n)
{
    if (n <= 0 || (n & (n - 1)) != 0)
        return -1;
    int shift = 0;
    while ((1 << shift) != n)
        ++shift;
    return shift;
}

bool BaseTiledImageAsset::setSourceImage(const BaseAssetPtr &source)
{
    return setSourceImage(ImageAssetPtr(source));
}

bool BaseTiledImageAsset::setSourceImage(const ImageAssetPtr &source)
{
    if (source.isNull())
        return false;
    QMutexLocker<AssetMutex> lock(assetMutex());
    m_source = source;
    return true;
}

ImageAssetPtr BaseTiledImageAsset::getSourceImage()
{
    QMutexLocker<AssetMutex> lock(assetMutex());
    return m_source;
}

QRect BaseTiledImageAsset::srcROI() const
{
    return m_srcROI;
}

Allocator *BaseTiledImageAsset::tileAllocator()
{
    QMutexLocker<AssetMutex> lock(assetMutex());
    return m_tileAllocator;
}

void BaseTiledImageAsset::setTileAllocator(Allocator *allocator)
{
    M_ASSERT(allocator != nullptr, "Tiles need an allocator");
    QMutexLocker<AssetMutex> lock(assetMutex());
    m_tileAllocator = allocator;
}

bool BaseTiledImageAsset::setSize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
        qDebug("BaseTiledImageAsset::setSize: %d x %d is no image size", width, height);
        return false;
    }
    QMutexLocker<AssetMutex> lock(assetMutex());
    const Grid &current = grid();
    if (!current.m_tiles.isEmpty())
        return false;
    auto next = std::make_unique<Grid>(current);
    next->m_width = width;
    next->m_height = height;
    publish(std::move(next));
    return true;
}

void BaseTiledImageAsset::setTileSize(int width, int height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        qDebug("BaseTiledImageAsset::setTileSize: %d x %d is no tile size", width, height);
        return;
    }
    QMutexLocker<AssetMutex> lock(assetMutex());
    const Grid &current = grid();
    if (!current.m_tiles.isEmpty()) {
        qDebug("BaseTiledImageAsset::setTileSize: the grid is built; its tile size stays");
        return;
    }
    auto next = std::make_unique<Grid>(current);
    next->m_tileSize = QSize(width, height);
    next->m_shiftX = log2Exact(width);
    next->m_shiftY = log2Exact(height);
    publish(std::move(next));
}

bool BaseTiledImageAsset::associateTile(BaseTileAsset *)
{
    return false;
}

BaseTileAsset *BaseTiledImageAsset::tileAtXY(int x, int y) const
{
    const Grid &g = grid();
    if (g.m_tiles.isEmpty())
        return nullptr;
    x = std::clamp(x, 0, g.m_width - 1);
    y = std::clamp(y, 0, g.m_height - 1);
    const int row = g.m_shiftY >= 0 ? y >> g.m_shiftY : y / g.m_tileSize.height();
    const int column = g.m_shiftX >= 0 ? x >> g.m_shiftX : x / g.m_tileSize.width();
    const qsizetype index = qsizetype(g.m_rowStart[std::size_t(row)]) + column;
    if (index < 0 || index >= g.m_tiles.size())
        return nullptr;
    return g.m_tiles.at(index);
}

QList<BaseTileAsset *> BaseTiledImageAsset::tilesIn(const QRect &rect) const
{
    const Grid &g = grid();
    QList<BaseTileAsset *> result;
    // An image without width has no tile columns, so no rectangle touches a tile.
    if (g.m_tiles.isEmpty())
        return result;
    const qint64 tw = g.m_tileSize.width();
    const qint64 th = g.m_tileSize.height();
    const qint64 tilesPerRow = (g.m_width + tw - 1) / tw;
    const qint64 tileRows = (g.m_height + th - 1) / th;
    M_ASSERT(tilesPerRow != 0, "tilesPerRow != 0");

    // C++ division truncates toward zero, as the lookups of the pipeline's tiles do.
    const qint64 left = rect.left(), top = rect.top();
    const qint64 firstColumn = std::max<qint64>(left / tw, 0);
    const qint64 firstRow = std::max<qint64>(top / th, 0);
    const qint64 lastColumn = std::min<qint64>((left + rect.width() - 1) / tw, tilesPerRow - 1);
    const qint64 lastRow = std::min<qint64>((top + rect.height() - 1) / th, tileRows - 1);
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        for (qint64 column = firstColumn; column <= lastColumn; ++column) {
            const qint64 index = column + row * tilesPerRow;
            if (index < g.m_tiles.size())
                result.append(g.m_tiles.at(qsizetype(index)));
        }
    }
    return result;
}

// --- MTiledImageAsset -------------------------------------------------------------------------

MTiledImageAsset::MTiledImageAsset(const BaseAssetPtr &parent, Allocator *allocator)
    : BaseTiledImageAsset(parent, allocator)
{
}

BaseTileAsset *MTiledImageAsset::newTile(BaseTiledImageAsset *image, Allocator *allocator, int x, int y, int width,
                                         int height, int channels, int bytesPerChannel, bool planar, int pad)
{
    try {
        return new MImageTileAsset(image, allocator, x, y, width, height, channels, bytesPerChannel, planar, pad);
    } catch (const std::bad_alloc &) {
        qDebug("MTiledImageAsset::newTile: no memory for the tile at %d, %d", x, y);
        return nullptr;
    }
}

bool MTiledImageAsset::associateTile(BaseTileAsset *)
{
    return false;
}

void MTiledImageAsset::tilePurged()
{
}

bool MTiledImageAsset::newImage(int width, int height, int channels, int bytesPerChannel, bool planar, int tileSize,
                                int pad)
{
    const bool goodSize = width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide && tileSize >= 1
        && tileSize <= kMaxSide;
    const bool goodFormat =
        channels >= 1 && pad >= 0 && (bytesPerChannel == 1 || bytesPerChannel == 2 || bytesPerChannel == 4);
    if (!goodSize || !goodFormat) {
        qDebug("MTiledImageAsset::newImage: no tiles for %d x %d in %d-pixel tiles, %d channels of %d bytes, pad %d",
               width, height, tileSize, channels, bytesPerChannel, pad);
        return false;
    }
    const int tilesPerRow = (width + tileSize - 1) / tileSize;
    const int tileRows = (height + tileSize - 1) / tileSize;
    const qint64 count = qint64(tilesPerRow) * tileRows;
    if (count > INT_MAX) {
        qDebug("MTiledImageAsset::newImage: %lld tiles are too many", static_cast<long long>(count));
        return false;
    }

    QMutexLocker<AssetMutex> lock(assetMutex());
    // The new grid is built aside and swapped in whole, so a reader sees either grid.
    auto next = std::make_unique<Grid>();
    next->m_width = width;
    next->m_height = height;
    next->m_channels = channels;
    next->m_bytesPerChannel = bytesPerChannel;
    next->m_planar = planar;
    next->m_tileSize = QSize(tileSize, tileSize);
    next->m_tilePad = pad;
    next->m_tilesPerRow = tilesPerRow;
    next->m_tileRows = tileRows;
    next->m_shiftX = next->m_shiftY = log2Exact(tileSize);
    next->m_rowStart.assign(std::size_t(height / tileSize) + 1, int(count));
    next->m_tiles.reserve(qsizetype(count));

    std::deque<ChildAssetPtr<BaseTileAsset>> refs;
    for (int y = 0, row = 0; y < height; y += tileSize, ++row) {
        const int rowHeight = std::min(tileSize, height - y);
        next->m_rowStart[std::size_t(row)] = int(next->m_tiles.size());
        for (int x = 0; x < width; x += tileSize) {
            const int tileWidth = std::min(tileSize, width - x);
            BaseTileAsset *tile =
                newTile(this, m_tileAllocator, x, y, tileWidth, rowHeight, channels, bytesPerChannel, planar, pad);
            refs.emplace_back(this);
            refs.back() = tile;
            next->m_tiles.append(tile);
        }
    }

    publish(std::move(next));
    m_tileRefs.swap(refs);
    for (BaseTileAsset *tile : grid().m_tiles) {
        if (tile)
            associateTile(tile);
    }
    // The old tiles go now, unless somebody else still holds them. A tile that goes drops its
    // hold on this image, which our caller's reference keeps alive.
    for (auto &ref : refs)
        ref.clear();
    return true;
}

void MTiledImageAsset::releaseTile(Asset *child)
{
    auto *tile = static_cast<BaseTileAsset *>(child);
    const Grid &g = grid();
    if (g.m_tiles.isEmpty() || g.m_tileSize.width() <= 0 || g.m_tileSize.height() <= 0)
        return;
    // Its place in the current grid, when it belongs to it: a tile of a replaced grid is no
    // longer in the table.
    const int row = tile->y() / g.m_tileSize.height();
    const int column = tile->x() / g.m_tileSize.width();
    if (row >= g.m_tileRows || column >= g.m_tilesPerRow)
        return;
    const std::size_t index = std::size_t(row) * std::size_t(g.m_tilesPerRow) + std::size_t(column);
    if (index < m_tileRefs.size() && m_tileRefs[index] == child)
        m_tileRefs[index].clear();
}

void MTiledImageAsset::singleRefChild(Asset *child)
{
    // Our own reference for the duration of the call: letting the tile go drops the tile's
    // hold on this image. Declared before the lock, so the lock is released first. None when
    // another thread's release has already taken the image to its end.
    const BaseAssetPtr self = BaseAssetPtr::whileHeld(this);
    if (!self)
        return;
    QMutexLocker<AssetMutex> lock(assetMutex());
    // effectiveRefs() counts `self`: at most 1 means nobody outside the family, and no tile
    // with pixels, holds the image.
    if (child->effectiveRefs() == 1 && effectiveRefs() <= 1) {
        releaseTile(child);
    } else {
        // The tile stays for the image's next use. Once that use ends, the image must look at
        // its tiles again even if its child count did not change since its last look.
        m_lastChildRefs.store(-1, std::memory_order_release);
    }
}

void MTiledImageAsset::effectiveZeroRefs()
{
    // Dropping `self` below brings the count back to the children alone and calls this again;
    // with the child count unchanged since the pass, nothing has become releasable.
    if (childRefs() == m_lastChildRefs.load(std::memory_order_acquire))
        return;
    const BaseAssetPtr self = BaseAssetPtr::whileHeld(this);
    if (!self)
        return;
    QMutexLocker<AssetMutex> lock(assetMutex());
    m_lastChildRefs.store(childRefs(), std::memory_order_release);
    for (auto &ref : m_tileRefs)
        ref.tryClearChild();
}
