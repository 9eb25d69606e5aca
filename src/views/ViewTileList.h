#pragma once

#include "TMRequestor.h"
#include "ViewFrameSpec.h"

#include <QList>
#include <QMap>
#include <QSize>

#include <mutex>

class ViewTile;

// The view tiles of one output layout (one source tile stack, one output size, one quarter turn),
// handed out by offset (row × tiles per row + column) and counted by the frames that hold them.
// Tiles come from a pool shared by every list and go back to it when their last frame returns
// them.
//
// A tile that its last frame hands back while it is queued or running leaves the list at once and
// goes back to the pool by itself when that run is over (it ends with the cancellation error at
// its next run): the GUI thread never waits for a tile whose sources are still being computed.
//
// Locks: the list's mutex guards its tiles and their reference counts; the pool's lock is taken
// inside it, and alone by a retired tile. A tile's run never takes the list's mutex.
class ViewTileList
{
public:
    static constexpr int kTileSize = 256;

    // Grabbed tiles are registered with the owner at offset -1000; tiles to stop at once with the
    // list's own requestor, whose base priority is 999999.
    explicit ViewTileList(TMRequestor &owner);
    ~ViewTileList();
    ViewTileList(const ViewTileList &) = delete;
    ViewTileList &operator=(const ViewTileList &) = delete;

    // The three setters require a list without tiles.
    void setSpec(const ViewFrameSpec &spec);
    void setSrcImage(const AssetPtr<TileStack> &source);
    // The output size before the quarter turn.
    void setOutputSize(QSize size, double scale, int orientation);

    const ViewFrameSpec &spec() const { return m_spec; }
    const ViewFrameInfo &info() const { return m_info; }
    bool isEmpty() const;
    int tileCount() const;

    ViewTile *grabTile(int offset);
    void returnTile(int offset);
    // Marks the tiles that only their caller holds and that are queued or running, and pushes
    // them to run at once: they end with the cancellation error at their next run.
    void tryStopTiles(const QList<ViewTile *> &tiles);

    // The free tiles in the shared pool.
    static int poolSize();
    // Hands an idle tile that no list holds to the pool.
    static void recycle(ViewTile *tile);
    // From displayed pixels to source pixels, for an output of the size before the quarter turn.
    static QTransform associationFor(QSize output, QSize source, int orientation);

private:
    void updateAssociationTransform();

    TMRequestor &m_owner;
    TMRequestor m_requestor;
    ViewFrameSpec m_spec;
    ViewFrameInfo m_info;
    QMap<int, ViewTile *> m_tiles;
    mutable std::mutex m_mutex;
};
