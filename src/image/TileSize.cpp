/*
 * Three independent process-wide atomics hold the tile geometry, written by setSize and read
 * without a lock. Relaxed order ties none of them together, so a reader running alongside setSize
 * could pair a new width with an old height.
 */
#include "TileSize.h"

#include <algorithm>
#include <atomic>

namespace {

// Set once by the start-up, read by any thread.
std::atomic<unsigned int> g_width{512};
std::atomic<unsigned int> g_height{512};
std::atomic<unsigned int> g_pad{4};

} // namespace

void TileSize::setSize(unsigned int width, unsigned int height, unsigned int pad)
{
    g_width.store(std::max(width, 1u), std::memory_order_relaxed);
    g_height.store(std::max(height, 1u), std::memory_order_relaxed);
    g_pad.store(pad, std::memory_order_relaxed);
}

unsigned int TileSize::width()
{
    return g_width.load(std::memory_order_relaxed);
}

unsigned int TileSize::height()
{
    return g_height.load(std::memory_order_relaxed);
}

unsigned int TileSize::pad()
{
    return g_pad.load(std::memory_order_relaxed);
}
