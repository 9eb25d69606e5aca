/*
 * Provides the host demosaic step and registers the maker that creates either it or its OpenCL
 * subclass. run checks the tile, waits for the camera reader, swaps the one-plane mosaic for a new
 * three-plane image and lets CDemosaic fill that from the mosaic.
 */
#include "DemosaicFilter.h"

#include "CameraReaderAsset.h"
#include "Demosaic.h"
#include "DemosaicCLFilter.h"
#include "FilterAssetWait.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "TMMangler.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>

namespace {

// The constructor of this static object does the registration during static initialisation; the
// lambda runs later, when a filter is requested.
const struct DemosaicRegistration {
    DemosaicRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Demosaic"), [](bool openCL) -> PipeFilter * {
            if (openCL)
                return new DemosaicCLFilter;
            return new DemosaicFilter;
        });
    }
} s_demosaicRegistration;

} // namespace

// A tile without the property counts as a mosaic. The lock is held until the value behind the
// iterator has been read.
bool DemosaicFilter::holdsFullColour(StackTile &tile)
{
    std::lock_guard<TMMutex> lock(*tile.propertyLock());
    const QMap<QString, QVariant> &properties = tile.properties();
    const auto format = properties.constFind(QStringLiteral("dataFormat"));
    return format != properties.constEnd() && format->toInt() != 0;
}

QString DemosaicFilter::name() const
{
    return QStringLiteral("Demosaic");
}

bool DemosaicFilter::needsToRun(const ProcessingSettings &, const PipeSettings &pipe) const
{
    return pipe.mip() == 0;
}

QSize DemosaicFilter::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    return input;
}

void DemosaicFilter::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    M_ASSERT(pipe.mip() == 0, "Can only demosaic mip 0");
    if (holdsFullColour(tile))
        return;
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    AutoUser user;
    CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);

    MImage *raw = tile.image();
    if (!raw || raw->numChannels() != 1)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    const QSize size = pipe.tileSize();
    // The tile adopts the output; the mosaic is this run's to delete.
    std::unique_ptr<MImage> mosaic(raw);
    // From here tile.image() is the empty output, so the mosaic is passed to runDemosaic
    // separately. Its pointer had to be taken before this call.
    tile.setImage(new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()), true);
    if (!CDemosaic().runDemosaic(asset->cameraReader(), &tile, mosaic.get()))
        THROW_MERROR(QCoreApplication::translate("DemosaicFilter", "Demosaic failed"), -1);
}
