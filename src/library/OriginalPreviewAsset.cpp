#include "OriginalPreviewAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"

#include <memory>
#include <mutex>

namespace {

const struct OriginalPreviewMakerInstallation {
    OriginalPreviewMakerInstallation()
    {
        MasterChildMakers::installed().originalPreview = [](const AssetPtr<ImageMasterAsset> &master) -> Asset * {
            return new OriginalPreviewAsset(master);
        };
    }
} s_originalPreviewMakerInstallation;

} // namespace

OriginalPreviewAsset::OriginalPreviewAsset(const AssetPtr<ImageMasterAsset> &master) : OriginalEJpegAsset(master) {}

TMReturnStatus OriginalPreviewAsset::run()
{
    assertWorker();
    if (wokeOn() && wokeError() != 0)
        return complete(wokeError());
    AutoUser user;
    user.use(this);
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (master.isNull())
        return complete(1);
    TMReturnStatus status(TmTask::Complete, nullptr);
    if (mustEndFor(BaseAssetPtr(master.get()), user, status))
        return status;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    const AssetPtr<ExifAsset> exifAsset = master->exifAsset();
    if (readerAsset.isNull() || exifAsset.isNull())
        return complete(1);
    if (mustEndFor(BaseAssetPtr(readerAsset.get()), user, status)
        || mustEndFor(BaseAssetPtr(exifAsset.get()), user, status))
        return status;
    char *data = nullptr;
    int length = 0;
    bool extracted = false;
    {
        // The extraction too: the set-up moves the reader's preview range, which another
        // asset's set-up may be changing.
        std::lock_guard<TMMutex> lock(readerAsset->readerLock());
        if (ExifList *exif = exifAsset->exifList())
            readerAsset->parseMakerAndSetupFromExif(exif);
        CameraReader *reader = readerAsset->cameraReader();
        extracted = reader && reader->extractJpegPreview(&data, &length);
    }
    if (!extracted || !data || length <= 0) {
        delete[] data;
        assertWorker();
        return complete(1);
    }
    const std::unique_ptr<char[]> block(data);
    fillBuffer(block.get(), length);
    assertWorker();
    touch();
    return complete(0);
}
