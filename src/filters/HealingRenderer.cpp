/*
 * Runs one heal pass over a tile stack as a loop over m_state, leaving run() when it has to wait
 * for a heal tile or the pass is over. The usual path is start, collect, create, iterate and
 * finish; a changed settings revision diverts it to abort, and a missing layer goes through error
 * and abort. Sorted source tiles become heal tile assets, whose results closeTiles moves into the
 * stack's tiles. Every path ends in finish, which gives back the settings and empties the maps so
 * that the next pass starts clean.
 */
#include "HealingRenderer.h"

#include "CloneLayerFilter.h"
#include "HealTileAsset.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "MImage.h"
#include "PipeFilter.h"
#include "PipeSettings.h"
#include "PipeVersion.h"
#include "Settings.h"
#include "SettingsRegion.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "TileStack.h"

#include <QDebug>

#include <mutex>

namespace {

// Falls back to step 0 when there is no stack or its pipe lacks the filter, so the base
// constructor gets a number in either case.
int healStepOf(const AssetPtr<TileStack> &stack)
{
    const PipeFilter *filter = stack ? stack->pipe().filter(QStringLiteral("HealRendererFilter")) : nullptr;
    return filter ? filter->step() : 0;
}

} // namespace

HealingRenderer::HealingRenderer(const AssetPtr<TileStack> &stack) : Renderer(stack, healStepOf(stack)) {}

HealingRenderer::~HealingRenderer()
{
    // Matters for a renderer destroyed in mid-pass; after finish the pointer is already null and
    // the call does nothing.
    releaseSettings();
}

void HealingRenderer::releaseSettings()
{
    if (!m_settings)
        return;
    if (PipeVersion *version = m_stack ? m_stack->pipeSettings().pipeVersion() : nullptr)
        version->processingSettingsRelease(m_settings);
    m_settings = nullptr;
}

QString HealingRenderer::caption()
{
    return QStringLiteral("HealingRenderer");
}

AssetPtr<HealTileAsset> HealingRenderer::tileAtXY(int x, int y) const
{
    if (!m_stack || x < 0 || y < 0)
        return {};
    const QSize image = m_stack->size(m_step);
    if (x >= image.width() || y >= image.height())
        return {};
    const QSize size = m_stack->pipeSettings().tileSize();
    // Integer division snaps the pixel to its tile's origin, the form in which create stores the
    // keys: with tiles 256 wide, x = 700 gives 2 * 256 = 512.
    const PixelKey key((x / size.width()) * size.width(), (y / size.height()) * size.height());
    for (const HealTiles *map : {&m_activeTiles, &m_contextTiles}) {
        const auto it = map->find(key);
        if (it != map->end())
            return it->second;
    }
    return {};
}

std::vector<HealTileAsset *> HealingRenderer::allTiles() const
{
    std::vector<HealTileAsset *> tiles;
    for (const HealTiles *map : {&m_contextTiles, &m_activeTiles})
        for (const auto &entry : *map)
            tiles.push_back(entry.second.get());
    return tiles;
}

TMReturnStatus HealingRenderer::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "the healing renderer runs on a worker");
    if (m_state == kFinish)
        m_state = kStart;
    TMReturnStatus status(TmTask::Requeue, nullptr);
    for (;;) {
        // Checked before every step, so a settings change is noticed after each wake-up and
        // between phases. Start is exempt because it has yet to read the revision, abort and
        // finish because they are already ending the pass.
        if (m_state != kStart && m_state != kFinish && m_state != kAbort && m_stack &&
            m_stack->currentSettingsRevision() != m_revision)
            m_state = kAbort;
        switch (m_state) {
        case kStart:
            start();
            break;
        case kCollect:
            collect();
            break;
        case kCreate:
            create();
            break;
        case kIterate:
            // True means that status holds a wait on a list whose lock is still held, so run must
            // return at once; false means that the loop goes on with whatever state was set.
            if (iterate(status))
                return status;
            break;
        case kAbort:
            if (abortPass(status))
                return status;
            break;
        case kError:
            failWithoutLayer();
            break;
        case kFinish:
            return finish();
        }
    }
}

void HealingRenderer::start()
{
    m_error = 0;
    m_iterationCount = 0;
    m_stack = stack();
    if (!m_stack) {
        m_state = kFinish;
        return;
    }
    // Taken before any settings or tiles are read, so a change made while they are collected still
    // shows up as a different revision.
    m_revision = m_stack->currentSettingsRevision();
    m_state = kCollect;
}

void HealingRenderer::collect()
{
    M_ASSERT(m_settings == nullptr, "settings left over from the last heal pass");
    PipeVersion *version = m_stack->pipeSettings().pipeVersion();
    M_ASSERT(version, "a heal pass needs the stack's version");
    m_settings = version->processingSettingsAcquire();
    SettingsLayer *layer = m_settings ? m_settings->layerByID(Settings::kCloneLayerID) : nullptr;
    if (!layer) {
        // The acquired settings stay held here; finish releases them once the error and abort
        // states have run.
        m_state = kError;
        return;
    }
    const QSize size = m_stack->size(m_step);
    const QList<AssetPtr<StackTile>> tiles = m_stack->tilesIn(QRect(QPoint(0, 0), size), m_step - 1);
    // Every tile starts as untouched and moves to the other map when the first enabled heal region
    // reaches it, so each key ends up in just one of the two.
    for (const AssetPtr<StackTile> &tile : tiles)
        m_untouchedTiles[PixelKey(tile->x(), tile->y())] = tile;
    const PipeSettings &pipe = m_stack->pipeSettings();
    for (SettingsRegion *region : layer->regionsByID()) {
        if (!CloneLayerFilter::enabledCloneOfMode(region, CloneLayerFilter::kHealMode))
            continue;
        for (const AssetPtr<StackTile> &tile : tiles) {
            const PixelKey key(tile->x(), tile->y());
            // The count test comes first, so a tile already claimed by an earlier region skips the
            // alpha test.
            if (m_touchedTiles.count(key) == 0 && region->alphaInTile(*tile.get(), layer, pipe)) {
                m_touchedTiles[key] = tile;
                m_untouchedTiles.erase(key);
            }
        }
    }
    m_state = kCreate;
}

void HealingRenderer::create()
{
    // Pairs each source tile of the step before with the tile at the same origin in the heal step.
    // Source, destination and asset are all registered with m_user, which finish clears at the end
    // of the pass.
    auto make = [this](SourceTiles &sources, HealTiles &heal, bool context) {
        for (const auto &entry : sources) {
            const AssetPtr<StackTile> &source = entry.second;
            m_user.use(BaseAssetPtr(source.get()));
            const AssetPtr<StackTile> destination = m_stack->tileAtXY(entry.first.first, entry.first.second, m_step);
            m_user.use(BaseAssetPtr(destination.get()));
            AssetPtr<HealTileAsset> asset(new HealTileAsset(this, source, destination, context));
            m_user.use(BaseAssetPtr(asset.get()));
            heal[entry.first] = asset;
        }
        sources.clear();
    };
    make(m_untouchedTiles, m_contextTiles, true);
    make(m_touchedTiles, m_activeTiles, false);
    // Dispatching starts only after both maps are complete, because running heal tiles look up
    // their neighbours through tileAtXY without a lock.
    for (HealTileAsset *asset : allTiles()) {
        asset->addDependent(this, -1);
        // waitRedispatch leaves the list locked for a caller that wants to wait; nobody waits
        // here, so the lock is dropped straight away.
        asset->waitRedispatch()->lock()->unlock();
    }
    m_state = kIterate;
    m_phase = 0;
}

// Phase 0 waits for the first preparation of all tiles, context included. After that phase 1
// dispatches the active tiles and phase 2 waits for them, once per iteration. The phase is kept in
// a member, so a run resumed after a wait repeats the same check from the first tile.
bool HealingRenderer::iterate(TMReturnStatus &status)
{
    // Waits for every tile of the list to be valid, dispatching those that are not.
    auto waitForAll = [&status](const std::vector<HealTileAsset *> &tiles) {
        for (HealTileAsset *asset : tiles) {
            TMWaitList *list = asset->waitRedispatch();
            if (!asset->valid()) {
                // The list goes back still locked, so the tile cannot finish unnoticed between the
                // validity test and the wait.
                status = TMReturnStatus(TmTask::Wait, list); // the scheduler parks the renderer
                return false;
            }
            list->lock()->unlock();
        }
        return true;
    };
    std::vector<HealTileAsset *> active;
    for (const auto &entry : m_activeTiles)
        active.push_back(entry.second.get());
    switch (m_phase) {
    case 0:
        if (!waitForAll(allTiles()))
            return true;
        for (HealTileAsset *asset : active)
            asset->setIteration(m_iterationCount);
        m_phase = 1;
        return false;
    // All tiles are dispatched before any is waited for; the wait loop stops at the first
    // unfinished tile and would otherwise start them one after another.
    case 1:
        for (HealTileAsset *asset : active)
            asset->waitRedispatch()->lock()->unlock();
        m_phase = 2;
        return false;
    default:
        if (!waitForAll(active))
            return true;
        ++m_iterationCount;
        // The counter is raised first: with a last iteration of 100 it reaches 101 after that
        // round, and the pass closes.
        if (m_iterationCount > HealTileAsset::kLastIteration) {
            closeTiles();
            m_state = kFinish;
            return false;
        }
        for (HealTileAsset *asset : active)
            asset->setIteration(m_iterationCount);
        m_phase = 1;
        return false;
    }
}

void HealingRenderer::closeTiles()
{
    for (HealTileAsset *asset : allTiles()) {
        const AssetPtr<StackTile> tile = asset->tile();
        // Held until setRenderedRevision, so the image and its revision change together for
        // whoever takes this lock.
        tile->waitList()->lock()->lock();
        removeTile(tile->col(), tile->row());
        // A tile already holding this revision's result keeps its image: a consumer may be
        // copying it.
        std::unique_ptr<MImage> result = asset->takeResult();
        // Ownership passes to the tile only here; a result that is not handed over is freed at the
        // end of the loop turn.
        if (result && !tile->valid())
            tile->setImage(result.release(), true);
        tile->setRenderedRevision(m_revision, m_error); // releases the tile's wait-list lock
    }
}

// Tells all heal tiles to stop, waits until none is active, then closes the stack tiles. A wait
// makes the next run start again from the top.
bool HealingRenderer::abortPass(TMReturnStatus &status)
{
    const std::vector<HealTileAsset *> tiles = allTiles();
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        for (HealTileAsset *asset : tiles) {
            asset->abort();
            abortTile(asset->tile()->col(), asset->tile()->row());
        }
    }
    for (HealTileAsset *asset : tiles) {
        TMWaitList *list = asset->waitList();
        list->lock()->lock();
        // Tested under the asset's list lock, which stays held for the wait.
        if (asset->isActive()) {
            // Aborting again when the renderer runs next is harmless.
            status = TMReturnStatus(TmTask::Wait, list);
            return true;
        }
        list->lock()->unlock();
    }
    for (HealTileAsset *asset : tiles) {
        const AssetPtr<StackTile> tile = asset->tile();
        tile->waitList()->lock()->lock();
        std::unique_lock<TMMutex> lock(*waitList()->lock());
        // The erase both tests for and claims the entry under the renderer's lock, which is
        // dropped before the tile is closed.
        if (m_abortedTiles.erase(TileKey(tile->col(), tile->row())) != 0) {
            lock.unlock();
            // A revision no longer current marks the tile stale: its consumers ask again.
            tile->setRenderedRevision(m_revision, m_error);
        } else {
            lock.unlock();
            // Without an entry setRenderedRevision is not called, so the tile's lock has to be
            // released here.
            tile->waitList()->lock()->unlock();
        }
    }
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        m_abortedTiles.clear();
    }
    m_state = kFinish;
    return false;
}

void HealingRenderer::failWithoutLayer()
{
    qDebug() << "HealingRenderer - kError";
    // Every queued tile of the grid is closed, so that no consumer waits for ever: with error
    // 1001 while the pass's revision is current, else stale, so that it asks again.
    const QSize size = m_stack->size(m_step);
    const QSize tile = m_stack->pipeSettings().tileSize();
    TileMap aborted;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        // Comparing the tile's origin with the image side includes a partly filled last row:
        // height 600 with tiles of 256 gives origins 0, 256 and 512.
        for (int row = 0; row * tile.height() < size.height(); ++row)
            for (int column = 0; column * tile.width() < size.width(); ++column)
                abortTile(column, row);
        // Moving the entries out lets the loop below take tile locks without holding the
        // renderer's, which would reverse the lock order.
        aborted.swap(m_abortedTiles);
    }
    const int error = m_stack->currentSettingsRevision() == m_revision ? kNoHealLayer : m_error;
    for (auto &entry : aborted) {
        entry.second->waitList()->lock()->lock();
        entry.second->setRenderedRevision(m_revision, error); // releases the tile's wait-list lock
    }
    // No heal tiles exist yet, so the abort state passes straight on to finish.
    m_state = kAbort;
}

TMReturnStatus HealingRenderer::finish()
{
    // Undoes the addDependent of create and must come before the maps are cleared, since allTiles
    // reads them.
    for (HealTileAsset *asset : allTiles())
        asset->removeDependent(this);
    // Needs m_stack to find the version, so it precedes the reset of the stack.
    releaseSettings();
    m_activeTiles.clear();
    m_contextTiles.clear();
    m_touchedTiles.clear();
    m_untouchedTiles.clear();
    m_user.clear();
    m_stack = AssetPtr<TileStack>();
    m_state = kStart;
    TMWaitList *list = waitList();
    // The queue is tested under this lock, and on completion the list is returned still locked, so
    // no request can slip in between the test and the end of the task.
    list->lock()->lock();
    if (!m_queuedTiles.empty()) {
        // Asked for during the pass: a fresh pass serves them.
        list->lock()->unlock();
        return TMReturnStatus(TmTask::Requeue, nullptr);
    }
    list->setError(m_error);
    return TMReturnStatus(TmTask::Complete, list);
}
