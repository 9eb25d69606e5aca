#include "Renderer.h"

#include "MAssert.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "TileStack.h"

#include <mutex>
#include <vector>

Renderer::Renderer(const AssetPtr<TileStack> &stack, int step, Allocator *allocator)
    : Asset(BaseAssetPtr(stack.get()), allocator ? allocator : Asset::s_allocator), m_step(step)
{
}

Renderer::~Renderer()
{
    for (TileMap *map : {&m_queuedTiles, &m_abortedTiles}) {
        for (auto &entry : *map) {
            if (entry.second)
                removeDependent(entry.second.get());
        }
        map->clear();
    }
}

AssetPtr<TileStack> Renderer::stack() const
{
    return AssetPtr<TileStack>(parent());
}

void Renderer::tileCopied(TileStack &, int, int, bool)
{
}

void Renderer::queueTile(int column, int row)
{
    enqueue(column, row, nullptr);
}

void Renderer::queueTileFor(int column, int row, int requesterPriority)
{
    enqueue(column, row, &requesterPriority);
}

void Renderer::enqueue(int column, int row, const int *requesterPriority)
{
    AssetPtr<TileStack> tiles = stack();
    if (!tiles)
        return;
    std::unique_lock<TMMutex> lock(*waitList()->lock());
    AssetPtr<StackTile> tile = tiles->tileAt(column, row, m_step);
    if (!tile)
        return;
    // A second request keeps the first entry's dependency; only the first one is added.
    // The tile's consumers wait on its list until the delivery completes it. A kept tile that
    // only a renderer fills never runs, so nothing else opens its list, and a wait on a complete
    // list would end at once.
    tile->waitList()->setComplete(false);
    addDependent(tile.get(), kQueuedTileOffset);
    if (requesterPriority) {
        std::lock_guard<TMMutex> priorityLock(*listLock());
        bumpPriority(tmAddPriority(*requesterPriority, kQueuedTileOffset));
    }
    m_queuedTiles[TileKey(column, row)] = tile;
    if (!isActive())
        TMMangler::instance().run(this, true);
}

void Renderer::removeTile(int column, int row)
{
    AssetPtr<StackTile> removed;
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    const auto it = m_queuedTiles.find(TileKey(column, row));
    if (it == m_queuedTiles.end())
        return;
    removeDependent(it->second.get());
    removed = std::move(it->second);
    m_queuedTiles.erase(it);
    // The delivering caller holds the tile, so this reference is never its last one.
}

void Renderer::abortTile(int column, int row)
{
    M_ASSERT(waitList()->lock()->isHeldByCurrentThread(), "Renderer::abortTile: waitList must be locked");
    const auto it = m_queuedTiles.find(TileKey(column, row));
    if (it == m_queuedTiles.end())
        return;
    removeDependent(it->second.get());
    m_abortedTiles[it->first] = std::move(it->second);
    m_queuedTiles.erase(it);
}

void Renderer::abortRowsFrom(int firstRow)
{
    std::vector<TileKey> keys;
    for (const auto &entry : m_queuedTiles) {
        if (entry.first.second >= firstRow)
            keys.push_back(entry.first);
    }
    for (const TileKey &key : keys)
        abortTile(key.first, key.second);
}

bool Renderer::isQueued(int column, int row)
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    return m_queuedTiles.count(TileKey(column, row)) != 0;
}

int Renderer::queuedCount()
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    return int(m_queuedTiles.size());
}
