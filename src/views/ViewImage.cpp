#include "ViewImage.h"

#include "DelayedDeletionAsset.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "OptionList.h"
#include "RawDataAsset.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TMResource.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "ViewFrame.h"
#include "ViewTile.h"
#include "ViewTileList.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDeletionOffset = 1000;
// The longest displayed side a list is laid out for: its tile offsets stay far inside an int.
constexpr int kMaxDisplayedSide = 1 << 20;

double defaultCostLimit()
{
    const TMResource *cpu = ResourceManager::cpu();
    return 2.0 * (cpu ? cpu->maxConcurrent() : 1);
}

int displayedSide(int full, double zoom)
{
    const double side = std::floor(full * zoom);
    return int(std::clamp(side, 1.0, double(kMaxDisplayedSide)));
}

// Whether the option at the index of the first list's table is held alike by both lists, with
// the same value; metadata (rating, keywords, captions) renders nothing and is passed over.
bool sameOption(const OptionList &one, const OptionList &other, int index)
{
    int id = 0;
    int group = 0;
    if (!one.getIdGroup(index, id, group) || one.metaData(id, group))
        return true;
    const bool held = one.contains(id, group);
    if (held != other.contains(id, group))
        return false;
    if (!held)
        return true;
    return one.sameValue(other, id, group);
}

bool sameOptions(const OptionList *one, const OptionList *other)
{
    if (!one || !other)
        return !one && !other;
    if (one->constTable() != other->constTable())
        return false;
    for (int index = 0, n = one->maxOption(); index < n; ++index)
        if (!sameOption(*one, *other, index))
            return false;
    return true;
}

// The settings of a version whose settings asset is loaded, else null.
Settings *loadedSettings(VersionAsset &version)
{
    if (!version.hasSettingsAsset())
        return nullptr;
    const AssetPtr<SettingsAsset> settings = version.settingsAsset();
    return !settings.isNull() && settings->valid() ? settings->settings() : nullptr;
}

} // namespace

ViewImage::ViewImage() : m_retryTimer(new QTimer(this)), m_costLimit(defaultCostLimit())
{
    setBasePriority(kBasePriority);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &ViewImage::retryAfterProcessWant);
    for (ViewTileList *&list : m_lists)
        list = new ViewTileList(*this);
    for (AssetPtr<ViewFrame> &frame : m_frames) {
        frame = AssetPtr<ViewFrame>(new ViewFrame(this));
        addAsset(frame, 0);
    }
}

ViewImage::~ViewImage()
{
    releaseFileBytes();
    for (const BaseAssetPtr &owner : std::as_const(m_borrowedOwners))
        removeAsset(owner);
    m_borrowedOwners.clear();
    if (!m_master.isNull())
        removeAsset(m_master);
    m_master.clear();
    std::lock_guard<std::mutex> deletion(m_deletionLock);
    for (AssetPtr<ViewFrame> &frame : m_frames) {
        frame->waitIdle();
        frame->release();
        frame->detach();
    }
    for (AssetPtr<ViewFrame> &frame : m_spares) {
        frame->waitIdle();
        frame->release();
        frame->detach();
    }
    for (ViewTileList *list : m_lists) {
        M_ASSERT(list->isEmpty(), "Hey, this list is supposed to be empty.");
        delete list;
    }
}

int ViewImage::bestMipFor(double zoom)
{
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        return 0;
    return int(std::clamp(std::trunc(std::log2(1.0 / zoom)), 0.0, 3.0));
}

void ViewImage::setVersion(const AssetPtr<VersionAsset> &version)
{
    if (!m_version.isNull()) {
        const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
        if (!settings.isNull())
            removeAsset(settings);
    }
    m_version = version;
    // A shortage met by the version before says nothing about this one.
    endProcessWait();
    m_processRetries = 0;
    m_failedArea = QRect();
    if (!m_version.isNull()) {
        const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
        if (!settings.isNull())
            addAsset(settings, 0);
    }
    ++m_revision;
    // Frames of the old version are not waited for: the busy ones are let go.
    for (int slot = 0; slot < kFrames; ++slot)
        freeSlot(slot);
    for (ViewTileList *list : m_lists) {
        M_ASSERT(list->isEmpty(), "Wow, tile lists are not empty.  Badness.");
        list->setSrcImage(AssetPtr<TileStack>());
    }
    bool fileExists = false;
    AssetPtr<ImageMasterAsset> master;
    if (!m_version.isNull()) {
        AutoUser user;
        GuiRequestor::block(m_version, user, nullptr);
        master = m_version->imageMaster();
        if (!master.isNull()) {
            GuiRequestor::block(master, user, nullptr);
            const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
            if (!reader.isNull())
                GuiRequestor::block(reader, user, nullptr);
            fileExists = master->fileExists();
        }
    }
    const BaseAssetPtr shownMaster(master.get());
    if (shownMaster != m_master) {
        if (!m_master.isNull())
            removeAsset(m_master);
        m_master = shownMaster;
        if (!m_master.isNull())
            addAsset(m_master, 0);
    }
    // The lists were emptied of their sources above: nothing is borrowed any more.
    updateBorrowedOwners();
    // After the waits: a read of the same file started before (by the image item, or for the
    // version before) goes on instead of being let go and asked for again.
    if (fileExists)
        readFileBytesAhead(master);
    else
        releaseFileBytes();
    m_fileExists = fileExists;
    m_previewOnly = !fileExists;
}

BaseAssetPtr ViewImage::fileBytesFirstFrameReads(const AssetPtr<ImageMasterAsset> &master)
{
    // The first frame of a JPEG file decodes its bytes, and that of a raw file decodes them
    // unless the samples are there already; a TIFF file is read by its own renderer.
    if (master.isNull() || !master->fileExists())
        return {};
    const MString camera = master->getCamera();
    if (camera == MString("GenericTiff"))
        return {};
    if (camera != MString("GenericJpeg")) {
        const BaseAssetPtr samples = master->unCompressedRawDataAsset();
        if (samples.isNull() || samples->valid())
            return {};
        // A DNG's decode reads the file itself, each piece on the thread that decodes it: what
        // starts ahead is the decode, and the view's level joins it when the frame asks.
        if (camera == MString("DNGReader"))
            return samples;
    }
    return master->rawDataAsset();
}

void ViewImage::askForRawLevel(int mip)
{
    // A raw's decode started ahead, at the set-up, runs before the frame's first tile reaches its
    // source step, so the tile's own ask would come too late for the decode to bin the level as it
    // goes: the frame asks as it is laid out, which joins the running decode. A decode a tile
    // starts itself is asked by that tile first.
    if (auto *samples = dynamic_cast<UnCompressedRawDataAsset *>(m_fileBytes.asset()))
        if (!samples->valid())
            samples->askForLevel(mip);
}

void ViewImage::readFileBytesAhead(const AssetPtr<ImageMasterAsset> &master)
{
    // Asked for now, the file is read while the frame is still being laid out and its tiles
    // asked for, instead of after them.
    const BaseAssetPtr bytes = fileBytesFirstFrameReads(master);
    if (!bytes.isNull() && bytes == m_fileBytes)
        return;
    releaseFileBytes();
    if (bytes.isNull())
        return;
    m_fileBytes = bytes;
    addAsset(m_fileBytes, 0);
    startAsset(m_fileBytes);
}

void ViewImage::releaseFileBytes()
{
    if (m_fileBytes.isNull())
        return;
    removeAsset(m_fileBytes);
    m_fileBytes.clear();
}

void ViewImage::setAltImage(const AssetPtr<TileStack> &image)
{
    m_altImage = image;
    m_hasAltImage = !image.isNull();
}

void ViewImage::dropAltImage()
{
    m_hasAltImage = false;
    m_altImage.clear();
}

bool ViewImage::updateLastFrame()
{
    ++m_revision;
    const AssetPtr<ViewFrame> recent = m_frames[mostRecentSlot()];
    if (!recent->tileList())
        return false;
    return prepareFrame(recent->roi(), recent->tileList()->spec().m_zoom, false);
}

void ViewImage::setAnimationMode(bool on)
{
    if (on == m_animationMode)
        return;
    m_animationMode = on;
    if (!on) {
        m_lastFrame = m_frames[mostRecentSlot()];
        scheduleRefinement();
    }
}

void ViewImage::scheduleRefinement()
{
    QTimer::singleShot(1, this, &ViewImage::frameCompletedAWhileAgo);
}

AssetPtr<ViewFrame> ViewImage::blockOnFrame(QRect rect, double zoom, bool unity)
{
    AssetPtr<ViewFrame> frame = assignFrame(rect, zoom, 99, unity);
    frame->deliver();
    frame->waitComplete();
    return frame;
}

AssetPtr<ViewFrame> ViewImage::paintFrame(QRect rect, double zoom, bool unity)
{
    noteRequest(rect, zoom);
    AssetPtr<ViewFrame> frame = assignFrame(rect, zoom, 99, unity);
    const ViewTileList *list = frame->tileList();
    // A frame without a source computes nothing: it only answers that there is no image.
    if (frame->valid() || !list || list->info().m_source.isNull()) {
        frame->deliver();
        frame->waitComplete();
        return frame;
    }
    startAsset(frame);
    return frame;
}

AssetPtr<ViewFrame> ViewImage::readyFrame() const
{
    for (int k = 0; k < kFrames; ++k) {
        const AssetPtr<ViewFrame> &frame = m_frames[(mostRecentSlot() + kFrames - k) % kFrames];
        const ViewTileList *list = frame->tileList();
        if (!list || frame->isStale() || list->spec().m_revision != m_revision || list->spec().m_orientation != m_orientation)
            continue;
        if (frame->isActive() || !frame->valid() || frame->isCancelled() || frame->tiles().isEmpty())
            continue;
        if (frame->waitList()->error() != 0)
            continue;
        return frame;
    }
    return {};
}

bool ViewImage::prepareFrame(QRect rect, double zoom, bool unity)
{
    noteRequest(rect, zoom);
    const AssetPtr<ViewFrame> frame = assignFrame(rect, zoom, 99, unity);
    startAsset(frame);
    return frame->valid();
}

AssetPtr<ViewFrame> ViewImage::assignFrame(QRect rect, double zoom, int quality, bool unity)
{
    // A zoom that is no number or not positive is a caller's fault; it is shown at 1:1.
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        zoom = 1.0;
    const int bestMip = bestMipFor(zoom);
    int mip = m_animationMode ? 0 : bestMip;
    double limit = m_animationMode ? m_animationCostLimit : m_costLimit;
    int maxMip = 3;
    if (m_hasAltImage && bestMip + quality > kPreviewMip) {
        limit = 0.0;
        maxMip = kPreviewMip;
    } else {
        quality = std::min(quality, 1);
        if (m_forceHighQuality || zoom >= 2.0)
            quality = 0;
    }
    if (mustUsePreview())
        mip = kPreviewMip;

    for (;; ++mip) {
        const int q = mip - bestMip;
        const ViewFrameSpec spec(mip, m_orientation, zoom, m_revision, q, unity);
        for (int k = 0; k < kFrames; ++k) {
            const int slot = (m_current + k + 1) % kFrames;
            const AssetPtr<ViewFrame> &frame = m_frames[slot];
            const ViewTileList *list = frame->tileList();
            if (!list || list->spec() != spec || frame->isStale() || !frame->isCompatibleWith(rect) || frame->isCancelled())
                continue;
            if (m_previewOnly && mip != kPreviewMip)
                continue;
            // A preview-level frame laid out before the preview came says only that there is no
            // image; once the preview is there its list is laid out anew with it.
            if (mip == kPreviewMip && m_hasAltImage && !m_crop && frame->ranWithoutSource())
                continue;
            const bool accepted =
                frame->valid() || mip == maxMip || q == quality || ViewFrame::cost(rect, findList(spec)) <= limit;
            if (!accepted)
                continue;
            if (q > 0) {
                m_lastFrame = frame;
                m_current = (slot + 1) % kFrames;
                scheduleRefinement();
            } else if (!frame->valid()) {
                // Asked for again while it computes (a refinement after a paint took a complete
                // frame of lower quality and made that the most recent): only the most recent
                // frame's completion is announced, and this one would come unheard.
                m_current = (slot + 1) % kFrames;
            }
            return frame;
        }
        if (m_previewOnly && mip != kPreviewMip)
            continue;
        ViewTileList *list = findList(spec);
        // The preview level ends the search whatever the limit says.
        if (mip >= kPreviewMip || mip == maxMip || q == quality || ViewFrame::cost(rect, list) <= limit) {
            for (int i = 0; i < kFrames && m_frames[m_current]->isActive(); ++i)
                m_current = (m_current + 1) % kFrames;
            if (m_frames[m_current]->isActive() && m_hasAltImage) {
                for (int i = 0; i < kFrames; ++i) {
                    const ViewTileList *held = m_frames[m_current]->tileList();
                    if (held && held->spec().m_mip == kPreviewMip)
                        break;
                    m_current = (m_current + 1) % kFrames;
                }
            }
            const AssetPtr<ViewFrame> frame = freeSlot(m_current);
            setPriority(frame, mip == kPreviewMip ? kPreviewFrameBoost : 0);
            frame->setTileList(list);
            frame->setRoi(rect);
            m_current = (m_current + 1) % kFrames;
            return frame;
        }
    }
}

ViewTileList *ViewImage::findList(const ViewFrameSpec &spec)
{
    ViewTileList *result = nullptr;
    for (ViewTileList *list : m_lists) {
        if (list->spec() == spec) {
            result = list;
            break;
        }
        if (list->isEmpty())
            result = list;
    }
    M_ASSERT(result != nullptr, "Couldn't find an available list.  Odd.");
    if (!result->isEmpty())
        return result;
    // The crop tool shows the whole image: the stacks without the crop.
    const bool cropped = !m_crop;
    QSize full;
    if (!m_version.isNull()) {
        const AssetPtr<TileStack> stack = m_version->tileStack(0, cropped);
        if (!stack.isNull())
            full = stack->size();
    } else if (!m_altImage.isNull()) {
        full = m_altImage->size();
    }
    const QSize out(displayedSide(full.width(), spec.m_zoom), displayedSide(full.height(), spec.m_zoom));
    AssetPtr<TileStack> source;
    if (spec.m_mip == kPreviewMip && !m_crop)
        source = m_altImage;
    else if (!m_version.isNull())
        source = sourceStack(spec.m_mip, cropped);
    if (spec.m_mip >= 1 && spec.m_mip < kPreviewMip)
        askForRawLevel(spec.m_mip);
    result->setSpec(spec);
    result->setSrcImage(source);
    result->setOutputSize(out, 1.0, m_orientation);
    updateBorrowedOwners();
    return result;
}

bool ViewImage::sameRendering(Settings &one, Settings &other)
{
    if (one.numLayers() != other.numLayers())
        return false;
    for (const SettingsLayer *layer : one.layersByID()) {
        const SettingsLayer *twin = other.layerByID(layer->layerID());
        if (!twin || twin->layerPos() != layer->layerPos() || twin->enabled() != layer->enabled())
            return false;
        if (layer->numRegions() != 0 || twin->numRegions() != 0)
            return false;
        if (!sameOptions(layer->options(), twin->options()))
            return false;
    }
    return true;
}

AssetPtr<TileStack> ViewImage::sourceStack(int mip, bool cropped)
{
    Settings *own = m_master.isNull() || mip == kPreviewMip ? nullptr : loadedSettings(*m_version.get());
    if (own) {
        std::vector<AssetRequestor *> requestors;
        {
            std::lock_guard<std::recursive_mutex> lock(*m_master->requestorLock());
            requestors = m_master->requestors();
        }
        // Requestors are destroyed on the GUI thread, which this is: the pointers stay good.
        for (AssetRequestor *requestor : requestors) {
            auto *twin = dynamic_cast<ViewImage *>(requestor);
            if (!twin || twin == this || twin->m_dying || twin->m_crop != m_crop || twin->m_master != m_master)
                continue;
            for (const ViewTileList *list : twin->m_lists) {
                const AssetPtr<TileStack> &stack = list->info().m_source;
                if (stack.isNull() || list->spec().m_mip != mip)
                    continue;
                auto *owner = dynamic_cast<VersionAsset *>(stack->version().asset());
                if (!owner || owner->imageMaster().get() != m_master.asset())
                    continue;
                // The twin's lists draw from the cropped or uncropped stacks as its crop flag
                // says, which is this image's.
                if (owner == m_version.get())
                    return stack;
                Settings *theirs = loadedSettings(*owner);
                if (theirs && sameRendering(*own, *theirs))
                    return stack;
            }
        }
    }
    return m_version->tileStack(mip, cropped);
}

void ViewImage::updateBorrowedOwners()
{
    QList<BaseAssetPtr> owners;
    for (const ViewTileList *list : m_lists) {
        const AssetPtr<TileStack> &stack = list->info().m_source;
        if (stack.isNull())
            continue;
        const BaseAssetPtr owner = stack->version();
        if (!owner.isNull() && owner.asset() != m_version.get() && !owners.contains(owner))
            owners << owner;
    }
    for (const BaseAssetPtr &owner : std::as_const(m_borrowedOwners))
        if (!owners.contains(owner))
            removeAsset(owner);
    for (const BaseAssetPtr &owner : std::as_const(owners))
        if (!m_borrowedOwners.contains(owner))
            addAsset(owner, 0);
    m_borrowedOwners = owners;
}

void ViewImage::assetChanged(const BaseAssetPtr &asset)
{
    if (m_dying || !m_borrowedOwners.contains(asset))
        return;
    // The borrowed stack now renders its own version's new look: the next paint lays the lists
    // out anew, and a version that no longer renders alike draws from its own stack.
    ++m_revision;
    emit betterFrameAvailable();
}

bool ViewImage::mustUsePreview() const
{
    if (!m_hasAltImage)
        return false;
    for (const AssetPtr<ViewFrame> &frame : m_frames) {
        const ViewTileList *list = frame->tileList();
        if (frame->isActive() && list && list->spec().m_mip != kPreviewMip)
            return true;
    }
    return false;
}

int ViewImage::slotOf(const BaseAssetPtr &frame) const
{
    for (int slot = 0; slot < kFrames; ++slot)
        if (m_frames[slot] == frame)
            return slot;
    return -1;
}

void ViewImage::frameComplete(ViewFrame *)
{
    // The slots change on the GUI thread: the frame, not the slots, tells whether it was let go.
    ResourceManager::snatch();
}

const AssetPtr<ViewFrame> &ViewImage::freeSlot(int slot)
{
    AssetPtr<ViewFrame> &frame = m_frames[slot];
    // Once deletion has taken the list of frames to wait for, no frame joins it.
    if (m_dying)
        frame->waitIdle();
    if (frame->release())
        return frame;
    AssetPtr<ViewFrame> replacement;
    for (qsizetype i = 0; i < m_spares.size(); ++i)
        if (m_spares[i]->isIdle()) {
            replacement = m_spares.takeAt(i);
            break;
        }
    if (replacement.isNull())
        replacement = AssetPtr<ViewFrame>(new ViewFrame(this));
    // Without the image's priority the abandoned frame no longer lends any to its tiles.
    removeAsset(frame);
    m_spares.append(frame);
    ++m_framesLetGoBusy;
    frame = replacement;
    addAsset(frame, 0);
    return frame;
}

void ViewImage::assetComplete(const BaseAssetPtr &asset, int error)
{
    if (m_dying || !is<ViewFrame>(asset))
        return;
    const int slot = slotOf(asset);
    if (slot < 0)
        return;
    const AssetPtr<ViewFrame> &frame = m_frames[slot];
    const ViewTileList *list = frame->tileList();
    // Whether the frame had a source is its own record of its run: the list it released its
    // tiles to may be laid out anew before this notice comes, and a failure of a frame that
    // decoded would go unheard, the image neither holding back nor asking again.
    if (!list || frame->isStale() || frame->ranWithoutSource())
        return;
    const int mip = list->spec().m_mip;
    // Whether the version's own picture came: only then does it replace the preview.
    const bool pictured = error == 0 && mip != kPreviewMip && !frame->isCancelled();
    // The shortage passed: a later one gets the whole series of pauses again.
    if (pictured)
        m_processRetries = 0;
    // The version's own first frame took the file's bytes it needed; a later pass asks again.
    if (mip != kPreviewMip)
        releaseFileBytes();
    if ((slot + 1) % kFrames == m_current) {
        if (frame->isCancelled() && mip != kPreviewMip) {
            // The file's own refusal stands; a want of the process is asked about again.
            if (error == MError::eProcessResources) {
                holdBackForProcess(frame->roi(), list->spec().m_zoom);
            } else {
                endProcessWait();
                m_previewOnly = true;
            }
        }
        if (m_hasAltImage && !m_previewOnly && pictured)
            dropAltImage();
        // A failed frame is announced too: the paint that asked for it did not wait, and the
        // repaint shows the preview level (or that there is no image) instead.
        if (!frame->isDelivered())
            emit betterFrameAvailable();
        if (!m_animationMode && !m_settingsMoving && !mustUsePreview()) {
            m_lastFrame = frame;
            m_forceHighQuality = mip == kPreviewMip;
            scheduleRefinement();
        } else if (m_animationMode) {
            m_lastFrame = frame;
        }
    } else if (m_hasAltImage && !m_previewOnly && pictured) {
        // An older frame that failed is no picture: the refused file's preview would go before
        // the current frame's refusal keeps it, and nothing would offer it again.
        dropAltImage();
        emit betterFrameAvailable();
    }
}

void ViewImage::holdBackForProcess(const QRect &roi, double zoom)
{
    m_previewOnly = true;
    m_waitingForProcess = true;
    // The failed rectangles of one zoom add up, so that repaints of different parts of the view
    // do not count as moves.
    if (zoom != m_failedZoom)
        m_failedArea = QRect();
    m_failedArea |= roi;
    m_failedZoom = zoom;
    if (m_processRetries >= kRetries)
        return;
    const int pause = std::min(kFirstRetryMs << m_processRetries, kLongestRetryMs);
    ++m_processRetries;
    m_retryTimer->start(pause);
}

void ViewImage::endProcessWait()
{
    m_retryTimer->stop();
    if (!std::exchange(m_waitingForProcess, false))
        return;
    m_previewOnly = !m_fileExists;
}

void ViewImage::noteRequest(const QRect &rect, double zoom)
{
    if (!m_waitingForProcess || rect.isEmpty() || (zoom == m_failedZoom && m_failedArea.contains(rect)))
        return;
    endProcessWait();
    m_processRetries = 0;
}

bool ViewImage::retryPending() const
{
    return m_retryTimer->isActive();
}

void ViewImage::retryAfterProcessWant()
{
    if (m_dying || !m_waitingForProcess)
        return;
    endProcessWait();
    // The repaint asks for the frame again.
    emit betterFrameAvailable();
}

void ViewImage::frameCompletedAWhileAgo()
{
    if (m_dying || m_lastFrame.isNull())
        return;
    const ViewTileList *list = m_lastFrame->tileList();
    if (!list || (list->spec().m_mip == kPreviewMip && m_previewOnly))
        return;
    const int slot = slotOf(m_lastFrame);
    if (slot < 0 || slot != mostRecentSlot())
        return;
    // Taken first: choosing the next frame may set a new last frame to refine.
    const AssetPtr<ViewFrame> last = std::exchange(m_lastFrame, AssetPtr<ViewFrame>());
    const ViewFrameSpec spec = list->spec();
    if (m_animationMode || m_settingsMoving)
        return;
    if (spec.m_quality > 0) {
        const AssetPtr<ViewFrame> next = assignFrame(last->roi(), spec.m_zoom, spec.m_quality - 1, false);
        startAsset(next);
        // Complete already: it completed while an older frame was the most recent, unannounced.
        if (next != last && next->valid())
            emit betterFrameAvailable();
    } else if (spec.m_quality == 0 && !last->roi().isNull()) {
        last->startBorder();
    }
}

TMWaitList *ViewImage::busyTileList() const
{
    std::lock_guard<std::mutex> deletion(m_deletionLock);
    for (const AssetPtr<ViewFrame> &frame : m_frames)
        for (ViewTile *tile : frame->tiles()) {
            TMWaitList *list = tile->waitList();
            list->lock()->lock();
            if ((tile->state() == ViewTile::Queued || tile->state() == ViewTile::Running) && !list->isComplete())
                return list;
            list->lock()->unlock();
        }
    return nullptr;
}

void ViewImage::delayedDelete()
{
    m_dying = true;
    m_retryTimer->stop();
    releaseFileBytes();
    setBasePriority(kDyingPriority);
    QList<BaseAssetPtr> frames;
    for (const AssetPtr<ViewFrame> &frame : m_frames)
        frames << frame;
    for (const AssetPtr<ViewFrame> &frame : m_spares)
        frames << frame;
    // The tiles too: a frame cancelled by one tile is idle while its others still wait for their
    // sources, and the destructor would wait for them on the GUI thread.
    const AssetPtr<DelayedDeletionAsset<ViewImage *>> deletion(
        new DelayedDeletionAsset<ViewImage *>(this, frames, [this] { return busyTileList(); }));
    addAsset(deletion, kDeletionOffset);
    deletion->waitRedispatch()->lock()->unlock();
}
