#pragma once

#include "AssetPtr.h"
#include "TMTask.h"
#include "TMWaitList.h"
#include "ViewFrameSpec.h"

#include <QImage>
#include <QList>
#include <QPoint>

#include <atomic>
#include <condition_variable>
#include <mutex>

class StackTile;
class ViewTileList;

// One square of a displayed image as 8-bit RGB for painting, resampled from the tiles of a tile
// stack at one zoom and quarter turn. It is a task on the CPU resource: it waits for the source
// stack tiles under it and then fills its image.
//
// Tiles are pooled across every list of every view image and keep their image when they are
// reused, so painting allocates no pixels per frame. A tile never changes lists while a frame
// holds it; its reference count (the frames holding it) changes only under its list's mutex. It
// keeps its own copy of its list's layout, so a tile that its list let go while it still runs
// (retired) never reads the list, which may meanwhile be laid out anew or deleted.
//
// Its state changes only under its wait-list lock. One activation at a time: queued() waits until
// the previous activation has been dequeued.
class ViewTile : public TmTask
{
public:
    enum State : int { Idle = 0, Queued = 1, Running = 2, Done = 3, Failed = 4 };

    // The errors a tile leaves on its wait list besides those of its source tiles.
    static constexpr int kCancelled = 1042;  // its view image is going, or its frame let it go
    static constexpr int kNoSource = 100;    // no source stack tile lies under it
    static constexpr int kSourceLost = 4242; // a source tile had no image while it was resampled

    ViewTile();
    ~ViewTile() override;

    void initialize(const ViewTileList &list, int offset);
    // For a tile whose last frame let it go: while it is queued or running, marks it to end with
    // the cancellation error at its next run and to go back to the pool by itself when that
    // activation is dequeued, and answers true. False, with nothing changed, when it is not.
    bool retireIfBusy();
    // Drops the layout of its last list (and with it the source stack) before the tile is pooled.
    void forgetList();
    // The tile's first pixel in displayed pixels.
    QPoint position() const;
    const QImage &image() const { return m_image; }
    int offset() const { return m_offset; }
    // Read under the wait-list lock wherever the answer decides anything.
    int state() const { return m_state.load(std::memory_order_acquire); }
    TMWaitList *waitList() { return &m_waitList; }
    const ViewTileList *list() const { return m_list; }

    int addReference() { return ++m_references; }
    int removeReference() { return --m_references; }
    int references() const { return m_references.load(); }
    void setDeadWalking() { m_deadWalking.store(true); }
    bool isDeadWalking() const { return m_deadWalking.load(); }
    // Waits until the last activation has been dequeued, so the tile can go back to the pool.
    void waitDequeued();

    TMResource *resource() const override;
    int waitListPriority() override { return m_waitList.priority(); }
    TMReturnStatus run() override;
    void queued() override;
    void dequeued() override;
    QList<TMWaitList *> waitLists() override { return {&m_waitList}; }

private:
    // Ends the run with the error: the state becomes Failed.
    TMReturnStatus fail(int error);
    // With the wait list locked: whether the tile was stopped (its frame let it go, or its view
    // image is going); and its completion with the cancellation error, on the locked list.
    bool stopped() const { return priority() < 0 || m_deadWalking.load(); }
    TMReturnStatus cancelled();
    TMReturnStatus resample(AutoUser &user);
    void gather();

    const ViewTileList *m_list = nullptr;
    ViewFrameInfo m_info;
    QList<AssetPtr<StackTile>> m_sources;
    QList<BaseAssetPtr> m_dependencies;
    QImage m_image;
    int m_offset = 0;
    bool m_gathered = false;
    std::atomic<bool> m_deadWalking{false};
    std::atomic<bool> m_retiring{false};
    std::atomic<int> m_state{Idle};
    std::atomic<int> m_references{0};
    TMWaitList m_waitList;
    std::mutex m_queueLock;
    std::condition_variable m_queueFree;
    bool m_inQueue = false;
};
