/*
 * Keeps copied tiles in order of their last copy and has the caller purge those pushed out. The
 * map holds iterators into the list, so both must change together under the lock.
 */
#include "SourceTileBound.h"

#include <algorithm>

int SourceTileBound::limitFor(int columns)
{
    // 10 columns give max(64, 20) = 64 tiles, 50 columns give 100.
    return std::max(kMinimumTiles, kTileRows * std::max(columns, 0));
}

void SourceTileBound::copied(int column, int row, bool lasting, int columns, const Purge &purge)
{
    const TileKey key(column, row);
    std::lock_guard<std::mutex> lock(m_lock);
    // Removing the old entry first moves a tile copied again to the back, without a duplicate.
    if (const auto place = m_places.find(key); place != m_places.end()) {
        m_order.erase(place->second);
        m_places.erase(place);
    }
    if (lasting)
        return;
    m_places.emplace(key, m_order.insert(m_order.end(), key));
    const int limit = limitFor(columns);
    while (int(m_order.size()) > limit) {
        const TileKey oldest = m_order.front();
        m_order.pop_front();
        m_places.erase(oldest);
        // Purge must not call back into this object: the mutex is held and not recursive.
        if (purge)
            purge(oldest.first, oldest.second);
    }
}

void SourceTileBound::delivering(int column, int row)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (const auto place = m_places.find(TileKey(column, row)); place != m_places.end()) {
        m_order.erase(place->second);
        m_places.erase(place);
    }
}

void SourceTileBound::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_order.clear();
    m_places.clear();
}

int SourceTileBound::count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_order.size());
}

bool SourceTileBound::holds(int column, int row)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_places.count(TileKey(column, row)) != 0;
}
