#include "RegionImageAssets.h"

#include "MAssert.h"
#include "MImage.h"
#include "MemoryManager.h"
#include "RegionFeather.h"
#include "RegionImageShape.h"
#include "TMWaitList.h"
#include "TileSize.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

RegionImageShape::~RegionImageShape() = default;

namespace {

constexpr int kRegionTileSize = 256;
constexpr int kRegionTilePad = 0;

Allocator *regionTileAllocator()
{
    Allocator *allocator = MemoryManager::instance()->getAllocatorByName(QStringLiteral("RegionImageTile"));
    M_ASSERT(allocator != nullptr, "No RegionImageTile allocator");
    return allocator;
}

TMReturnStatus completeOn(TMWaitList *list, int error)
{
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

// Asks the image to run when it is neither valid nor running. True when the caller must wait
// (status then holds the wait, or a requeue when the image lost its pixels just now); otherwise
// error is 0 for a valid image or the error its run ended with.
bool mustWaitForImage(BaseTiledImageAsset *image, TMReturnStatus &status, int &error)
{
    TMWaitList *list = image->waitRedispatch();
    if (image->valid()) {
        error = 0;
    } else if (!list->isComplete()) {
        status = TMReturnStatus(TmTask::Wait, list);
        return true;
    } else if (list->error() != 0) {
        error = list->error();
    } else {
        // Purged after the look above: run again, which asks the image once more.
        list->lock()->unlock();
        status = TMReturnStatus(TmTask::Requeue, nullptr);
        return true;
    }
    list->lock()->unlock();
    return false;
}

// Whether each pixel of the outline mask is inside (white), row by row. A 1-bit mask is read
// through its colour table bit by bit: a conversion would hand large images to Qt's thread pool.
std::vector<uint8_t> insideOf(const QImage &mask)
{
    const int width = mask.width(), height = mask.height();
    std::vector<uint8_t> inside(std::size_t(width) * std::size_t(height));
    const QImage::Format format = mask.format();
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
        const QList<QRgb> table = mask.colorTable();
        const uint8_t value[2] = {uint8_t(table.size() > 0 && qGray(table[0]) >= 128),
                                  uint8_t(table.size() < 2 || qGray(table[1]) >= 128)};
        const bool msbFirst = format == QImage::Format_Mono;
        for (int y = 0; y < height; ++y) {
            const uchar *bits = mask.constScanLine(y);
            uint8_t *out = inside.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const int shift = msbFirst ? 7 - (x & 7) : (x & 7);
                out[x] = value[(bits[x >> 3] >> shift) & 1];
            }
        }
        return inside;
    }
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const uchar *in = grey.constScanLine(y);
        uint8_t *out = inside.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = in[x] >= 128;
    }
    return inside;
}

} // namespace

// --- RegionImageAsset -------------------------------------------------------------------------

RegionImageAsset::RegionImageAsset(const RegionImageShape *region, const BaseAssetPtr &parent, Allocator *allocator,
                                   const char *className, bool keepsMask, QSize picture)
    : MTiledImageAsset(parent, allocator), m_className(className), m_keepsMask(keepsMask),
      m_picture(picture.isValid() && !picture.isEmpty() ? picture : QSize())
{
    m_record = recordOf(region, keepsMask);
    setTileAllocator(regionTileAllocator());
}

qint64 RegionImageAsset::maxPixels(QSize picture)
{
    const qint64 area = picture.isValid() ? qint64(picture.width()) * picture.height() : 0;
    return std::max<qint64>(4 * area, qint64(16) << 20);
}

int RegionImageAsset::reachBeyondPicture(int featherRadius)
{
    // The tiles' pads reach past the picture's edge by the pad at their level, so by the pad
    // times the smallest level's scale at full resolution; samples there are read too, by steps
    // after the layer's.
    const int pads = int(TileSize::pad()) << (VersionAsset::kMipLevels - 1);
    return 3 * regionfeather::boxRadius(featherRadius) + pads + 2;
}

RegionImageAsset::Record RegionImageAsset::recordOf(const RegionImageShape *region, bool keepsMask) const
{
    Record record;
    if (!region)
        return record;
    // The string first: the outline drawn after it is of that shape or of a later one, whose
    // string then differs and brings the image up to date at the next comparison.
    record.cacheID = region->getCacheID();
    record.cacheString = region->getCacheString();
    record.featherRadius = region->featherRadius();
    const QRect frame = region->alphaFrame();
    QRect part = frame;
    if (m_picture.isValid()) {
        // A square of the picture's longer side: the region's coordinates and the picture's
        // size need not agree on which side is the width for a turned picture, and a square
        // covers it either way for less than twice the picture.
        const int side = std::max(m_picture.width(), m_picture.height());
        const int reach = reachBeyondPicture(record.featherRadius);
        part &= QRect(0, 0, side, side).adjusted(-reach, -reach, reach, reach);
    }
    const qint64 pixels = qint64(part.width()) * part.height();
    const qint64 most = maxPixels(m_picture);
    if (part.isEmpty() || pixels > most) {
        // No outline (a polygon of one point, just begun), nothing of the region reaching the
        // picture, or a part that would pass the bound: an image of one pixel that changes
        // nothing, so the layer's tiles go on without the region.
        record.origin = frame.topLeft();
        if (!keepsMask)
            return record;
        if (!part.isEmpty())
            qDebug().noquote() << QStringLiteral("%1: the region's image of %2 x %3 px (feather %4) over a picture of %5 x %6 px "
                                                 "would pass %7 px; the region is not drawn")
                                      .arg(QLatin1String(m_className))
                                      .arg(part.width())
                                      .arg(part.height())
                                      .arg(record.featherRadius)
                                      .arg(m_picture.width())
                                      .arg(m_picture.height())
                                      .arg(most);
        record.mask = QImage(1, 1, QImage::Format_Mono);
        record.mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        record.mask.fill(0);
        return record;
    }
    record.origin = part.topLeft();
    if (keepsMask)
        record.mask = region->createSourceAlphaImg(part);
    return record;
}

RegionImageAsset::Record RegionImageAsset::record() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_record;
}

MString RegionImageAsset::cacheID() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_record.cacheID;
}

MString RegionImageAsset::cacheString() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_record.cacheString;
}

int RegionImageAsset::featherRadius() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_record.featherRadius;
}

QPoint RegionImageAsset::origin() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_record.origin;
}

bool RegionImageAsset::valid()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_imageValid;
}

void RegionImageAsset::tilePurged()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    ++m_record.generation;
    m_imageValid = false;
}

bool RegionImageAsset::differsFrom(const RegionImageShape *region) const
{
    const MString id = region->getCacheID();
    const MString text = region->getCacheString();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return id != m_record.cacheID || text != m_record.cacheString;
}

bool RegionImageAsset::updateRegion(const RegionImageShape *region)
{
    if (!region || !differsFrom(region))
        return false;
    // The outline is drawn outside the lock; the last of two racing updates wins.
    return takeRecord(recordOf(region, m_keepsMask));
}

bool RegionImageAsset::takeRecord(Record next)
{
    if (!m_keepsMask)
        next.mask = QImage();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (next.cacheID == m_record.cacheID && next.cacheString == m_record.cacheString)
            return false;
    }
    // Under the image's mutex, under which a run swaps in a grid of another size and lets the
    // old tiles go, so the tiles listed stay while they are marked; and together with the image
    // under the state mutex, so that no run ends in between: one ending after the tiles were
    // marked but before the image would leave a valid image over tiles marked not valid, on which
    // every tile request fails.
    QMutexLocker<AssetMutex> gridLock(assetMutex());
    std::lock_guard<std::mutex> lock(m_stateMutex);
    next.generation = m_record.generation + 1;
    m_record = std::move(next);
    m_imageValid = false;
    for (BaseTileAsset *tile : tiles()) {
        if (tile)
            tile->setValid(false);
    }
    return true;
}

bool RegionImageAsset::ensureGrid(int width, int height, int bytesPerChannel)
{
    if (!tiles().isEmpty() && this->width() == width && this->height() == height
        && this->bytesPerChannel() == bytesPerChannel)
        return true;
    return newImage(width, height, 1, bytesPerChannel, true, kRegionTileSize, kRegionTilePad);
}

TMReturnStatus RegionImageAsset::finishRun(quint64 generation, int error)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (error == 0 && generation == m_record.generation)
            m_imageValid = true;
    }
    if (error == 0)
        touch();
    return completeOn(waitList(), error);
}

int RegionImageAsset::fillTiles(const std::function<void(const BaseTileAsset &, MImage &)> &fill)
{
    // The tiles are held until all are filled, so none loses its pixels meanwhile.
    AutoUser user;
    for (BaseTileAsset *tile : tiles()) {
        user.use(tile);
        MImage *image = tile ? tile->image() : nullptr;
        if (!image) {
            qDebug("%s::run() - no tile buffer", m_className);
            return 1;
        }
        fill(*tile, *image);
        tile->setValid(true);
    }
    return 0;
}

TMReturnStatus RegionImageAsset::runTile(BaseTileAsset *tile)
{
    M_ASSERT(tile != nullptr, "Where is the tile?  Seriously?");
    // The image's run failed: the tile ends with its error instead of asking again for ever.
    if (tile->wokeOn() == waitList() && tile->wokeError() != 0)
        return completeOn(tile->waitList(), tile->wokeError());
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    if (mustWaitForImage(this, status, error))
        return status;
    if (error != 0)
        return completeOn(tile->waitList(), error);
    if (!tile->valid()) {
        // The image was told of another shape since the look above (the tiles are marked with
        // the image, under its state mutex): ask again.
        if (!valid())
            return TMReturnStatus(TmTask::Requeue, nullptr);
        // A tile of a grid the image has replaced since (a shape of another size) has no pixels
        // to give: it ends without error, and its waiter, run again, asks the image anew.
        if (tileAtXY(tile->x(), tile->y()) != tile)
            return completeOn(tile->waitList(), 0);
        qDebug("%s::runTile() - We validated our image but we're still not valid! The sky is falling!", m_className);
        return completeOn(tile->waitList(), 1);
    }
    tile->touch();
    return completeOn(tile->waitList(), 0);
}

// --- CRegionSourceImgAsset --------------------------------------------------------------------

CRegionSourceImgAsset::CRegionSourceImgAsset(const RegionImageShape *region, const BaseAssetPtr &parent,
                                             Allocator *allocator, QSize picture)
    : RegionImageAsset(region, parent, allocator, "CRegionSourceImgAsset", true, picture)
{
}

QString CRegionSourceImgAsset::caption()
{
    return QStringLiteral("Region source image");
}

bool CRegionSourceImgAsset::allocate()
{
    const QImage mask = record().mask;
    return !mask.isNull() && ensureGrid(mask.width(), mask.height(), 1);
}

TMReturnStatus CRegionSourceImgAsset::run()
{
    const Record record = this->record();
    if (record.mask.isNull()) {
        qDebug("CRegionSourceImgAsset::run() - Error creating source QImage.");
        return finishRun(record.generation, 1);
    }
    if (!ensureGrid(record.mask.width(), record.mask.height(), 1))
        return finishRun(record.generation, 1);
    const std::vector<uint8_t> inside = insideOf(record.mask);
    const std::size_t width = std::size_t(record.mask.width());
    const int error = fillTiles([&](const BaseTileAsset &tile, MImage &image) {
        for (int y = 0; y < tile.height(); ++y) {
            const uint8_t *in = inside.data() + std::size_t(tile.y() + y) * width + tile.x();
            uint8_t *out = image.scanLine(y);
            for (int x = 0; x < tile.width(); ++x)
                out[x] = in[x] ? 255 : 0;
        }
    });
    return finishRun(record.generation, error);
}

// --- CRegionAlphaImgAsset ---------------------------------------------------------------------

CRegionAlphaImgAsset::CRegionAlphaImgAsset(const RegionImageShape *region,
                                           const AssetPtr<CRegionSourceImgAsset> &source, const BaseAssetPtr &parent,
                                           Allocator *allocator, QSize picture)
    : RegionImageAsset(region, parent, allocator, "CRegionAlphaImgAsset", false, picture)
{
    setSourceImage(BaseAssetPtr(source));
    // The source's reading of the region is taken over whole, so that the two agree even when
    // the region was edited since the source was made.
    if (!source.isNull()) {
        Record taken = static_cast<const RegionImageAsset *>(source.get())->record();
        taken.mask = QImage();
        std::lock_guard<std::mutex> lock(m_stateMutex);
        taken.generation = m_record.generation + 1;
        m_record = std::move(taken);
    }
}

QString CRegionAlphaImgAsset::caption()
{
    return QStringLiteral("Region alpha image");
}

bool CRegionAlphaImgAsset::updateRegion(const RegionImageShape *region)
{
    if (!region)
        return false;
    const ImageAssetPtr source = getSourceImage();
    auto *sourceImage = dynamic_cast<RegionImageAsset *>(source.get());
    if (!differsFrom(region) && (!sourceImage || !sourceImage->differsFrom(region)))
        return false;
    Record next = recordOf(region, sourceImage != nullptr);
    if (sourceImage)
        sourceImage->takeRecord(next);
    return takeRecord(std::move(next));
}

bool CRegionAlphaImgAsset::allocate()
{
    const ImageAssetPtr source = getSourceImage();
    if (source.isNull() || source->tiles().isEmpty())
        return false;
    return allocateFor(source->width(), source->height());
}

bool CRegionAlphaImgAsset::allocateFor(int width, int height)
{
    m_srcROI = QRect(0, 0, width, height);
    return ensureGrid(width, height, 2);
}

TMReturnStatus CRegionAlphaImgAsset::run()
{
    const Record record = this->record();
    const ImageAssetPtr source = getSourceImage();
    if (source.isNull())
        return finishRun(record.generation, 1);
    // The source's run failed.
    if (wokeOn() == source->waitList() && wokeError() != 0)
        return finishRun(record.generation, wokeError());
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    if (mustWaitForImage(source.get(), status, error))
        return status;
    if (error != 0)
        return finishRun(record.generation, error);

    // The source's tiles are held while they are read; one that lost its pixels since the
    // source's run makes us wait for its next run.
    const int width = source->width();
    const int height = source->height();
    const QList<BaseTileAsset *> sourceTiles = source->tiles();
    AutoUser sourceUser;
    for (BaseTileAsset *tile : sourceTiles) {
        sourceUser.use(tile);
        const bool inside = tile && tile->x() + tile->width() <= width && tile->y() + tile->height() <= height;
        if (!inside || !tile->valid()) {
            sourceUser.clear();
            if (mustWaitForImage(source.get(), status, error))
                return status;
            qDebug("CRegionAlphaImgAsset::run() - the source image is valid without its tiles");
            return finishRun(record.generation, error != 0 ? error : 1);
        }
    }
    if (sourceTiles.isEmpty() || !allocateFor(width, height))
        return finishRun(record.generation, 1);

    std::vector<uint8_t> mask(std::size_t(width) * std::size_t(height));
    for (BaseTileAsset *tile : sourceTiles) {
        const MImage *image = tile->image();
        for (int y = 0; y < tile->height(); ++y) {
            const uint8_t *in = image->scanLine(y);
            std::copy(in, in + tile->width(), mask.data() + std::size_t(tile->y() + y) * std::size_t(width) + tile->x());
        }
    }
    sourceUser.clear();

    std::vector<uint16_t> alpha(mask.size());
    regionfeather::featherMask(mask.data(), width, width, height, regionfeather::boxRadius(record.featherRadius),
                               alpha.data(), width);
    const int filled = fillTiles([&](const BaseTileAsset &tile, MImage &image) {
        for (int y = 0; y < tile.height(); ++y) {
            const uint16_t *in = alpha.data() + std::size_t(tile.y() + y) * std::size_t(width) + tile.x();
            std::copy(in, in + tile.width(), image.scanLine16(y));
        }
    });
    return finishRun(record.generation, filled);
}
