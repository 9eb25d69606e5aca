#pragma once

#include "Renderer.h"
#include "SourceTileBound.h"

#include <QSize>

#include <map>
#include <memory>
#include <vector>

class MImage;

// The pass that the file renderers share: it reads the source's lines once from the top into a
// ring of 12 line buffers (3 interleaved samples a pixel) and cuts each band of lines into the
// planar, padded images of one row of tiles, then closes them. A subclass supplies the line
// source: opening it, reading line after line, closing it.
//
// The pads are mirrors: tile column -k holds pixel k-1 and the columns past the right edge the
// last pixels backwards; lines above and below the image likewise. An image smaller than the pad
// takes its mirrors from the lines and pixels it has (reflected again until they fall inside).
//
// A pass goes on from tile row to tile row while a consumer with a priority of 6000 or more waits
// (queued tiles lend theirs plus 5000; a priority lent by tiles delivered already does not count),
// in the same run and on the same thread; it requeues after a row only when a task of a higher
// priority is queued on its resource, which then runs first. (Requeued after every row, the pass
// gave its thread to the workers that the row it delivered had woken, and the decode they all
// waited for stood still behind them: six camera JPEGs decoded side by side on a loaded machine
// stood still 9-30 ms after their first row.) With nothing queued it reads
// kReadAheadRows rows on and then pauses, its source open and its place kept, without holding the
// stack: a request for a row at or below the pause goes on from there, one for a row above it
// closes the source and starts a fresh pass. With tiles of lower priority queued it stops and
// closes them with its abort code. A tile requested for a row the pass already left is
// served by the next pass, which starts when the pass ends with a non-empty queue.
//
// Tiles that are valid and not queued are left as they are: someone may be copying their image,
// and the file has nothing new for them.
//
// A consumer may offer the image a tile it queued will be cut into (offerImage), made and written
// once on its own thread while it waits: a process's fresh pages cost a fault at their first
// write, which on the decoding thread of a camera JPEG's first view (1/4 scale, six 256-pixel
// tiles a row) came to about half a millisecond a tile row. A pass takes the offer of a tile it
// cuts when its image is missing or of another format; offers it does not take go at its end.
//
// Delivered tiles that a later step has copied are kept within a bound (SourceTileBound): the
// least recently copied beyond it are purged, tiles not copied yet never.
//
// All pass state belongs to the run (one at a time); the maps are the base's.
class LineRingRenderer : public Renderer
{
public:
    static constexpr int kRingSize = 12;
    // A pass goes on after a tile row only while the renderer's priority is at least this; below
    // it nobody urgent waits and the pass stops.
    static constexpr int kContinuePriority = 6000;
    // Below that priority, with nothing queued, a pass reads this many rows past the last row
    // that served a queued tile before it pauses.
    static constexpr int kReadAheadRows = 2;

    enum State : int { Start = 0, Open = 1, DecodeRow = 2, Deliver = 3, Finish = 4, Failed = 5 };

    LineRingRenderer(const AssetPtr<TileStack> &stack, int step, Allocator *allocator);
    ~LineRingRenderer() override;

    TMReturnStatus run() override;
    // Nobody waits on the renderer itself; consumers wait on tiles.
    bool valid() override { return true; }

    State state() const { return m_state; }

    // Keeps the copied tiles within the bound, purging the least recently copied.
    void tileCopied(TileStack &stack, int column, int row, bool lasting) override;
    // For inspection: the copied tiles the bound holds.
    int copiedTilesKept() { return m_copiedTiles.count(); }

    // The image tile (column, row) of the step is to be cut into, from the consumer that queued
    // it; the renderer owns it from here. A second offer for the tile replaces the first.
    void offerImage(int column, int row, std::unique_ptr<MImage> image);
    // For inspection: the offers not yet taken.
    int offeredImages();

protected:
    // What the source answers once it is open.
    struct SourceFormat {
        int width = 0;
        int height = 0;
        int bytesPerSample = 1; // 1 or 2
    };

    // The code queued tiles are closed with when the pass stops for want of priority.
    virtual int abortCode() const = 0;
    // The code of a decoded size that is not the step's size.
    virtual int sizeErrorCode() const = 0;
    // Names the source in log lines and assertions.
    virtual const char *sourceName() const = 0;
    // A fresh pass begins.
    virtual void prepareSource() {}
    // A non-zero error ends the pass at once in Failed; checked when a run begins.
    virtual int wokenError() { return 0; }
    // Opens the source and reads its header: 0, or the pass's error code. May throw a wait
    // (TMReturnStatus); the next run opens again.
    virtual int openSource(SourceFormat &format) = 0;
    // Reads the next line (lines come in order from 0) into the buffer of width x 3 samples:
    // 0, or the pass's error code.
    virtual int readLine(int line, unsigned char *buffer) = 0;
    // Ends the pass's use of the source; error is the pass's code.
    virtual void closeSource(int error) = 0;
    // The pass failed: log it once and let go of what the source holds.
    virtual void failSource() = 0;
    // The pass pauses with the source open: let go of the references only opening needed (the
    // pass may never go on), keeping what reading on needs. closeSource still follows.
    virtual void pauseSource() {}

private:
    // One state of the pass; each leaves m_state at the next one.
    void startPass();
    void openPass();
    void decodeRow();
    void deliverOwed();
    void pausePass();
    // Between rows of a pass that someone urgent waits for: whether a task of a higher priority
    // is queued on the renderer's resource, which the pass requeues for.
    bool givesWay();
    // Goes on from the pause, or back to Start when the pass cannot go on.
    void resumePass();
    // Reads lines up to the image line; false when the source failed.
    bool bringLinesIn(int line);
    // Cuts the ring's line into tile line y of the images of one row.
    template <typename T>
    void cutLine(const unsigned char *line, int y, const std::vector<MImage *> &images) const;
    void freeRing();
    // The offer for the tile, taken under the renderer's wait-list lock; null when there is none.
    std::unique_ptr<MImage> takeOffer(int column, int row);

    State m_state = Start;
    int m_error = 0;
    int m_tileRow = 0;
    AssetPtr<TileStack> m_stack;
    SourceFormat m_format;
    QSize m_tileSize;
    int m_pad = 0;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::unique_ptr<unsigned char[]>> m_ring;
    int m_lineBytes = 0;
    // The newest line read; -1 before the first.
    int m_bufferRow = -1;
    // Whether the row just cut delivered a queued tile, and the rows cut since the last that did.
    bool m_rowServedRequest = false;
    int m_idleRows = 0;
    // The pass stopped at a row boundary with its source open (see pausePass).
    bool m_paused = false;

    // Offered images by tile, guarded by the renderer's wait-list lock.
    std::map<std::pair<int, int>, std::unique_ptr<MImage>> m_offers;

protected:
    // Subclasses that purge the whole step forget the copies too.
    SourceTileBound m_copiedTiles;

private:
    // The grid the bound's tiles belong to; a pass over another grid forgets them.
    int m_boundColumns = 0;
    int m_boundRows = 0;
    QSize m_boundTileSize;
};
