#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QSize>

#include <atomic>

class MImage;
class PipeSettings;
class TileStack;

// One tile (column, row) of one step of a tile stack: the unit of pipeline work. Its result is
// the output of the pipeline up to and including its step, for its area, under one settings
// revision of its stack.
//
// Only the stack creates tiles: the tiles of buffered steps once, kept in the step's grid and
// shared by everyone who asks; other tiles afresh for every request. The stack is the tile's
// asset parent, so a tile keeps its stack alive.
//
// A tile is valid while it is finished without error, holds an image, and its revision is the
// stack's current one. A settings change raises the stack's revision; the stack promotes the kept
// tiles of the steps the change did not reach, and every other tile becomes stale.
//
// Who writes the image: the tile's own run while its task is active, or, while it is not,
// storing into a kept tile (setCachedRevision) and purging, both under the tile's wait-list lock.
// A run holds a use of its tile, so a purge never overlaps it, and setCachedRevision leaves an
// active tile alone. Another thread reads the image of a kept tile only while it holds that
// tile's wait-list lock and a use of it. Nothing touches the allocator under a wait-list lock: a
// touch may purge other tiles, which takes their wait-list locks.
class StackTile : public Asset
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

    // What a tile publishes on its wait list besides 0 and the errors it passes on.
    static constexpr int kDestroyed = 1032; // the tile went while tasks waited on it
    static constexpr int kFailed = 8088;    // a filter failed

    // The tile at (column, row) of the step; the stack becomes its asset parent.
    StackTile(TileStack *stack, Allocator *allocator, int step, int column, int row);
    // Tasks still waiting on the tile are woken with kDestroyed.
    ~StackTile() override;

    TMReturnStatus run() override;
    bool valid() override;
    // Drops the image; the tile counts as never computed until it runs again.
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
    int workingSpace() const { return m_workingSpace.load(std::memory_order_relaxed); }
    // The settings revision the image belongs to; 0 when the tile was never computed or purged.
    int revision() const { return m_revision.load(std::memory_order_acquire); }
    RunState runState() const { return RunState(m_runState.load(std::memory_order_acquire)); }
    int runError() const { return m_runError.load(std::memory_order_acquire); }

    // Makes the tile's image the given one: adopted (the tile owns it from now on; a previous
    // image is the caller's to have taken or released), or copied, into the tile's own image when
    // that has the same format and into a new one otherwise. Touches the tile in its allocator.
    void setImage(MImage *image, bool adopt);
    // Stores a result computed by a run that passed this kept tile's step: the image (adopted, in
    // place of the tile's image, which goes, or copied), then the revision and working space, and
    // marks the tile finished, all under the tile's wait-list lock. Nothing is stored while the
    // tile's own task is active, nor when the tile is already valid under that revision. An
    // adopted image is the tile's either way (it is deleted when nothing is stored). True when
    // stored.
    bool setCachedRevision(MImage *image, bool adopt, int revision, int workingSpace);
    // Carries a current tile into the next revision: the revision becomes the given one only when
    // that is exactly one more than the tile's.
    void promoteRevision(int revision);

    // The part of the tile that lies inside its step's image.
    QSize activeSize() const;
    // Whether pixel (x, y) of the step's image lies in the tile's active part.
    bool contains(int x, int y) const;

private:
    // Replaces the image; the caller holds the wait-list lock or runs the tile.
    void storeImage(MImage *image, bool adopt);

    TileStack *m_stack; // not counted here: the asset parent holds it
    const PipeSettings *m_pipeSettings;
    const int m_tileStep;
    const int m_col;
    const int m_row;
    const int m_x;
    const int m_y;
    std::atomic<int> m_revision{0};
    std::atomic<bool> m_purged{true};
    std::atomic<MImage *> m_image{nullptr};
    std::atomic<int> m_workingSpace{-1};
    std::atomic<int> m_runState{Begin};
    std::atomic<int> m_runError{0};
};
