#pragma once

// Room in the stack-tile cache that other users of the image memory pool can borrow. The
// allocator registered as "StackTile" implements it: pin(n) lowers its tile limit by n tiles
// (so that tiles are purged and their pool blocks freed for the borrower), unpin(n) gives the
// room back. Strip-buffered pointers pin as many tiles as their strips take pool blocks.
class TilePinning
{
public:
    virtual ~TilePinning() = default;
    virtual void pin(int count) = 0;
    virtual void unpin(int count) = 0;
};
