/*
 * Runs as a restartable task: a wait for an asset that is not ready yet makes run start again from
 * its top later, so the tile stack, source step and tiles are kept in members. Settings, image
 * master, camera reader and EXIF data are awaited in turn before the stack is requested. Each
 * return of run goes through completeWith, and only the successful one sets m_valid first.
 */
#include "JpegBatchPreflightAsset.h"

#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "ImageMasterAsset.h"
#include "PipeSettings.h"
#include "SettingsAsset.h"
#include "StackTile.h"
#include "StepAssetWait.h"
#include "TMWaitList.h"
#include "TileStack.h"
#include "VersionAsset.h"

JpegBatchPreflightAsset::JpegBatchPreflightAsset(const AssetPtr<VersionAsset> &version)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_version(version)
{
}

JpegBatchPreflightAsset::~JpegBatchPreflightAsset() = default;

bool JpegBatchPreflightAsset::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

int JpegBatchPreflightAsset::decodedSourceTiles()
{
    int decoded = 0;
    for (const AssetPtr<StackTile> &tile : std::as_const(m_sourceTiles))
        decoded += tile->valid() ? 1 : 0;
    return decoded;
}

// The own wait list is still locked on return and travels in the status, so callers return it at
// once.
TMReturnStatus JpegBatchPreflightAsset::completeWith(int error)
{
    TMWaitList *own = waitList();
    own->lock()->lock();
    own->setError(error);
    return TMReturnStatus(TmTask::Complete, own);
}

TMReturnStatus JpegBatchPreflightAsset::run()
{
    if (wokeOn() && wokeError() != 0)
        return completeWith(1);
    if (m_version.isNull())
        return completeWith(1);
    AutoUser user;
    if (!stepwait::awaitAsset(BaseAssetPtr(m_version->settingsAsset().get()), user))
        return completeWith(1);
    const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
    if (!stepwait::awaitAsset(BaseAssetPtr(master.get()), user))
        return completeWith(1);
    if (!stepwait::awaitAsset(BaseAssetPtr(master->cameraReaderAsset().get()), user))
        return completeWith(1);
    if (!stepwait::awaitAsset(BaseAssetPtr(master->exifAsset().get()), user))
        return completeWith(1);

    // A rerun after the tile wait below skips this block and keeps the stack and tiles already
    // held.
    if (m_tileStack.isNull()) {
        m_tileStack = m_version->tileStack(0);
        if (m_tileStack.isNull())
            return completeWith(1);
        const bool tiff = m_tileStack->pipeSettings().fileType() == PipeSettings::TiffFile;
        m_sourceStep = VersionAsset::mainStep(tiff ? "TiffSrc" : "JpegSrc");
        if (m_sourceStep < 0)
            return completeWith(1);
        m_sourceSize = m_tileStack->size(m_sourceStep);
        m_sourceTiles = m_tileStack->tilesIn(QRect(QPoint(0, 0), m_sourceSize), m_sourceStep);
    }
    // Wanted by nobody (its batch asset retired): valid without decoding anything.
    if (priority() > 0) {
        // Pixels count from zero: a 6000 by 4000 source asks for the tile at 5999, 3999.
        const AssetPtr<StackTile> last = m_tileStack->tileAtXY(m_sourceSize.width() - 1, m_sourceSize.height() - 1);
        if (!stepwait::awaitAsset(BaseAssetPtr(last.get()), user))
            return completeWith(1);
    }
    // Pairs with the acquire in valid(): a thread that reads true also sees what was written
    // before this store.
    m_valid.store(true, std::memory_order_release);
    touch();
    return completeWith(0);
}
