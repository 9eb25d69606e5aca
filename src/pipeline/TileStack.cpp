#include "TileStack.h"

#include "ExtraPipeSettings.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "MError.h"
#include "MString.h"
#include "MemoryManager.h"
#include "PipeFilter.h"
#include "PipeVersion.h"
#include "Prompter.h"
#include "Pipes.h"
#include "Settings.h"
#include "TileSize.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

Allocator *TileStack::s_allocator = nullptr;
Allocator *TileStack::s_tileAllocator = nullptr;

namespace {

MString stackCameraName(const BaseAssetPtr &version)
{
    PipeVersion *pipeVersion = pipeVersionOf(version);
    return pipeVersion ? pipeVersion->cameraName() : MString();
}

// The number of tiles of a side; the grid ends where an image can end.
int tileCount(int side, int tile)
{
    const int pixels = std::clamp(side, 0, TileStack::kMaxSide);
    return (pixels + tile - 1) / tile;
}

// The part of a tile's side that lies inside the image's side.
int activeSide(int side, int tile, int index)
{
    return int(std::clamp<qint64>(qint64(side) - qint64(tile) * index, 0, tile));
}

} // namespace

// The memory manager fills the allocator cells while it makes its allocators; asking for it first
// makes sure they are filled, and the allocators completely built, before one is read.
Allocator *TileStack::stackAllocator()
{
    MemoryManager::instance();
    return s_allocator;
}

Allocator *TileStack::tileAllocator()
{
    MemoryManager::instance();
    return s_tileAllocator;
}

TileStack::TileStack(const BaseAssetPtr &version, int mip, bool crop)
    : TileStack(Pipe::instance(), nullptr, version, mip, crop)
{
}

TileStack::TileStack(const ImagePipeline &pipe, ExtraPipeSettings *extraSettings, const BaseAssetPtr &version,
                     int mip, bool crop)
    : Asset(version, stackAllocator()), m_pipe(pipe), m_version(version), m_pipeVersion(pipeVersionOf(version)),
      m_pipeSettings(mip, crop, TileSize::size(), int(TileSize::pad()), m_version, stackCameraName(version),
                     extraSettings)
{
    M_ASSERT(m_version.isNull() || m_pipeVersion != nullptr, "A tile stack's version must be a pipeline version");
    auto first = std::make_shared<StackPlan>();
    first->revision = m_revision.load();
    first->steps.resize(size_t(m_pipe.count()));
    m_plan = std::move(first);
    m_grids.resize(size_t(m_pipe.count()));
    if (!m_pipeVersion) {
        m_ownSettings = std::make_unique<ProcessingSettings>(nullptr);
        m_processingSettings = m_ownSettings.get();
    }
    // Nobody else sees the stack yet: no change lock, which a version building its stack under
    // its own mutex would otherwise take after that mutex.
    m_constructing = true;
    applySettingsChange(0);
    m_constructing = false;
}

TileStack::~TileStack()
{
    if (m_pipeVersion && m_processingSettings)
        m_pipeVersion->processingSettingsRelease(m_processingSettings);
    // Every kept tile and named child holds the stack, so none is left by now.
}

TMReturnStatus TileStack::run()
{
    waitList()->lock()->lock();
    return TMReturnStatus(TmTask::Complete, waitList());
}

bool TileStack::valid()
{
    return true;
}

QString TileStack::caption()
{
    return QStringLiteral("TileStack");
}

// --- the plan ---------------------------------------------------------------------------------

std::shared_ptr<const StackPlan> TileStack::plan() const
{
    std::lock_guard<TMMutex> lock(m_tileMutex);
    return m_plan;
}

bool TileStack::isRunStep(int step) const
{
    return plan()->steps.at(size_t(step)).run;
}

bool TileStack::isBufferedStep(int step) const
{
    return plan()->steps.at(size_t(step)).buffered;
}

bool TileStack::isStopStep(int step) const
{
    return plan()->steps.at(size_t(step)).stop;
}

bool TileStack::isPixelSource(int step) const
{
    return plan()->steps.at(size_t(step)).pixelSource;
}

bool TileStack::isCLStep(int step) const
{
    return plan()->steps.at(size_t(step)).openCL;
}

StackTile::PixelFormat TileStack::pixelFormat(int step) const
{
    return plan()->steps.at(size_t(step)).pixelFormat;
}

StackTile::PixelFormat TileStack::nextPixelFormat(int step) const
{
    return plan()->steps.at(size_t(step)).nextPixelFormat;
}

quint16 TileStack::whitePoint(int step) const
{
    return plan()->steps.at(size_t(step)).whitePoint;
}

QSize TileStack::size(int step) const
{
    return plan()->steps.at(size_t(step)).size;
}

QSize TileStack::size() const
{
    const std::shared_ptr<const StackPlan> current = plan();
    return current->steps.empty() ? QSize(0, 0) : current->steps.back().size;
}

QTransform TileStack::transform(int step) const
{
    return plan()->steps.at(size_t(step)).transform;
}

QTransform TileStack::transform() const
{
    const std::shared_ptr<const StackPlan> current = plan();
    return current->steps.empty() ? QTransform() : current->steps.back().transform;
}

void TileStack::versionSettingsChanged(int firstChangedStep)
{
    std::lock_guard<std::mutex> change(m_changeLock);
    applySettingsChange(firstChangedStep);
}

void TileStack::applySettingsChange(int firstChangedStep)
{
    // The new snapshot and plan first, the old ones still in force: should either fail, the stack
    // keeps rendering its last good plan rather than a revision no plan will ever carry, whose
    // tiles would all come back stale for ever.
    ProcessingSettings *fresh = m_pipeVersion ? nullptr : m_processingSettings;
    const int revision = m_revision.load(std::memory_order_acquire) + 1;
    std::shared_ptr<const StackPlan> next;
    try {
        if (m_pipeVersion)
            fresh = m_pipeVersion->processingSettingsAcquire();
        next = std::make_shared<const StackPlan>(makePlan(*fresh, firstChangedStep, *plan(), revision));
    } catch (...) {
        if (m_pipeVersion && fresh)
            m_pipeVersion->processingSettingsRelease(fresh);
        // The constructor has no good plan to keep: its caller hears of the failure.
        if (m_constructing)
            throw;
        reportPlanFailure(std::current_exception());
        return;
    }
    if (m_pipeVersion) {
        if (m_processingSettings)
            m_pipeVersion->processingSettingsRelease(m_processingSettings);
        m_processingSettings = fresh;
        m_colorSpace.store(-1, std::memory_order_relaxed);
    }
    m_planFailureTold = false;
    // Declared before the lock, so the tiles it holds go after the lock is released.
    Dropped dropped;
    std::lock_guard<TMMutex> lock(m_tileMutex);
    // Raised under the tile mutex with the plan published: a tile that read the old plan finds
    // its revision outdated, and no tile can read the new revision without the new plan.
    m_revision.store(revision, std::memory_order_release);
    applyPlanLocked(std::move(next), firstChangedStep, dropped);
}

void TileStack::reportPlanFailure(std::exception_ptr failure)
{
    QString reason;
    try {
        std::rethrow_exception(failure);
    } catch (const MError &error) {
        reason = error.message();
    } catch (const std::exception &error) {
        reason = QString::fromLocal8Bit(error.what());
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    qWarning().noquote() << QStringLiteral("TileStack: the new settings cannot be applied, keeping the last ones: %1")
                                .arg(reason);
    if (m_planFailureTold)
        return;
    m_planFailureTold = true;
    Prompter::current()->showTransientMessage(
        QCoreApplication::translate("TileStack", "The image keeps its last settings; the new ones cannot be applied: %1")
            .arg(reason),
        10.0);
}

StackPlan TileStack::makePlan(const ProcessingSettings &settings, int firstChangedStep, const StackPlan &previous,
                               int revision)
{
    StackPlan plan = previous;
    plan.revision = revision;
    const PipeSettings &pipe = m_pipeSettings;
    const int n = plan.count();
    const QSize tile = pipe.tileSize();

    // The transform of a step is asked with the size of its input (step 0: its own output), so
    // the answers of step i + 1 are taken while step i's size is known.
    QTransform nextTransform;
    bool nextRun = false;
    bool nextLarge = false;
    for (int i = 0; i < n; ++i) {
        const PipeFilter *filter = m_pipe.filter(i);
        StepPlan &step = plan.steps[size_t(i)];
        const StepPlan *before = i > 0 ? &plan.steps[size_t(i - 1)] : nullptr;

        const bool run = i == 0 ? filter->needsToRun(settings, pipe) : nextRun;
        QSize size = before ? before->size : QSize(0, 0);
        if (run)
            size = filter->size(settings, pipe, size);
        QTransform transform;
        bool large;
        if (i == 0) {
            transform = filter->transform(settings, pipe, size);
            large = filter->isLargeRadius(settings, pipe);
        } else {
            transform = nextTransform;
            large = nextLarge;
        }
        if (i == n - 1) {
            nextTransform = QTransform();
            nextLarge = false;
            nextRun = false;
        } else {
            const PipeFilter *next = m_pipe.filter(i + 1);
            nextTransform = next->transform(settings, pipe, size);
            nextLarge = next->isLargeRadius(settings, pipe);
            nextRun = next->needsToRun(settings, pipe);
        }

        // Kept: slow steps, the last step, and the steps a running geometry or neighbourhood
        // step reads from.
        step.buffered = (run && filter->isSlow(settings, pipe)) || i == n - 1
                        || (nextRun && !nextTransform.isIdentity()) || (nextRun && nextLarge);
        step.openCL = filter->isOpenCL(settings, pipe);
        step.pixelFormat = filter->pixelFormat(settings, pipe);
        if (i < firstChangedStep)
            continue;

        const QTransform transformBefore = before ? before->transform : QTransform();
        const quint16 whitePointBefore = before ? before->whitePoint : quint16(65535);
        step.run = run;
        step.size = size;
        if (!run) {
            step.stop = false;
            step.pixelSource = false;
            step.transform = transformBefore;
            step.whitePoint = whitePointBefore;
        } else {
            step.pixelSource = filter->isPixelSource(settings, pipe);
            step.stop = step.pixelSource || large || !transform.isIdentity();
            // Qt's order: the earlier transform applies first.
            step.transform = transformBefore * transform;
            const quint16 whitePoint = filter->whitePoint(settings, pipe);
            step.whitePoint = whitePoint != 0 ? whitePoint : whitePointBefore;
        }
        step.columns = tileCount(size.width(), tile.width());
        step.rows = tileCount(size.height(), tile.height());
    }

    StackTile::PixelFormat carried = StackTile::HostImage;
    for (int i = n - 1; i >= 0; --i) {
        StepPlan &step = plan.steps[size_t(i)];
        step.nextPixelFormat = carried;
        if (step.run)
            carried = step.pixelFormat;
    }
    return plan;
}

TileStack::Grid TileStack::makeGrid(const StepPlan &step)
{
    Grid grid;
    grid.columns = step.columns;
    grid.rows = step.rows;
    if (grid.count() > 0) {
        grid.cells.reset(new ChildAssetPtr<StackTile>[size_t(grid.count())]);
        for (int i = 0; i < grid.count(); ++i)
            grid.cells[size_t(i)].setParent(this);
    }
    return grid;
}

void TileStack::takeFromSlot(ChildAssetPtr<StackTile> &slot, Dropped &dropped)
{
    if (!slot)
        return;
    // Held here until the caller's locks are released; clearing the slot calls back into
    // singleRefChild, which leaves the grid to the thread that holds the tile mutex.
    dropped.emplace_back(slot.get());
    slot.clear();
}

void TileStack::applyPlanLocked(std::shared_ptr<const StackPlan> plan, int firstChangedStep, Dropped &dropped)
{
    const StackPlan &previous = *m_plan;
    for (int i = 0; i < plan->count(); ++i) {
        const StepPlan &was = previous.steps[size_t(i)];
        const StepPlan &now = plan->steps[size_t(i)];
        Grid &grid = m_grids[size_t(i)];
        if (!now.buffered) {
            for (int slot = 0; slot < grid.count(); ++slot)
                takeFromSlot(grid.cells[size_t(slot)], dropped);
            grid = Grid();
            continue;
        }
        if (!was.buffered || grid.columns != now.columns || grid.rows != now.rows) {
            // A new grid of the step's size; kept tiles that still lie inside it move over (they
            // keep their revision), the others go.
            Grid fitted = makeGrid(now);
            for (int row = 0; row < grid.rows; ++row) {
                for (int column = 0; column < grid.columns; ++column) {
                    ChildAssetPtr<StackTile> &slot = grid.cells[size_t(row * grid.columns + column)];
                    if (slot && row < fitted.rows && column < fitted.columns)
                        fitted.cells[size_t(row * fitted.columns + column)] = slot.get();
                    takeFromSlot(slot, dropped);
                }
            }
            grid = std::move(fitted);
        }
        if (i < firstChangedStep && was.buffered) {
            for (int slot = 0; slot < grid.count(); ++slot)
                if (StackTile *tile = grid.cells[size_t(slot)].get())
                    tile->promoteRevision(plan->revision);
        }
    }
    m_plan = std::move(plan);
}

// --- tiles ------------------------------------------------------------------------------------

int TileStack::resolveStep(int step, const StackPlan &plan) const
{
    if (step == -1)
        return plan.lastStep();
    return step >= 0 && step < plan.count() ? step : -1;
}

AssetPtr<StackTile> TileStack::findTile(int column, int row, int step, bool keptOnly)
{
    // Tiles are made outside the tile mutex: a new tile takes its wait-list lock, which comes
    // before a tile's own lock, and a running tile asks the stack for its plan and kept tiles while
    // it holds its tile lock. A kept tile is made first and installed on the second pass, unless
    // another thread installed one meanwhile; the one made here then goes after the lock.
    AssetPtr<StackTile> made;
    for (;;) {
        Allocator *allocator = nullptr;
        int resolved;
        bool buffered;
        {
            std::lock_guard<TMMutex> lock(m_tileMutex);
            resolved = resolveStep(step, *m_plan);
            if (resolved < 0)
                return {};
            const StepPlan &plan = m_plan->steps[size_t(resolved)];
            if (column < 0 || row < 0 || column >= plan.columns || row >= plan.rows)
                return {};
            allocator = m_pipe.filter(resolved)->tileAllocator(m_pipeSettings);
            buffered = plan.buffered;
            if (buffered) {
                Grid &grid = m_grids[size_t(resolved)];
                ChildAssetPtr<StackTile> &slot = grid.cells[size_t(row * grid.columns + column)];
                if (slot)
                    return AssetPtr<StackTile>(slot.get());
                if (made && made->step() == resolved) {
                    made->markKept();
                    slot = made;
                    return made;
                }
            } else if (keptOnly) {
                return {};
            }
        }
        made = AssetPtr<StackTile>(new StackTile(this, allocator, resolved, column, row));
        // A tile of a step that is not buffered is nobody's but the caller's.
        if (!buffered)
            return made;
    }
}

AssetPtr<StackTile> TileStack::tileAt(int column, int row, int step)
{
    return findTile(column, row, step, false);
}

AssetPtr<StackTile> TileStack::getCachedBuffer(int step, int column, int row)
{
    return findTile(column, row, step, true);
}

AssetPtr<StackTile> TileStack::tileAtXY(int x, int y, int step)
{
    const QSize tile = m_pipeSettings.tileSize();
    return tileAt(x / tile.width(), y / tile.height(), step);
}

AssetPtr<StackTile> TileStack::tileAtXY(int x, int y)
{
    if (x < 0 || y < 0)
        return {};
    return tileAtXY(x, y, -1);
}

QList<AssetPtr<StackTile>> TileStack::tilesIn(const QRect &rect, int step)
{
    const std::shared_ptr<const StackPlan> current = plan();
    const int resolved = resolveStep(step, *current);
    if (resolved < 0)
        return {};
    const StepPlan &plan = current->steps[size_t(resolved)];
    const QSize tile = m_pipeSettings.tileSize();
    // Truncating divisions, so a rectangle that ends less than a tile left of or above the image
    // still reaches the first column or row; the right and bottom edges may lie far out.
    const auto clamped = [](qint64 n, int count) { return int(std::clamp<qint64>(n, 0, std::max(count - 1, 0))); };
    const int firstColumn = clamped(rect.left() / tile.width(), plan.columns);
    const int lastColumn = clamped((qint64(rect.left()) + rect.width() - 1) / tile.width(), plan.columns);
    const int firstRow = clamped(rect.top() / tile.height(), plan.rows);
    const int lastRow = clamped((qint64(rect.top()) + rect.height() - 1) / tile.height(), plan.rows);
    QList<AssetPtr<StackTile>> tiles;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            tiles.append(tileAt(column, row, resolved));
    return tiles;
}

QSize TileStack::activeSize(int column, int row, int step) const
{
    const int last = m_pipe.count() - 1;
    if (step < 0 || step > last) {
        qDebug() << "step out of range." << step;
        step = std::clamp(step, 0, std::max(last, 0));
    }
    if (last < 0)
        return QSize(0, 0);
    const QSize size = this->size(step);
    const QSize tile = m_pipeSettings.tileSize();
    return QSize(activeSide(size.width(), tile.width(), column), activeSide(size.height(), tile.height(), row));
}

// --- named children ---------------------------------------------------------------------------

BaseAssetPtr TileStack::childAsset(const QString &name)
{
    std::lock_guard<AssetMutex> lock(*assetMutex());
    const auto it = m_children.find(name);
    return it != m_children.end() ? BaseAssetPtr(it->second.get()) : BaseAssetPtr();
}

void TileStack::addChildAsset(const QString &name, const BaseAssetPtr &asset)
{
    Dropped dropped;
    std::lock_guard<AssetMutex> lock(*assetMutex());
    ChildAssetPtr<Asset> &child = m_children.try_emplace(name, this).first->second;
    if (child)
        dropped.emplace_back(child.get());
    m_movingChildren = true;
    child = AssetPtr<Asset>(asset);
    m_movingChildren = false;
}

void TileStack::clearChildAsset(const QString &name)
{
    Dropped dropped;
    std::lock_guard<AssetMutex> lock(*assetMutex());
    const auto it = m_children.find(name);
    if (it == m_children.end())
        return;
    dropped.emplace_back(it->second.get());
    m_movingChildren = true;
    m_children.erase(it);
    m_movingChildren = false;
}

// --- letting go -------------------------------------------------------------------------------

void TileStack::singleRefChild(Asset *child)
{
    // This thread is moving the tile out of its slot itself.
    if (m_tileMutex.isHeldByCurrentThread())
        return;
    // Our own reference while we work: letting the child go drops its hold on the stack. None
    // when another thread's release has already taken the stack to its end.
    const BaseAssetPtr self = BaseAssetPtr::whileHeld(this);
    if (!self)
        return;
    Dropped dropped;
    std::lock_guard<AssetMutex> lock(*assetMutex());
    if (m_movingChildren)
        return;
    // effectiveRefs() counts `self`: more than 1 means somebody else still uses the stack.
    if (child->effectiveRefs() != 1 || effectiveRefs() > 1) {
        // Kept for the stack's next use; once that ends, the next sweep must look again even
        // when the child count has not changed since the last one.
        m_sweepMarker.store(-1, std::memory_order_release);
        return;
    }
    if (auto *tile = dynamic_cast<StackTile *>(child)) {
        std::lock_guard<TMMutex> tiles(m_tileMutex);
        Grid &grid = m_grids[size_t(tile->step())];
        if (tile->col() < grid.columns && tile->row() < grid.rows) {
            ChildAssetPtr<StackTile> &slot = grid.cells[size_t(tile->row() * grid.columns + tile->col())];
            if (slot.get() == tile)
                takeFromSlot(slot, dropped);
        }
        return;
    }
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->second.get() == child) {
            dropped.emplace_back(it->second.get());
            m_movingChildren = true;
            m_children.erase(it);
            m_movingChildren = false;
            return;
        }
    }
}

void TileStack::effectiveZeroRefs()
{
    // Letting `self` go below brings the count back to the children alone and calls this again;
    // with the child count unchanged since the sweep, nothing has become free.
    if (childRefs() == m_sweepMarker.load(std::memory_order_acquire))
        return;
    const BaseAssetPtr self = BaseAssetPtr::whileHeld(this);
    if (!self)
        return;
    Dropped dropped;
    std::lock_guard<AssetMutex> lock(*assetMutex());
    m_sweepMarker.store(childRefs(), std::memory_order_release);
    bool tilesGone = true;
    {
        std::lock_guard<TMMutex> tiles(m_tileMutex);
        for (Grid &grid : m_grids) {
            for (int slot = 0; slot < grid.count(); ++slot) {
                ChildAssetPtr<StackTile> &held = grid.cells[size_t(slot)];
                if (held && held->refs() == 1)
                    takeFromSlot(held, dropped);
                tilesGone = tilesGone && !held;
            }
        }
    }
    if (!tilesGone)
        return;
    m_movingChildren = true;
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (!it->second || it->second->refs() == 1) {
            if (it->second)
                dropped.emplace_back(it->second.get());
            it = m_children.erase(it);
        } else {
            ++it;
        }
    }
    m_movingChildren = false;
}
