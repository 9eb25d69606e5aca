#pragma once

#include "Asset.h"
#include "ViewFrameSpec.h"

#include <QList>
#include <QRect>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ViewImage;
class ViewTile;
class ViewTileList;

// A rectangle of a displayed image at one zoom, mip level and quarter turn: the view tiles that
// cover it, taken from a tile list. The frame is an asset on the CPU resource that completes when
// all of its tiles are computed, or as soon as one of them fails (it is then cancelled and takes
// that tile's error). Queuing it grabs and starts its tiles and holds those of a one-tile margin,
// so that a small pan finds them still in the list.
//
// A view image hands its frames out again and again; only the GUI thread assigns, queues and
// releases them. A frame released while it is still queued or running is abandoned: its tiles go
// back at once, and its run ends at its next wake without looking at them. Its lock guards the
// busy, grabbed and abandoned flags and the tile list the run reads; its condition is signalled
// when the busy or grabbed flag changes.
class ViewFrame : public Asset
{
public:
    // The error of a frame whose list has no source: nothing can be shown.
    static constexpr int kNoImage = 1441;

    explicit ViewFrame(ViewImage *image);
    ~ViewFrame() override;

    TMResource *resource() const override;
    TMReturnStatus run() override;
    void queued() override;
    void dequeued() override;
    bool valid() override;
    QString caption() override;

    // Both require an idle frame.
    void setTileList(ViewTileList *list);
    void setRoi(QRect roi);

    ViewTileList *tileList() const { return m_tileList; }
    // Whether its list was laid out anew since the frame was assigned to it. A frame without a
    // source holds no tiles, so its list is empty and may be laid out for another zoom or
    // rectangle meanwhile; the frame then answers for none of it.
    bool isStale() const;
    const QList<ViewTile *> &tiles() const { return m_tiles; }
    const QList<ViewTile *> &borderTiles() const { return m_borderTiles; }
    QRect roi() const { return m_roi; }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isDelivered() const { return m_delivered.load(); }
    // Whether the list had no source when the frame was last queued: it computed nothing.
    bool ranWithoutSource() const { return m_noImage.load(); }
    void deliver() { m_delivered.store(true); }

    // Waits until the frame is complete, running it when it is idle and not yet valid. A frame
    // that was already complete keeps the error it completed with (a plain wait for a valid asset
    // answers 0); returns that error.
    int waitComplete();

    // Hands the tiles back without waiting for any of them. True when the frame is idle and may be
    // assigned again; false when it was still queued or running: it is then abandoned, and may be
    // assigned again only once isIdle().
    bool release();
    bool isIdle();
    // Waits while the frame is queued or running.
    void waitIdle();
    // Forgets the list and the image: they are about to go. The frame must be released.
    void detach();
    void startTiles();
    // Waits until queuing has grabbed the tiles, then starts the stack tiles of the margin.
    void startBorder();
    void startBorderTiles();
    // Whether the rectangle spans the same view tiles as the frame's.
    bool isCompatibleWith(const QRect &rect) const;
    // The source stack tiles under the rectangle that still have to be computed (half as much
    // again at mip 0); 0 for a list without a source and for the alternative image.
    static double cost(const QRect &rect, const ViewTileList *list);

private:
    ViewImage *m_image;
    QRect m_roi;
    std::mutex m_lock;
    std::condition_variable m_condition;
    bool m_busy = false;
    bool m_tilesGrabbed = false;
    bool m_abandoned = false;
    // Whether the list had no source when the frame was queued.
    std::atomic<bool> m_noImage{false};
    QList<ViewTile *> m_dependencies;
    std::atomic<bool> m_valid{true};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_delivered{false};
    // The error of the last completion.
    std::atomic<int> m_error{0};
    ViewTileList *m_tileList = nullptr;
    // The list's zoom and rectangle when the frame was assigned to it.
    ViewFrameSpec m_assignedLayout;
    QList<ViewTile *> m_tiles;
    QList<ViewTile *> m_borderTiles;
};
