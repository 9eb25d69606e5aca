/*
 * Runs as a task that settles what a version's thumbnail is shown from: the hot version itself,
 * its cached JPEG, the JPEG embedded in the image file, or nothing. chooseMode() picks the
 * starting point and run() steps down from it when a JPEG is missing or fails, keeping its place
 * in m_mode across waits. reset() clears an idle asset and may announce the change, while an
 * active one gets m_resetPending and requeues itself at the end of its run. Both meet under the
 * wait-list lock; the process-wide source of the hot version has a mutex of its own.
 */
#include "VersionThumbAsset.h"

#include "ImageMasterAsset.h"
#include "IoAsset.h"
#include "JpegRenderer.h"
#include "JpegTileStack.h"
#include "MAssert.h"
#include "ThumbAssetWait.h"
#include "TileStack.h"

#include <mutex>

namespace {

// Guards only s_hotSource and is not held while the source is called.
std::mutex s_hotSourceMutex;
VersionThumbAsset::HotVersionSource s_hotSource;

const struct VersionThumbMakerInstallation {
    VersionThumbMakerInstallation()
    {
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.thumb = [](const AssetPtr<VersionAsset> &version) -> Asset * { return new VersionThumbAsset(version); };
        // The kind travels as a plain int and is turned back into the enum here.
        makers.resetThumb = [](Asset *thumb, int kind) {
            if (auto *asset = dynamic_cast<VersionThumbAsset *>(thumb))
                asset->reset(VersionAsset::ThumbChangeType(kind));
        };
    }
} s_versionThumbMakerInstallation;

} // namespace

VersionThumbAsset::VersionThumbAsset(const AssetPtr<VersionAsset> &version)
    : Asset(BaseAssetPtr(version.get()), Asset::s_allocator)
{
}

VersionThumbAsset::~VersionThumbAsset() = default;

void VersionThumbAsset::setHotVersionSource(HotVersionSource source)
{
    std::lock_guard<std::mutex> lock(s_hotSourceMutex);
    s_hotSource = std::move(source);
}

AssetPtr<VersionAsset> VersionThumbAsset::hotVersion()
{
    HotVersionSource source;
    {
        std::lock_guard<std::mutex> lock(s_hotSourceMutex);
        // Copied so that the call below runs without the mutex; a source that sets another one, or
        // takes locks itself, then cannot deadlock on it.
        source = s_hotSource;
    }
    return source ? source() : AssetPtr<VersionAsset>();
}

bool VersionThumbAsset::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

// Hot needs three things: the flag set by reset(), this very version as the current hot one, and a
// master whose file exists. If the flag is set but another version is hot by now, the thumb ID
// decides: Cached when valid, else Embedded.
int VersionThumbAsset::chooseMode(VersionAsset &version) const
{
    if (m_isHot.load(std::memory_order_acquire) && hotVersion().asset() == &version) {
        // The master's flag as it stands: the run does not wait for the master here.
        const AssetPtr<ImageMasterAsset> master = version.imageMaster();
        if (!master.isNull() && master->fileExists())
            return Hot;
    }
    return version.getThumbID().isValid() ? Cached : Embedded;
}

// Hot, Unknown and NoJpeg are left alone; only the two JPEG sources have a next one.
void VersionThumbAsset::stepDown()
{
    const int mode = m_mode.load(std::memory_order_relaxed);
    if (mode == Cached)
        m_mode.store(Embedded, std::memory_order_release);
    else if (mode == Embedded)
        m_mode.store(NoJpeg, std::memory_order_release);
}

TMReturnStatus VersionThumbAsset::run()
{
    // A JPEG source that ended with an error: the next one down.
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
        // Chosen once for each fresh start. Choosing again after a wait would turn a mode that had
        // stepped down to Embedded back into Cached, and the failed file would be tried again.
        if (m_mode.load(std::memory_order_relaxed) == Unknown)
            m_mode.store(chooseMode(*m_version.get()), std::memory_order_release);
        for (;;) {
            const int mode = m_mode.load(std::memory_order_relaxed);
            if (mode == Embedded) {
                const AssetPtr<ImageMasterAsset> master = m_version->imageMaster();
                // The master itself is not waited for, only the JPEG it gives.
                m_jpegAsset = master.isNull() ? AssetPtr<IoAsset>() : AssetPtr<IoAsset>(master->originalThumbAsset());
            } else if (mode == Cached) {
                m_jpegAsset = AssetPtr<IoAsset>(m_version->thumbJpeg());
            } else {
                // Hot and NoJpeg both end here, as neither uses a JPEG.
                m_jpegAsset.clear();
                break;
            }
            if (!m_jpegAsset.isNull()) {
                if (thumbwait::mustWait(BaseAssetPtr(m_jpegAsset.get()), &user, status, error))
                    return status;
                if (error == 0) {
                    m_jpegSize = JpegRenderer::readSize(AssetPtr<IoDataAsset>(BaseAssetPtr(m_jpegAsset.get())));
                    // An unreadable header: nothing to show, the asset stays as it is.
                    if (m_jpegSize == QSize())
                        m_mode.store(NoJpeg, std::memory_order_release);
                    break;
                }
            }
            // Reached when there is no JPEG asset or it failed: a valid thumb ID with a broken
            // file goes from Cached to Embedded, and to NoJpeg if that fails too.
            stepDown();
        }
    }
    m_colorSpace = m_mode.load(std::memory_order_relaxed) == Cached ? 0 : 1;
    m_version.clear();
    thumbwait::assertWorker();
    TMWaitList *list = waitList();
    // Released by hand on the requeue path only; the Complete status is returned with the list
    // still locked.
    list->lock()->lock();
    // The mode goes back to Unknown, so the next run chooses with the hot flag that reset() has
    // updated meanwhile.
    if (m_resetPending) {
        m_jpegAsset.clear();
        m_mode.store(Unknown, std::memory_order_release);
        m_resetPending = false;
        list->lock()->unlock();
        return TMReturnStatus(TmTask::Requeue, nullptr);
    }
    list->setError(0);
    // Release order makes the JPEG, size and mode visible to a thread that reads true through
    // valid().
    m_valid.store(true, std::memory_order_release);
    return TMReturnStatus(TmTask::Complete, list);
}

// The caller's lock keeps reset() from changing the mode and the JPEG between the checks and their
// use. Hot gives an empty stack.
AssetPtr<TileStack> VersionThumbAsset::tileStack()
{
    M_ASSERT(waitList()->lock()->isHeldByCurrentThread(), "Waitlist should be locked before calling tileStack()");
    M_ASSERT(m_valid.load(std::memory_order_acquire), "VersionThumbAsset has not been run yet");
    const int mode = m_mode.load(std::memory_order_acquire);
    M_ASSERT(mode != Unknown, "Something is very wrong");
    if (mode == Hot)
        return AssetPtr<TileStack>();
    return makeJpegTileStack(m_jpegAsset, m_jpegSize, m_colorSpace);
}

// Tells whether a change touches what is on show: an edit of the settings matters to a Hot
// thumbnail but not to a Cached one, which waits for HotSettled or VersionWritten. An asset that
// is not valid, or shows an embedded JPEG or none, announces every kind.
bool VersionThumbAsset::resetNotifies(VersionAsset::ThumbChangeType kind) const
{
    if (!m_valid.load(std::memory_order_acquire))
        return true;
    switch (m_mode.load(std::memory_order_acquire)) {
    case Hot:
        return kind == VersionAsset::SettingsEdited;
    case Cached:
        return kind == VersionAsset::HotSettled || kind == VersionAsset::VersionWritten;
    default:
        return true;
    }
}

void VersionThumbAsset::reset(VersionAsset::ThumbChangeType kind)
{
    bool notify = false;
    // Let go after the lock: dropping a reference may reach into the version's children.
    AssetPtr<IoAsset> dropped;
    {
        TMWaitList *list = waitList();
        std::lock_guard<TMMutex> lock(*list->lock());
        // Updated even when a run is active, since the requeued run reads the flag; other kinds
        // leave it as it was.
        if (kind == VersionAsset::HotSettled)
            m_isHot.store(true, std::memory_order_release);
        else if (kind == VersionAsset::HotLost)
            m_isHot.store(false, std::memory_order_release);
        if (isActive()) {
            m_resetPending = true;
            return;
        }
        // Asked before the lines below clear the validity and the mode it judges by.
        notify = resetNotifies(kind);
        m_valid.store(false, std::memory_order_release);
        dropped = m_jpegAsset;
        m_jpegAsset.clear();
        m_mode.store(Unknown, std::memory_order_release);
    }
    // Sent after the lock is released, so a receiver that needs the wait-list lock can take it.
    if (notify)
        sendAssetChanged();
}
