#include "VersionJpegSource.h"

#include "ImageMasterAsset.h"
#include "IoAsset.h"
#include "JpegRenderer.h"
#include "JpegTileStack.h"
#include "ThumbAssetWait.h"
#include "TileStack.h"
#include "VersionAsset.h"

VersionJpegSource::VersionJpegSource(const AssetPtr<VersionAsset> &version, Allocator *allocator, Modes modes)
    : Asset(BaseAssetPtr(version.get()), allocator), m_modes(modes)
{
}

VersionJpegSource::~VersionJpegSource() = default;

bool VersionJpegSource::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

void VersionJpegSource::stepDown()
{
    const int mode = m_mode.load(std::memory_order_relaxed);
    if (mode == m_modes.cached)
        m_mode.store(m_modes.embedded, std::memory_order_release);
    else if (mode == m_modes.embedded)
        m_mode.store(m_modes.noJpeg, std::memory_order_release);
}

bool VersionJpegSource::mustWaitChoosing(int mode, AutoUser &user, TMReturnStatus &status)
{
    // The JPEG asset a run waited for is kept for the run it wakes: let go, the master or version
    // would drop it as the only holder left (a heavy child goes at once), and asking for it again
    // would make a new one to read the file anew, and so on without end.
    if (!m_jpegAsset.isNull() && m_jpegMode == mode)
        return false;
    m_jpegAsset.clear();
    m_jpegMode = mode;
    int error = 0;
    if (mode == m_modes.embedded) {
        const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
        if (!master.isNull() && thumbwait::mustWait(*this, BaseAssetPtr(master.get()), &user, status, error))
            return true;
        const BaseAssetPtr needs = !master.isNull() && error == 0 ? embeddedNeeds(*master.get()) : BaseAssetPtr();
        if (!needs.isNull() && thumbwait::mustWait(*this, needs, &user, status, error))
            return true;
        if (!master.isNull() && error == 0)
            m_jpegAsset = AssetPtr<IoAsset>(embeddedJpeg(*master.get()));
    } else if (mode == m_modes.cached) {
        m_jpegAsset = AssetPtr<IoAsset>(cachedJpeg(*m_version.get()));
    }
    return false;
}

TMReturnStatus VersionJpegSource::run()
{
    // A JPEG source that ended with an error: the next one down.
    if (!m_jpegAsset.isNull() && wokeOn() == m_jpegAsset->waitList() && wokeError() != 0)
        stepDown();
    if (m_version.isNull())
        m_version = AssetPtr<VersionAsset>(parent());
    AutoUser user;
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = m_version.isNull() ? 1 : 0;
    if (error == 0 && thumbwait::mustWait(*this, BaseAssetPtr(m_version.get()), &user, status, error))
        return status;
    if (error != 0) {
        // Without its version row there is no JPEG; asking again would only rerun the failure.
        m_mode.store(m_modes.noJpeg, std::memory_order_release);
        m_jpegAsset.clear();
    } else {
        if (m_mode.load(std::memory_order_relaxed) == kUnknown)
            m_mode.store(firstMode(*m_version.get()), std::memory_order_release);
        for (;;) {
            const int mode = m_mode.load(std::memory_order_relaxed);
            if (mode != m_modes.embedded && mode != m_modes.cached) {
                m_jpegAsset.clear();
                break;
            }
            if (mustWaitChoosing(mode, user, status))
                return status;
            if (!m_jpegAsset.isNull()) {
                if (thumbwait::mustWait(*this, BaseAssetPtr(m_jpegAsset.get()), &user, status, error))
                    return status;
                if (error == 0) {
                    m_jpegSize = JpegRenderer::readSize(AssetPtr<IoDataAsset>(BaseAssetPtr(m_jpegAsset.get())));
                    if (m_jpegSize == QSize() && unreadableIsNoJpeg())
                        m_mode.store(m_modes.noJpeg, std::memory_order_release);
                    break;
                }
            }
            stepDown();
        }
    }
    // The cached JPEGs are rendered in the first working space, the embedded ones are sRGB.
    m_colorSpace = m_mode.load(std::memory_order_relaxed) == m_modes.cached ? 0 : 1;
    m_version.clear();
    thumbwait::assertWorker();
    TMWaitList *list = waitList();
    list->lock()->lock();
    if (m_resetPending) {
        m_jpegAsset.clear();
        m_mode.store(kUnknown, std::memory_order_release);
        m_resetPending = false;
        list->lock()->unlock();
        return TMReturnStatus(TmTask::Requeue, nullptr);
    }
    list->setError(0);
    m_valid.store(true, std::memory_order_release);
    return TMReturnStatus(TmTask::Complete, list);
}

AssetPtr<TileStack> VersionJpegSource::jpegStackLocked(const QSize &wanted) const
{
    return makeJpegTileStack(m_jpegAsset, m_jpegSize, m_colorSpace, jpegScaleFor(m_jpegSize, wanted));
}

bool VersionJpegSource::resetLocked(AssetPtr<IoAsset> &dropped, int mode)
{
    if (isActive()) {
        m_resetPending = true;
        return false;
    }
    m_valid.store(false, std::memory_order_release);
    dropped = m_jpegAsset;
    m_jpegAsset.clear();
    m_mode.store(mode, std::memory_order_release);
    return true;
}
