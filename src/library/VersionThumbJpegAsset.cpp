/*
 * Loads a version's thumbnail blob from the thumb table into this asset's buffer. A static object
 * installs the maker in VersionChildMakers during static initialisation, so a thumbnail asset can
 * be made without naming this class. A run first waits for the parent version, then takes the
 * thumbnail id from it, reads the blob and fills the buffer under the asset mutex.
 */
#include "VersionThumbJpegAsset.h"

#include "CatalogTables.h"
#include "ThumbTable.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

const struct VersionThumbJpegMakerInstallation {
    VersionThumbJpegMakerInstallation()
    {
        VersionChildMakers::installed().thumbJpeg = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionThumbJpegAsset(version);
        };
    }
} s_versionThumbJpegMakerInstallation;

} // namespace

VersionThumbJpegAsset::VersionThumbJpegAsset(const AssetPtr<VersionAsset> &version)
    : IoDataAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

QString VersionThumbJpegAsset::caption()
{
    return QStringLiteral("VersionThumbJpeg");
}

AssetPtr<VersionAsset> VersionThumbJpegAsset::version() const
{
    return AssetPtr<VersionAsset>(parent());
}

TMReturnStatus VersionThumbJpegAsset::run()
{
    AutoUser user;
    user.use(this);
    const AssetPtr<VersionAsset> owner = version();
    if (owner.isNull()) {
        qDebug("VersionThumbJpegAsset::run() no version");
        return complete(1);
    }
    assertWorker();
    user.use(BaseAssetPtr(owner.get()));
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    // True means the version is not ready and status carries the wait to return; a version that
    // failed shows up as a nonzero error instead.
    if (mustWaitFor(BaseAssetPtr(owner.get()), status, error))
        return status;
    if (error != 0)
        return complete(error);
    const DbID id = owner->getThumbID();
    if (!id.isValid()) {
        touch();
        return complete(0);
    }
    // Read before the mutex is taken, so the lock covers only the copy and the buffer change.
    const ThumbTable::ThumbTableData blob = CatalogTables::instance().thumbTable()->getThumb(id);
    bool loaded = false;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        TBufferedPointer<unsigned char> filled;
        if (!blob.isEmpty()) {
            filled.allocate(std::size_t(blob.length()), -1);
            filled.copy(reinterpret_cast<const unsigned char *>(blob.data()), std::size_t(blob.length()));
            loaded = true;
        }
        // An empty blob replaces the buffer too, so no earlier bytes stay behind when the run ends
        // with error 1.
        buffer() = filled;
        if (loaded)
            setLoaded(true);
    }
    if (!loaded)
        return complete(1);
    touch();
    return complete(0);
}
