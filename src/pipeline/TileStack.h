#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "PipeSettings.h"
#include "StackPlan.h"
#include "StackTile.h"
#include "TMMutex.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ExtraPipeSettings;
class ImagePipeline;
class PipeVersion;
class ProcessingSettings;

// A pipeline applied to one version at one mip level: the plan of which steps run, keep their
// tiles or must start afresh, each step's size, placement, white point and pixel format, and for
// every buffered step a grid of kept tiles. Consumers ask for tiles of the last step; a tile that
// runs walks back through the plan and asks the stack for the tiles it depends on.
//
// The version is the stack's asset parent (it may be empty). The stack holds its kept tiles and
// its named children (the renderers that feed source steps) through child pointers, and each of
// them holds the stack as its own parent; once nothing but these children holds the stack, it
// lets go of every kept tile nobody else uses, then of its named children.
//
// Plans: versionSettingsChanged works out a new plan (StackPlan) and then, under the tile mutex,
// raises the settings revision and publishes the plan of that revision; published plans never
// change. A plan that cannot be worked out (a filter throws) leaves the last good plan and
// revision in force, and the user is told once until a plan succeeds again. Tiles read one plan
// for a whole run, so a run never mixes two plans, and its result is kept only while the plan's
// revision is the stack's current one.
//
// Grids: each buffered step has a grid of its columns and rows, up to 65535 pixels a side; a
// step's grid follows its size when the plan changes.
//
// Locks, in this order: the settings-change lock (one change at a time), the asset mutex (named
// children), the tile mutex (grids and the current plan, held only around slot work). References
// to tiles and children that a change or a sweep lets go are dropped after the locks are released,
// since a tile that goes drops its hold on the stack, which may call back into the stack.
class TileStack : public Asset
{
public:
    // "TileStack", the caching allocator of every stack, and "StackTile", which owns every tile
    // unless its step's filter names another one; filled when the memory manager makes them.
    static Allocator *s_allocator;
    static Allocator *s_tileAllocator;
    // The same, making the memory manager's allocators first when they do not exist yet.
    static Allocator *stackAllocator();
    static Allocator *tileAllocator();

    // Grids end where an image can end.
    static constexpr int kMaxSide = 65535;

    // Over the main pipeline.
    TileStack(const BaseAssetPtr &version, int mip, bool crop);
    // Over a given pipeline, which must outlive the stack; the extra settings become the pipe
    // settings'. A version that is not empty must implement PipeVersion. A filter that throws
    // while the first plan is worked out leaves nothing acquired and reaches the caller.
    TileStack(const ImagePipeline &pipe, ExtraPipeSettings *extraSettings, const BaseAssetPtr &version, int mip,
              bool crop);
    ~TileStack() override;

    // The stack computes nothing: its run completes at once and it is always valid.
    TMReturnStatus run() override;
    bool valid() override;
    void singleRefChild(Asset *child) override;
    void effectiveZeroRefs() override;
    QString caption() override;

    // --- the plan ---
    // The current plan; a tile keeps the pointer for its run.
    std::shared_ptr<const StackPlan> plan() const;
    // Answers of the current plan for one step, which must be in range. size() and transform()
    // without a step answer for the last step.
    bool isRunStep(int step) const;
    bool isBufferedStep(int step) const;
    bool isStopStep(int step) const;
    bool isPixelSource(int step) const;
    bool isCLStep(int step) const;
    StackTile::PixelFormat pixelFormat(int step) const;
    StackTile::PixelFormat nextPixelFormat(int step) const;
    quint16 whitePoint(int step) const;
    QSize size(int step) const;
    QSize size() const;
    QTransform transform(int step) const;
    QTransform transform() const;
    // Raised by every settings change whose plan could be worked out, as that plan is published.
    int currentSettingsRevision() const { return m_revision.load(std::memory_order_acquire); }
    int colorSpace() const { return m_colorSpace.load(std::memory_order_relaxed); }
    void setColorSpace(int space) { m_colorSpace.store(space, std::memory_order_relaxed); }

    const ImagePipeline &pipe() const { return m_pipe; }
    const PipeSettings &pipeSettings() const { return m_pipeSettings; }
    BaseAssetPtr version() const { return m_version; }

    // Reworks the plan after the version's settings changed from the first changed step on; the
    // steps before it are known to be unaffected, and their current kept tiles carry over into the
    // new revision. As a rule called on the GUI thread; never throws (a failed plan is reported
    // and the last good one stays).
    void versionSettingsChanged(int firstChangedStep);

    // --- tiles; a step of -1 means the last step ---
    // The tile at (column, row) of the step: the kept tile of a buffered step, made when missing,
    // else a new tile for every call. Null outside the step's grid or for a step out of range.
    AssetPtr<StackTile> tileAt(int column, int row, int step);
    // The tile holding pixel (x, y) of the step; the division truncates toward zero, so pixels
    // just left of or above the image fall in the first column or row.
    AssetPtr<StackTile> tileAtXY(int x, int y, int step);
    // The tile of the last step holding the pixel; null for pixels outside the grid.
    AssetPtr<StackTile> tileAtXY(int x, int y);
    // The tiles covering the rectangle of the step, row by row; the first and last column and
    // row are clamped into the grid.
    QList<AssetPtr<StackTile>> tilesIn(const QRect &rect, int step);
    // The kept tile of a buffered step, made when missing; null for a step that is not buffered
    // and outside the grid.
    AssetPtr<StackTile> getCachedBuffer(int step, int column, int row);
    // The part of the tile that lies inside the step's image. A step out of range is a caller
    // error, logged and taken as the nearest step.
    QSize activeSize(int column, int row, int step) const;

    // --- named children (the renderers "JpegRenderer", "TiffRenderer", "HealingRenderer") ---
    BaseAssetPtr childAsset(const QString &name);
    // Under a name already held the new asset replaces the old one.
    void addChildAsset(const QString &name, const BaseAssetPtr &asset);
    void clearChildAsset(const QString &name);

private:
    // The kept tiles of one step, row-major; empty for a step that is not buffered.
    struct Grid {
        int columns = 0;
        int rows = 0;
        std::unique_ptr<ChildAssetPtr<StackTile>[]> cells;

        int count() const { return columns * rows; }
    };
    using Dropped = std::vector<BaseAssetPtr>;

    void construct();
    // The work of versionSettingsChanged; the caller holds the change lock or is the constructor.
    void applySettingsChange(int firstChangedStep);
    // The step a caller names, -1 standing for the last; -1 when out of range.
    int resolveStep(int step, const StackPlan &plan) const;
    StackPlan makePlan(const ProcessingSettings &settings, int firstChangedStep, const StackPlan &previous,
                       int revision);
    // Logs why a new plan failed and tells the user, once until a plan succeeds again.
    void reportPlanFailure(std::exception_ptr failure);
    // The tile of a step at (column, row), as tileAt finds it; keptOnly: none for a step that is
    // not buffered.
    AssetPtr<StackTile> findTile(int column, int row, int step, bool keptOnly);
    // Fits the grids to a new plan and publishes it; tile mutex held.
    void applyPlanLocked(std::shared_ptr<const StackPlan> plan, int firstChangedStep, Dropped &dropped);
    Grid makeGrid(const StepPlan &step);
    // Moves the held tile out of the slot into the list of references to drop.
    static void takeFromSlot(ChildAssetPtr<StackTile> &slot, Dropped &dropped);

    const ImagePipeline &m_pipe;
    BaseAssetPtr m_version;
    PipeVersion *m_pipeVersion = nullptr;
    PipeSettings m_pipeSettings;
    // The snapshot of the version's settings the filters are asked with; owned when the stack has
    // no version. Guarded by the settings-change lock.
    ProcessingSettings *m_processingSettings = nullptr;
    std::unique_ptr<ProcessingSettings> m_ownSettings;
    // Guarded by the asset mutex.
    std::map<QString, ChildAssetPtr<Asset>> m_children;
    bool m_movingChildren = false;
    // The child-reference count at the last sweep; -1 once a tile or child was kept because the
    // stack was still in use, so the next sweep looks again.
    std::atomic<int> m_sweepMarker{0};
    std::mutex m_changeLock;
    // Records its holder, so that a tile let go under it does not call back into the grid.
    mutable TMMutex m_tileMutex;
    std::shared_ptr<const StackPlan> m_plan; // guarded by the tile mutex
    std::vector<Grid> m_grids;               // guarded by the tile mutex
    std::atomic<int> m_revision{1};
    // Both guarded by the settings-change lock.
    bool m_constructing = false;
    bool m_planFailureTold = false;
    std::atomic<int> m_colorSpace{-1};
};
