#pragma once

#include "Renderer.h"

#include <map>
#include <utility>

class HealTileAsset;
class ProcessingSettings;

// The heal step of a tile stack, computed for the whole image at once: healing relaxes values
// across tile borders, so it cannot run tile by tile. A named child "HealingRenderer" of every
// tile stack. The heal step ("HealRendererFilter") is buffered; its tiles queue here, and one
// pass takes every tile of the step before, makes a heal tile asset of each (context tiles where
// no enabled heal region reaches, active ones elsewhere), runs the active ones through
// iterations 0 to 100 in lock step and closes every buffered tile with the settings revision it
// was computed for, which wakes its waiters.
//
// A settings change during a pass aborts it: every heal tile is told to stop, and once none runs
// the aborted tiles are closed with the pass's (now stale) revision, so their consumers ask again.
// Without a heal layer the queued tiles are closed at once, with error 1001 when the pass's
// revision is still current. Requests that arrive during a pass start another when it ends.
//
// A pass runs as a state machine over several runs (one at a time); its maps are built before
// the heal tiles run and emptied after they stopped, so tileAtXY reads them without a lock while
// they run. The queued and aborted maps are the base's, under its wait-list lock. Lock order: a
// tile's wait-list lock before the renderer's.
class HealingRenderer : public Renderer
{
public:
    static constexpr int kNoHealLayer = 1001;

    enum State : int { kStart = 0, kCollect = 1, kCreate = 2, kIterate = 3, kAbort = 4, kFinish = 5, kError = 6 };

    explicit HealingRenderer(const AssetPtr<TileStack> &stack);
    ~HealingRenderer() override;

    TMReturnStatus run() override;
    // Nobody waits on the renderer itself; consumers wait on tiles.
    bool valid() override { return true; }
    QString caption() override;

    // The heal tile of the pass whose tile holds pixel (x, y) of the step, active tiles first;
    // null outside the image or between passes.
    AssetPtr<HealTileAsset> tileAtXY(int x, int y) const;
    // The settings of the pass; null between passes.
    ProcessingSettings *processingSettings() const { return m_settings; }
    int filterStep() const { return step(); }
    State state() const { return m_state; }
    // Completed iterations of the pass.
    int iterationCount() const { return m_iterationCount; }

private:
    using PixelKey = std::pair<int, int>; // (x, y) of the tile in the step
    using HealTiles = std::map<PixelKey, AssetPtr<HealTileAsset>>;
    using SourceTiles = std::map<PixelKey, AssetPtr<StackTile>>;

    void start();
    void collect();
    void create();
    // Each ends the run with a wait on a heal tile's locked list, or moves on (null status).
    bool iterate(TMReturnStatus &status);
    bool abortPass(TMReturnStatus &status);
    void failWithoutLayer();
    TMReturnStatus finish();
    // Every heal tile, context tiles first.
    std::vector<HealTileAsset *> allTiles() const;
    // Hands every heal tile's result to its destination tile and closes it for the pass's revision.
    void closeTiles();
    // Hands the pass's settings back to the version.
    void releaseSettings();

    State m_state = kStart;
    int m_phase = 1;
    int m_error = 0;
    int m_iterationCount = 0;
    int m_revision = 0;
    ProcessingSettings *m_settings = nullptr;
    AutoUser m_user;
    AssetPtr<TileStack> m_stack;
    SourceTiles m_untouchedTiles;
    SourceTiles m_touchedTiles;
    HealTiles m_activeTiles;
    HealTiles m_contextTiles;
};
