/*
 * Brings decoded raw data into tiles, as the pipeline's source for raw files. run picks one of
 * four routes from the reader's data format and the mip level: copying RGB data, binning a mosaic
 * above mip 0, or extracting the mosaic at mip 0 on the host or on an OpenCL device. It prepares
 * the tile's image or buffer first, then waits for the raw asset, then fills the tile. Binning
 * goes out through CameraReader::runBin and comes back through the hook registered here.
 */
#include "UncompressedRawDataFilter.h"

#include "BinnedMosaic.h"
#include "CImage.h"
#include "CLManager.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Demosaic.h"
#include "FilterAssetWait.h"
#include "ImageMasterAsset.h"
#include "MError.h"
#include "MImage.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "PreScalingFilter.h"
#include "RawDataAsset.h"
#include "RawTileKernels.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>

namespace {

using rawtile::geometryOf;

// The binning of mosaic data at mip levels above 0, the body of CameraReader::runBin.
bool binRawTile(CameraReader &reader, const AssetPtr<UnCompressedRawDataAsset> &raw, StackTile *tile)
{
    if (!tile || !raw)
        return false;
    AutoUser user;
    if (!filterassetwait::awaitAsset(BaseAssetPtr(raw.get()), user))
        return false;
    // The shared pointer keeps the binned level alive while binTile works with the bare pointer.
    const std::shared_ptr<const BinnedMosaic> level = raw->binnedLevel(tile->pipeSettings().mip());
    return rawtile::binTile(geometryOf(reader), raw->rawBufferedPointer(), *tile, level.get());
}

const struct RawSourceRegistration {
    RawSourceRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("UncompressedRawData"),
                                        [](bool openCL) -> PipeFilter * { return new UncompressedRawDataFilter(openCL); });
        // Installed together with the maker, so the hook is in place before a filter made through
        // the registry calls runBin.
        CameraReader::setBinHook(binRawTile);
    }
} s_rawSourceRegistration;

// Swaps the two phases; any non-zero flag counts as 1.
int invertedPhase(int flag)
{
    return flag == 0 ? 1 : 0;
}

} // namespace

namespace rawtile {

bool binTile(const RawGeometry &geometry, TBufferedPointer<unsigned short> raw, StackTile &tile, const BinnedMosaic *level)
{
    MImage *image = tile.image();
    // binMosaic writes 16-bit samples into three planes, so other images and empty raw data are
    // turned down before anything is written.
    if (!image || image->numChannels() != 3 || image->bytesPerChannel() != 2 || !image->planer() || raw.size() == 0)
        return false;
    binMosaic(raw, geometry, *image, tile.x(), tile.y(), tile.pipeSettings().tilePad(), tile.pipeSettings().mip(),
              level);
    return true;
}

} // namespace rawtile

UncompressedRawDataFilter::UncompressedRawDataFilter(bool openCL) : m_openCL(openCL) {}

QString UncompressedRawDataFilter::name() const
{
    return QStringLiteral("UncompressedRawData");
}

bool UncompressedRawDataFilter::needsToRun(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

bool UncompressedRawDataFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

quint16 UncompressedRawDataFilter::whitePoint(const ProcessingSettings &, const PipeSettings &) const
{
    return 0x3FFF;
}

QSize UncompressedRawDataFilter::size(const ProcessingSettings &, const PipeSettings &pipe, const QSize &) const
{
    PreScalingFilter::validateCameraReader(pipe);
    // Stays empty if the pipe has no camera reader asset or no reader is found, which leads to the
    // master's size below.
    QRect clip;
    if (auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset())) {
        AutoUser user;
        asset->waitBlock(user);
        CameraReaderAsset::SetUpGeometry geometry;
        // Geometry already recorded by the asset is used without taking the reader's lock; only
        // without it is the reader itself asked, under the lock.
        if (asset->setUpGeometry(geometry)) {
            clip = geometry.rawClip;
        } else {
            std::lock_guard<TMMutex> lock(asset->readerLock());
            if (const CameraReader *reader = asset->cameraReader())
                clip = reader->rawClipRect();
        }
    }
    QSize size = clip.size();
    if (size.width() <= 0 || size.height() <= 0)
        size = masterSize(pipe);
    // Keeps the shift within what a 32-bit int allows. The shift rounds down: 6000 x 4001 at mip 2
    // gives 1500 x 1000.
    const int mip = std::clamp(pipe.mip(), 0, 30);
    return QSize(size.width() >> mip, size.height() >> mip);
}

BaseAssetPtr UncompressedRawDataFilter::rawDataAsset(StackTile &tile) const
{
    auto *version = dynamic_cast<VersionAsset *>(tile.stack()->version().asset());
    const AssetPtr<ImageMasterAsset> master = version ? version->imageMaster() : AssetPtr<ImageMasterAsset>();
    return master ? master->unCompressedRawDataAsset() : BaseAssetPtr();
}

TBufferedPointer<unsigned short> UncompressedRawDataFilter::rawSamples(const BaseAssetPtr &raw) const
{
    // A null asset or one of another type gives an empty buffer rather than an error; binTile
    // recognises that by its size of 0.
    auto *data = dynamic_cast<UnCompressedRawDataAsset *>(raw.asset());
    return data ? data->rawBufferedPointer() : TBufferedPointer<unsigned short>();
}

QSize UncompressedRawDataFilter::masterSize(const PipeSettings &pipe) const
{
    auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
    const AssetPtr<ImageMasterAsset> master = version ? version->imageMaster() : AssetPtr<ImageMasterAsset>();
    // Without a master this is Qt's default size of -1 x -1, which callers can recognise as
    // invalid.
    return master ? master->mipSize(0) : QSize();
}

void UncompressedRawDataFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    PreScalingFilter::validateCameraReader(pipe);
    AutoUser user;
    CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);
    CameraReader *reader = asset->cameraReader();
    int dataFormat = 0;
    rawtile::RawGeometry geometry;
    {
        // Format and geometry are copied in one locked section so that they belong together, and
        // the lock is released before the wait for the raw data and the pixel work.
        std::lock_guard<TMMutex> lock(asset->readerLock());
        dataFormat = reader->dataFormat();
        geometry = geometryOf(*reader);
    }
    {
        // The tile's properties have a lock of their own, taken only after the reader's has been
        // released, so the two are not held together here.
        std::lock_guard<TMMutex> lock(*tile.propertyLock());
        QMap<QString, QVariant> &properties = tile.properties();
        properties.insert(QStringLiteral("dataFormat"), dataFormat);
        if (dataFormat == 0) {
            // The phase as seen from the clip rectangle's origin.
            properties.insert(QStringLiteral("grx"), geometry.clip.x() & 1 ? invertedPhase(geometry.grx) : geometry.grx);
            properties.insert(QStringLiteral("gry"), geometry.clip.y() & 1 ? invertedPhase(geometry.gry) : geometry.gry);
        }
    }

    const bool mosaic = dataFormat == 0;
    // Only a mosaic at mip 0 stays a single channel with doubled padding; binned mosaics and RGB
    // data fill three channels with the normal pad.
    const int channels = mosaic && pipe.mip() == 0 ? 1 : 3;
    const int pad = mosaic && pipe.mip() == 0 ? 2 * pipe.tilePad() : pipe.tilePad();
    const bool device = mosaic && pipe.mip() == 0 && mosaicOnDevice(tile);
    if (device)
        ensureMosaicBuffer(tile, pipe.tileSize(), pad);
    else
        ensureHostImage(tile, pipe.tileSize(), channels, pad);

    const BaseAssetPtr raw = rawDataAsset(tile);
    // Asked before the wait, so that a decode not yet started bins to the level as it goes.
    if (mosaic && pipe.mip() >= 1)
        if (auto *data = dynamic_cast<UnCompressedRawDataAsset *>(raw.asset()))
            data->askForLevel(pipe.mip());
    if (!filterassetwait::awaitAsset(raw, user))
        THROW_MERROR(QCoreApplication::translate("UncompressedRawDataFilter", "Raw Extraction failed"), -1);
    // Only the two extraction calls can clear this; copyRgb returns nothing and a failed bin
    // throws on its own.
    bool extracted = true;
    if (!mosaic) {
        copyRgb(raw, *reader, pipe, tile);
    } else if (pipe.mip() >= 1) {
        // The reader's geometry is read under its lock above; binning only reads the data.
        if (!reader->runBin(AssetPtr<UnCompressedRawDataAsset>(dynamic_cast<UnCompressedRawDataAsset *>(raw.asset())),
                            &tile))
            THROW_MERROR(QCoreApplication::translate("UncompressedRawDataFilter", "Bin failed"), -1);
    } else if (device) {
        extracted = CDemosaic().extractRawDataCL(rawSamples(raw), reader, &tile);
    } else {
        extracted = CDemosaic().extractRawData(rawSamples(raw), reader, &tile);
    }
    if (!extracted)
        THROW_MERROR(QCoreApplication::translate("UncompressedRawDataFilter", "Raw Extraction failed"), -1);
}

bool UncompressedRawDataFilter::mosaicOnDevice(StackTile &tile) const
{
    // Both the filter's own flag and the global setting must allow OpenCL; otherwise run takes the
    // host route.
    if (!m_openCL || !CLManager::useOpenCL())
        return false;
    // A queue is borrowed only when the device could take the mosaic without a copy.
    if (!tile.commandQueue() && CLManager::useZeroCopy() && tile.trips() < CLManager::maxTrips())
        tile.tryAquireQueue();
    // Decided by the queue the tile holds now, whether it had one before or has just got it. If
    // none could be borrowed, the result is false and the host does the work.
    return tile.commandQueue() && tile.commandQueue()->useZeroCopy();
}

void UncompressedRawDataFilter::ensureHostImage(StackTile &tile, const QSize &size, int channels, int pad)
{
    // Leaves the tile with an image and no buffer, the reverse of ensureMosaicBuffer, so a tile
    // that changes route does not keep its former destination.
    tile.setBuffer(nullptr);
    if (!tile.image() || !tile.image()->isFormat(1, size.width(), size.height(), channels, 2, true, pad)) {
        // The old image is deleted only after the tile points to the new one; on a tile without an
        // image the delete does nothing.
        MImage *old = tile.image();
        tile.setImage(new MImage(1, size.width(), size.height(), channels, 2, true, pad), true);
        delete old;
    }
}

void UncompressedRawDataFilter::ensureMosaicBuffer(StackTile &tile, const QSize &size, int pad)
{
    // The pad is added on both sides: a 256-pixel tile with tilePad 8 arrives here with pad 16 and
    // gets a buffer 288 wide.
    const int width = size.width() + 2 * pad, height = size.height() + 2 * pad;
    if (!tile.buffer() || !tile.buffer()->isFormat(width, height, 1, 2, true, Host))
        tile.setBuffer(new CImage(width, height, 1, 2, true, Host));
    MImage *old = tile.image();
    tile.setImage(nullptr, true);
    delete old;
}

void UncompressedRawDataFilter::copyRgb(const BaseAssetPtr &raw, const CameraReader &reader, const PipeSettings &pipe,
                                        StackTile &tile) const
{
    // The tile must already have an image, as it is dereferenced here; run ensures that through
    // ensureHostImage, and doRgb checks it.
    rawtile::copyRgb(rawSamples(raw), geometryOf(reader), *tile.image(), tile.x(), tile.y(), pipe.tilePad(),
                     tile.activeSize(), pipe.mip());
}

void UncompressedRawDataFilter::doRgb(const AssetPtr<UnCompressedRawDataAsset> &raw, const PipeSettings &pipe,
                                      StackTile &tile) const
{
    auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset());
    // Returns without touching the tile when the reader or the image is absent; unlike run, it
    // neither waits for assets nor throws an error of its own.
    if (!asset || !asset->cameraReader() || !tile.image())
        return;
    copyRgb(BaseAssetPtr(raw.get()), *asset->cameraReader(), pipe, tile);
}
