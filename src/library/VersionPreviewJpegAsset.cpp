/*
 * Loads a version's cached preview file into memory as a task that can be run again. The run goes
 * from the version to its master, the master's container and the container's folder, and makes
 * sure of each before it asks it for the next. If one is not ready the run ends early with the
 * status it was given. Once the folder is known, the file is read under the asset mutex and the
 * path lock. A maker registered at start-up lets the version create this child without knowing its
 * type.
 */
#include "VersionPreviewJpegAsset.h"

#include "ContainerAsset.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>

#include <new>

namespace {

// The constructor of this constant runs during static initialization and fills the maker slot;
// without it the version would have no way to make a preview child.
const struct VersionPreviewJpegMakerInstallation {
    VersionPreviewJpegMakerInstallation()
    {
        VersionChildMakers::installed().previewJpeg = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionPreviewJpegAsset(version);
        };
    }
} s_versionPreviewJpegMakerInstallation;

} // namespace

VersionPreviewJpegAsset::VersionPreviewJpegAsset(const AssetPtr<VersionAsset> &version)
    : IoDataAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

VersionPreviewJpegAsset::~VersionPreviewJpegAsset() = default;

AssetPtr<VersionAsset> VersionPreviewJpegAsset::version() const
{
    return AssetPtr<VersionAsset>(parent());
}

TMReturnStatus VersionPreviewJpegAsset::run()
{
    AutoUser user;
    user.use(this);
    const AssetPtr<VersionAsset> owner = version();
    if (owner.isNull()) {
        qDebug("VersionPreviewJpegAsset::run() - no version");
        return complete(1);
    }
    TMReturnStatus status(TmTask::Complete, nullptr);
    // True means that this run is over and status holds what to return, so nothing after it may
    // use the asset.
    if (mustEndFor(BaseAssetPtr(owner.get()), user, status))
        return status;
    const AssetPtr<ImageMasterAsset> master = owner->imageMaster();
    if (master.isNull()) {
        qDebug("VersionPreviewJpegAsset::run() - no image master");
        return complete(1);
    }
    if (mustEndFor(BaseAssetPtr(master.get()), user, status))
        return status;
    // Looked up just when empty: a run that ended to wait finds the container of the earlier one
    // here.
    if (m_container.isNull())
        m_container = VersionAsset::previewContainer(*master.get());
    if (m_container.isNull()) {
        qDebug("VersionPreviewJpegAsset::run() - no container");
        return complete(1);
    }
    if (mustEndFor(BaseAssetPtr(m_container.get()), user, status))
        return status;
    // A stack has no folder of its own: its parent's holds the file (one level only).
    if (m_container->isStack()) {
        const AssetPtr<ContainerAsset> parent = m_container->parentContainer();
        if (parent.isNull()) {
            qDebug("VersionPreviewJpegAsset::run() - no container");
            return complete(1);
        }
        // Stored before the wait, so that a run started again goes on from the parent and not from
        // the stack.
        m_container = parent;
        if (mustEndFor(BaseAssetPtr(m_container.get()), user, status))
            return status;
    }
    if (!m_container->pathID().isValid()) {
        qDebug("VersionPreviewJpegAsset::run() - no container");
        return complete(1);
    }
    const AssetPtr<PathAsset> folder = m_container->pathAsset();
    if (folder.isNull()) {
        qDebug("VersionPreviewJpegAsset::run() - no container");
        return complete(1);
    }
    if (mustEndFor(BaseAssetPtr(folder.get()), user, status))
        return status;
    const int error = readFile(*owner.get(), folder);
    assertWorker();
    if (error == 0)
        touch();
    return complete(error);
}

int VersionPreviewJpegAsset::readFile(VersionAsset &owner, const AssetPtr<PathAsset> &folder)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    // getPreviewFileName asserts that this lock is held, so it must be taken before the name is
    // asked for.
    PathReadLocker pathRead(PathAsset::rwLock());
    const QString name = owner.getPreviewFileName(folder).qstring();
    QFile file(name);
    const qint64 size = file.size();
    TBufferedPointer<unsigned char> filled;
    try {
        // The bytes go into a local buffer first, so a partly read file never shows up in the
        // asset's own.
        filled.allocate(std::size_t(size), -1);
    } catch (...) {
        qDebug("Failed to allocate memory for file read");
        return 1;
    }
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        buffer() = TBufferedPointer<unsigned char>();
        qDebug().noquote() << "VersionPreviewJpegAsset::run() - unable to open file" << name;
        return 1;
    }
    // An empty file skips the read and counts as 0 bytes read, which equals its size and so loads.
    const std::ptrdiff_t read = size > 0 ? filled.read(&file, 0, std::size_t(size), nullptr) : 0;
    file.close();
    // This catches a short read as well as a failed one.
    if (read != size) {
        buffer() = TBufferedPointer<unsigned char>();
        qDebug().noquote() << "VersionPreviewJpegAsset::run() - read error in" << name;
        return 1;
    }
    buffer() = filled;
    setLoaded(true);
    return 0;
}
