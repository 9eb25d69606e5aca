#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "CLCompletionListener.h"
#include "TMMutex.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QString>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct _cl_event;
class CImage;
struct StepPlan;
class CommandQueue;
class MImage;
class PipeFilter;
class PipeSettings;
class PluginTileImpl;
class ProcessingSettings;
struct StackPlan;
class TileStack;

// One tile (column, row) of one step of a tile stack: the unit of pipeline work. Its result is
// the output of the pipeline up to and including its step, for its area, under one settings
// revision of its stack.
//
// Only the stack creates tiles: the tiles of buffered steps once, kept in the step's grid and
// shared by everyone who asks; other tiles afresh for every request. The stack is the tile's
// asset parent, so a tile keeps its stack alive.
//
// The run. A tile computes its result itself, step by step, in one resumable run on a worker
// thread: it reads its stack's plan once, takes the plan's revision as its own, walks back from its
// step to the nearest kept tile that holds a result of that revision or to the nearest stop step,
// and from there runs each step's filter on its own image. It may stop at any point to wait (for a
// prerequisite, a command queue, its OpenCL commands) and resumes where it stopped: all progress
// lives in the tile. On the way it moves its pixels between a host image and an OpenCL image as
// each step wants them, borrows a command queue for device steps, and leaves copies of its
// intermediate images in the kept tiles of the buffered steps it passes. It ends by publishing an
// error code on its wait list: 0, kStale when the stack's revision moved on, kAbandoned when
// nobody wants the tile any more, kFailed when a filter failed, or the error of a wait list it
// woke from. A run that gave up for want of a consumer starts afresh instead when one came before
// it published.
//
// A tile is valid while it is finished without error, holds an image, and its revision is the
// stack's current one. A settings change raises the stack's revision; the stack promotes the kept
// tiles of the steps the change did not reach, and every other tile becomes stale.
//
// Who writes the image: the tile's own run while its task is active, or, while it is not,
// storing into a kept tile (setCachedRevision) and purging, both under the tile's wait-list lock.
// A run holds a use of its tile while it runs, so a purge never overlaps it, and setCachedRevision
// leaves an active tile alone. Another thread reads the image of a kept tile only while it holds
// that tile's wait-list lock and a use of it, and holdsResultOf says the tile is not running: a
// consumer that waited for the tile may find it started again by another for newer settings.
//
// Locks, in this order: the tile's wait-list lock, then its tile lock. The run holds the tile lock
// except while a filter runs, so filters may wait and take other tiles' locks; it never takes its
// own wait-list lock while it holds the tile lock, and it ends its use of the tile before it
// publishes. Nothing touches the allocator under a wait-list lock: a touch may purge other tiles,
// which takes their wait-list locks. The OpenCL runtime's thread reaches the tile only through
// clCompleteCallback, while the run is suspended on the manager's wait list.
class StackTile : public Asset, public CLCompletionListener
{
public:
    // Where the output of a step lives.
    enum PixelFormat : int {
        OpenCLImage = 0, // an OpenCL image
        HostImage = 1,   // an MImage
    };

    // How far a run has come; the run itself moves through these states.
    enum RunState : int {
        Begin = 0,     // a fresh run begins
        Seek = 1,      // walking back to the step where work starts
        Steps = 2,     // running the steps forward
        ClWait = 3,    // waiting for the tile's OpenCL events
        Close = 4,     // the run ends and publishes its error
        Delivered = 5, // a renderer delivered the tile while its task was active
        Finished = 6,  // done; the next run starts again at Begin
    };

    // How far the per-layer alpha images of layer filters are made.
    enum AlphaState : int {
        NoAlpha = 0,
        AlphaAllocated = 1,
        AlphaRendered = 2,
    };

    // What a tile publishes on its wait list besides 0 and the errors it passes on.
    static constexpr int kDestroyed = 1032; // the tile went while tasks waited on it
    static constexpr int kAbandoned = 1042; // nobody wanted the tile any more
    static constexpr int kStale = 4242;     // the settings revision moved on; ask again
    static constexpr int kFailed = 8088;    // a filter failed

    // The tile at (column, row) of the step; the stack becomes its asset parent.
    StackTile(TileStack *stack, Allocator *allocator, int step, int column, int row);
    // Tasks still waiting on the tile are woken with kDestroyed.
    ~StackTile() override;

    TMReturnStatus run() override;
    // Each takes the queue permit, so the tile is in at most one queue: a second queued() waits
    // until the first run's dequeued(). A queued tile holds its stack.
    void queued() override;
    void dequeued() override;
    bool valid() override;
    // Drops the image; the tile counts as never computed until it runs again, and a run under way
    // closes at its next pass.
    void purge() override;
    QString caption() override;

    AssetPtr<TileStack> stack() const;
    const PipeSettings &pipeSettings() const { return *m_pipeSettings; }
    int step() const { return m_tileStep; }
    int col() const { return m_col; }
    int row() const { return m_row; }
    // The pixel origin of the tile in its step's image.
    int x() const { return m_x; }
    int y() const { return m_y; }
    // The tile's host image; null when it has none (see the class text for who may read it).
    MImage *image() const { return m_image.load(std::memory_order_acquire); }
    // The tile's OpenCL image; null when the pixels are in the host image or nowhere.
    CImage *buffer() const { return m_buffer; }
    // The command queue lent to the tile; null when it holds none.
    CommandQueue *commandQueue() const { return m_commandQueue; }
    int workingSpace() const { return m_workingSpace.load(std::memory_order_relaxed); }
    // The settings revision the image belongs to; 0 when the tile was never computed or purged.
    int revision() const { return m_revision.load(std::memory_order_acquire); }
    RunState runState() const { return RunState(m_runState.load(std::memory_order_acquire)); }
    int runError() const { return m_runError.load(std::memory_order_acquire); }
    // The step the run is at.
    int runStep() const { return m_runStep; }
    // The plan of the step the run is at; null when the run has no plan.
    const StepPlan *runStepPlan() const;
    // The plan of the current run; null when the tile has none.
    const StackPlan *runPlan() const { return m_plan.get(); }
    // Queue acquisitions of the current run: 1 per queue obtained, 1000 per refusal.
    int trips() const { return m_trips; }
    // The prerequisites of the step the run is at; the run's own.
    QList<BaseAssetPtr> &prerequisites() { return m_prerequisites; }
    // Named values filters attach to the tile for one run; properties() requires propertyLock().
    TMMutex *propertyLock() { return &m_propertyLock; }
    QMap<QString, QVariant> &properties();

    // The part of the tile that lies inside its step's image.
    QSize activeSize() const;
    // Whether pixel (x, y) of the step's image lies in the tile's active part.
    bool contains(int x, int y) const;

    // --- images ---
    // Makes the tile's image the given one: adopted (the tile owns it from now on; a previous
    // image is the caller's to have taken or released), or copied, into the tile's own image when
    // that has the same format and into a new one otherwise. Touches the tile in its allocator.
    void setImage(MImage *image, bool adopt);
    // Hands the host image of a tile its stack does not keep to the caller, who holds the tile's
    // wait-list lock and a use of it and has found it valid: nobody else reads such a tile, so its
    // consumer may take its result rather than copy it. The tile then counts as purged (a later
    // consumer runs it again). Null, and the tile unchanged, for a kept tile, a tile whose task is
    // active, or one without a host image.
    MImage *takeImage();
    // Whether the stack keeps the tile in its step's grid; set by the stack when it installs it.
    bool isKept() const { return m_kept.load(std::memory_order_acquire); }
    void markKept() { m_kept.store(true, std::memory_order_release); }
    // The scratch image of the run, made on first use: the format of the tile's image (planar), or
    // three 16-bit planes of the tile size and padding when the tile has none.
    MImage *tempImage();
    void clearTempImage();
    // The copy of the step's input that a layer filter takes before its further layers run; it
    // must exist.
    MImage *mainLayerImage() const;
    bool hasMainLayerImage() const { return m_mainLayerImage != nullptr; }
    // Copies the image into the main-layer copy, reusing it when the format allows.
    void copyIntoMainLayerImage(MImage *image);
    void clearMainLayerImage();

    // --- per-layer alpha images, by layer position ---
    // The tile owns what it is given; a slot must be empty. An index outside the slots is logged
    // and ignored (none is answered).
    void setAlphaImage(int index, MImage *image);
    MImage *alphaImage(int index) const;
    void deleteAlphaImage(int index);
    int alphaImageCount() const { return int(m_alphaImages.size()); }
    AlphaState alphaState() const { return m_alphaState; }
    void setAlphaState(AlphaState state) { m_alphaState = state; }
    // Whether the layer result in the scratch image is to be blended through the layer's alpha.
    bool doAlphaBlending() const { return m_alphaBlending; }
    void setAlphaBlending(bool blend) { m_alphaBlending = blend; }
    // The (layer id, region position) pairs already rendered into the alpha images.
    QList<QPair<int, int>> &completedRegions() { return m_completedRegions; }
    // Keeps the dependencies of the region being rendered in use.
    AutoUser &regionUser() { return m_regionUser; }

    // --- OpenCL; the run's thread only, with the tile lock held or inside the step's filter ---
    // Makes the image the tile's OpenCL image; the previous one is disposed of.
    void setBuffer(CImage *buffer);
    // Keeps an OpenCL image (or a host image that pending commands read) until the pending events
    // have completed, then deletes it.
    void disposeBuffer(CImage *buffer);
    // Takes over an event of a command the tile's filter enqueued; it becomes the newest one.
    void pushEvent(_cl_event *event);
    // The newest pending event (null when none) and how many of them to wait for (0 or 1): every
    // command enqueued for the tile waits for them, so the tile's commands run in order.
    _cl_event **lastEvent();
    unsigned int lastEventCount() const { return m_events.empty() ? 0u : 1u; }
    int pendingEventCount() const { return int(m_events.size()); }
    // Borrows a queue when the tile holds none, without waiting when the manager refuses; counts the
    // trip (1000 for a refusal) and answers the new count. Source filters that must start on a
    // device call it.
    int tryAquireQueue();
    // The events completed: releases them and the images disposed of, and lets the run go on.
    void clCompleteCallback() override;
    // Moves the pixels to where the step the run is at wants them (the host image when
    // hostWanted); may end the run's pass with a wait for a queue or for the tile's commands.
    void checkPixelFormat(bool hostWanted = false);
    // With a queue held: moves an OpenCL image from host memory to the device when the queue keeps
    // tile images there.
    void checkBufferLocation();

    // --- revisions ---
    // Stores a result computed by a run that passed this kept tile's step: the image (adopted, in
    // place of the tile's image, which goes, or copied), then the revision and working space, and
    // marks the tile finished, all under the tile's wait-list lock. Nothing is stored without an
    // image, while the tile's own task is active, nor when the tile is already valid under that
    // revision. An adopted image is the tile's either way (it is deleted when nothing is stored).
    // True when stored.
    bool setCachedRevision(MImage *image, bool adopt, int revision, int workingSpace);
    // A renderer delivers the tile (its image set beforehand with setImage) with an error code:
    // the run's resources are released, the waiters woken with the error (kStale when the revision
    // is no longer the stack's), and the tile is finished, or its active run completes at its next
    // pass without processing. The caller holds the wait-list lock, which the call releases; the
    // tile's filter must not be running.
    void setRenderedRevision(int revision, int error);
    // Carries a current tile into the next revision: the revision becomes the given one only when
    // that is exactly one more than the tile's.
    void promoteRevision(int revision);
    // Whether the tile holds a finished result of the revision that nobody is computing, so that
    // another thread may read its image; the caller holds the wait-list lock (and a use, so that no
    // purge takes the image). A tile another consumer has started again since its wait ended is
    // active: its run writes the image without that lock.
    bool holdsResultOf(int revision) const;

    // --- prerequisites of the step the run is at ---
    // Lends the tile's priority to each prerequisite and starts those that are neither valid nor
    // running; the filter waits for what it needs itself. Worker threads only.
    void startPrereqs();
    void clearPrereqs();
    // A prerequisite found while the filter runs, started as startPrereqs starts the others.
    void addLatePrerequisite(const BaseAssetPtr &asset);

    // The plug-in view of the tile, made on first use.
    PluginTileImpl *proxy();

private:
    // Replaces the image; the caller holds the wait-list lock or runs the tile.
    void storeImage(MImage *image, bool adopt);
    const PipeFilter *filterOf(int step) const;
    void startPrerequisite(const BaseAssetPtr &asset);
    // The run's passes; the tile lock is held.
    void beginPass();
    void seekPass();
    void stepsPass(std::unique_lock<TMMutex> &lock);
    void runStepFilter(std::unique_lock<TMMutex> &lock);
    void applyQueueRule();
    void failPass(int error, const QString &message);
    // Gives back the run's settings snapshot.
    void releaseSettings();
    // Releases what a run gathers (alpha, scratch and main-layer images, prerequisites, the OpenCL
    // image, events, disposed images) and gives the queue back.
    void releaseRunResources();
    // Waits for and releases the pending events and deletes what they kept alive.
    void finishEvents(bool wait);
    void releaseAlphaImages();
    quint16 inputWhitePoint() const;
    void moveToHost();
    void moveToOpenCL();

    TileStack *m_stack; // not counted here: the asset parent holds it
    const PipeSettings *m_pipeSettings;
    const int m_tileStep;
    const int m_col;
    const int m_row;
    const int m_x;
    const int m_y;

    // Held while the tile is queued or running.
    AssetPtr<TileStack> m_heldStack;
    std::mutex m_permitLock;
    std::condition_variable m_permitFree;
    bool m_inQueue = false;

    // Guards the run's state between passes (see the class text).
    TMMutex m_tileLock;
    std::shared_ptr<const StackPlan> m_plan; // the plan of the current run
    ProcessingSettings *m_processingSettings = nullptr;
    bool m_ownsSettings = false;

    std::atomic<int> m_revision{0};
    std::atomic<bool> m_purged{true};
    std::atomic<MImage *> m_image{nullptr};
    std::atomic<bool> m_kept{false};
    std::atomic<int> m_workingSpace{-1};
    std::atomic<int> m_runState{Begin};
    std::atomic<int> m_runError{0};
    int m_runStep = 0;
    int m_trips = 0;
    bool m_prereqsStarted = false;
    QList<BaseAssetPtr> m_prerequisites;

    MImage *m_tempImage = nullptr;
    MImage *m_mainLayerImage = nullptr;

    CImage *m_buffer = nullptr;
    CommandQueue *m_commandQueue = nullptr;
    // Grows as a run pushes events; emptied when they complete.
    std::vector<_cl_event *> m_events;
    std::vector<CImage *> m_disposedBuffers;

    std::vector<MImage *> m_alphaImages;
    QList<QPair<int, int>> m_completedRegions;
    AlphaState m_alphaState = NoAlpha;
    AutoUser m_regionUser;
    bool m_alphaBlending = false;

    TMMutex m_propertyLock;
    QMap<QString, QVariant> m_properties;

    std::mutex m_proxyLock;
    std::atomic<PluginTileImpl *> m_proxy{nullptr};
};
