#include "OriginalPreviewAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "MasterChildAsset.h"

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
    // A failed read of the raw data is no failure of the preview: it reads its own bytes.
    const bool fileBytesFailed = !m_fileBytes.isNull() && wokeOn() == m_fileBytes->waitList() && wokeError() != 0;
    if (fileBytesFailed)
        m_fileBytes.clear();
    else if (wokeOn() && wokeError() != 0)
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
    qint64 inRawAt = 0, inRawLength = 0;
    // The extraction under the same lock as the set-up: the set-up moves the reader's preview
    // range, which another asset's set-up may be changing.
    const auto extract = [&](bool askRawData) {
        std::lock_guard<TMMutex> lock(readerAsset->readerLock());
        if (ExifList *exif = exifAsset->exifList())
            readerAsset->parseMakerAndSetupFromExif(exif);
        CameraReader *reader = readerAsset->cameraReader();
        if (askRawData && reader && reader->previewInRawData(inRawAt, inRawLength))
            return true;
        extracted = reader && reader->extractJpegPreview(&data, &length);
        return false;
    };
    if (extract(!fileBytesFailed)) {
        if (m_fileBytes.isNull()) {
            // Only a read under way or done: starting one would read the whole file for a part.
            const BaseAssetPtr raw = master->rawDataAssetIfMade();
            if (!raw.isNull() && (raw->valid() || raw->isActive()))
                m_fileBytes = raw;
        }
        // Let go since the wait and not read again: asking it to run would read the whole file.
        if (!m_fileBytes.isNull() && !m_fileBytes->valid() && !m_fileBytes->isActive())
            m_fileBytes.clear();
        QByteArray bytes;
        if (!m_fileBytes.isNull()) {
            user.use(m_fileBytes);
            int error = 0;
            if (mustWaitFor(m_fileBytes, status, error))
                return status;
            auto *held = dynamic_cast<MasterChildAsset *>(m_fileBytes.asset());
            m_fileBytes.clear();
            if (error != 0 || !held || !held->copyBytes(inRawAt, inRawLength, bytes))
                bytes.clear();
        }
        if (!bytes.isEmpty()) {
            fillBuffer(bytes);
            assertWorker();
            touch();
            return complete(0);
        }
        extract(false);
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
