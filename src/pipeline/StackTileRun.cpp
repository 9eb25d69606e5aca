// The resumable run of a stack tile, its closing and the delivery of tiles from outside.

#include "StackTile.h"

#include "CLManager.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "Settings.h"
#include "StackPlan.h"
#include "TMMangler.h"
#include "TileStack.h"

#include <QDebug>

#include <new>

namespace {

// The tile whose run this thread executes. Runs nest when a filter's wait runs other tasks on
// its thread.
thread_local const StackTile *t_runningTile = nullptr;

// The run's own use of its tile for one call of run(): while it lasts the allocator leaves the
// tile's pixels alone. A purge the allocator decided meanwhile happens when the use ends, on this
// thread, possibly while the run's status holds another wait list's lock; purge() knows the tile's
// task is active then and does without its own wait-list lock (see purge()).
class TileRunUse
{
public:
    explicit TileRunUse(StackTile &tile) : m_tile(tile), m_previous(t_runningTile)
    {
        t_runningTile = &tile;
        tile.addUse();
    }
    ~TileRunUse()
    {
        release();
        t_runningTile = m_previous;
    }
    TileRunUse(const TileRunUse &) = delete;
    TileRunUse &operator=(const TileRunUse &) = delete;

    void release()
    {
        if (m_held) {
            m_held = false;
            m_tile.removeUse();
        }
    }

private:
    StackTile &m_tile;
    const StackTile *m_previous;
    bool m_held = true;
};

} // namespace

void StackTile::purge()
{
    // From the tile's own run, ending its use: the task is active, so setCachedRevision leaves the
    // tile alone and no reader holds a use; the wait-list lock may already be held by this thread.
    std::unique_lock<TMMutex> lock(*waitList()->lock(), std::defer_lock);
    if (t_runningTile != this)
        lock.lock();
    m_purged.store(true, std::memory_order_release);
    delete m_image.exchange(nullptr, std::memory_order_acq_rel);
    m_revision.store(0, std::memory_order_release);
}

const PipeFilter *StackTile::filterOf(int step) const
{
    return m_stack->pipe().filter(step);
}

TMReturnStatus StackTile::run()
{
    TileRunUse use(*this);
    const int woken = wokeError();
    if (woken != 0 && m_runState.load() != Delivered) {
        m_runState.store(Close);
        m_runError.store(woken);
    }
    if (m_runState.load() == Finished) {
        m_runState.store(Begin);
        // Here rather than when queued: queued() holds the tile's wait-list lock.
        m_stack->touch();
    }

    // Whether this call gave the run up because nobody wanted the tile.
    bool abandoned = false;
    for (;;) {
        std::unique_lock<TMMutex> lock(m_tileLock);
        const int state = m_runState.load();
        if (state != Delivered && state != Close) {
            if (priority() < 0) {
                m_runState.store(Close);
                m_runError.store(kAbandoned);
                abandoned = true;
            } else if (state != Begin
                       && (m_revision.load() != m_stack->currentSettingsRevision() || m_purged.load())) {
                m_runState.store(Close);
            }
        }

        switch (m_runState.load()) {
        case Close: {
            releaseSettings();
            if (m_revision.load() != m_stack->currentSettingsRevision()) {
                m_runError.store(kStale);
            } else if (m_runError.load() == 0 && !image()) {
                // Every step ran, yet there is no result: success would send consumers to a null
                // image.
                qDebug().noquote() << caption() + ": the steps left no image";
                m_runError.store(kFailed);
            }
            releaseRunResources();
            m_plan.reset();
            touch();
            lock.unlock();
            [[fallthrough]];
        }
        case Delivered: {
            if (lock.owns_lock())
                lock.unlock();
            TMWaitList *list = waitList();
            list->lock()->lock();
            // A consumer may have come for the tile between the priority check and here (a
            // waiter's priority reaches the tile under this lock). The answer of a given-up run
            // would tell that consumer nobody wants the tile, or that it is stale when the run
            // never took a revision; it gets a fresh run instead. A renderer's delivery
            // meanwhile has answered already.
            if (abandoned && m_runState.load() == Close && priority() >= 0) {
                list->lock()->unlock();
                m_runState.store(Finished);
                return TMReturnStatus(TmTask::Requeue, nullptr);
            }
            list->setError(m_runError.load());
            m_runState.store(Finished);
            // Ended under the wait-list lock, after the result is published: no purge slips in
            // between (purge() knows this thread holds the lock).
            use.release();
            return TMReturnStatus(TmTask::Complete, list);
        }
        case Finished:
            qFatal("Don't run in Finished");
        default:
            break;
        }

        try {
            switch (m_runState.load()) {
            case Begin:
                beginPass();
                break;
            case Seek:
                seekPass();
                break;
            case Steps:
                stepsPass(lock);
                break;
            case ClWait:
                clCompleteCallback();
                break;
            default:
                break;
            }
        } catch (const MError &error) {
            if (!lock.owns_lock())
                lock.lock();
            // A filter that asked for a tile it did not name, or whose image went, computes again.
            failPass(error.type() == MError::eOldTile ? kStale : kFailed, error.errorMessage());
        } catch (const std::bad_alloc &) {
            // The scheduler publishes the exhaustion on the wait list; the run gives back what it
            // holds and the next one starts afresh.
            if (!lock.owns_lock())
                lock.lock();
            releaseSettings();
            releaseRunResources();
            m_plan.reset();
            m_runError.store(TMMangler::kHeapExhausted);
            m_runState.store(Finished);
            throw;
        }
    }
}

void StackTile::failPass(int error, const QString &message)
{
    m_runError.store(error);
    m_runState.store(Close);
    clearPrereqs();
    qDebug().noquote() << caption() + ": " + message;
}

void StackTile::beginPass()
{
    // One plan for the whole run; its revision is the run's.
    m_plan = m_stack->plan();
    m_revision.store(m_plan->revision);
    M_ASSERT(m_processingSettings == nullptr, "Should have been cleared");
    PipeVersion *version = m_pipeSettings->pipeVersion();
    if (version) {
        m_processingSettings = version->processingSettingsAcquire();
        m_ownsSettings = false;
    } else {
        m_processingSettings = new ProcessingSettings(nullptr);
        m_ownsSettings = true;
    }
    m_runStep = m_tileStep;
    m_runState.store(Seek);
    m_trips = 0;
    m_workingSpace.store(m_stack->colorSpace());
    m_runError.store(0);
    // The images of the previous run went when it closed.
    m_alphaImages.assign(size_t(m_processingSettings->numLayers() + 1), nullptr);
    m_alphaState = NoAlpha;
    m_completedRegions.clear();
    m_regionUser.clear();
    m_alphaBlending = false;
    {
        std::lock_guard<TMMutex> properties(m_propertyLock);
        m_properties.clear();
    }
    m_purged.store(false);
    if (version && m_processingSettings->numLayers() == 0)
        failPass(kFailed, QStringLiteral("the version's settings have no layer"));
}

void StackTile::seekPass()
{
    const StepPlan &step = m_plan->steps[size_t(m_runStep)];
    if (step.buffered) {
        const AssetPtr<StackTile> kept = m_stack->getCachedBuffer(m_runStep, m_col, m_row);
        if (kept && kept.get() != this) {
            // A use before the lock, so that the kept tile keeps its pixels while we copy them.
            AutoUser user;
            user.use(kept.get());
            bool copied = false;
            {
                std::lock_guard<TMMutex> keptLock(*kept->waitList()->lock());
                if (kept->holdsResultOf(m_revision.load())) {
                    storeImage(kept->image(), false);
                    copied = true;
                }
            }
            if (copied) {
                touch();
                const PipeFilter *filter = filterOf(m_runStep);
                filter->tileTouched(*m_processingSettings, *m_pipeSettings, *kept.get());
                user.clear();
                filter->keptTileCopied(*m_pipeSettings, *kept.get(), *this);
                ++m_runStep;
                m_runState.store(Steps);
                return;
            }
        }
    }
    if (step.stop) {
        m_runState.store(Steps);
        return;
    }
    if (m_runStep == 0) {
        // Only a pipeline without a running source gets here: nothing would make the pixels.
        failPass(kFailed, QStringLiteral("no step to start from"));
        return;
    }
    --m_runStep;
}

void StackTile::stepsPass(std::unique_lock<TMMutex> &lock)
{
    if (m_runStep > m_tileStep) {
        // A finished tile always ends with a host image.
        checkPixelFormat();
        m_runState.store(Close);
        m_runStep = m_tileStep;
        return;
    }
    const StepPlan &step = m_plan->steps[size_t(m_runStep)];
    if (step.run) {
        runStepFilter(lock);
        // A renderer delivered the tile while the filter ran.
        if (m_runState.load() != Steps)
            return;
        clearPrereqs();
        MImage *result = image();
        if (step.buffered && m_runStep != m_tileStep && result) {
            const AssetPtr<StackTile> kept = m_stack->getCachedBuffer(m_runStep, m_col, m_row);
            if (kept && kept.get() != this)
                kept->setCachedRevision(result, false, m_revision.load(), m_workingSpace.load());
        }
    }
    ++m_runStep;
    if (m_runStep > m_tileStep)
        checkPixelFormat();
}

void StackTile::runStepFilter(std::unique_lock<TMMutex> &lock)
{
    const PipeFilter *filter = filterOf(m_runStep);
    const StepPlan &step = m_plan->steps[size_t(m_runStep)];
    if (!m_prereqsStarted) {
        m_prerequisites = filter->prerequisites(*m_processingSettings, *m_pipeSettings, *this);
        startPrereqs();
    }
    // The alpha images were made for the old geometry.
    if (m_runStep > 0 && m_plan->steps[size_t(m_runStep - 1)].transform != step.transform) {
        releaseAlphaImages();
        clearTempImage();
        clearMainLayerImage();
    }
    // The display's switches (clipping warning, soft proofing) are no part of the settings
    // revision, so a step the plan sent to OpenCL may want the host by now. Only that way round:
    // the step before may have written floats for it, which the move to the host converts, but
    // 16-bit codes written for a host step are no OpenCL step's input.
    const bool nowHost = step.pixelFormat == OpenCLImage && !step.pixelSource
        && filter->pixelFormat(*m_processingSettings, *m_pipeSettings) == HostImage;
    const bool openCL = step.openCL && !nowHost;
    // A card short of memory takes its queue before the pixels move to it.
    const bool early = openCL && CLManager::cardIsGhetto();
    if (early)
        applyQueueRule();
    if (step.pixelSource) {
        if (step.pixelFormat == HostImage)
            setBuffer(nullptr);
        else
            delete m_image.exchange(nullptr, std::memory_order_acq_rel);
    } else {
        checkPixelFormat(nowHost);
    }
    if (openCL && !early)
        applyQueueRule();
    // Refused a queue after its pixels moved: an OpenCL step without a queue takes its CPU path,
    // which reads the host image.
    if (openCL && !step.pixelSource && !m_commandQueue && m_buffer)
        moveToHost();
    if (m_commandQueue)
        checkBufferLocation();

    // Read under the tile's lock: a renderer that delivers this tile while its source step runs
    // (another consumer queued it there) releases the run's settings under that lock.
    const ProcessingSettings &settings = *m_processingSettings;
    const PipeSettings &pipe = *m_pipeSettings;
    lock.unlock();
    filter->run(settings, pipe, *this);
    lock.lock();
    // Delivered meanwhile: the renderer did the step's work and let the settings go.
    if (m_runState.load() != Steps)
        return;
    lock.unlock();
    filter->tileTouched(settings, pipe, *this);
    lock.lock();
}

void StackTile::applyQueueRule()
{
    // The same steps as checkPixelFormat lets on OpenCL: with onlyFirstTwo, none after step 2.
    if (m_commandQueue || m_trips >= CLManager::maxTrips() || (CLManager::onlyFirstTwo() && m_runStep > 2))
        return;
    // May end the pass with a wait until a queue is free.
    m_commandQueue = CLManager::tryAquireQueue(this);
    m_trips += m_commandQueue ? 1 : 1000;
}

void StackTile::releaseSettings()
{
    if (!m_processingSettings)
        return;
    if (m_ownsSettings)
        delete m_processingSettings;
    else if (PipeVersion *version = m_pipeSettings->pipeVersion())
        version->processingSettingsRelease(m_processingSettings);
    m_processingSettings = nullptr;
    m_ownsSettings = false;
}

void StackTile::releaseRunResources()
{
    releaseAlphaImages();
    m_alphaImages.clear();
    clearTempImage();
    clearMainLayerImage();
    clearPrereqs();
    setBuffer(nullptr);
    finishEvents(true);
    if (m_commandQueue) {
        CLManager::releaseQueue(m_commandQueue, this);
        m_commandQueue = nullptr;
    }
}

void StackTile::setRenderedRevision(int revision, int error)
{
    TMWaitList *list = waitList();
    M_ASSERT(list->lock()->isHeldByCurrentThread(), "setRenderedRevision requires a locked waitlist.");
    std::lock_guard<TMMutex> lock(m_tileLock);
    m_runError.store(error);
    m_runState.store(isActive() ? Delivered : Finished);
    m_revision.store(revision);
    m_purged.store(false);
    m_workingSpace.store(m_stack->colorSpace());
    releaseSettings();
    const int published = revision != m_stack->currentSettingsRevision() ? kStale : error;
    releaseRunResources();
    m_plan.reset();
    list->setError(published);
    TMMangler::instance().wake(list); // releases the wait-list lock
}
