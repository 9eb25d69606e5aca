#include "VersionPreviewAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ImageMasterAsset.h"
#include "IoAsset.h"
#include "MAssert.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <mutex>

namespace {

const struct VersionPreviewMakerInstallation {
    VersionPreviewMakerInstallation()
    {
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.preview = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionPreviewAsset(version);
        };
        makers.resetPreview = [](Asset *preview) {
            if (auto *asset = dynamic_cast<VersionPreviewAsset *>(preview))
                asset->reset();
        };
    }
} s_versionPreviewMakerInstallation;

} // namespace

VersionPreviewAsset::VersionPreviewAsset(const AssetPtr<VersionAsset> &version)
    : VersionJpegSource(version, Asset::s_heavyAllocator, Modes{Embedded, Cached, NoJpeg})
{
}

VersionPreviewAsset::~VersionPreviewAsset() = default;

BaseAssetPtr VersionPreviewAsset::cachedJpeg(VersionAsset &version) const
{
    return version.previewJpeg();
}

namespace {

bool isJpegFile(const ImageMasterAsset &master)
{
    return master.getCamera() == MString("GenericJpeg");
}

} // namespace

BaseAssetPtr VersionPreviewAsset::embeddedNeeds(ImageMasterAsset &master) const
{
    return isJpegFile(master) ? BaseAssetPtr(master.cameraReaderAsset().get()) : BaseAssetPtr();
}

BaseAssetPtr VersionPreviewAsset::embeddedJpeg(ImageMasterAsset &master) const
{
    // A JPEG file whose preview is the file itself: as a stand-in it would decode the same file
    // at the same DCT scale as the version's own first frame, and only compete with it for the
    // processors and the file reads. Its large thumbnail (the Sony A6400's a fourteenth of the
    // pixels, a ninth of the bytes) decodes in a fraction of that time.
    if (isJpegFile(master)) {
        const AssetPtr<CameraReaderAsset> readerAsset = master.cameraReaderAsset();
        if (readerAsset.isNull() || !readerAsset->valid())
            return BaseAssetPtr();
        std::lock_guard<TMMutex> lock(readerAsset->readerLock());
        CameraReader *reader = readerAsset->cameraReader();
        if (!reader || reader->previewIsTheFile())
            return BaseAssetPtr();
    }
    return master.originalPreviewAsset();
}

AssetPtr<TileStack> VersionPreviewAsset::tileStack()
{
    return tileStack(QSize());
}

AssetPtr<TileStack> VersionPreviewAsset::tileStack(const QSize &wanted)
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    M_ASSERT(m_valid.load(std::memory_order_acquire), "VersionPreviewAsset has not been run yet");
    M_ASSERT(mode() != Unknown, "Something is very wrong");
    return jpegStackLocked(wanted);
}

void VersionPreviewAsset::reset()
{
    // Let go after the lock: dropping a reference may reach into the version's children.
    AssetPtr<IoAsset> dropped;
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    // The mode stays, so the next run asks the same kind of source; one that found none looks
    // afresh, since the writer may have stored a preview since.
    const int current = mode();
    resetLocked(dropped, current == NoJpeg ? Unknown : current);
}
