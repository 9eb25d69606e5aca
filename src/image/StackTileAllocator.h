#pragma once

#include "AnonAllocator.h"
#include "TilePinning.h"

// The allocator of the pipelines' stack tiles, registered as "StackTile". Tiles keep their
// pixels in blocks of the image memory pool, so the tile limit does not exceed twice the pool's
// block count; it is never below 600 tiles (kMinimumTiles, decision 991), though, what a pass over
// a wide image keeps in flight. Other users of the pool borrow room by pinning: a pin lowers the
// limit (never below 600 tiles), so that tiles are purged and their blocks freed for the borrower;
// an unpin gives the room back. Pins that could not lower the limit are remembered, and their
// unpins give nothing back.
class StackTileAllocator : public AnonAllocator, public TilePinning
{
public:
    static constexpr int kMinimumTiles = 600;

    // The block count is the image pool's (this creates the pool).
    StackTileAllocator(Allocator **slot, unsigned int count, bool lightweight, QString name);
    // The same with a given pool block count.
    StackTileAllocator(Allocator **slot, unsigned int count, bool lightweight, QString name, unsigned int poolBlocks);
    ~StackTileAllocator() override;

    void pin(int count) override;
    void unpin(int count) override;

    // --- inspection ---
    int pinned();
    int pinRequests();

private:
    int m_pinned = 0;
    int m_pinRequests = 0;
};
