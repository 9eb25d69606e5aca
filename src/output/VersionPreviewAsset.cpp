/*
 * Runs as a task that searches for a JPEG to show as a version's preview, reads its size and then
 * serves tile stacks over it. run() starts from the top after each wait, and m_mode and
 * m_jpegAsset keep its progress, so the search only moves down from Cached to Embedded to NoJpeg.
 * A reset() that meets an active run leaves m_resetPending, which the end of the run reads under
 * the wait-list lock before it publishes a result.
 */
#include "VersionPreviewAsset.h"

#include "ImageMasterAsset.h"
#include "IoAsset.h"
#include "JpegRenderer.h"
#include "JpegTileStack.h"
#include "MAssert.h"
#include "ThumbAssetWait.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <mutex>

namespace {

// The constructor runs during static initialisation and registers the makers, so versions reach
// this class through VersionChildMakers alone.
const struct VersionPreviewMakerInstallation {
    VersionPreviewMakerInstallation()
    {
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.preview = [](const AssetPtr<VersionAsset> &version) -> Asset * {
            return new VersionPreviewAsset(version);
        };
        makers.resetPreview = [](Asset *preview) {
            // An asset of another class, or null, is passed over.
            if (auto *asset = dynamic_cast<VersionPreviewAsset *>(preview))
                asset->reset();
        };
    }
} s_versionPreviewMakerInstallation;

} // namespace

VersionPreviewAsset::VersionPreviewAsset(const AssetPtr<VersionAsset> &version)
    : Asset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

VersionPreviewAsset::~VersionPreviewAsset() = default;

bool VersionPreviewAsset::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

// Unknown and NoJpeg stay as they are, so the loop in run() ends after at most two steps.
void VersionPreviewAsset::stepDown()
{
    const int mode = m_mode.load(std::memory_order_relaxed);
    if (mode == Cached)
        m_mode.store(Embedded, std::memory_order_release);
    else if (mode == Embedded)
        m_mode.store(NoJpeg, std::memory_order_release);
}

TMReturnStatus VersionPreviewAsset::run()
{
    // The wait lists are compared so that an error from the version or the master is not taken for
    // one of the JPEG.
    if (!m_jpegAsset.isNull() && wokeOn() == m_jpegAsset->waitList() && wokeError() != 0)
        stepDown();
    if (m_version.isNull())
        m_version = AssetPtr<VersionAsset>(parent());
    AutoUser user;
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = m_version.isNull() ? 1 : 0;
    if (error == 0 && thumbwait::mustWait(BaseAssetPtr(m_version.get()), &user, status, error))
        return status;
    if (error != 0) {
        // Without its version row there is no JPEG; asking again would only rerun the failure.
        m_mode.store(NoJpeg, std::memory_order_release);
        m_jpegAsset.clear();
    } else {
        // A mode left by an earlier entry or run is kept; choosing Cached again after each wait
        // would bring back a source that had failed.
        if (m_mode.load(std::memory_order_relaxed) == Unknown)
            m_mode.store(Cached, std::memory_order_release);
        for (;;) {
            const int mode = m_mode.load(std::memory_order_relaxed);
            if (mode == Embedded) {
                const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
                if (!master.isNull()) {
                    // The master is waited for before it is asked for its preview. If it is
                    // missing or failed, the JPEG stays null and the step below leads to NoJpeg.
                    if (thumbwait::mustWait(BaseAssetPtr(master.get()), &user, status, error))
                        return status;
                }
                m_jpegAsset = master.isNull() || error != 0 ? AssetPtr<IoAsset>()
                                                            : AssetPtr<IoAsset>(master->originalPreviewAsset());
            } else if (mode == Cached) {
                m_jpegAsset = AssetPtr<IoAsset>(m_version->previewJpeg());
            } else {
                m_jpegAsset.clear();
                break;
            }
            if (!m_jpegAsset.isNull()) {
                if (thumbwait::mustWait(BaseAssetPtr(m_jpegAsset.get()), &user, status, error))
                    return status;
                if (error == 0) {
                    // An unreadable header keeps the mode: the stack is then empty.
                    m_jpegSize = JpegRenderer::readSize(AssetPtr<IoDataAsset>(BaseAssetPtr(m_jpegAsset.get())));
                    break;
                }
            }
            stepDown();
        }
    }
    m_colorSpace = m_mode.load(std::memory_order_relaxed) == Cached ? 0 : 1;
    m_version.clear();
    thumbwait::assertWorker();
    TMWaitList *list = waitList();
    // Locked by hand, not by a scope guard: the requeue path unlocks, while the Complete status is
    // returned with the list still locked.
    list->lock()->lock();
    // A reset came during the run, so its result is dropped and the search begins again at Cached.
    if (m_resetPending) {
        m_jpegAsset.clear();
        m_mode.store(Unknown, std::memory_order_release);
        m_resetPending = false;
        list->lock()->unlock();
        return TMReturnStatus(TmTask::Requeue, nullptr);
    }
    list->setError(0);
    // Stored last with release order: whoever sees true through valid() also sees the JPEG, size
    // and mode chosen above.
    m_valid.store(true, std::memory_order_release);
    return TMReturnStatus(TmTask::Complete, list);
}

AssetPtr<TileStack> VersionPreviewAsset::tileStack()
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    M_ASSERT(m_valid.load(std::memory_order_acquire), "VersionPreviewAsset has not been run yet");
    M_ASSERT(m_mode.load(std::memory_order_acquire) != Unknown, "Something is very wrong");
    return makeJpegTileStack(m_jpegAsset, m_jpegSize, m_colorSpace);
}

void VersionPreviewAsset::reset()
{
    // Let go after the lock: dropping a reference may reach into the version's children.
    AssetPtr<IoAsset> dropped;
    // Declared after dropped, so it is destroyed first and the reference goes once the lock is
    // free.
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    // An active run is using the JPEG and the mode, so it is only told to start over.
    if (isActive()) {
        m_resetPending = true;
        return;
    }
    m_valid.store(false, std::memory_order_release);
    dropped = m_jpegAsset;
    m_jpegAsset.clear();
    // A preview that found no JPEG looks for one afresh: the writer may have stored one since.
    if (m_mode.load(std::memory_order_relaxed) == NoJpeg)
        m_mode.store(Unknown, std::memory_order_release);
}
