#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "ViewFrameSpec.h"

#include <QObject>
#include <QRect>

#include <mutex>

class ImageMasterAsset;
class QTimer;
class Settings;
class TMWaitList;
class TileStack;
class VersionAsset;
class ViewFrame;
class ViewTileList;

// The on-screen rendition of one version, owned by the viewer's image item or the slideshow and
// driven from the GUI thread only. It answers a request for a rectangle of the displayed image at
// a zoom with one of four frames: a frame already complete, a coarser mip level, or the version's
// preview (the alternative image) first, and then refines it one quality step per completed frame,
// ending with a prefetch of the stack tiles around the frame. betterFrameAvailable() asks for a
// repaint.
//
// The GUI thread never waits for a frame or a tile that is still being computed: a slot whose
// frame is busy when it is needed again gets an idle spare frame (or a new one) and the busy frame
// is let go (ViewFrame::release); it finishes by itself and waits among the spares to be used
// again. The five tile lists live as long as the image. Only delayedDelete() ends its life: the
// image is deleted on the GUI thread once all of its frames are idle.
//
// A frame of the version that failed for want of the process (MError::eProcessResources: no
// memory file, memory or thread for its decode) is no verdict on the file. The image then shows
// the preview level only, as after a refusal, but asks again after a pause that doubles from
// kFirstRetryMs up to kLongestRetryMs, kRetries times, announcing betterFrameAvailable so that
// the repaint asks. A request for a rectangle outside the failed ones or at another zoom (the
// user moved) asks at once and starts the pauses anew; after the last pause only such a move asks
// again. Nothing else asks while the image holds back: a repaint does not, so a shortage that
// lasts costs one attempt per pause, never a loop.
//
// Versions of one master shown side by side share their work. A list laid out anew draws from
// the stack that a list of another view image of the same master draws from at the same mip
// level and crop flag, when that stack's version renders alike (sameRendering); the first image
// of such a group draws from its own version's stack and the others join it, so one decode and
// one pass feed them all. The image registers the borrowed stack's version and, at its change,
// lays its lists out anew (a change of its own version does the same through the image item), so
// that a version whose settings no longer render alike goes back to its own stack. The borrowed
// stacks are held only by the lists, and go with them as a version's own do.
class ViewImage : public QObject, public AssetRequestor
{
    Q_OBJECT

public:
    static constexpr int kFrames = 4;
    static constexpr int kLists = 5;
    static constexpr int kBasePriority = 120000;
    static constexpr int kDyingPriority = -100000;
    // The mip level that stands for the alternative image.
    static constexpr int kPreviewMip = 4;
    // Above the frames of the version: the preview stands in only while it comes first, and a
    // better frame asked for beside it (the refinement starts at once) would otherwise decode the
    // same file ahead of it.
    static constexpr int kPreviewFrameBoost = 1000;
    // The pauses before a frame that failed for want of the process is asked for again:
    // 0.5, 1, 2, 4 and 8 s.
    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLongestRetryMs = 8000;
    static constexpr int kRetries = 5;

    ViewImage();
    ~ViewImage() override;

    void setVersion(const AssetPtr<VersionAsset> &version);
    const AssetPtr<VersionAsset> &version() const { return m_version; }
    void setAltImage(const AssetPtr<TileStack> &image);
    void setOrientation(int orientation) { m_orientation = orientation; }
    void setCost(double limit) { m_costLimit = limit; }
    void setSettingsMoving(bool moving) { m_settingsMoving = moving; }
    void setCrop(bool crop) { m_crop = crop; }
    void forceHighQuality() { m_forceHighQuality = true; }
    // What the image item told it last, for the views and tests.
    bool highQualityForced() const { return m_forceHighQuality; }
    int orientation() const { return m_orientation; }
    bool crop() const { return m_crop; }
    void settingsUpdated() { ++m_revision; }
    bool updateLastFrame();
    void setAnimationMode(bool on);

    AssetPtr<ViewFrame> blockOnFrame(QRect rect, double zoom, bool unity);
    // For a paint: the frame for the rectangle, started when it is not complete. Only a frame
    // without a source (which computes nothing) is waited for; any other frame that is still
    // being computed is answered as it is, and betterFrameAvailable() tells when it completes.
    AssetPtr<ViewFrame> paintFrame(QRect rect, double zoom, bool unity);
    // The most recently assigned complete frame of the current settings and orientation that
    // has tiles to draw; null when there is none.
    AssetPtr<ViewFrame> readyFrame() const;
    bool prepareFrame(QRect rect, double zoom, bool unity);
    AssetPtr<ViewFrame> assignFrame(QRect rect, double zoom, int quality, bool unity);
    ViewTileList *findList(const ViewFrameSpec &spec);
    bool mustUsePreview() const;

    // On the worker that completes one of the image's frames (not one that was let go).
    void frameComplete(ViewFrame *frame);
    void assetComplete(const BaseAssetPtr &asset, int error) override;
    // A version whose stack a list of this image borrowed changed: the lists are laid out anew.
    void assetChanged(const BaseAssetPtr &asset) override;

    void delayedDelete();

    // The best mip level for a zoom: log2(1 / zoom) truncated, 0 to 3.
    static int bestMipFor(double zoom);

    // For the viewer's painting and for tests.
    const AssetPtr<ViewFrame> &frame(int slot) const { return m_frames[slot]; }
    ViewTileList *list(int index) const { return m_lists[index]; }
    int current() const { return m_current; }
    bool previewOnly() const { return m_previewOnly; }
    bool hasAltImage() const { return m_hasAltImage; }
    double costLimit() const { return m_costLimit; }
    unsigned int revision() const { return m_revision; }
    const AssetPtr<ViewFrame> &lastFrame() const { return m_lastFrame; }
    // Whether the image holds back after a frame failed for want of the process, and how many
    // pauses it has started since the version was set, a frame of it came or the view moved.
    bool waitingForProcess() const { return m_waitingForProcess; }
    int processRetries() const { return m_processRetries; }
    // Whether a pause runs, at whose end the frame is asked for again.
    bool retryPending() const;
    // How many frames were let go while still queued or running since the image was made: the
    // work of each was thrown away.
    int framesLetGoBusy() const { return m_framesLetGoBusy; }
    // The master's file bytes read ahead of the version's first frame; empty once one completed.
    const BaseAssetPtr &fileBytesReadAhead() const { return m_fileBytes; }
    // The asset of the master's file bytes that the first frame of its version decodes, or
    // empty when it decodes none of them: a TIFF (its renderer reads the file itself), a raw
    // whose samples are there, a file that is gone. A DNG's is its decode, which reads the file
    // itself. Whoever sets the version up may start the read before it sets the version;
    // setVersion then holds the same read on.
    static BaseAssetPtr fileBytesFirstFrameReads(const AssetPtr<ImageMasterAsset> &master);

    // Whether two versions' settings render alike: the same layers in the same places, each
    // enabled or not alike, the same options held with the same values, metadata left out, and no
    // regions in either (their masks are not compared).
    static bool sameRendering(Settings &one, Settings &other);
    // The versions other than this image's own whose stacks its lists draw from (a twin's, see
    // sourceStack).
    const QList<BaseAssetPtr> &borrowedOwners() const { return m_borrowedOwners; }

signals:
    void betterFrameAvailable();

public slots:
    void frameCompletedAWhileAgo();

private:
    int slotOf(const BaseAssetPtr &frame) const;
    // Releases the slot's frame for a new assignment and answers the slot's frame: the same one
    // when it was idle, else an idle spare or a new frame, the busy one joining the spares.
    const AssetPtr<ViewFrame> &freeSlot(int slot);
    int mostRecentSlot() const { return (m_current + kFrames - 1) % kFrames; }
    void scheduleRefinement();
    void dropAltImage();
    // A tile of a frame that is still queued or running, its wait list locked; null when none is.
    TMWaitList *busyTileList() const;
    // Starts reading the master's file bytes when the first frame will decode them, and holds
    // them until a frame of the version completes (releaseFileBytes); bytes held already for
    // the same file are kept, anything else is let go.
    void readFileBytesAhead(const AssetPtr<ImageMasterAsset> &master);
    // Asks the raw decode started ahead of the first frame, while it runs, to bin the mip level of
    // a frame laid out.
    void askForRawLevel(int mip);
    void releaseFileBytes();
    // After a frame of the version failed for want of the process at the zoom over the
    // rectangle: holds back and starts the next pause, if any is left.
    void holdBackForProcess(const QRect &roi, double zoom);
    // Ends the holding back: the version's own frames may be asked for again.
    void endProcessWait();
    // A request for a rectangle outside the failed ones or at another zoom ends the holding back.
    void noteRequest(const QRect &rect, double zoom);
    void retryAfterProcessWant();
    // The stack a new list of the mip level and crop flag draws from: the one a twin's list
    // (another view image of the same master, its version's settings rendering alike) already
    // draws from, else the version's own.
    AssetPtr<TileStack> sourceStack(int mip, bool cropped);
    // Registers the versions of the borrowed stacks of the lists, so that their changes reach
    // assetChanged, and lets go of those no list draws from any more.
    void updateBorrowedOwners();

    AssetPtr<VersionAsset> m_version;
    // The version's master, registered so that the view images of its other versions find this
    // one among its requestors.
    BaseAssetPtr m_master;
    QList<BaseAssetPtr> m_borrowedOwners;
    AssetPtr<TileStack> m_altImage;
    // The master's file bytes, read ahead of the first frame; empty once a frame completed.
    BaseAssetPtr m_fileBytes;
    unsigned int m_revision = 0;
    AssetPtr<ViewFrame> m_frames[kFrames];
    // Frames let go while busy; an idle one takes the place of the next busy frame let go.
    QList<AssetPtr<ViewFrame>> m_spares;
    int m_framesLetGoBusy = 0;
    ViewTileList *m_lists[kLists];
    int m_current = 0;
    AssetPtr<ViewFrame> m_lastFrame;
    int m_orientation = 0;
    bool m_animationMode = false;
    bool m_settingsMoving = false;
    bool m_crop = false;
    bool m_hasAltImage = false;
    bool m_forceHighQuality = false;
    bool m_previewOnly = true;
    // Whether the version's file was there when it was set: without it only the preview shows.
    bool m_fileExists = false;
    // Holding back after a frame failed for want of the process (see the class comment); the
    // rectangles that failed at m_failedZoom, and the pause timer, a child of the image.
    bool m_waitingForProcess = false;
    int m_processRetries = 0;
    QRect m_failedArea;
    double m_failedZoom = 0.0;
    QTimer *m_retryTimer = nullptr;
    // Set by delayedDelete: from then on nothing starts a frame (a refinement timer may still fire).
    bool m_dying = false;
    // Held while the deletion looks at the frames' tiles and by the destructor: the deletion hands
    // the image over through Qt's event queue, which ThreadSanitizer cannot see.
    mutable std::mutex m_deletionLock;
    double m_costLimit;
    double m_animationCostLimit = 0.0;
};
